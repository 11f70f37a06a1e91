#include "ui/toolkit/SurroundLookAndFeel.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/WhiteScrollBarLookAndFeel.h"

void SurroundLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int, int, int, int, bool,
                                         int thumbStart, int thumbSize, bool, bool)
{
    WhiteScrollBarLookAndFeel::drawThinScrollbar (g, bar, offset, thumbStart, thumbSize);
}

int SurroundLookAndFeel::getDefaultScrollbarWidth()
{
    return WhiteScrollBarLookAndFeel::thinScrollbarWidth (offset);
}

void SurroundLookAndFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                              const juce::PopupMenu::Options& options)
{
    const auto* target = options.getTargetComponent();
    g.fillAll (target != nullptr ? target->findColour (juce::ComboBox::backgroundColourId)
                                 : findColour (juce::ComboBox::backgroundColourId));

    g.setColour (juce::Colour (rimColour));
    g.drawRoundedRectangle (1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f, 2.0f, 1.0f);
}

// JUCE's own item drawing (LookAndFeel_V4), with a 2-pixel margin and the blue highlight.
void SurroundLookAndFeel::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                        bool isHighlighted, const juce::PopupMenu::Item& item,
                                                        const juce::PopupMenu::Options&)
{
    if (item.isSeparator)
    {
        auto r = area.reduced (5, 0);
        r.removeFromTop (juce::roundToInt (((float) r.getHeight() * 0.5f) - 0.5f));

        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.3f));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    const auto textColour = item.colour != juce::Colour() ? item.colour : findColour (juce::PopupMenu::textColourId);
    const auto hasSubMenu = item.subMenu != nullptr && (item.itemID == 0 || item.subMenu->getNumItems() > 0);

    auto r = area.reduced (2);

    if (isHighlighted && item.isEnabled)
    {
        g.setColour (juce::Colour (highlightedItemColour));
        g.fillRect (r);

        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (textColour.withMultipliedAlpha (item.isEnabled ? 1.0f : 0.5f));
    }

    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    auto font = getPopupMenuFont();
    const auto maxFontHeight = (float) r.getHeight() / 1.3f;

    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);

    g.setFont (font);

    const auto iconArea = r.removeFromLeft (juce::roundToInt (maxFontHeight)).toFloat();

    if (item.image != nullptr)
    {
        item.image->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        r.removeFromLeft (juce::roundToInt (maxFontHeight * 0.5f));
    }
    else if (item.isTicked)
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5, 0), true));
    }

    if (hasSubMenu)
    {
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto x = (float) r.removeFromRight ((int) arrowH).getX();
        const auto halfH = (float) r.getCentreY();

        juce::Path path;
        path.startNewSubPath (x, halfH - arrowH * 0.5f);
        path.lineTo (x + arrowH * 0.6f, halfH);
        path.lineTo (x, halfH + arrowH * 0.5f);

        g.strokePath (path, juce::PathStrokeType (2.0f));
    }

    r.removeFromRight (3);
    g.drawFittedText (item.text, r, juce::Justification::centredLeft, 1);

    if (item.shortcutKeyDescription.isNotEmpty())
    {
        auto f2 = font;
        f2.setHeight (f2.getHeight() * 0.75f);
        f2.setHorizontalScale (0.95f);
        g.setFont (f2);

        g.drawText (item.shortcutKeyDescription, r, juce::Justification::centredRight, true);
    }
}

juce::Font SurroundLookAndFeel::getPopupMenuFont()
{
    return Corvex::getRegular (12.0f);
}

void SurroundLookAndFeel::drawPopupMenuUpDownArrowWithOptions (juce::Graphics& g, int width, int height,
                                                               bool isScrollUpArrow, const juce::PopupMenu::Options&)
{
    g.setColour (juce::Colour (scrollArrowBackground));
    g.fillRect (0, 0, width, height);

    const auto h = (float) height;
    const auto centreX = (float) width * 0.5f;
    const auto halfWidth = 0.3f * h;
    const auto baseY = isScrollUpArrow ? 0.6f * h : 0.3f * h;
    const auto tipY = isScrollUpArrow ? 0.3f * h : 0.6f * h;

    juce::Path arrow;
    arrow.addTriangle (centreX - halfWidth, baseY, centreX + halfWidth, baseY, centreX, tipY);

    g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.5f));
    g.fillPath (arrow);
}

void SurroundLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                        juce::ComboBox& box)
{
    const auto corner = box.findParentComponentOfClass<juce::ChoicePropertyComponent>() != nullptr ? 0.0f : 3.0f;

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, corner);

    // Integer halving on purpose: the arrow sits on whole pixels for odd heights too.
    const auto c = (float) (height / 2);
    const auto w = (float) width;

    juce::Path arrow;
    arrow.addTriangle (w - 25.0f, c + 3.0f, w - 20.0f, c - 2.0f, w - 15.0f, c + 3.0f);

    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.fillPath (arrow);
}

juce::Font SurroundLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return Corvex::getRegular (12.0f);
}
