#pragma once

#include "ui/toolkit/ButtonLookAndFeels.h"
#include "ui/toolkit/OneWaySlider.h"
#include "ui/toolkit/ToggleLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SonoveilAudioProcessor;

/** The Limiter tab of the control strip (320 x 268): the peak limiter's threshold, input gain,
    output ceiling and release, the overload protection toggle, Reset, and the "Limiter Engaged"
    lamp that the strip drives from the output meter.

    The editor binds the four sliders and the protection toggle to their parameters. While the
    protection is on the processor moves the release itself, so the Release slider is greyed;
    while the limiter is bypassed every control is. Message thread only. */
class StudioMenuLimiterTab : public juce::Component
{
public:
    StudioMenuLimiterTab (SonoveilAudioProcessor& processor, BypassButtonLookAndFeel& look);
    ~StudioMenuLimiterTab() override;

    /** Greys the controls while the limiter is bypassed; Release stays greyed while the
        protection is on. */
    void toggleState (bool bypassed);

    /** Every slider back to its own default, protection on, and the processor told to return to
        the 50 ms release when the protection is switched off later. */
    void reset();

    void paint (juce::Graphics&) override;

    static constexpr juce::uint32 lampColour = 0xffffcd19;

    SonoveilAudioProcessor& processor;
    juce::Label title;
    SquareButtonLookAndFeel squareLook;
    juce::TextButton resetButton { "Reset" };
    OneWaySlider limiterThresholdSlider { "Threshold", -100.0f, 0.0f, -2.3f, 1, "dB", 150, false, 0, 12.0f, 0 };
    OneWaySlider limiterInputGainSlider { "Input Gain", -100.0f, 0.0f, 0.0f, 1, "dB", 150, false, 0, 12.0f, 0 };
    OneWaySlider outputCeilingSlider { "Output Ceiling", -100.0f, 0.0f, -0.2f, 1, "dB", 150, false, 0, 12.0f, 0 };
    OneWaySlider limiterReleaseSlider { "Release", 0.0f, 1000.0f, 50.0f, 1, "ms", 150, false, 0, 12.0f, 0 };
    juce::Label protectionCaption;
    juce::TextButton overloadProtectionToggle;

    /** Set by the strip while the limiter reduces gain; drawn as the lamp. */
    bool engaged = false;

private:
    void updateRelease();

    bool bypassed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StudioMenuLimiterTab)
};
