/*
 * Formats the inherited normalised value as a magnitude with a side letter, and paints a track
 * whose fill grows from the centre toward the value. It uses the base's value, width, layout
 * constants and colour getters.
 */
#include "ui/toolkit/TwoWaySlider.h"

#include <cmath>

TwoWaySlider::TwoWaySlider (const juce::String& sliderName, float minimumValue, float maximumValue,
                            float defaultInUnits, int places, const juce::String& unit, int sliderWidth,
                            bool indentName, int indentReduction)
    : OneWaySlider (sliderName, minimumValue, maximumValue, defaultInUnits, places, unit, sliderWidth, indentName, 0,
                    12.0f, indentReduction)
{
    setSize (sliderWidth, twoWayHeight);

    // The base built its label before this class's formatting existed.
    updateLabelText();
}

void TwoWaySlider::updateLabelText()
{
    // The sign is dropped here; the L or R suffix carries it.
    const auto magnitude = std::abs (valueInUnits());

    // The centre and both ends read as whole numbers.
    const auto whole = decimalPlaces <= 0 || value == 0.0f || value == 0.5f || value == 1.0f;
    auto text = whole ? juce::String ((int) magnitude) : juce::String (magnitude, decimalPlaces);

    if (value < 0.5f)
        text << " L";
    else if (value > 0.5f)
        text << " R";

    showValueText (text);
}

void TwoWaySlider::paint (juce::Graphics& g)
{
    const auto w = width;

    g.setColour (juce::Colour (trackColour));
    g.fillRoundedRectangle (0.0f, barY, w, barHeight, barCorner);

    // b is the signed pixel offset of the value from the centre. At width 100, value 0.3 gives b =
    // -20 and a fill from x 30, 20 wide; value 0.8 gives b = 30 and a fill from x 50, 30 wide.
    const auto b = (value - 0.5f) * w;
    const auto x0 = b < 0.0f ? w / 2.0f + b : w / 2.0f;
    const auto fillWidth = std::abs (b);

    if (fillWidth > 0.0f)
    {
        // Only an end that reaches the track's rounded end is rounded.
        const auto roundLeft = x0 < 2.0f;
        // At width 100 the right end is rounded only when b exceeds 48, that is when the fill
        // comes within 2 pixels of the track's right end.
        const auto roundRight = ! roundLeft && b > w / 2.0f - 2.0f;
        juce::Path fill;
        fill.addRoundedRectangle (x0, barY, fillWidth, barHeight, barCorner, barCorner, roundLeft, roundRight, roundLeft,
                                  roundRight);
        g.setColour (barColour());
        g.fillPath (fill);
    }

    g.setColour (thumbColour());
    // The thumb's left edge travels from 0 at value 0 to w minus the thumb width at value 1.
    g.fillRoundedRectangle (value * (w - thumbWidth), thumbY, thumbWidth, thumbHeight, thumbCorner);

    g.setColour (juce::Colours::white);
    // A 1-pixel tick centred on w / 2 marks the centre.
    g.fillRect (w / 2.0f - 0.5f, tickY, centreTickWidth, tickHeight);
}
