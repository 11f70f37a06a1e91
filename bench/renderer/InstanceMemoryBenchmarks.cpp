// Resident memory of one plug-in instance without an editor at 48 kHz: a processor with the
// generated asset library, prepared and past its first loads. /proc/self/status is read before
// the processor is made and once its filters are built and swapped in:
//   process_baseline_mb   the benchmark process before the instance
//   instance_resident_mb  the whole process with the instance (target: 60)
//   instance_added_mb     what the instance added

#include "RendererBenchmarks.h"

#include "engine/SonoveilAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace
{
    double residentMegabytes()
    {
        std::ifstream status ("/proc/self/status");

        for (std::string line; std::getline (status, line);)
            if (line.rfind ("VmRSS:", 0) == 0)
                return std::stod (line.substr (6)) / 1024.0;

        return 0.0;
    }

    void instanceResidentMemory (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        double baseline = 0.0, resident = 0.0;

        for (auto _ : state)
        {
            runWithAssetLibrary ([&]
            {
                baseline = residentMegabytes();
                auto processor = std::make_unique<SonoveilAudioProcessor> (16);
                processor->prepareToPlay (48000.0, 512);
                processor->apiHelper.noUserStored = false;
                processor->profileRecallFailed = false;
                processor->presetsNotSaved = false;
                processor->hrtfMissing = false;

                juce::AudioBuffer<float> buffer (16, 512);
                juce::MidiBuffer midi;

                // Two seconds of blocks at the pace of audio, so that the loads swap in.
                for (int block = 0; block < 190; ++block)
                {
                    buffer.clear();
                    processor->processBlock (buffer, midi);
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));
                }

                resident = residentMegabytes();
            });
        }

        state.counters["process_baseline_mb"] = baseline;
        state.counters["instance_resident_mb"] = resident;
        state.counters["instance_added_mb"] = resident - baseline;
        state.counters["instance_resident_target_mb"] = 60.0;
    }
}

BENCHMARK (instanceResidentMemory)->Iterations (1)->Unit (benchmark::kMillisecond);
