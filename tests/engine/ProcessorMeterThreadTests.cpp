// The interface reads the meters and the renderer's headphone cache on its own thread while the
// audio thread writes them. Here one thread plays blocks through the processor, as a host does,
// while another reads every one of those doors in a loop; a ThreadSanitizer build of this test
// reports any read or write that is not safe across threads.

#include "ProcessorTestSupport.h"

#include "limiter/PKL_Library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <thread>

#if defined(__SANITIZE_THREAD__)
 #define SONOVEIL_THREAD_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define SONOVEIL_THREAD_SANITIZER 1
 #endif
#endif
#ifndef SONOVEIL_THREAD_SANITIZER
 #define SONOVEIL_THREAD_SANITIZER 0
#endif

using namespace sonoveil::test;

namespace
{
    /** One reading of every door. */
    struct Reading
    {
        std::array<float, 4> outputLevels {};
        float momentaryLoudness = 0.0f;
        double limiterReductionDb = 0.0;
        std::array<float, 16> inputPeaks {}, inputRms {};
        int headphoneModel = -1, headphoneAmountIndex = -1; // the renderer's values before its first block
        bool headphoneStereo = false;
    };

    /** The headphone models the test's automation steps through. */
    constexpr int automatedModels[] = { 2, 5, 9 };

    /** Every read of a door is here, so that a change of a member's type is adapted in one place.

        Every door is a relaxed atomic, read while the audio thread writes it, in every build
        (ThreadSanitizer's included). */
    struct Doors
    {
        SonoveilAudioProcessor& processor;

        Reading read (bool whileRunning) const
        {
            Reading r;
            for (size_t i = 0; i < r.outputLevels.size(); ++i)
                r.outputLevels[i] = processor.outputLevels[i].load (std::memory_order_relaxed);
            r.momentaryLoudness = processor.momentaryLoudness.load (std::memory_order_relaxed);
            r.limiterReductionDb = PKL_Limiter_getGR_dB (processor.renderer.limiter);

            (void) whileRunning;
            for (size_t j = 0; j < r.inputPeaks.size(); ++j)
            {
                r.inputPeaks[j] = processor.inputPeakLevels[j].load (std::memory_order_relaxed);
                r.inputRms[j] = processor.inputRmsLevels[j].load (std::memory_order_relaxed);
            }
            r.headphoneModel = processor.renderer.headphoneModel.load (std::memory_order_relaxed);
            r.headphoneAmountIndex = processor.renderer.headphoneAmountIndex.load (std::memory_order_relaxed);
            r.headphoneStereo = processor.renderer.headphoneStereo.load (std::memory_order_relaxed);
            return r;
        }
    };

    /** Every field but the stereo flag takes part (the reader counts that one), so that no read
        is optimised away. */
    bool plausible (const Reading& r, float inputAmplitude)
    {
        bool ok = std::isfinite (r.momentaryLoudness) && std::isfinite (r.limiterReductionDb);

        ok = ok && (r.headphoneModel == -1 || std::find (std::begin (automatedModels), std::end (automatedModels), r.headphoneModel) != std::end (automatedModels));
        ok = ok && r.headphoneAmountIndex >= -1;

        for (auto level : r.outputLevels)
            ok = ok && std::isfinite (level) && level >= 0.0f;

        for (size_t j = 0; j < r.inputPeaks.size(); ++j)
            ok = ok && r.inputPeaks[j] >= 0.0f && r.inputPeaks[j] <= inputAmplitude
                    && r.inputRms[j] >= 0.0f && r.inputRms[j] <= inputAmplitude;

        return ok;
    }
}

TEST (ProcessorMeterThreads, EveryMeterDoorIsReadableWhileAudioRuns)
{
    RenderingProcessor f;
    ASSERT_TRUE (f.libraryInstalled);
    auto& p = *f.processor;
    ASSERT_TRUE (p.renderer.assetsLoader.isAssetsLibraryComplete());
    f.prepare (48000.0, 256);
    const Doors doors { p };

    constexpr float amplitude = 0.5f;
    constexpr int blocks = 400; // about two seconds at 48 kHz

    std::atomic<bool> readerStarted { false }, audioDone { false };
    std::atomic<long> readingsWhileRunning { 0 }, implausible { 0 }, stereoReadings { 0 };

    std::thread reader ([&]
    {
        readerStarted = true;
        do
        {
            const auto reading = doors.read (true);
            if (! plausible (reading, amplitude))
                implausible.fetch_add (1);
            if (reading.headphoneStereo)
                stereoReadings.fetch_add (1);
            readingsWhileRunning.fetch_add (1);
        }
        while (! audioDone.load());
    });

    // The last block's input, kept for the check after the join.
    juce::AudioBuffer<float> lastInput;

    std::thread audio ([&]
    {
        while (! readerStarted.load())
            std::this_thread::yield();

        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            // A host's automation of the headphone model arrives on the audio thread.
            if (b % 50 == 0)
                f.setPlain ("headphoneModel", (float) automatedModels[(b / 50) % 3]);

            auto buffer = makeNoise (16, 256, (juce::uint32) b + 1, amplitude * (float) (1 + b % 4) / 4.0f);
            if (b == blocks - 1)
                lastInput = buffer;
            p.processBlock (buffer, midi);
        }
        audioDone = true;
    });

    audio.join();
    reader.join();

    EXPECT_GT (readingsWhileRunning.load(), 0);
    EXPECT_EQ (implausible.load(), 0);

    // After the join every door shows the last block.
    const auto last = doors.read (false);
    EXPECT_TRUE (plausible (last, amplitude));
    for (int j = 0; j < 16; ++j)
        EXPECT_FLOAT_EQ (last.inputPeaks[(size_t) j], lastInput.getMagnitude (j, 0, 256)) << "channel " << j;
    EXPECT_EQ (last.headphoneModel, automatedModels[((blocks - 1) / 50) % 3]);
    EXPECT_TRUE (last.headphoneStereo);
    EXPECT_GT (juce::jmax (last.outputLevels[0], last.outputLevels[2]), 0.0f);
    EXPECT_GT (last.momentaryLoudness, -70.0f);
}
