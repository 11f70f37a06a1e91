#include "ui/studio/SoloBehaviorInfo.h"

#include "ui/toolkit/Fonts.h"

namespace
{
    constexpr float fontHeight = 10.0f;
    constexpr int padding = 12, tileHeight = 23, textX = 6, textY = 6;
    constexpr juce::uint32 hoverFill = 0xff262626, chosenRim = 0xff0270ff, pressedRim = 0xff999999,
                           plainRim = 0xff666666, dimText = 0xff999999;
}

SoloBehaviorInfo::SoloBehaviorInfo (int tileIndex, juce::String tileName)
    : index (tileIndex), name (std::move (tileName))
{
    setComponentID ("soloBehavior" + name);
    setSize (Corvex::getRegular (fontHeight).getStringWidth (name) + padding, tileHeight);
}

void SoloBehaviorInfo::setState (int newState)
{
    state = newState;
    repaint();
}

void SoloBehaviorInfo::setStateUnlessSelected (int newState)
{
    if (state != selected)
        setState (newState);
}

void SoloBehaviorInfo::mouseEnter (const juce::MouseEvent&) { setStateUnlessSelected (hovered); }
void SoloBehaviorInfo::mouseExit (const juce::MouseEvent&) { setStateUnlessSelected (normal); }
void SoloBehaviorInfo::mouseDown (const juce::MouseEvent&) { setStateUnlessSelected (pressed); }

void SoloBehaviorInfo::mouseUp (const juce::MouseEvent&)
{
    if (state != selected && onChosen)
        onChosen (index);
}

void SoloBehaviorInfo::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (state == hovered || state == pressed ? juce::Colour (hoverFill) : juce::Colours::black);
    g.fillRoundedRectangle (area, 2.0f);

    g.setColour (juce::Colour (state == selected ? chosenRim : state == pressed ? pressedRim : plainRim));
    g.drawRoundedRectangle (area, 2.0f, 1.0f);

    const auto font = Corvex::getRegular (fontHeight);
    g.setFont (font);
    g.setColour (state == selected || state == hovered ? juce::Colours::white : juce::Colour (dimText));
    g.drawText (name, textX, textY, font.getStringWidth (name), (int) fontHeight, juce::Justification::centred, false);
}
