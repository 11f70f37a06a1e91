/*
 * Draws each toggle style from the button's toggle state, enablement and mouse flags, ignoring the
 * colour argument JUCE passes in. Fonts are fetched once at construction. Only the solo/mute and
 * group-solo styles draw their own text; the bypass and meter styles override only the background.
 */
#include "ui/toolkit/ToggleLookAndFeels.h"

#include "ui/toolkit/Fonts.h"

// Width stands in for both axes, so the button is drawn as a w-by-w square. For a 20-pixel button
// the slash runs from (2.9, 17.1) to (17.1, 2.9), and the inner dot is inset 3, giving 14 pixels.
// Disablement is checked first, so a disabled button shows the grey slash whatever its toggle
// state.
void BypassButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool)
{
    const auto w = (float) b.getWidth();
    // Without inversion, a toggle that is on means bypassed.
    const auto bypassed = inverted ? ! b.getToggleState() : b.getToggleState();

    g.setColour (juce::Colour (0xff282828));
    g.fillEllipse (b.getLocalBounds().toFloat());

    if (! b.isEnabled())
    {
        g.setColour (juce::Colour (0xff3d3d3d));
        g.drawLine (2.9f, w - 2.9f, w - 2.9f, 2.9f, 1.0f);
    }
    else if (! bypassed)
    {
        g.setColour (juce::Colour (0xff0270ff));
        g.fillEllipse (3.0f, 3.0f, w - 6.0f, w - 6.0f);
    }
    else
    {
        g.setColour (juce::Colour (0xffbf2a1d));
        g.drawLine (2.9f, w - 2.9f, w - 2.9f, 2.9f, 1.0f);
    }
}

//==================================================================================================
SoloMuteButtonFeel::SoloMuteButtonFeel (bool solo, bool grey)
    : onColour (solo ? 0xff00bf80 : 0xffff002b), greyWhenOff (grey), textFont (Corvex::getRegular (12.0f))
{
}

// An on toggle is filled and returns early. An off toggle is filled black, then gets a 1.5-pixel
// rim on bounds reduced by 0.75, so the stroke stays inside the button.
void SoloMuteButtonFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool)
{
    const auto bounds = b.getLocalBounds().toFloat();

    if (b.getToggleState())
    {
        g.setColour (onColour);
        g.fillRoundedRectangle (bounds, 2.0f);
        return;
    }

    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (bounds, 2.0f);
    g.setColour (greyWhenOff ? juce::Colour (0xff666666) : onColour);
    g.drawRoundedRectangle (bounds.reduced (0.75f), 2.0f, 1.5f);
}

void SoloMuteButtonFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The label is white over the filled on state, and otherwise in the same colour as the off
    // rim.
    const auto off = greyWhenOff ? juce::Colour (0xff666666) : onColour;
    g.setColour (button.getToggleState() ? juce::Colours::white : off);
    g.setFont (textFont);
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

//==================================================================================================
GroupSoloUpperLowerLookAndFeel::GroupSoloUpperLowerLookAndFeel (float corner)
    : cornerRadius (corner), textFont (Corvex::getRegular (8.0f))
{
}

// Only an off toggle with the mouse neither over nor down is filled (black); every other case
// draws a 2-pixel outline and no fill. Over takes precedence over down. An on toggle under the
// mouse is brightened, while an off one under the mouse stays plain grey; pressing darkens either
// one.
void GroupSoloUpperLowerLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool over, bool down)
{
    const auto bounds = b.getLocalBounds().toFloat();
    const auto base = b.getToggleState() ? onColour : juce::Colour (0xff808080);

    if (! b.getToggleState() && ! over && ! down)
    {
        g.setColour (juce::Colours::black);
        g.fillRoundedRectangle (bounds, cornerRadius);
        return;
    }

    if (over)
        g.setColour (b.getToggleState() ? base.brighter (0.4f) : base);
    else if (down)
        g.setColour (base.darker (0.4f));
    else
        g.setColour (base);

    g.drawRoundedRectangle (bounds, cornerRadius, 2.0f);
}

void GroupSoloUpperLowerLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (button.isEnabled() ? juce::Colours::white : juce::Colour (0xff808080));
    g.setFont (textFont);
    // The text goes into a fixed 24 by 9 box at (5, 4), whatever the button's size.
    g.drawText (button.getButtonText(), juce::Rectangle<int> (5, 4, 24, 9), juce::Justification::centred, true);
}

//==================================================================================================
void MeterButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool)
{
    // Fill only; the label is drawn by the base style, with the size and flag passed to its
    // constructor.
    g.setColour (juce::Colour (b.getToggleState() ? 0xff006fff : 0xff282828));
    g.fillRoundedRectangle (b.getLocalBounds().toFloat(), 2.0f);
}
