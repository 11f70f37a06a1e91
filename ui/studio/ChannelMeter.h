#pragma once

#include "ui/toolkit/VerticalGainSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One input strip of the Inputs tab, 18 x 225: the channel's number, a level bar with the peak
    and the RMS of the last block, and the channel's gain fader over it. Grey while the channel
    is not played in the current layout (its fader still works). Message thread only. */
class ChannelMeter : public juce::Component
{
public:
    /** `column` is the strip's position, 0 first; the number shown is column + 1. */
    explicit ChannelMeter (int column);

    void paint (juce::Graphics&) override;

    /** Bar heights in pixels above the bar's foot, 0 to `scaleHeight`. */
    float peakHeight = 0.0f;
    float rmsHeight = 0.0f;
    bool inactive = true;

    const juce::String numberText;
    VerticalGainSlider slider { width, scaleHeight, 6, 8, 18, false };

    static constexpr int width = 18, height = 225, sliderY = 19;

    /** The bar's height: the fader's track. */
    static constexpr int scaleHeight = 188;

    /** The bar's foot, where a level of -60 dB or below sits. */
    static constexpr int foot = height - sliderY;

    static constexpr juce::uint32 activeColour = 0xff006fff, inactiveColour = 0xff3d3d3d, trackColour = 0xff282828;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelMeter)
};
