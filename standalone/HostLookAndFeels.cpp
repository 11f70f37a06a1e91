/*
 * Custom drawing for the standalone host's window chrome and dialogs: a dark title bar with its
 * own minimise, maximise and close buttons and their placement, a dark options popup menu, a blue
 * rounded options button, and a look for the audio and MIDI settings dialog with thin scrollbars,
 * tick boxes, combo boxes and an eight-dot level meter. The classes share only the colour
 * constants and the font helper at the top, and each override draws from the arguments JUCE
 * passes.
 */
#include "standalone/HostLookAndFeels.h"

#include "ui/toolkit/Fonts.h"

#include <cmath>

namespace
{
    constexpr juce::uint32 darkBackground = 0xff1a1a1a;
    constexpr juce::uint32 greyText = 0xff999999;
    constexpr juce::uint32 accentBlue = 0xff0270ff;

    juce::Font regularFont (float height)
    {
        return Corvex::getRegular (height);
    }

    // Used for the one-pixel inset of button backgrounds, so a button under 2 px wide draws an
    // empty box rather than a negative one.
    juce::Rectangle<float> insetNotBelowZero (juce::Rectangle<float> r, float inset)
    {
        return r.reduced (inset); // reduced() keeps width and height at 0 or more
    }
}

//==================================================================================================
void TitleBarLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                      int, int, const juce::Image*, bool)
{
    // Ignores the title space, icon and alignment arguments: the bar is filled edge to edge and
    // the title always goes in the fixed box below.
    g.setColour (juce::Colour (darkBackground));
    g.fillRect (0, 0, w, h);

    // The title sits in a fixed box that centres it over the 1000-pixel editor.
    g.setColour (juce::Colour (greyText));
    g.setFont (regularFont (12.0f));
    // With false, a title wider than the 223-pixel box is cut off without ellipses.
    g.drawText (window.getName(), juce::Rectangle<int> (390, 6, 223, 14), juce::Justification::centred, false);
}

// Each path lives in a 0 to 1 unit square and is scaled to its button; the button is
// heap-allocated for the window to own, and null means the window shows no button of that type.
juce::Button* TitleBarLookAndFeel::createDocumentWindowButton (int buttonType)
{
    juce::Path shape;

    if (buttonType == juce::DocumentWindow::minimiseButton)
    {
        const juce::Colour colour (0xffffcd19);
        shape.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, 0.2f);
        auto* button = new juce::ShapeButton ("minimise", colour, colour.brighter (1.0f), colour.darker (1.0f));
        button->setShape (shape, true, true, true);
        return button;
    }

    if (buttonType == juce::DocumentWindow::maximiseButton)
    {
        shape.addLineSegment ({ 0.5f, 0.0f, 0.5f, 1.0f }, 0.25f);
        shape.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, 0.25f);
        auto* button = new juce::DrawableButton ("maximise", juce::DrawableButton::ImageFitted);
        juce::DrawablePath image;
        image.setFill (juce::Colours::black.withAlpha (0.3f));
        image.setPath (shape);
        button->setImages (&image);
        return button;
    }

    if (buttonType == juce::DocumentWindow::closeButton)
    {
        const juce::Colour colour (0xffff002a);
        shape.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.2f);
        shape.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, 0.2f);
        auto* button = new juce::ShapeButton ("close", colour, colour.brighter (1.0f), colour.darker (1.0f));
        button->setShape (shape, true, true, true);
        return button;
    }

    return nullptr;
}

void TitleBarLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY,
                                                         int titleBarW, int titleBarH, juce::Button* minimiseButton,
                                                         juce::Button*, juce::Button* closeButton, bool)
{
    // Example for a 24-pixel bar: buttonW 18 and buttonY 3 below the bar's top; the 14 by 14 close
    // button sits 18 from the right and 6 below the top, the 16 by 16 minimise button 20 further
    // left and 5 below the top. The maximise button is not placed here.
    const int buttonW = titleBarH - titleBarH / 4;
    const int buttonY = titleBarY + titleBarH / 8;
    const int closeX = titleBarX + titleBarW - buttonW;

    if (closeButton != nullptr)
        closeButton->setBounds (closeX, buttonY + 3, 14, 14);

    if (minimiseButton != nullptr)
    {
        const int x = closeButton != nullptr ? closeX - buttonW - buttonW / 5 + 1 : closeX + 1;
        minimiseButton->setBounds (x, buttonY + 2, 16, 16);
    }
}

//==================================================================================================
void OptionsMenuLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const juce::Rectangle<float> bounds (0.0f, 0.0f, (float) width, (float) height);
    g.setColour (juce::Colour (0xff262626));
    g.fillRoundedRectangle (bounds, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.drawRoundedRectangle (bounds, 1.0f, 1.0f);
}

void OptionsMenuLookAndFeel::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                           bool isHighlighted, const juce::PopupMenu::Item& item,
                                                           const juce::PopupMenu::Options&)
{
    if (item.isSeparator)
    {
        // Example for a 13-pixel row: the reduced box is 9 high, 4 rows are dropped, and the
        // one-pixel line lands on the middle row.
        auto r = area.reduced (11, 2);
        r.removeFromTop (juce::roundToInt ((float) r.getHeight() * 0.5f - 0.5f));
        g.setColour (juce::Colour (0xff666666).withAlpha (0.7f));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    // Disabled items keep this dark grey and never get the highlight.
    juce::Colour textColour (0xff404040);

    if (isHighlighted && item.isEnabled)
    {
        g.setColour (juce::Colour (accentBlue));
        g.fillRoundedRectangle (area.reduced (3, 1).toFloat(), 2.0f);
        textColour = juce::Colours::white;
    }
    else if (item.isEnabled)
    {
        textColour = juce::Colour (greyText);
    }

    g.setColour (textColour);
    g.setFont (getPopupMenuFont());
    g.drawText (item.text, juce::Rectangle<int> (area.getX() + 11, area.getY(), area.getWidth(), area.getHeight()),
                juce::Justification::left, false);
}

//==================================================================================================
OptionsButtonLookAndFeel::OptionsButtonLookAndFeel()
    : HelveticaButtonLookAndFeel (10.0f, false), font (regularFont (8.0f))
{
}

void OptionsButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                     bool, bool shouldDrawButtonAsDown)
{
    const juce::Colour blue (accentBlue);
    // Hover does not change the look; only pressing goes from half to full opacity.
    g.setColour (shouldDrawButtonAsDown ? blue : blue.withAlpha (0.5f));
    g.fillRoundedRectangle (insetNotBelowZero (button.getLocalBounds().toFloat(), 1.0f), 9.0f);
}

void OptionsButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    g.setFont (font);
    g.setColour (shouldDrawButtonAsDown ? juce::Colours::black
                                        : (shouldDrawButtonAsHighlighted ? juce::Colours::white
                                                                         : juce::Colour (0xff66a9ff)));
    // 12 px of margin on each side, with ellipses when the text does not fit.
    g.drawText (button.getButtonText(),
                juce::Rectangle<int> (12, 1, button.getWidth() - 24, button.getHeight()),
                juce::Justification::centred, true);
}

//==================================================================================================
AudioMidiSettingsLookAndFeel::AudioMidiSettingsLookAndFeel()
    : HelveticaButtonLookAndFeel (10.0f, false)
{
}

void AudioMidiSettingsLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int, int, int, int height,
                                                  bool, int thumbStartPosition, int thumbSize, bool, bool)
{
    // Always a thin vertical bar at the left edge; the dialog only scrolls vertically.
    g.setColour (juce::Colour (0xff333333));
    // The track is inset 5 px at top and bottom: a 200-pixel bar draws a 190-pixel track from y 5;
    // jmax keeps the heights from going negative.
    g.fillRoundedRectangle (0.0f, 5.0f, 6.0f, (float) juce::jmax (0, height - 10), 2.0f);
    g.setColour (juce::Colour (greyText));
    g.fillRoundedRectangle (0.0f, (float) thumbStartPosition + 5.0f, 6.0f, (float) juce::jmax (0, thumbSize - 10), 2.0f);
}

void AudioMidiSettingsLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // A quarter-opacity blue base, darkened while pressed and brightened on hover; pressed wins
    // over hover.
    auto colour = juce::Colour (accentBlue).withAlpha (0.25f);

    if (shouldDrawButtonAsDown)
        colour = colour.darker (0.4f);
    else if (shouldDrawButtonAsHighlighted)
        colour = colour.brighter (0.4f);

    g.setColour (colour);
    g.fillRoundedRectangle (insetNotBelowZero (button.getLocalBounds().toFloat(), 1.0f), 2.0f);
}

void AudioMidiSettingsLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y,
                                                float w, float h, bool ticked, bool, bool, bool)
{
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (x + 1.0f, y + 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 2.0f);
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.drawRoundedRectangle (x, y, w, h, 2.0f, 1.0f);

    if (ticked)
    {
        const auto tick = getTickShape (1.0f);
        g.setColour (juce::Colour (0xff00bf80));
        // The tick is scaled into the middle half of the box, a quarter margin on every side.
        g.fillPath (tick, tick.getTransformToScaleToFit (x + w / 4.0f, y + h / 4.0f, w / 2.0f, h / 2.0f, false));
    }

    // The caption follows the state: white while on, grey while off.
    component.setColour (juce::ToggleButton::textColourId, ticked ? juce::Colours::white : juce::Colour (0xff666666));
}

void AudioMidiSettingsLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (juce::Colours::black);
}

void AudioMidiSettingsLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                                 juce::ComboBox&)
{
    const auto w = (float) width, h = (float) height;
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 2.0f);
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.drawRoundedRectangle (0.0f, 0.0f, w, h, 2.0f, 1.0f);

    // Integer halving puts the chevron on whole pixels: for a 25-pixel box midY is 12, and the
    // chevron spans y 10 to 14 and x from 19 to 11 px left of the right edge.
    const auto midY = (float) (height / 2);
    juce::Path chevron;
    chevron.startNewSubPath (w - 19.0f, midY - 2.0f);
    chevron.lineTo (w - 15.0f, midY + 2.0f);
    chevron.lineTo (w - 11.0f, midY - 2.0f);
    g.setColour (juce::Colour (greyText));
    g.strokePath (chevron, juce::PathStrokeType (2.0f));
}

int AudioMidiSettingsLookAndFeel::litDotsForLevel (float level) noexcept
{
    // nearbyint follows the default rounding mode: to nearest, halves to even.
    return (int) std::nearbyint (level * 8.0f);
}

void AudioMidiSettingsLookAndFeel::drawLevelMeter (juce::Graphics& g, int, int height, float level)
{
    const int lit = litDotsForLevel (level);

    // Dots are 4 px wide at a 5-pixel pitch from x 2, vertically centred; a lit eighth dot is red
    // and other lit dots white, unlit ones dim yellow. A level past 1 lights no more than the
    // eight drawn, and zero or below lights none.
    for (int k = 0; k < 8; ++k)
    {
        if (k < lit)
            g.setColour (k == 7 ? juce::Colour (0xffff0000) : juce::Colours::white);
        else
            g.setColour (juce::Colour (0xffffcd19).withAlpha (0.25f));

        g.fillEllipse ((float) (2 + 5 * k), (float) (height / 2 - 2), 4.0f, 4.0f);
    }
}
