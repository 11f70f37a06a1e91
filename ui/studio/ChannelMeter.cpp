#include "ui/studio/ChannelMeter.h"

#include "ui/toolkit/Fonts.h"

namespace
{
    constexpr float barX = 4.0f, barWidth = 10.0f, barTop = 18.0f, corner = 2.0f;
}

ChannelMeter::ChannelMeter (int column)
    : numberText (juce::String (column + 1))
{
    setComponentID ("channelMeter" + juce::String (column));
    setSize (width, height);
    slider.setComponentID ("channelGainSlider" + juce::String (column));
    slider.setTopLeftPosition (0, sliderY);
    addAndMakeVisible (slider);
}

void ChannelMeter::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white);
    g.setFont (Corvex::getBold (10.0f));
    g.drawText (numberText, 4, 4, 10, 10, juce::Justification::centred, false);

    g.setColour (juce::Colour (trackColour));
    g.fillRoundedRectangle (barX, barTop, barWidth, (float) scaleHeight, corner);

    const auto colour = juce::Colour (inactive ? inactiveColour : activeColour);
    const auto bottom = (float) foot;

    // The peak shows as a faint bar behind the RMS.
    g.setColour (colour.withAlpha (inactive ? 0.5f : 0.25f));
    g.fillRoundedRectangle (barX, bottom - peakHeight, barWidth, peakHeight, corner);
    g.setColour (colour);
    g.fillRoundedRectangle (barX, bottom - rmsHeight, barWidth, rmsHeight, corner);

    // A dot on the 0 dB position.
    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.fillEllipse (6.0f, 59.0f, 6.0f, 6.0f);
}
