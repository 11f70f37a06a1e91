// The renderer side by side with zita-convolver doing the same job the way zita is used for it,
// for 7.1.6 (13 loudspeakers) and 5.1 (5): per loudspeaker a mono loudspeaker filter and an HRIR
// per ear; then, per ear, one matrix that sums every loudspeaker's direct path and its room
// filter (scaled by the ambience) into that ear's output, so that zita adds them in the
// frequency domain; then the pair through two 2x2 bus EQ stages.
//
// Both run in the same benchmark run on the same noise, and both are measured in CPU time of the
// whole process (zita computes its longer partitions on threads of its own; the renderer's
// loader thread is included too), per second of audio:
//   renderer_core_fraction         the whole renderer (convolutions, LFE, meter, limiters)
//   renderer_nolimiter_fraction    the same with the limiters bypassed (meter and LFE still run)
//   renderer_convolution_fraction  the renderer's convolutions and their mixing alone, what zita
//                                  does: a second renderer with the LFE, the meter and the
//                                  limiters left out (`convolutionsOnly`)
//   zita_core_fraction             zita, plain mode
//   zita_vector_core_fraction      zita with its vector mode on
//   ratio_vector                   the whole renderer over zita's vector mode
//   ratio_vector_convolution       the convolutions alone over zita's vector mode (target <= 1.0)
//   ratio_convolution              the convolutions alone over zita's plain mode
// zita runs with its smallest partition at the block size and its largest at 8192, processing
// synchronously (it waits for its own threads), so its CPU time is all counted. Each matrix gets
// its density (the share of its input and output pairs that hold a filter, from which zita lays
// out its partitions) as it is: 1/n for the loudspeaker and HRIR stages, 0.5 for the mix (each
// path reaches one of the two ears) and the EQ stages. These are also the values zita takes
// itself when given none (0), which gives it the same partitions. At 1.0 the mix was laid out
// for a full matrix, and zita's vector mode ran about 5 to 15 % slower in these cases.

#include "RendererBenchmarks.h"

#include "engine/ChannelManager.h"
#include <RendererHarness.h>
#include "engine/SonoveilDSP.h"

#include <benchmark/benchmark.h>
#include <zita-convolver.h>

#include <ctime>
#include <memory>
#include <sched.h>
#include <vector>

namespace
{
    double processCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }

    std::vector<float> decayingNoise (int length, juce::Random& random)
    {
        std::vector<float> taps ((size_t) length);

        for (int i = 0; i < length; ++i)
            taps[(size_t) i] = 0.1f * (random.nextFloat() - 0.5f) * std::exp (-4.0f * (float) i / (float) length);

        return taps;
    }

    /** The renderer's job in zita matrices: loudspeaker (n x n diagonal), HRIR (n in, two ears
        each), the mix (2n in, 2 out: each ear's direct path at -3 dB plus its room filter at the
        ambience, summed by zita into the ear), then two 2 x 2 EQ stages. */
    class ZitaChain
    {
    public:
        bool configure (int speakers, int rate, int block, int hrirLength, bool vectorMode)
        {
            numSpeakers = speakers;
            const int speakerLength = getIrLength (rate, true) / 2, roomLength = getIrLength (rate, true);
            juce::Random random (7);
            const auto minPart = (uint32_t) juce::jmax ((int) Convproc::MINPART, block);
            const auto n = (uint32_t) numSpeakers;

            for (auto* stage : { &speaker, &hrir, &mix, &overallEq, &headphoneEq })
                stage->set_options (vectorMode ? Convproc::OPT_VECTOR_MODE : 0);

            if (speaker.configure (n, n, (uint32_t) speakerLength, (uint32_t) block, minPart, Convproc::MAXPART, 1.0f / n) != 0
                || hrir.configure (n, 2 * n, (uint32_t) hrirLength, (uint32_t) block, minPart, Convproc::MAXPART, 1.0f / n) != 0
                || mix.configure (2 * n, 2, (uint32_t) roomLength, (uint32_t) block, minPart, Convproc::MAXPART, 0.5f) != 0)
                return false;

            for (auto* eq : { &overallEq, &headphoneEq })
                if (eq->configure (2, 2, (uint32_t) speakerLength, (uint32_t) block, minPart, Convproc::MAXPART, 0.5f) != 0)
                    return false;

            for (int j = 0; j < numSpeakers; ++j)
            {
                auto taps = decayingNoise (speakerLength, random);
                speaker.impdata_create ((uint32_t) j, (uint32_t) j, 1, taps.data(), 0, speakerLength);

                for (int ear = 0; ear < 2; ++ear)
                {
                    taps = decayingNoise (hrirLength, random);
                    hrir.impdata_create ((uint32_t) j, (uint32_t) (2 * j + ear), 1, taps.data(), 0, hrirLength);

                    auto room = decayingNoise (roomLength, random);

                    for (auto& tap : room)
                        tap *= 0.6f;

                    room[0] += 0.70710677f;
                    mix.impdata_create ((uint32_t) (2 * j + ear), (uint32_t) ear, 1, room.data(), 0, roomLength);
                }
            }

            for (auto* eq : { &overallEq, &headphoneEq })
            {
                for (int ear = 0; ear < 2; ++ear)
                {
                    auto taps = decayingNoise (speakerLength, random);
                    eq->impdata_create ((uint32_t) ear, (uint32_t) ear, 1, taps.data(), 0, speakerLength);
                }
            }

            for (auto* stage : { &speaker, &hrir, &mix, &overallEq, &headphoneEq })
                if (stage->start_process (0, SCHED_OTHER) != 0)
                    return false;

            started = true;
            blockSize = block;
            return true;
        }

        ~ZitaChain()
        {
            if (started)
                for (auto* stage : { &speaker, &hrir, &mix, &overallEq, &headphoneEq })
                    stage->stop_process();

            for (auto* stage : { &speaker, &hrir, &mix, &overallEq, &headphoneEq })
                stage->cleanup();
        }

        void process (const juce::AudioBuffer<float>& input, int start, juce::AudioBuffer<float>& pair)
        {
            const auto n = (size_t) blockSize;

            for (int j = 0; j < numSpeakers; ++j)
                std::copy_n (input.getReadPointer (j, start), n, speaker.inpdata ((uint32_t) j));

            speaker.process (true);

            for (int j = 0; j < numSpeakers; ++j)
                std::copy_n (speaker.outdata ((uint32_t) j), n, hrir.inpdata ((uint32_t) j));

            hrir.process (true);

            for (int k = 0; k < 2 * numSpeakers; ++k)
                std::copy_n (hrir.outdata ((uint32_t) k), n, mix.inpdata ((uint32_t) k));

            mix.process (true);

            for (int ear = 0; ear < 2; ++ear)
                std::copy_n (mix.outdata ((uint32_t) ear), n, overallEq.inpdata ((uint32_t) ear));

            overallEq.process (true);

            for (int ear = 0; ear < 2; ++ear)
                std::copy_n (overallEq.outdata ((uint32_t) ear), n, headphoneEq.inpdata ((uint32_t) ear));

            headphoneEq.process (true);

            for (int ear = 0; ear < 2; ++ear)
                std::copy_n (headphoneEq.outdata ((uint32_t) ear), n, pair.getWritePointer (ear));
        }

    private:
        Convproc speaker, hrir, mix, overallEq, headphoneEq;
        int numSpeakers = 0;
        bool started = false;
        int blockSize = 0;
    };

    void rendererAgainstZita (benchmark::State& state)
    {
        const int layout = (int) state.range (0);
        const int rate = (int) state.range (1);
        const int block = (int) state.range (2);
        const int channels = layout == 3 ? 6 : 14; // 5.1 or 7.1.6, the LFE included
        const int speakers = channels - 1;

        const char* error = nullptr;
        auto renderer = makeLoadedRendererForComparison (layout, rate, block, error);
        auto convolutions = renderer != nullptr ? makeLoadedRendererForComparison (layout, rate, block, error) : nullptr;

        if (renderer == nullptr || convolutions == nullptr)
        {
            state.SkipWithError (error);
            return;
        }

        convolutions->convolutionsOnly = true;

        ZitaChain plain, vector;

        if (! plain.configure (speakers, rate, block, renderer->resampledHrirLength, false)
            || ! vector.configure (speakers, rate, block, renderer->resampledHrirLength, true))
        {
            state.SkipWithError ("zita-convolver could not be configured");
            return;
        }

        juce::Random random (1);
        juce::AudioBuffer<float> noise (16, rate), buffer (16, block), pair (2, block);
        noise.clear();

        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < rate; ++i)
                noise.setSample (channel, i, 0.2f * (2.0f * random.nextFloat() - 1.0f));

        // zita's inputs are the loudspeakers only (the renderer's LFE is a low-pass, not a
        // convolution).
        juce::AudioBuffer<float> speakerNoise (speakers, rate);

        for (int j = 0, channel = 0; channel < channels; ++channel)
            if (channel != 3)
                speakerNoise.copyFrom (j++, 0, noise, channel, 0, rate);

        const int blocksPerSecond = rate / block;
        double rendererTime = 0.0, rendererNoLimiterTime = 0.0, convolutionTime = 0.0, zitaTime = 0.0, zitaVectorTime = 0.0;
        juce::int64 seconds = 0;

        const auto renderSecond = [&] (SonoveilDSP& target, bool limiterBypassed)
        {
            const double begin = processCpuSeconds();

            for (int b = 0; b < blocksPerSecond; ++b)
            {
                for (int channel = 0; channel < 16; ++channel)
                    buffer.copyFrom (channel, 0, noise, channel, b * block, block);

                SonoveilDSPBase::BlockSettings settings;
                settings.ambience = 0.6f;
                settings.limiterBypassed = limiterBypassed;
                settings.speakerDelaysBypassed = false;
                target.processBlock (buffer, block, settings);
            }

            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            return processCpuSeconds() - begin;
        };

        const auto zitaSecond = [&] (ZitaChain& chain)
        {
            const double begin = processCpuSeconds();

            for (int b = 0; b < blocksPerSecond; ++b)
                chain.process (speakerNoise, b * block, pair);

            benchmark::DoNotOptimize (pair.getReadPointer (0));
            return processCpuSeconds() - begin;
        };

        for (auto _ : state)
        {
            rendererTime += renderSecond (*renderer, false);
            rendererNoLimiterTime += renderSecond (*renderer, true);
            convolutionTime += renderSecond (*convolutions, false);
            zitaTime += zitaSecond (plain);
            zitaVectorTime += zitaSecond (vector);
            ++seconds;
        }

        const double audioSeconds = (double) seconds * (double) (blocksPerSecond * block) / (double) rate;
        state.counters["renderer_core_fraction"] = rendererTime / audioSeconds;
        state.counters["renderer_nolimiter_fraction"] = rendererNoLimiterTime / audioSeconds;
        state.counters["renderer_convolution_fraction"] = convolutionTime / audioSeconds;
        state.counters["zita_core_fraction"] = zitaTime / audioSeconds;
        state.counters["zita_vector_core_fraction"] = zitaVectorTime / audioSeconds;
        state.counters["ratio_vector"] = rendererTime / zitaVectorTime;
        state.counters["ratio_vector_convolution"] = convolutionTime / zitaVectorTime;
        state.counters["ratio_convolution"] = convolutionTime / zitaTime;
        state.counters["ratio_vector_target"] = 1.0;
    }
}

BENCHMARK (rendererAgainstZita)
    ->ArgNames ({ "layout", "rate", "block" })
    ->ArgsProduct ({ { 14, 3 }, { 48000 }, { 128, 512 } })
    ->Args ({ 14, 96000, 512 })
    ->Args ({ 3, 96000, 512 })
    ->Unit (benchmark::kMillisecond)
    ->MinTime (3.0)
    ->UseRealTime();
