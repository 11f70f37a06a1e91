#include "ui/studio/ChannelLabel.h"

#include "ui/toolkit/Fonts.h"

ChannelLabel::ChannelLabel (int index, juce::String labelName)
    : labelIndex (index), name (std::move (labelName))
{
    setComponentID ("channelLabel" + juce::String (index));
    setSize (width, height);
    setInterceptsMouseClicks (false, true);
}

void ChannelLabel::setDragging (bool isDragging)
{
    dragging = isDragging;
    repaint();
}

void ChannelLabel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff999999));
    g.setFont (Corvex::getBold (8.0f));
    g.drawText (name, 0, 0, width, height, juce::Justification::centred, true);

    if (dragging)
    {
        g.setColour (juce::Colours::yellow);
        g.drawRect (0, 0, width, height, 1);
    }
}
