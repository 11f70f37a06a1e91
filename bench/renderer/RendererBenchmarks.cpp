// Cost of the whole renderer on the audio thread: strips (HRIRs, loudspeaker and room responses,
// delays), LFE, overall room EQ, headphone EQ, loudness meter and limiters, for one second of
// noise per iteration in host-sized blocks.
//
// Counters: core_fraction is the processing time per second of audio (0.1 = 10 % of one core),
// cpu_core_fraction the same in CPU time on the rendering thread (what other load on the machine
// does not take from it), cpu_core_fraction_best that of the second that took the least CPU
// time (the copies of the noise into the block are in it),
// core_fraction_best the same for the fastest second (less disturbed by other load);
// worst_block_ms is the slowest single block and worst_block_fraction that time over the
// block's own duration (above 1 the block missed its deadline); block_p999_fraction is the same
// for the 99.9th percentile, which other processes on the machine disturb less, and
// block_p999_cpu_fraction the 99.9th percentile of the block's CPU time on its thread, which
// they disturb less (they still evict its caches). block_phase_max_fraction is the largest, over
// the 128 block positions of the renderer's longest period, of the median CPU time of the blocks
// at that position: how evenly the convolvers spread their work, with little of the noise.
// page_faults_per_second and preemptions_per_second (involuntary context switches) tell whether
// slow blocks come from the renderer touching new memory or from other load taking the core.
//
// Arguments: layout ("surroundLayout": 0 stereo, 3 5.1, 13 7.1.4, 14 7.1.6), sample rate, block.

#include "RendererBenchmarks.h"

#include "engine/ChannelManager.h"
#include "engine/PartitionedConvolver.h"
#include <RendererHarness.h>
#include "identity/SabrelAPI.h"
#include "engine/SonoveilDSP.h"
#include "identity/platform/DataFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace
{
    int channelsOf (int layout)
    {
        switch (layout)
        {
            case 3:  return 6;
            case 13: return 12;
            case 14: return 14;
            default: return 2;
        }
    }

    juce::AudioBuffer<float> makeHrirPair (int strip)
    {
        juce::Random random (100 + strip);
        juce::AudioBuffer<float> pair (2, 200);

        for (int i = 0; i < 200; ++i)
        {
            pair.setSample (0, i, (random.nextFloat() - 0.5f) * std::exp (-(float) i / 25.0f));
            pair.setSample (1, i, i < 20 ? 0.0f : 0.6f * (random.nextFloat() - 0.5f) * std::exp (-(float) (i - 20) / 25.0f));
        }

        return pair;
    }

    // The calling thread's CPU time: unlike the wall clock it leaves out the time other
    // processes on a busy machine take from it.
    double threadCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }

    /** A scratch program folder holding the generated asset library, for as long as it lives. */
    class ProgramFolder
    {
    public:
        ProgramFolder() : root (makeFolder())
        {
            sonoveil::platform::setApplicationDataFolderProvider ([folder = root] { return folder; });
            const juce::File programFolder (getPresetsFolderPath());
            sonoveil::platform::createPrivateFolder (programFolder);
            juce::File (SONOVEIL_RENDERER_ASSET_LIBRARY).copyFileTo (programFolder.getChildFile (getAssetsFileName()));
        }

        ~ProgramFolder()
        {
            sonoveil::platform::setApplicationDataFolderProvider ({});
            root.deleteRecursively();
        }

    private:
        // Made at once under a name no other process can take.
        static juce::File makeFolder()
        {
            auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("sonoveil-renderer-bench-XXXXXX").getFullPathName().toStdString();
            if (::mkdtemp (pattern.data()) == nullptr)
            {
                std::perror ("no scratch program folder");
                std::abort();
            }

            return juce::File (juce::String::fromUTF8 (pattern.c_str()));
        }

        juce::File root;
    };

    /** The renderer with the generated room, a headphone EQ and 200-tap HRIRs loaded and in use
        by every convolver `layout` needs, past the swaps' crossfades. Null (with the reason in
        `error`) when that fails. */
    std::unique_ptr<SonoveilDSP> makeLoadedRenderer (int layout, int rate, int block, const char*& error)
    {
        const int channels = channelsOf (layout);
        auto renderer = std::make_unique<SonoveilDSP> (16);

        if (! renderer->assetsLoader.isAssetsLibraryComplete())
        {
            error = "asset library not found";
            return {};
        }

        renderer->initialize (block, rate);
        sonoveil::test::configureLimitersAsOnReset (*renderer);
        renderer->loadReverbSurround (0, true);
        renderer->setSurroundLayout (layout, false);

        int bytes = 0;
        const auto* eq = static_cast<const char*> (renderer->assetsLoader.getMinimumHeadphoneResource (28, rate, &bytes));
        renderer->setHeadphoneEQImplementation ({ eq, bytes, getIrLength (rate, true), true, 0.0f, 0.0f });

        for (int k = 0; k < renderer->getNumStrips(); ++k)
            renderer->getStrip (k).resampleAndLoadSofa (*renderer->hrirResampler, makeHrirPair (k), renderer->attenuation);

        juce::AudioBuffer<float> buffer (16, block);
        const auto settings = sonoveil::test::wholePath();
        const auto process = [&] (int n)
        {
            renderer->processBlock (buffer, n, settings);
        };

        // Silent blocks until every convolver the layout uses holds its new response (a
        // convolver takes it in the first block that uses it), then past the swaps' crossfades.
        const auto swapped = [&]
        {
            if (renderer->overallEqConvolver.getCurrentIRSize() <= 1 || renderer->headphoneEqConvolver.getCurrentIRSize() <= 1)
                return false;

            for (int j = 0; j < channels; ++j)
            {
                const int slot = renderer->channelOrder[(size_t) j];

                if (slot == 3)
                    continue;

                auto& strip = renderer->getStrip (slot < 3 ? slot : slot - 1);

                if (strip.speakerConvolver.getCurrentIRSize() <= 1 || strip.roomConvolver.getCurrentIRSize() <= 1
                    || strip.hrtfConvolver.getCurrentIRSize() <= 1)
                    return false;
            }

            return true;
        };

        for (int attempt = 0; ! swapped(); ++attempt)
        {
            if (attempt == 100000)
            {
                error = "responses were not swapped in";
                return {};
            }

            buffer.clear();
            process (block);
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }

        for (int start = 0; start < rate / 5; start += block)
        {
            buffer.clear();
            process (block);
        }

        return renderer;
    }

    void renderOneSecond (benchmark::State& state)
    {
        const int layout = (int) state.range (0);
        const int rate = (int) state.range (1);
        const int block = (int) state.range (2);
        const int channels = channelsOf (layout);

        ProgramFolder folder;
        const char* error = nullptr;
        auto loaded = makeLoadedRenderer (layout, rate, block, error);

        if (loaded == nullptr)
        {
            state.SkipWithError (error);
            return;
        }

        auto& renderer = *loaded;
        juce::AudioBuffer<float> buffer (16, block);
        const auto process = [&] (int n)
        {
            SonoveilDSPBase::BlockSettings settings;
            settings.ambience = 0.6f;
            settings.speakerDelaysBypassed = false;
            renderer.processBlock (buffer, n, settings);
        };

        juce::Random random (1);
        juce::AudioBuffer<float> noise (16, rate);
        noise.clear();

        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < rate; ++i)
                noise.setSample (channel, i, 0.2f * (2.0f * random.nextFloat() - 1.0f));

        double worst = 0.0, total = 0.0, bestSecond = 1.0e9, bestCpuSecond = 1.0e9;
        juce::int64 seconds = 0;
        std::vector<double> blockTimes, blockCpuTimes;
        blockTimes.reserve (1 << 20);
        blockCpuTimes.reserve (1 << 20);

        rusage usageBegin {};
        getrusage (RUSAGE_THREAD, &usageBegin);

        for (auto _ : state)
        {
            double thisSecond = 0.0;
            const double cpuSecondBegin = threadCpuSeconds();

            for (int start = 0; start + block <= rate; start += block)
            {
                for (int channel = 0; channel < 16; ++channel)
                    buffer.copyFrom (channel, 0, noise, channel, start, block);

                const double cpuBegin = threadCpuSeconds();
                const auto begin = std::chrono::steady_clock::now();
                process (block);
                const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
                worst = std::max (worst, elapsed.count());

                if (blockTimes.size() < blockTimes.capacity())
                {
                    blockTimes.push_back (elapsed.count());
                    blockCpuTimes.push_back (threadCpuSeconds() - cpuBegin);
                }

                thisSecond += elapsed.count();
            }

            total += thisSecond;
            bestSecond = std::min (bestSecond, thisSecond);
            bestCpuSecond = std::min (bestCpuSecond, threadCpuSeconds() - cpuSecondBegin);

            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            ++seconds;
        }

        rusage usageEnd {};
        getrusage (RUSAGE_THREAD, &usageEnd);

        const double blockSeconds = (double) block / (double) rate;
        const double audioSeconds = (double) seconds * (double) (rate / block * block) / (double) rate;
        state.counters["page_faults_per_second"] = (double) (usageEnd.ru_minflt + usageEnd.ru_majflt
                                                             - usageBegin.ru_minflt - usageBegin.ru_majflt) / audioSeconds;
        state.counters["preemptions_per_second"] = (double) (usageEnd.ru_nivcsw - usageBegin.ru_nivcsw) / audioSeconds;
        state.counters["core_fraction"] = total / audioSeconds;
        state.counters["core_fraction_best"] = bestSecond / ((double) (rate / block * block) / (double) rate);
        state.counters["cpu_core_fraction_best"] = bestCpuSecond / ((double) (rate / block * block) / (double) rate);
        state.counters["worst_block_ms"] = worst * 1000.0;
        state.counters["worst_block_fraction"] = worst / blockSeconds;

        if (! blockTimes.empty())
        {
            const auto rank = blockTimes.begin() + (std::ptrdiff_t) ((double) (blockTimes.size() - 1) * 0.999);
            std::nth_element (blockTimes.begin(), rank, blockTimes.end());
            state.counters["block_p999_fraction"] = *rank / blockSeconds;

            // Blocks are counted from the first one measured; every period of the convolvers'
            // schedules divides 128 blocks.
            constexpr size_t phases = 128;
            std::vector<std::vector<double>> byPhase (phases);

            for (size_t b = 0; b < blockCpuTimes.size(); ++b)
                byPhase[b % phases].push_back (blockCpuTimes[b]);

            double phaseMax = 0.0;

            for (auto& times : byPhase)
            {
                if (times.empty())
                    continue;

                const auto middle = times.begin() + (std::ptrdiff_t) (times.size() / 2);
                std::nth_element (times.begin(), middle, times.end());
                phaseMax = std::max (phaseMax, *middle);
            }

            state.counters["block_phase_max_fraction"] = phaseMax / blockSeconds;

            double cpuTotal = 0.0;
            for (const auto t : blockCpuTimes)
                cpuTotal += t;

            state.counters["cpu_core_fraction"] = cpuTotal / ((double) blockCpuTimes.size() * blockSeconds);

            const auto cpuRank = blockCpuTimes.begin() + (rank - blockTimes.begin());
            std::nth_element (blockCpuTimes.begin(), cpuRank, blockCpuTimes.end());
            state.counters["block_p999_cpu_fraction"] = *cpuRank / blockSeconds;
        }
    }
}

BENCHMARK (renderOneSecond)
    ->ArgNames ({ "layout", "rate", "block" })
    ->ArgsProduct ({ { 0, 3, 13, 14 }, { 48000, 96000 }, { 64, 128, 512 } })
    ->Unit (benchmark::kMillisecond)
    ->MinTime (2.0)
    ->UseRealTime();

namespace
{
    // The renderer's convolver alone: one input through one or two filters (the ears of one
    // stage) of the renderer's lengths at 48 kHz (HRIR 218, loudspeaker and EQ 8917, room 17834
    // frames, a strip's combined room filter 26967): what each stage costs.
    void convolveOneSecond (benchmark::State& state)
    {
        const int block = (int) state.range (0);
        const int length = (int) state.range (1);
        const int filters = (int) state.range (2);
        constexpr int rate = 48000;

        PartitionedConvolver convolver;
        convolver.prepare (rate, block, filters, length);

        juce::Random random (1);
        std::vector<PartitionedConvolver::Filter> set ((size_t) filters);

        for (int f = 0; f < filters; ++f)
        {
            set[(size_t) f].output = f;

            for (int i = 0; i < length; ++i)
                set[(size_t) f].taps.push_back ((random.nextFloat() - 0.5f) * std::exp (-(float) i / 4000.0f));
        }

        convolver.install (convolver.makeFilterSet (set));
        juce::AudioBuffer<float> input (1, block), output (2, block);

        for (auto _ : state)
        {
            for (int start = 0; start + block <= rate; start += block)
            {
                for (int i = 0; i < block; ++i)
                    input.setSample (0, i, random.nextFloat() - 0.5f);

                convolver.process (input.getReadPointer (0), output.getArrayOfWritePointers(), block, 0.0f, false);
            }

            benchmark::DoNotOptimize (output.getReadPointer (0));
        }
    }
}

BENCHMARK (convolveOneSecond)
    ->ArgNames ({ "block", "length", "filters" })
    ->ArgsProduct ({ { 128, 512 }, { 218, 8917, 17834, 26967 }, { 1, 2 } })
    ->Unit (benchmark::kMillisecond);

void runWithAssetLibrary (const std::function<void()>& body)
{
    ProgramFolder folder;
    body();
}

std::unique_ptr<SonoveilDSP> makeLoadedRendererForComparison (int layout, int rate, int block, const char*& error)
{
    static ProgramFolder folder;
    return makeLoadedRenderer (layout, rate, block, error);
}
