// The limiter chain beside a peer: the x42-dpl stereo peak limiter (true-peak mode, -1 dB
// ceiling), loaded as an LV2 plug-in, on the same programme in the same blocks. Run with
// --benchmark_filter=Peer to see both side by side; "ratio" is the chain's CPU time over the
// peer's, measured in the same run.

#include "LimiterBenchmarkSupport.h"

#include <benchmark/benchmark.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>

namespace
{
/** The peer plug-in, instantiated at a rate; valid() is false when it is not installed. */
class Peer
{
public:
    // Loads every installed LV2 plug-in and looks the peer up by URI. If the peer is missing or
    // fails to instantiate, `instance` stays null, so `valid()` is false and the benchmark skips.
    explicit Peer (double rate)
    {
        world = lilv_world_new();
        lilv_world_load_all (world);
        LilvNode* uri = lilv_new_uri (world, "http://gareus.org/oss/lv2/dpl#stereo");
        const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);

        // Returning here still leaves a world for the destructor to free.
        if (plugin == nullptr)
            return;

        // The map's handle is this object, so the lambda reaches its own id table. The object must
        // stay where it was built while the plug-in can map names.
        map.handle = this;
        map.map = [] (LV2_URID_Map_Handle handle, const char* name) -> LV2_URID {
            auto& known = static_cast<Peer*> (handle)->ids;
            const auto found = known.find (name);
            if (found != known.end())
                return found->second;
            // Ids count up from 1 in order of first request, so no name ever gets 0. For example,
            // the third distinct name gets 3, and asking for it again returns the stored 3.
            const auto id = (LV2_URID) known.size() + 1;
            known.emplace (name, id);
            return id;
        };
        // `map` and `mapFeature` are members rather than locals, so the feature the plug-in
        // receives outlives construction.
        mapFeature = { LV2_URID__map, &map };
        const LV2_Feature* features[] = { &mapFeature, nullptr };
        instance = lilv_plugin_instantiate (plugin, rate, features);

        if (instance == nullptr)
            return;

        // Controls are matched by port symbol; any control port not listed here gets 0.
        const std::map<std::string, float> values { { "enable", 1.0f }, { "gain", 0.0f }, { "threshold", -1.0f },
                                                    { "release", 0.01f }, { "truepeak", 1.0f } };
        const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
        // Sized once, before any port is connected, so the `&controls[i]` addresses handed to the
        // plug-in stay valid.
        controls.resize (numPorts, 0.0f);
        LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
        int audioIn = 0, audioOut = 0;

        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
            const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
            const bool input = lilv_port_is_a (plugin, port, inputClass);

            // Inputs and outputs are numbered separately, so the first input and the first output
            // both get channel 0. `process()` then gives them the same buffer and the plug-in
            // works in place, as the chain does.
            if (lilv_port_is_a (plugin, port, audioClass))
                audioPorts.push_back ({ i, input, input ? audioIn++ : audioOut++ });
            else if (lilv_port_is_a (plugin, port, atomClass))
            {
                auto& sequence = input ? atomIn : atomOut;
                // The atom buffers are never resized, so connecting them once here is enough.
                lilv_instance_connect_port (instance, i, sequence.data());
                atomPorts.push_back ({ i, input, 0 });
            }
            else
            {
                const auto value = values.find (symbol);
                controls[i] = value != values.end() ? value->second : 0.0f;
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
        }

        lilv_node_free (audioClass);
        lilv_node_free (atomClass);
        lilv_node_free (inputClass);
        lilv_instance_activate (instance);
    }

    ~Peer()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
        lilv_world_free (world);
    }

    bool valid() const { return instance != nullptr; }

    void process (float* left, float* right, uint32_t n)
    {
        float* channels[2] = { left, right };

        // Reconnected on every call because each block starts at a different place in the buffers.
        // `& 1` keeps the index within the two channels.
        for (const auto& port : audioPorts)
            lilv_instance_connect_port (instance, port.index, channels[port.channel & 1]);

        // An empty input sequence and room for the plug-in's notifications.
        auto* in = reinterpret_cast<LV2_Atom_Sequence*> (atomIn.data());
        // A size of just the body header means a sequence with no events.
        in->atom.size = sizeof (LV2_Atom_Sequence_Body);
        in->atom.type = 0;
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (atomOut.data());
        // Announces the whole buffer minus the atom header as space for output: 1024 × 8 − 8 =
        // 8184 bytes.
        out->atom.size = (uint32_t) (atomOut.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
        out->atom.type = 0;
        lilv_instance_run (instance, n);
    }

private:
    struct Port
    {
        uint32_t index;
        bool input;
        int channel;
    };

    LilvWorld* world = nullptr;
    LilvInstance* instance = nullptr;
    LV2_URID_Map map {};
    LV2_Feature mapFeature {};
    std::map<std::string, LV2_URID> ids;
    std::vector<float> controls;
    std::vector<Port> audioPorts, atomPorts;
    std::vector<uint64_t> atomIn = std::vector<uint64_t> (1024), atomOut = std::vector<uint64_t> (1024);
};

/** CPU seconds per second of audio for one second of the programme, best of a few runs. */
template <typename Process>
double secondsPerSecond (int rate, uint32_t block, const std::vector<float>& left, const std::vector<float>& right, Process&& process)
{
    // Each of the five runs starts from fresh copies of the programme, so every run processes the
    // same input.
    std::vector<float> l, r;
    double best = 1.0e9;

    for (int run = 0; run < 5; ++run)
    {
        l = left;
        r = right;
        // One second of audio is timed, so the elapsed seconds are directly the core fraction:
        // 0.012 s is 1.2 % of one core.
        const auto start = std::chrono::steady_clock::now();
        for (uint32_t at = 0; at < (uint32_t) rate; at += block)
            process (l.data() + at, r.data() + at, std::min (block, (uint32_t) rate - at));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // Taking the fastest run keeps scheduling noise out of the figure.
        best = std::min (best, took.count());
    }

    benchmark::DoNotOptimize (l.data());
    return best;
}

void peerChainVsX42Dpl (benchmark::State& state)
{
    const auto rate = (int) state.range (0);
    const auto block = (uint32_t) state.range (1);
    Peer peer (rate);

    // Without the plug-in there is nothing to compare, so the case is reported as skipped rather
    // than failed.
    if (! peer.valid())
    {
        state.SkipWithError ("x42-dpl (Debian's x42-plugins) is not installed");
        return;
    }

    // The same configuration as the `engineChain` benchmark, so the two files' figures match.
    limbench::Chain chain (rate, 1, 2, false);
    const auto left = limbench::programme (rate, 1, 0.0), right = limbench::programme (rate, 2, 1.0);
    double ours = 0.0, theirs = 0.0;

    // Each iteration measures both sides back to back in the same conditions. The counters keep
    // only the last iteration's values.
    for (auto _ : state)
    {
        ours = secondsPerSecond (rate, block, left, right, [&] (float* l, float* r, uint32_t n) {
            PKL_Limiter_processSamplesStereo_float (chain.limiter.get(), l, r, l, r, n);
            PKL_OutputLimiter_processSamplesStereo_float (chain.output.get(), l, r, l, r, n);
        });
        theirs = secondsPerSecond (rate, block, left, right, [&] (float* l, float* r, uint32_t n) { peer.process (l, r, n); });
    }

    // These are plain values, not rates, so Google Benchmark reports them as computed.
    state.counters["chain_core_fraction"] = ours;
    state.counters["peer_core_fraction"] = theirs;
    state.counters["ratio"] = ours / theirs;
    state.counters["target_ratio"] = 1.5;
}

// Each iteration already processes ten seconds of audio (five runs per side), so a fixed three
// iterations is enough.
BENCHMARK (peerChainVsX42Dpl)->Args ({ 48000, 512 })->Args ({ 96000, 512 })->Iterations (3)->Unit (benchmark::kMillisecond);
} // namespace
