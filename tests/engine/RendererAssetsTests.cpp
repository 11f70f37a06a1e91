/*
 * Renders through SonoveilDSP with the generated asset library copied into a scratch program
 * folder. It checks every surround layout at 48 kHz, and 7.1.6 at 44.1, 96 and 192 kHz, for a
 * finite, audible headphone pair from noise that then decays to near silence. AssetRenderer loads
 * the room, a built-in headphone EQ and a synthetic HRIR pair per strip. It then feeds silent
 * blocks until every reached convolver reports its new response length, and keeps going past the
 * crossfade before rendering. A second test runs without the library and expects only channel 3's
 * path to reach the output.
 */
#include "RendererHarness.h"

#include "identity/SabrelAPI.h"
#include "identity/platform/DataFolder.h"

#include <gtest/gtest.h>

using namespace sonoveil::test;

namespace
{
    // A 200-tap HRIR pair per strip at 44.1 kHz: decaying noise, the far ear later and softer.
    juce::AudioBuffer<float> makeHrirPair (int strip)
    {
        const auto noise = makeNoise (2, 200, 0.5f, 100 + strip);
        juce::AudioBuffer<float> pair (2, 200);

        for (int i = 0; i < 200; ++i)
        {
            // The near ear starts at once and decays with a 25-sample time constant. The far ear
            // is zero for the first 20 samples, then 0.6 times as loud with the same decay.
            pair.setSample (0, i, noise.getSample (0, i) * std::exp (-(float) i / 25.0f));
            pair.setSample (1, i, i < 20 ? 0.0f : 0.6f * noise.getSample (1, i) * std::exp (-(float) (i - 20) / 25.0f));
        }

        return pair;
    }

    /** A renderer bound to the generated asset library in a scratch program folder, with the
        room, a built-in headphone EQ and an HRIR set loaded and swapped in. */
    class AssetRenderer
    {
    public:
        AssetRenderer (int rate, int blockSize) : sampleRate (rate), block (blockSize)
        {
            // The library is copied into the presets folder under the assets file name before the
            // renderer is built, so the renderer's assets loader can find it. libraryBound then
            // reports whether it did.
            const juce::File programFolder (getPresetsFolderPath());
            sonoveil::platform::createPrivateFolder (programFolder);
            juce::File (SONOVEIL_RENDERER_ASSET_LIBRARY).copyFileTo (programFolder.getChildFile (getAssetsFileName()));

            renderer = std::make_unique<SonoveilDSP> (16);
            renderer->initialize (blockSize, rate);
            configureLimitersAsOnReset (*renderer);
        }

        bool libraryBound() const { return renderer->assetsLoader.isAssetsLibraryComplete(); }

        /** Loads everything and runs silent blocks until every convolver holds its new response,
            then past the swap's crossfade. */
        bool load (int layout, int numChannels)
        {
            renderer->loadReverbSurround (0, true);
            renderer->setSurroundLayout (layout, false);

            int bytes = 0;
            // Returns null when the library has no headphone resource for index 28 at this rate,
            // and load then returns false. bytes receives the resource size.
            const auto* image = static_cast<const char*> (
                renderer->assetsLoader.getMinimumHeadphoneResource (28, sampleRate, &bytes));

            if (image == nullptr)
                return false;

            renderer->setHeadphoneEQImplementation ({ image, bytes, getIrLength (sampleRate, true), true, 0.0f, 0.0f });

            for (int k = 0; k < renderer->getNumStrips(); ++k)
            {
                auto& strip = renderer->getStrip (k);

                // Away from 44.1 kHz the pair goes through the renderer's resampler. At 44.1 kHz,
                // or when there is no resampler, it loads unchanged.
                if (renderer->hrirResampler != nullptr && sampleRate != 44100)
                    strip.resampleAndLoadSofa (*renderer->hrirResampler, makeHrirPair (k), renderer->attenuation);
                else
                    strip.loadResponse (strip.hrtfConvolver, makeHrirPair (k));
            }

            // Above 96 kHz the loudspeaker response is fixed at 8192 frames, the EQ at 4096, and
            // the room at half the IR length. At 96 kHz or below, the loudspeaker and EQ take half
            // the IR length and the room takes all of it.
            const bool high = sampleRate > 96000;
            const int length = getIrLength (sampleRate, true);
            const int shortLength = high ? 8192 : length / 2;
            const int roomLength = high ? length / 2 : length;
            const int eqLength = high ? 4096 : length / 2;

            const auto swapped = [&]
            {
                if (renderer->overallEqConvolver.getCurrentIRSize() != shortLength
                    || renderer->headphoneEqConvolver.getCurrentIRSize() != eqLength)
                    return false;

                // A convolver takes its new response in the first block that uses it: only the
                // strips that the layout's channels reach are checked.
                for (int j = 0; j < numChannels; ++j)
                {
                    // Host channel j maps to a slot through channelOrder. Slot 3 has no strip and
                    // is skipped; lower slots use the strip of the same number, and higher slots
                    // use one less, so slot 5 is strip 4.
                    const int slot = renderer->channelOrder[(size_t) j];

                    if (slot == 3)
                        continue;

                    auto& strip = renderer->getStrip (slot < 3 ? slot : slot - 1);

                    if (strip.speakerConvolver.getCurrentIRSize() != shortLength
                        || strip.hrtfConvolver.getCurrentIRSize() != renderer->resampledHrirLength
                        || strip.roomConvolver.getCurrentIRSize() != roomLength)
                        return false;
                }

                return true;
            };

            juce::AudioBuffer<float> silence (16, block);

            // Each step clears the buffer, because processBlock writes its output into it. load
            // fails if the check never holds.
            if (! processUntil (swapped, [&] { silence.clear(); process (silence, block); }))
                return false;

            // At 48 kHz, i steps 0, 512, up to 4608, which is ten blocks or 5120 samples, about
            // 107 ms.
            for (int i = 0; i < sampleRate / 10; i += block) // past the 50 ms crossfade
            {
                silence.clear();
                process (silence, block);
            }

            return true;
        }

        void process (juce::AudioBuffer<float>& buffer, int numSamples)
        {
            renderer->processBlock (buffer, numSamples, wholePath());
        }

        /** Renders `seconds` of input (noise on the first `activeChannels`, or silence) and returns
            the pair. */
        juce::AudioBuffer<float> render (double seconds, int activeChannels, juce::int64 seed)
        {
            const int length = (int) (seconds * sampleRate);
            juce::AudioBuffer<float> output (2, length);
            juce::AudioBuffer<float> buffer (16, block);
            juce::Random random (seed);

            for (int start = 0; start < length; start += block)
            {
                // The last block is shorter when length is not a multiple of block.
                const int n = juce::jmin (block, length - start);
                buffer.clear();

                for (int channel = 0; channel < activeChannels; ++channel)
                    for (int i = 0; i < n; ++i)
                        buffer.setSample (channel, i, 0.3f * (2.0f * random.nextFloat() - 1.0f));

                process (buffer, n);
                // The headphone pair comes back in channels 0 and 1 of the 16-channel buffer.
                output.copyFrom (0, start, buffer, 0, 0, n);
                output.copyFrom (1, start, buffer, 1, 0, n);
            }

            return output;
        }

        ScopedProgramFolder folder;
        const int sampleRate, block;
        std::unique_ptr<SonoveilDSP> renderer;
    };

    bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                    return false;

        return true;
    }
}

TEST (RendererAssets, EveryLayoutRendersNoiseAndFallsSilentAfterTheResponsesDecay)
{
    // Every layout at 48 kHz; the largest one at the other rates with responses of their own.
    struct Case { int rate, layout, channels; };

    for (const auto c : { Case { 48000, 0, 2 }, Case { 48000, 3, 6 }, Case { 48000, 7, 8 }, Case { 48000, 11, 10 },
                          Case { 48000, 13, 12 }, Case { 48000, 14, 14 }, Case { 44100, 14, 14 }, Case { 96000, 14, 14 },
                          Case { 192000, 14, 14 } })
    {
        const int rate = c.rate;

        {
            AssetRenderer harness (rate, 512);
            ASSERT_TRUE (harness.libraryBound());
            ASSERT_TRUE (harness.load (c.layout, c.channels))
                << "responses never became active, rate " << rate;
            EXPECT_FALSE (harness.renderer->overallEqMissing);

            const auto noise = harness.render (1.0, c.channels, 7);
            const auto context = "rate " + std::to_string (rate) + " layout " + std::to_string (c.layout);
            EXPECT_TRUE (allFinite (noise)) << context;

            for (int ear = 0; ear < 2; ++ear)
                EXPECT_GT (noise.getRMSLevel (ear, rate / 2, rate / 2), 1.0e-3f) << context << " ear " << ear;

            // The room responses are under half a second long; after a second of silence
            // nothing may be left.
            harness.render (1.0, 0, 0);
            const auto tail = harness.render (0.5, 0, 0);
            // Only ear 0 is checked. The half-second rendered after one second of silence must
            // peak below 1e-7.
            EXPECT_LT (tail.getMagnitude (0, tail.getNumSamples()), 1.0e-7f) << context;
        }
    }
}

TEST (RendererAssets, WithoutTheAssetLibraryOnlyTheLfeSounds)
{
    // No library in the program folder: loudspeaker responses load as silence, the overall EQ is
    // missing, and the LFE path still plays.
    ScopedProgramFolder folder;
    SonoveilDSP renderer (16);
    // Checked before initialize, with the scratch folder still empty.
    EXPECT_FALSE (renderer.assetsLoader.isAssetsLibraryComplete());
    renderer.initialize (512, 48000);
    renderer.loadReverbSurround (0, true);
    renderer.setSurroundLayout (3, false);
    EXPECT_TRUE (renderer.overallEqMissing);

    juce::AudioBuffer<float> buffer (16, 512);
    // Waits until strip 0's loudspeaker convolver reports 8917 frames, the length of its new
    // response.
    bool swapped = processUntil ([&] { return renderer.getStrip (0).speakerConvolver.getCurrentIRSize() == 8917; },
                                 [&] { buffer.clear(); renderer.processBlock (buffer, 512, stripsOnly()); });
    ASSERT_TRUE (swapped);

    float front = 0.0f, lfe = 0.0f;

    for (int b = 0; b < 40; ++b)
    {
        buffer.clear();

        for (int i = 0; i < 512; ++i)
        {
            // Blocks 0 to 19 drive channel 0 and blocks 20 to 39 drive channel 3. The signal is a
            // unit sine at 0.01 radians per sample, about 76 Hz at 48 kHz, whose phase runs on
            // across blocks.
            buffer.setSample (b < 20 ? 0 : 3, i, std::sin (0.01f * (float) (b * 512 + i)));
        }

        renderer.processBlock (buffer, 512, stripsOnly());

        // The first ten blocks of each half are skipped so only settled output is measured. Both
        // peaks are read from output channel 0.
        if (b >= 10 && b < 20)
            front = juce::jmax (front, buffer.getMagnitude (0, 0, 512));
        else if (b >= 30)
            lfe = juce::jmax (lfe, buffer.getMagnitude (0, 0, 512));
    }

    // Must be exactly zero: with silent loudspeaker responses, nothing from channel 0 reaches the
    // ear.
    EXPECT_EQ (front, 0.0f);
    EXPECT_GT (lfe, 0.1f);
}
