/*
 * Tests how StereoDecibelMeter maps decibel values to vertical scale positions and then paints its
 * peak and inner bars at those positions. It also covers how the timer poll copies the processor's
 * output levels into the meter, and how the RMS and LU buttons choose what the inner bars show.
 * The limiter tests check when the limiter counts as engaged, that the callback fires only on
 * changes, and that the indicator dots follow. The last test checks the slower poll the meter uses
 * when it is not on screen. Each test builds a fresh MeterFixture, so the meter's state never
 * carries over between tests.
 */
#include "ui/studio/StereoDecibelMeter.h"

#include "engine/SonoveilAudioProcessor.h"

#include "UiTestSupport.h"

#include <TestFolders.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace sonoveil::test;

namespace
{
    // Reference colours for pixel probes; near() compares a sampled pixel against these.
    const juce::Colour background { StereoDecibelMeter::backgroundColour };
    // Where only the peak bar covers a pixel, the bar colour at 25% alpha is blended over the
    // background.
    const juce::Colour peakColour = background.overlaidWith (juce::Colour (StereoDecibelMeter::barColour).withAlpha (0.25f));
    const juce::Colour innerColour { StereoDecibelMeter::barColour };
    const juce::Colour dotColour { StereoDecibelMeter::dotColour };

    // One x column inside each bar, used by every bar probe below.
    constexpr float leftBarX = 25.0f, rightBarX = 37.0f;

    /** The colour at scale position `position` (px below the scale's top) of one bar's column. */
    juce::Colour barAt (StereoDecibelMeter& meter, float x, float position)
    {
        // Positions are relative to the scale's top, so barsTop is added to get component
        // coordinates before sampling a single pixel.
        return probe (meter, x, (float) StereoDecibelMeter::barsTop + position, 1.0f);
    }

    struct MeterFixture : public ::testing::Test
    {
        // Declared first, so it is destroyed last, after the processor that was built inside it.
        ScopedProgramFolder folder;
        std::unique_ptr<SonoveilAudioProcessor> processor = std::make_unique<SonoveilAudioProcessor> (16);
        StereoDecibelMeter meter { 218 };
        // Every engaged flag passed to limiterCallback, in order, so the tests can check that each
        // change is reported once.
        std::vector<bool> callbacks;

        MeterFixture()
        {
            meter.limiterCallback = [this] (bool engaged) { callbacks.push_back (engaged); };
        }

        // Writes the processor fields the meter reads in timerCallback: linear peak and RMS
        // amplitudes per side, plus loudness in dB (a peak of 1.0 reads as 0 dB, position 54).
        void setLevels (float peakLeft, float rmsLeft, float peakRight, float rmsRight, float loudness)
        {
            processor->outputPeakLeft = peakLeft;
            processor->outputRmsLeft = rmsLeft;
            processor->outputPeakRight = peakRight;
            processor->outputRmsRight = rmsRight;
            processor->momentaryLoudness = loudness;
        }
    };
}

TEST_F (MeterFixture, ScaleTextsSitOnTheLevelsTheyName)
{
    EXPECT_EQ (meter.getBounds(), juce::Rectangle<int> (0, 0, 42, 280));
    EXPECT_EQ (meter.gainSlider.getBounds(), juce::Rectangle<int> (20, 43, 22, 242));
    EXPECT_EQ (meter.rmsButton.getBounds(), juce::Rectangle<int> (20, 0, 22, 17));
    EXPECT_EQ (meter.luButton.getBounds(), juce::Rectangle<int> (20, 19, 22, 17));

    // Text j is centred 10 + j x step below the scale's top: the position of the level it names.
    ASSERT_EQ (meter.scaleTexts.size(), 10);

    // Each label parses to its own dB value, so every label is centred on the position of the
    // level it shows.
    for (int j = 0; j < meter.scaleTexts.size(); ++j)
        EXPECT_NEAR (meter.positionOf (meter.scaleTexts[j].getFloatValue()), 10.0f + 22.0f * (float) j, 1.0e-4f)
            << meter.scaleTexts[j];

    // The scale is piecewise. Above 0 dB it uses 22 px per 1.5 dB (3 dB → 10), from 0 to -10 dB it
    // uses 4.4 px per dB (→ 98), and it continues down to 208 at -60. Anything below -60 dB drops
    // to 218, the empty position. Above +3 dB the line keeps going, so +9 dB → 54 − 132 = −78.
    const struct { float db; float position; } levels[] = {
        { 3.0f, 10.0f }, { 0.0f, 54.0f }, { -10.0f, 98.0f }, { -60.0f, 208.0f },
        { -60.001f, 218.0f }, { -100.0f, 218.0f },
        { 6.0f, 54.0f - 6.0f * 22.0f / 1.5f },   // above the scale: no cap
        { 9.0f, -78.0f },
    };

    for (const auto& l : levels)
        EXPECT_NEAR (meter.positionOf (l.db), l.position, 1.0e-3f) << l.db << " dB";
}

TEST_F (MeterFixture, BarsStartAtTheirLevelAndAnEmptyBarDrawsNothing)
{
    // Left peak exactly at -60 dB: a 10 px bar; right peak just below: none.
    meter.setDecibelValues (-100.0f, -60.0f, -100.0f, -60.01f);
    // The second and fourth arguments are the peaks: -60 dB gives 208, and -60.01 dB falls below
    // the scale to 218.
    EXPECT_FLOAT_EQ (meter.peakLeftPosition, 208.0f);
    EXPECT_FLOAT_EQ (meter.peakRightPosition, 218.0f);
    EXPECT_TRUE (near (barAt (meter, leftBarX, 208.5f), peakColour));
    EXPECT_TRUE (near (barAt (meter, leftBarX, 217.5f), peakColour));
    // The bar starts exactly at its level, so a pixel just above 208 still shows the background.
    EXPECT_TRUE (near (barAt (meter, leftBarX, 206.5f), background));
    EXPECT_TRUE (near (barAt (meter, rightBarX, 212.5f), background));

    // Inner bars over the peak bars, each side its own.
    meter.setDecibelValues (-10.0f, 0.0f, -20.0f, -5.0f);
    // Left: the peak at 0 dB (54) and the inner level at -10 dB (98). The pixel above 98 shows
    // only the peak bar.
    EXPECT_TRUE (near (barAt (meter, leftBarX, 97.0f), peakColour));
    EXPECT_TRUE (near (barAt (meter, leftBarX, 99.0f), innerColour));
    // Right: the inner bar at -20 dB starts at 120, and the peak at -5 dB starts at 76, so 74 is
    // above both bars.
    EXPECT_TRUE (near (barAt (meter, rightBarX, 119.0f), peakColour));
    EXPECT_TRUE (near (barAt (meter, rightBarX, 121.0f), innerColour));
    EXPECT_TRUE (near (barAt (meter, rightBarX, 74.0f), background));
}

TEST_F (MeterFixture, ThePollShowsTheLastBlockAndLoudnessModeTheMomentaryLoudness)
{
    // Without a processor pointer the poll has nothing to read.
    meter.processor = processor.get();

    // Left: peak 0 dBFS, RMS -6 dB; right silent, as a bypassed block reports it.
    setLevels (1.0f, 0.5f, 0.0f, 0.0f, -20.0f);
    // Runs the poll directly, without waiting for the timer to fire.
    meter.timerCallback();
    EXPECT_NEAR (meter.peakLeftPosition, 54.0f, 1.0e-3f);
    // An RMS of 0.5 is about -6.02 dB. At 4.4 px per dB below zero, that gives 54 + 26.5 ≈ 80.5.
    EXPECT_NEAR (meter.rmsLeftPosition, 54.0f + 20.0f * std::log10 (2.0f) * 4.4f, 1.0e-2f);
    EXPECT_FLOAT_EQ (meter.peakRightPosition, 218.0f);
    EXPECT_FLOAT_EQ (meter.rmsRightPosition, 218.0f);
    // A loudness of -20 dB sits one label step below -10 dB (98 + 22 = 120).
    EXPECT_NEAR (meter.loudnessPosition, 120.0f, 1.0e-3f);
    EXPECT_TRUE (near (barAt (meter, rightBarX, 150.0f), background)) << "RMS mode: the right side is silent";

    // "LU": both inner bars at the loudness; the peak bars stay per side.
    meter.luButton.triggerClick();
    // triggerClick delivers the click through the message loop, so the test pumps messages until
    // the mode changes.
    ASSERT_TRUE (pumpUntil ([&] { return meter.loudnessMode; }));
    EXPECT_FALSE (meter.rmsButton.getToggleState());
    EXPECT_TRUE (meter.luButton.getToggleState());

    for (auto x : { leftBarX, rightBarX })
    {
        // In LU mode both inner bars start at the loudness position 120, whatever each side's RMS
        // is.
        EXPECT_TRUE (near (barAt (meter, x, 121.0f), innerColour)) << x;
        EXPECT_FALSE (near (barAt (meter, x, 119.0f), innerColour)) << x;
    }

    // The left peak at 54 still shows above the inner bar at 120.
    EXPECT_TRUE (near (barAt (meter, leftBarX, 80.0f), peakColour));

    // A loudness below the scale empties both inner bars.
    setLevels (1.0f, 0.5f, 0.0f, 0.0f, -70.0f);
    meter.timerCallback();
    // A loudness of -70 dB is below -60, so the shared inner position becomes the empty 218.
    EXPECT_FLOAT_EQ (meter.loudnessPosition, 218.0f);

    // The pair behaves as radio buttons: a click on the one already on leaves it on.
    for (auto* button : { &meter.luButton, &meter.rmsButton, &meter.rmsButton })
    {
        // The clicks go LU, RMS, RMS. The repeated RMS click must leave RMS on rather than turning
        // it off.
        button->triggerClick();
        pumpMessages (30);
        EXPECT_EQ (meter.loudnessMode, button == &meter.luButton);
        EXPECT_EQ (meter.rmsButton.getToggleState(), ! meter.loudnessMode);
        EXPECT_EQ (meter.luButton.getToggleState(), meter.loudnessMode);
    }
}

TEST_F (MeterFixture, TheLimiterCountsAsEngagedBelowATenthOfADecibelAndTellsOnlyChanges)
{
    // The threshold is strict. -0.1 dB counts as disengaged and -0.11 dB as engaged, in both
    // directions. The large -200 dB reading engages the limiter again.
    const struct { double reductionDb; bool engaged; } readings[] = {
        { 0.0, false }, { -0.1, false }, { -0.11, true }, { -3.0, true }, { -0.11, true }, { -0.1, false },
        { -200.0, true },
    };

    for (const auto& r : readings)
    {
        // Only flag changes call back: false→true at -0.11, true→false at -0.1, and false→true at
        // -200.
        meter.updateLimiterActivity (r.reductionDb);
        EXPECT_EQ (meter.engaged, r.engaged) << r.reductionDb;
    }

    EXPECT_EQ (callbacks, (std::vector<bool> { true, false, true })) << "one call per change";

    // The dots show while engaged, unless the limiter is bypassed.
    EXPECT_TRUE (near (probe (meter, 25.5f, 42.5f, 1.0f), dotColour));
    // Bypass hides the dots even while the limiter is still engaged.
    meter.limiterBypassed = true;
    EXPECT_FALSE (near (probe (meter, 25.5f, 42.5f, 1.0f), dotColour));
    meter.limiterBypassed = false;
    // A reading of 0.0 disengages, so the right dot disappears as well.
    meter.updateLimiterActivity (0.0);
    EXPECT_FALSE (near (probe (meter, 36.5f, 42.5f, 1.0f), dotColour));
}

TEST_F (MeterFixture, ALoudBlockThroughTheLimiterLightsTheDots)
{
    meter.processor = processor.get();
    // A freshly built processor reports no gain reduction, so the first poll reports nothing.
    meter.timerCallback();
    EXPECT_TRUE (callbacks.empty()) << "no reduction before audio";

    processor->prepareToPlay (48000.0, 512);
    // These processor flags are cleared before any blocks are rendered.
    processor->apiHelper.noUserStored = false;
    processor->profileRecallFailed = false;
    processor->presetsNotSaved = false;
    processor->hrtfMissing = false;

    // Plain parameter values are mapped through convertTo0to1 before being set. This turns the
    // limiter on and sets its threshold to -30.
    for (auto [id, plain] : { std::pair { "pklLimiterBypass", 0.0f }, std::pair { "pklLimiterThreshold", -30.0f } })
    {
        auto* parameter = processor->parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    // A fixed seed gives the same noise on every run. At 0.9 full scale it stays above the -30
    // threshold, which drives gain reduction.
    juce::Random random (7);
    juce::AudioBuffer<float> buffer (16, 512);
    juce::MidiBuffer midi;

    for (int block = 0; block < 8; ++block)
    {
        for (int ch = 0; ch < 16; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, 0.9f * (2.0f * random.nextFloat() - 1.0f));

        processor->processBlock (buffer, midi);
    }

    // One poll after eight blocks reports the engagement exactly once.
    meter.timerCallback();
    EXPECT_EQ (callbacks, std::vector<bool> { true });
    EXPECT_LT (meter.peakLeftPosition, 218.0f) << "the rendered output reaches the meter";
    EXPECT_LT (meter.loudnessPosition, 218.0f);

    // A second poll with unchanged reduction adds no callback.
    meter.timerCallback();
    EXPECT_EQ (callbacks.size(), 1u) << "a steady state is told once";
}

TEST_F (MeterFixture, OffScreenItPollsOnlyToNoticeComingBack)
{
    meter.processor = processor.get();
    // Started at the normal rate. The meter is never added to a window, so it is not showing.
    meter.startTimer (StereoDecibelMeter::pollIntervalMs);
    ASSERT_FALSE (meter.isShowing());

    setLevels (1.0f, 0.5f, 1.0f, 0.5f, -3.0f);
    meter.timerCallback();
    // The hidden poll drops the timer to 250 ms.
    EXPECT_EQ (meter.getTimerInterval(), 250) << "hidden or minimised: a few ticks a second";
    // The levels are still copied while hidden, so the bars are current when the meter shows
    // again.
    EXPECT_FLOAT_EQ (meter.peakLeftPosition, meter.positionOf (0.0f)) << "what it shows next is still current";

    // Stops the timer before the fixture destroys the meter.
    meter.stopTimer();
}
