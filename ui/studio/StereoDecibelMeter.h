#pragma once

#include "ui/toolkit/ToggleLookAndFeels.h"
#include "ui/toolkit/ViewPoll.h"
#include "ui/toolkit/VerticalGainSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class SonoveilAudioProcessor;

/** The stereo output meter at the right of the control strip: per side a peak bar and an inner
    bar with either the RMS level or the momentary loudness ("RMS" / "LU" choose), the master
    gain fader over the bars, two yellow dots while the peak limiter reduces gain, and the level
    scale beside them. Inert until its owner sets `processor` and starts the timer
    (`pollIntervalMs`); each tick shows the last processed block, without hold or decay, and
    repaints only what changed. While the meter is not on view (hidden, minimised, or covered as
    `isCovered` tells) the timer slows to a few ticks a second.

    Message thread only. The levels, the loudness and the gain reduction are written by the audio
    thread and read here as whole atomic values. */
class StereoDecibelMeter : public juce::Component,
                           public juce::Timer
{
public:
    /** `height` is the scale's height in pixels; the strip passes 218. */
    explicit StereoDecibelMeter (int height);
    ~StereoDecibelMeter() override;

    /** Shows the four levels (dB) as bar positions; repaints when a bar moved. */
    void setDecibelValues (float rmsLeftDb, float peakLeftDb, float rmsRightDb, float peakRightDb);

    /** Distance below the scale's top of a level in dB: the height itself (an empty bar) below
        -60 dB, and above +3 dB less than the "+3" mark, down to negative values. */
    float positionOf (float levelDb) const noexcept;

    /** Takes a gain reduction reading: engaged below -0.1 dB. Calls the limiter callback when the
        engaged state changes. */
    void updateLimiterActivity (double gainReductionDb);

    /** The poll: loudness, limiter activity and the four output levels. */
    void timerCallback() override;

    void paint (juce::Graphics&) override;

    static constexpr int barsTop = 38, barsX = 20, barWidth = 11;
    static constexpr float engagedBelowDb = -0.1f;
    static constexpr juce::uint32 barColour = 0xff006fff, backgroundColour = 0xff282828, dotColour = 0xffffcd19,
                                  scaleTextColour = 0xffc8c8c9;

    const juce::StringArray scaleTexts { "+3", "+1.5", "0", "-5", "-10", "-20", "-30", "-40", "-50", "-60" };
    const float height;
    const float step;
    const float zeroDbPosition;
    const float minusTenPosition;

    float rmsLeftPosition = 0.0f, peakLeftPosition = 0.0f, rmsRightPosition = 0.0f, peakRightPosition = 0.0f;
    float loudnessPosition = 0.0f;
    bool engaged = false;

    static constexpr int pollIntervalMs = 50;

    /** Set by the editor before it starts the timer. */
    SonoveilAudioProcessor* processor = nullptr;

    /** Set by the editor: true while a screen lies over the whole strip. */
    std::function<bool()> isCovered;

    MeterButtonLookAndFeel buttonLook;
    juce::TextButton rmsButton { "RMS" };
    juce::TextButton luButton { "LU" };
    VerticalGainSlider gainSlider;

    bool loudnessMode = false;

    /** Written by the strip's limiter-bypass toggle: hides the dots. */
    bool limiterBypassed = false;

    /** Installed by the strip; called with the new state whenever the engaged state changes. */
    std::function<void (bool)> limiterCallback;

private:
    void showLoudness (bool loudness);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoDecibelMeter)
};
