// Cost of the whole renderer on the audio thread: strips (HRIRs, loudspeaker and room responses,
// delays), LFE, overall room EQ, headphone EQ, loudness meter and limiters, for one second of
// noise per iteration in host-sized blocks.
//
// Counters: core_fraction is the processing time per second of audio (0.1 = 10 % of one core),
// core_fraction_best the same for the fastest second (less disturbed by other load);
// worst_block_ms is the slowest single block and worst_block_fraction that time over the
// block's own duration (above 1 the block missed its deadline); block_p999_fraction is the same
// for the 99.9th percentile, which other processes on the machine disturb less.
//
// Arguments: layout ("surroundLayout": 0 stereo, 3 5.1, 13 7.1.4, 14 7.1.6), sample rate, block.

#include "engine/ChannelManager.h"
#include <RendererHarness.h>
#include "service/identity/SabrelAPI.h"
#include "engine/SonoveilDSP.h"
#include "service/identity/platform/DataFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

    /** A scratch program folder holding the generated asset library, for as long as it lives. */
    class ProgramFolder
    {
    public:
        ProgramFolder() : root (juce::File::createTempFile ("sonoveil-renderer-bench"))
        {
            root.createDirectory();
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
        juce::File root;
    };

    void renderOneSecond (benchmark::State& state)
    {
        const int layout = (int) state.range (0);
        const int rate = (int) state.range (1);
        const int block = (int) state.range (2);
        const int channels = channelsOf (layout);

        ProgramFolder folder;
        SonoveilDSP renderer (16);

        if (! renderer.assetsLoader.isAssetsLibraryComplete())
        {
            state.SkipWithError ("asset library not found");
            return;
        }

        renderer.initialize (block, rate);
        sonoveil::test::configureLimitersAsOnReset (renderer);
        renderer.loadReverbSurround (0, true);
        renderer.setSurroundLayout (layout, false);

        int bytes = 0;
        const auto* eq = static_cast<const char*> (renderer.assetsLoader.getMinimumHeadphoneResource (28, rate, &bytes));
        renderer.setHeadphoneEQImplementation ({ eq, bytes, getIrLength (rate, true), true, 0.0f, 0.0f });

        for (int k = 0; k < renderer.getNumStrips(); ++k)
            renderer.getStrip (k).resampleAndLoadSofa (*renderer.hrirResampler, makeHrirPair (k), renderer.attenuation);

        juce::AudioBuffer<float> buffer (16, block);
        const auto settings = sonoveil::test::wholePath();
        const auto process = [&] (int n)
        {
            renderer.processBlock (buffer, n, settings);
        };

        // Silent blocks until every convolver the layout uses holds its new response (a
        // convolver takes it in the first block that uses it), then past the swaps' crossfades.
        const auto swapped = [&]
        {
            if (renderer.overallEqConvolver.getCurrentIRSize() <= 1 || renderer.headphoneEqConvolver.getCurrentIRSize() <= 1)
                return false;

            for (int j = 0; j < channels; ++j)
            {
                const int slot = renderer.channelOrder[(size_t) j];

                if (slot == 3)
                    continue;

                auto& strip = renderer.getStrip (slot < 3 ? slot : slot - 1);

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
                state.SkipWithError ("responses were not swapped in");
                return;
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

        juce::Random random (1);
        juce::AudioBuffer<float> noise (16, rate);
        noise.clear();

        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < rate; ++i)
                noise.setSample (channel, i, 0.2f * (2.0f * random.nextFloat() - 1.0f));

        double worst = 0.0, total = 0.0, bestSecond = 1.0e9;
        juce::int64 seconds = 0;
        std::vector<double> blockTimes;
        blockTimes.reserve (1 << 20);

        for (auto _ : state)
        {
            double thisSecond = 0.0;

            for (int start = 0; start + block <= rate; start += block)
            {
                for (int channel = 0; channel < 16; ++channel)
                    buffer.copyFrom (channel, 0, noise, channel, start, block);

                const auto begin = std::chrono::steady_clock::now();
                process (block);
                const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
                worst = std::max (worst, elapsed.count());

                if (blockTimes.size() < blockTimes.capacity())
                    blockTimes.push_back (elapsed.count());

                thisSecond += elapsed.count();
            }

            total += thisSecond;
            bestSecond = std::min (bestSecond, thisSecond);

            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            ++seconds;
        }

        const double blockSeconds = (double) block / (double) rate;
        const double audioSeconds = (double) seconds * (double) (rate / block * block) / (double) rate;
        state.counters["core_fraction"] = total / audioSeconds;
        state.counters["core_fraction_best"] = bestSecond / ((double) (rate / block * block) / (double) rate);
        state.counters["worst_block_ms"] = worst * 1000.0;
        state.counters["worst_block_fraction"] = worst / blockSeconds;

        if (! blockTimes.empty())
        {
            const auto rank = blockTimes.begin() + (std::ptrdiff_t) ((double) (blockTimes.size() - 1) * 0.999);
            std::nth_element (blockTimes.begin(), rank, blockTimes.end());
            state.counters["block_p999_fraction"] = *rank / blockSeconds;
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
    // One convolver (mono or stereo input) with a response of the renderer's lengths at 48 kHz
    // (HRIR 218, loudspeaker and EQ 8917, room 17834 frames), uniform (head 0) or with a
    // non-uniform partition: what each stage and the choice of the head size cost.
    void convolveOneSecond (benchmark::State& state)
    {
        const int block = (int) state.range (0);
        const int head = (int) state.range (1);
        const int length = (int) state.range (2);
        const int channels = (int) state.range (3);
        constexpr int rate = 48000;

        juce::dsp::ConvolutionMessageQueue queue;
        juce::dsp::Convolution convolver = head > 0
            ? juce::dsp::Convolution (juce::dsp::Convolution::NonUniform { head }, queue)
            : juce::dsp::Convolution (juce::dsp::Convolution::Latency { 0 }, queue);

        juce::Random random (1);
        juce::AudioBuffer<float> response (2, length);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                response.setSample (channel, i, (random.nextFloat() - 0.5f) * std::exp (-(float) i / 4000.0f));

        convolver.loadImpulseResponse (std::move (response), rate, juce::dsp::Convolution::Stereo::yes,
                                       juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
        convolver.prepare ({ (double) rate, (juce::uint32) block, 2 });

        juce::AudioBuffer<float> buffer (channels, block);

        for (auto _ : state)
        {
            for (int start = 0; start + block <= rate; start += block)
            {
                for (int channel = 0; channel < channels; ++channel)
                    for (int i = 0; i < block; ++i)
                        buffer.setSample (channel, i, random.nextFloat() - 0.5f);

                juce::dsp::AudioBlock<float> audio (buffer);
                convolver.process (juce::dsp::ProcessContextReplacing<float> (audio));
            }

            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    }
}

BENCHMARK (convolveOneSecond)
    ->ArgNames ({ "block", "head", "length", "channels" })
    ->ArgsProduct ({ { 128, 512 }, { 0, 2048, 4096, 8192 }, { 218, 8917, 17834 }, { 1, 2 } })
    ->Unit (benchmark::kMillisecond);
