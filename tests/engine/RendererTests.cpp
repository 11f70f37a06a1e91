#include "RendererHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <array>
#include <cmath>
#include <optional>

using namespace sonoveil::test;

namespace
{
    constexpr std::array<int, 6> tableRates { 44100, 48000, 88200, 96000, 176400, 192000 };

    // Where a host channel of a layout goes, from the layout tables: a strip, the LFE or nowhere.
    struct Route { enum Kind { toStrip, toLfe, nowhere } kind; int strip = -1; };

    Route expectedRoute (int layout, int inputChannels, int hostChannel)
    {
        static const std::array<int, 16> identity { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
        const bool fullHeights = juce::jmin (inputChannels, 14) == 14;

        std::array<int, 16> order = identity;
        int count = 2;

        switch (layout)
        {
            case 1: order = { 0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }; count = 6; break;
            case 2: order = { 0, 2, 1, 4, 5, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }; count = 6; break;
            case 3: count = 6; break;
            case 4: order = { 0, 1, 6, 7, 4, 5, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15 }; count = 8; break;
            case 5: order = { 0, 2, 1, 4, 5, 6, 7, 3, 8, 9, 10, 11, 12, 13, 14, 15 }; count = 8; break;
            case 6: case 7: count = 8; break;
            case 8:
                order = fullHeights ? std::array<int, 16> { 0, 1, 6, 7, 4, 5, 2, 3, 10, 11, 8, 9, 12, 13, 14, 15 }
                                    : std::array<int, 16> { 0, 1, 6, 7, 4, 5, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15 };
                count = 10; break;
            case 9:
                order = fullHeights ? std::array<int, 16> { 0, 2, 1, 4, 5, 6, 7, 3, 10, 11, 8, 9, 12, 13, 14, 15 }
                                    : std::array<int, 16> { 0, 2, 1, 4, 5, 6, 7, 3, 8, 9, 10, 11, 12, 13, 14, 15 };
                count = 10; break;
            case 10: case 11:
                if (fullHeights) order = { 0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 8, 9, 12, 13, 14, 15 };
                count = 10; break;
            case 12:
                order = fullHeights ? std::array<int, 16> { 0, 1, 6, 7, 4, 5, 2, 3, 8, 9, 12, 13, 10, 11, 14, 15 }
                                    : std::array<int, 16> { 0, 1, 6, 7, 4, 5, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15 };
                count = 12; break;
            case 13:
                if (fullHeights) order = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15 };
                count = 12; break;
            case 14: count = 14; break;
            case 16: count = 16; break;
            default: break;
        }

        const int speakers = juce::jmin (inputChannels, 14);
        const int rendered = juce::jmin (inputChannels, count, speakers);

        if (hostChannel >= rendered)
            return { Route::nowhere };

        if (layout == 0)
            return { Route::toStrip, hostChannel };

        const int slot = order[(size_t) hostChannel];

        if (slot == 3)
            return { Route::toLfe };

        const int strip = slot < 3 ? slot : slot - 1;
        return strip < speakers - 1 ? Route { Route::toStrip, strip } : Route { Route::nowhere };
    }

    // Checks that the pair holds exactly one impulse per ear where the tables put it.
    void expectStripArrival (const juce::AudioBuffer<float>& output, int rate, int strip, bool positionGains,
                             const std::string& context)
    {
        const auto& expectation = strips[(size_t) strip];
        const int speakerDelay = (int) (expectation.delaySeconds * (float) rate);
        const float gain = minus3dB * dbToGain (expectation.speakerGainDb)
                           * (positionGains ? dbToGain (expectation.positionGainDb) : 1.0f);

        for (int ear = 0; ear < 2; ++ear)
        {
            const auto peak = findPeak (output.getReadPointer (ear), output.getNumSamples());
            EXPECT_EQ (peak.index, hrirDelay (strip, ear) + speakerResponseDelay + speakerDelay + overallEqDelay)
                << context << " ear " << ear;
            EXPECT_NEAR (peak.value, hrirGain (ear) * gain, 1.0e-4f * hrirGain (ear) * gain) << context << " ear " << ear;

            // Nothing else arrives.
            float rest = 0.0f;

            for (int i = 0; i < output.getNumSamples(); ++i)
                if (i != peak.index)
                    rest = juce::jmax (rest, std::abs (output.getSample (ear, i)));

            EXPECT_LT (rest, 1.0e-5f) << context << " ear " << ear;
        }
    }

    // An impulse on each host channel in turn arrives as the tables say.
    void checkEveryHostChannel (Harness& harness, int layout, int inputChannels, int windowLength)
    {
        harness.renderer.setSurroundLayout (layout, false);

        for (int channel = 0; channel < inputChannels; ++channel)
        {
            const auto route = expectedRoute (layout, inputChannels, channel);
            const auto output = harness.renderImpulse (channel, windowLength);
            const auto context = "rate " + std::to_string (harness.sampleRate) + " inputs "
                                 + std::to_string (inputChannels) + " layout " + std::to_string (layout)
                                 + " channel " + std::to_string (channel);

            if (route.kind == Route::toStrip)
            {
                expectStripArrival (output, harness.sampleRate, route.strip, layout != 0, context);
            }
            else if (route.kind == Route::nowhere)
            {
                EXPECT_LT (output.getMagnitude (0, output.getNumSamples()), 1.0e-6f) << context;
            }
            else
            {
                // The LFE: low-passed, the same in both ears.
                EXPECT_GT (output.getMagnitude (0, output.getNumSamples()), 1.0e-4f) << context;

                for (int i = 0; i < output.getNumSamples(); ++i)
                    ASSERT_NEAR (output.getSample (0, i), output.getSample (1, i), 1.0e-6f) << context << " sample " << i;

                // The low-pass rings longer than the window: let it die out.
                juce::AudioBuffer<float> silence (16, harness.sampleRate / 4);
                silence.clear();
                harness.render (silence);
            }
        }
    }
}

//==================================================================================================
TEST (Renderer, FreeHelpersFollowTheRateTables)
{
    struct Case { int rate; int perRateLength; float attenuation; };

    for (const auto c : { Case { 44100, 16384, 1.0f }, Case { 48000, 17834, 0.91875f }, Case { 88200, 32768, 0.5f },
                          Case { 96000, 35667, 0.459375f }, Case { 176400, 65536, 0.25f }, Case { 192000, 71336, 0.2296875f },
                          Case { 32000, 16384, 1.0f }, Case { 352800, 16384, 0.125f }, Case { 384000, 16384, 0.11484375f },
                          Case { 705600, 16384, 0.0625f }, Case { 768000, 16384, 0.057421875f }, Case { 22050, 16384, 1.0f } })
    {
        EXPECT_EQ (getIrLength (c.rate, true), c.perRateLength) << c.rate;
        EXPECT_EQ (getIrLength (c.rate, false), 32768) << c.rate;
        EXPECT_FLOAT_EQ (getAttenuationFactor (c.rate), c.attenuation) << c.rate;
    }

    EXPECT_EQ (getHeadsetLatencySamples (0, 40, true, true), 40);
    EXPECT_EQ (getHeadsetLatencySamples (0, 40, false, true), 0);
}

TEST (Renderer, ImpulsesArriveWhereTheTablesPutThemForEveryLayoutAndRate)
{
    for (const int rate : tableRates)
    {
        Harness harness (rate, 256);

        for (int layout = 0; layout <= 14; ++layout)
            checkEveryHostChannel (harness, layout, 16, 2048);
    }
}

TEST (Renderer, HeightPositionsFollowTheInputChannelCount)
{
    // With fewer than 14 inputs the heights of 7.1.2 and 7.1.4 take the front (then middle)
    // height positions; with 14 or 16 the middle (7.1.2) or rear (7.1.4 second pair) ones.
    struct Case { int inputs, option, layout; };

    for (const auto c : { Case { 10, 11, 11 }, Case { 10, 11, 8 }, Case { 12, 13, 13 }, Case { 12, 13, 12 },
                          Case { 14, 14, 13 }, Case { 14, 14, 9 }, Case { 8, 7, 7 }, Case { 6, 3, 2 } })
    {
        Harness harness (48000, 512, c.inputs, c.option);
        checkEveryHostChannel (harness, c.layout, c.inputs, 1024);
    }
}

TEST (Renderer, CustomOrderSurvivesUnlessReappliedAndUnreachableStripsAreSilent)
{
    Harness harness (48000, 512, 8, 7);
    auto& renderer = harness.renderer;

    // The processor writes the user's order, then applies layout 15 without re-applying.
    renderer.channelOrder = { 2, 0, 1, 3, 7, 6, 5, 4, 8, 9, 10, 11, 12, 13, 14, 15 };
    renderer.setSurroundLayout (15, false);
    EXPECT_EQ (renderer.channelOrder[0], 2);
    EXPECT_EQ (renderer.layoutSpeakerCount, 8);
    expectStripArrival (harness.renderImpulse (0, 1024), 48000, 2, true, "custom host 0");
    expectStripArrival (harness.renderImpulse (4, 1024), 48000, 6, true, "custom host 4");

    // A custom order that reaches a strip beyond the speaker count renders nothing there.
    renderer.channelOrder = { 0, 1, 2, 3, 4, 5, 6, 12, 8, 9, 10, 11, 12, 13, 14, 15 };
    renderer.setSurroundLayout (15, false);
    EXPECT_LT (harness.renderImpulse (7, 1024).getMagnitude (0, 1024), 1.0e-6f);

    // Re-applied, the custom order gives way to the input family's SMPTE order (7.1: identity).
    renderer.setSurroundLayout (15, true);
    for (int j = 0; j < 16; ++j)
        EXPECT_EQ (renderer.channelOrder[(size_t) j], j);
}

TEST (Renderer, AmbienceAddsEachPositionsRoomResponse)
{
    Harness harness (48000, 256);
    harness.renderer.setSurroundLayout (3, false);

    Settings wet;
    wet.ambienceBypassed = false;
    wet.ambience = 0.4f;
    const auto output = harness.renderImpulse (4, 2048, wet); // Ls, strip 3, no delay
    const float direct = hrirGain (0) * minus3dB * dbToGain (6.0f);
    const int arrival = hrirDelay (3, 0) + speakerResponseDelay + overallEqDelay;
    EXPECT_NEAR (output.getSample (0, arrival), direct, 1.0e-4f);
    EXPECT_NEAR (output.getSample (0, arrival + roomResponseDelay), 0.4f * direct, 1.0e-4f);

    wet.ambience = 0.0f; // the room convolver runs but adds nothing
    const auto dry = harness.renderImpulse (4, 2048, wet);
    EXPECT_NEAR (dry.getSample (0, arrival + roomResponseDelay), 0.0f, 1.0e-6f);
}

TEST (Renderer, AStripTheRoutingLeavesOutRingsOutItsRoom)
{
    // A strip with a room echo 3000 samples late; an impulse on its host channel, then a switch
    // to a layout without it while its sound still plays. The switch fades the inputs and the
    // pair out and in again well before the echo, which then arrives as it would without the
    // switch. 7.1.4 leaves out the middle heights that 7.1.6 renders, although its order still
    // names them for the host channels beyond its twelve.
    struct Case { const char* name; int before, after, strip, hostChannel; };
    const Case cases[] = {
        { "5.1 to stereo: Ls", 3, 0, 3, 4 },
        { "7.1.6 to 7.1.4: middle height left", 14, 13, 9, 10 },
    };

    constexpr int length = 8192, echo = 3000;
    Settings wet;
    wet.ambienceBypassed = false;
    wet.ambience = 0.5f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        const auto render = [&] (bool switchLayout)
        {
            Harness harness (48000, 256);
            harness.renderer.setSurroundLayout (c.before, false);
            auto& strip = harness.renderer.getStrip (c.strip);
            strip.loadResponse (strip.roomConvolver, makeImpulse (2, echo + 1, echo, 1.0f));
            harness.install();

            juce::AudioBuffer<float> input (16, length), output (2, length), buffer (16, 256);
            input.clear();
            input.setSample (c.hostChannel, 0, 1.0f);

            for (int start = 0; start < length; start += 256)
            {
                if (switchLayout && start == 256)
                    harness.renderer.setSurroundLayout (c.after, false);

                for (int channel = 0; channel < 16; ++channel)
                    buffer.copyFrom (channel, 0, input, channel, start, 256);

                harness.process (buffer, 256, wet);
                output.copyFrom (0, start, buffer, 0, 0, 256);
                output.copyFrom (1, start, buffer, 1, 0, 256);
            }

            return output;
        };

        const auto steady = render (false), switched = render (true);

        for (int ear = 0; ear < 2; ++ear)
        {
            const auto expected = findPeak (steady.getReadPointer (ear) + echo, length - echo);
            ASSERT_GT (std::abs (expected.value), 0.01f);
            EXPECT_NEAR (std::abs (switched.getSample (ear, echo + expected.index)), std::abs (expected.value), 1.0e-4f) << "ear " << ear;
        }
    }
}

TEST (Renderer, AStripTheRoutingLeavesOutTakesItsNewFiltersAtOnceAndLetsTheOldOnesGo)
{
    // Stereo renders two strips. The others are not run, so a new room would otherwise wait
    // beside the filters they hold until the routing needs them: two sets per strip.
    Harness harness (48000, 256);
    harness.renderer.setSurroundLayout (0, false);
    juce::AudioBuffer<float> buffer (16, 256);

    const auto processSilence = [&]
    {
        for (int i = 0; i < 4; ++i)
        {
            buffer.clear();
            harness.process (buffer, 256);
        }
    };

    processSilence();

    for (int k = 0; k < harness.renderer.getNumStrips(); ++k)
    {
        auto& strip = harness.renderer.getStrip (k);
        strip.loadResponse (strip.roomConvolver, makeImpulse (2, 3001, 3000, 0.5f));
    }

    // The loader thread builds the filters; a generous bound only guards against a hang.
    for (int wait = 0; wait < 5000 && ! harness.renderer.convolutionQueue.isIdle(); ++wait)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    ASSERT_TRUE (harness.renderer.convolutionQueue.isIdle());
    processSilence();

    for (int k = 0; k < harness.renderer.getNumStrips(); ++k)
    {
        const auto& convolver = harness.renderer.getStrip (k).getConvolver();
        EXPECT_FALSE (convolver.isInTransition()) << "strip " << k;
        EXPECT_EQ (harness.renderer.getStrip (k).roomConvolver.getCurrentIRSize(), 3001) << "strip " << k;
    }

    // Back in a routing, a strip plays its new room.
    harness.renderer.setSurroundLayout (3, false);
    processSilence();
    const auto peakOf = [] (const juce::AudioBuffer<float>& pair, int from)
    {
        return findPeak (pair.getReadPointer (0) + from, pair.getNumSamples() - from);
    };
    juce::AudioBuffer<float> input (16, 8192);
    input.clear();
    input.setSample (4, 0, 1.0f);   // Ls of 5.1
    Settings wet;
    wet.ambienceBypassed = false;
    wet.ambience = 1.0f;
    const auto echo = peakOf (harness.render (input, wet), 2000);
    EXPECT_GT (std::abs (echo.value), 0.01f);
    EXPECT_GE (echo.index + 2000, 3000);
}

TEST (Renderer, SpeakerDelaysCarryAcrossBlocksAndCanBeBypassed)
{
    for (const int block : { 32, 64, 100 })
    {
        Harness harness (48000, block);
        harness.renderer.setSurroundLayout (7, false);

        // Channel L: 0.003 s = 144 samples, longer than several blocks.
        expectStripArrival (harness.renderImpulse (0, 1024), 48000, 0, true, "block " + std::to_string (block));

        Settings bypassed;
        bypassed.speakerDelaysBypassed = true;
        const auto direct = harness.renderImpulse (0, 1024, bypassed);
        EXPECT_EQ (findPeak (direct.getReadPointer (0), 1024).index, hrirDelay (0, 0) + speakerResponseDelay + overallEqDelay);
    }
}

TEST (Renderer, BalanceMovesThePairInStereoAndTheCentreElsewhere)
{
    Harness harness (48000, 512);
    auto& renderer = harness.renderer;

    // Stereo: the base lowers channel 0 and raises channel 1.
    renderer.setSurroundLayout (0, false);
    Settings balanced;
    balanced.balanceBypassed = false;
    balanced.balanceDb = 2.0f;
    const auto plain = harness.renderImpulse (0, 1024);
    const auto moved = harness.renderImpulse (0, 1024, balanced);
    const int left = findPeak (plain.getReadPointer (0), 1024).index;
    const int right = findPeak (plain.getReadPointer (1), 1024).index;
    EXPECT_NEAR (moved.getSample (0, left) / plain.getSample (0, left), dbToGain (-2.0f), 1.0e-5f);
    EXPECT_NEAR (moved.getSample (1, right) / plain.getSample (1, right), dbToGain (2.0f), 1.0e-5f);

    balanced.balanceDb = 100.0f;
    const auto hard = harness.renderImpulse (0, 1024, balanced);
    EXPECT_EQ (hard.getMagnitude (0, 0, 1024), 0.0f);

    // 5.1 SMPTE: only the centre strip is balanced, inside the rendering.
    renderer.setSurroundLayout (3, false);
    balanced.balanceDb = 6.0f;

    const auto centre = harness.renderImpulse (2, 1024);
    const auto centreMoved = harness.renderImpulse (2, 1024, balanced);
    const int centreLeft = findPeak (centre.getReadPointer (0), 1024).index;
    const int centreRight = findPeak (centre.getReadPointer (1), 1024).index;
    EXPECT_NEAR (centreMoved.getSample (0, centreLeft) / centre.getSample (0, centreLeft), dbToGain (-6.0f), 1.0e-4f);
    EXPECT_NEAR (centreMoved.getSample (1, centreRight) / centre.getSample (1, centreRight), dbToGain (6.0f), 1.0e-4f);

    const auto side = harness.renderImpulse (4, 1024);
    const auto sideMoved = harness.renderImpulse (4, 1024, balanced);

    for (int ear = 0; ear < 2; ++ear)
        EXPECT_NEAR (sideMoved.getMagnitude (ear, 0, 1024), side.getMagnitude (ear, 0, 1024), 1.0e-6f);

    // Bypassed balance changes nothing in any layout.
    balanced.balanceBypassed = true;
    const auto untouched = harness.renderImpulse (2, 1024, balanced);
    EXPECT_NEAR (untouched.getSample (0, centreLeft), centre.getSample (0, centreLeft), 1.0e-7f);
}

TEST (Renderer, LfeIsAButterworthLowPassAtItsCutoffAddedEquallyToBothEars)
{
    for (const int rate : { 44100, 48000, 96000, 192000 })
    {
        Harness harness (rate, 512);
        harness.renderer.setSurroundLayout (3, false); // 5.1 SMPTE: host channel 4 (index 3) is the LFE

        const auto sineLevel = [&] (float frequency)
        {
            const int length = rate; // one second; measure the last quarter
            juce::AudioBuffer<float> input (16, length);
            input.clear();

            for (int i = 0; i < length; ++i)
                input.setSample (3, i, std::sin (juce::MathConstants<float>::twoPi * frequency * (float) i / (float) rate));

            const auto output = harness.render (input);

            for (int i = 0; i < length; ++i)
                EXPECT_EQ (output.getSample (0, i), output.getSample (1, i));

            return output.getMagnitude (0, length * 3 / 4, length / 4);
        };

        // +6 dB, +1.5 dB in room 0, -3 dB.
        const float pathGain = dbToGain (6.0f + 1.5f) * minus3dB;

        for (const float cutoff : { 120.0f, 80.0f })
        {
            harness.lfeCutoff = cutoff;
            EXPECT_NEAR (juce::Decibels::gainToDecibels (sineLevel (cutoff) / pathGain), -3.01f, 0.05f)
                << rate << " cutoff " << cutoff;
            EXPECT_NEAR (sineLevel (cutoff / 8.0f) / pathGain, 1.0f, 1.0e-3f) << rate;
            EXPECT_LT (juce::Decibels::gainToDecibels (sineLevel (cutoff * 2.0f) / pathGain), -70.0f) << rate;
        }

        harness.lfeBypass = 1.0f; // unfiltered, same gains
        EXPECT_NEAR (sineLevel (1000.0f) / pathGain, 1.0f, 1.0e-3f) << rate;
        harness.lfeBypass = 0.0f;
    }
}

TEST (Renderer, FewerChannelsThanDeclaredAndOversizedBlocksAreSafe)
{
    Harness harness (48000, 256);
    harness.renderer.setSurroundLayout (14, false);

    // A host that hands over only two channels of a 7.1.6 layout (a disconnected port).
    juce::AudioBuffer<float> two (2, 256);
    two.clear();
    two.setSample (0, 0, 1.0f);
    harness.process (two, 256);
    EXPECT_GT (two.getMagnitude (0, 0, 256), 0.0f);

    // A buffer longer than the prepared block is not supported; it must not write out of range.
    juce::AudioBuffer<float> large (16, 1024);
    large.clear();
    harness.process (large, 1024);
}

TEST (Renderer, RoomLoadsOnceUnlessForcedAndOtherRoomsLoadNothing)
{
    // The harness loaded room 0 (from an empty program folder: silent loudspeakers) and then
    // its identity responses over it.
    Harness harness (48000, 512);
    harness.renderer.setSurroundLayout (3, false);
    const float centre = harness.renderImpulse (2, 1024).getMagnitude (0, 0, 1024);
    ASSERT_GT (centre, 0.1f);

    // Unforced and unchanged: nothing is reloaded, the identity responses stay.
    harness.renderer.loadReverbSurround (0, false);
    harness.install();
    EXPECT_NEAR (harness.renderImpulse (2, 1024).getMagnitude (0, 0, 1024), centre, 1.0e-6f);

    // Another room index records itself and loads nothing; the LFE loses the room-0 lift.
    const auto lfeLevel = [&]
    {
        const auto output = harness.renderImpulse (3, 4096);
        juce::AudioBuffer<float> silence (16, harness.sampleRate / 4);
        silence.clear();
        harness.render (silence);
        return output.getMagnitude (0, 0, 4096);
    };

    const float lfeInRoom0 = lfeLevel();
    harness.renderer.loadReverbSurround (1, false);
    EXPECT_EQ (harness.renderer.room, 1);
    harness.install();
    EXPECT_NEAR (harness.renderImpulse (2, 1024).getMagnitude (0, 0, 1024), centre, 1.0e-6f);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (lfeLevel() / lfeInRoom0), -1.5f, 0.01f);

    // Forced: room 0 is fetched again; without an asset library the loudspeakers fall silent.
    harness.renderer.loadReverbSurround (0, true);
    harness.install();
    EXPECT_LT (harness.renderImpulse (2, 1024).getMagnitude (0, 0, 1024), 1.0e-6f);
}

TEST (Renderer, HeadphoneEqBypassLeavesTheOverallRoomEq)
{
    Harness harness (48000, 512);
    harness.renderer.setSurroundLayout (3, false);

    // A headphone EQ that halves and delays by 10 samples, then bypassed.
    const auto image = makeWavImage (makeImpulse (2, 11, 10, 0.5f), 48000.0);
    harness.renderer.setHeadphoneEQImplementation ({ static_cast<const char*> (image.getData()), (int) image.getSize(),
                                                    2 * 32, true, 0.0f, 0.0f });
    harness.install();

    const auto expectedIndex = hrirDelay (3, 0) + speakerResponseDelay + overallEqDelay;
    const float direct = hrirGain (0) * minus3dB * dbToGain (6.0f);
    auto withEq = harness.renderImpulse (4, 1024);
    EXPECT_NEAR (withEq.getSample (0, expectedIndex + 10), 0.5f * direct, 1.0e-4f);

    juce::AudioBuffer<float> input (16, 1024);
    input.clear();
    input.setSample (4, 0, 1.0f);
    juce::AudioBuffer<float> buffer (16, 512);
    juce::AudioBuffer<float> output (2, 1024);

    for (int start = 0; start < 1024; start += 512)
    {
        for (int channel = 0; channel < 16; ++channel)
            buffer.copyFrom (channel, 0, input, channel, start, 512);

        harness.renderer.processBlock (buffer, 512, stripsOnly());
        output.copyFrom (0, start, buffer, 0, 0, 512);
    }

    // Still through the overall room EQ (its 3-sample delay), not through the headphone EQ.
    EXPECT_EQ (findPeak (output.getReadPointer (0), 1024).index, expectedIndex);
    EXPECT_NEAR (output.getSample (0, expectedIndex), direct, 1.0e-4f);
}
