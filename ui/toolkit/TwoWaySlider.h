#pragma once

#include "ui/toolkit/OneWaySlider.h"

/** A `OneWaySlider` whose bar fills from the centre, for a balance: its value reads as a
    magnitude with a side letter (0.25 L, 0, 1 R), without a unit. Mouse, wheel, typed entry
    (signed), reset and notification are those of `OneWaySlider`. Continuous, 53 pixels high.
    Message thread only. */
class TwoWaySlider : public OneWaySlider
{
public:
    TwoWaySlider (const juce::String& name, float minimum, float maximum, float defaultValue, int decimalPlaces,
                  const juce::String& suffix, int width, bool indentName, int indentReduction);

    void paint (juce::Graphics&) override;
    void updateLabelText() override;

    static constexpr int twoWayHeight = 53;
    static constexpr float centreTickWidth = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TwoWaySlider)
};
