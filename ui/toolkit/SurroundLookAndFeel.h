#pragma once

#include "ui/toolkit/HelveticaButtonLookAndFeel.h"

/** The layout combo box and its drop-down list: a flat rounded box in the combo box's own
    background colour with a small upward arrow, a list filled in the same colour with a blue
    rim and blue highlighted items, and the thin white scroll bar. A drop-down list is expected
    to have a target component (the combo box); one without takes this look's own combo box
    background colour. Message thread only. */
class SurroundLookAndFeel : public HelveticaButtonLookAndFeel
{
public:
    explicit SurroundLookAndFeel (float scrollBarOffset = 0.0f)
        : HelveticaButtonLookAndFeel (10.0f, false), offset (scrollBarOffset) {}

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isVertical,
                        int thumbStart, int thumbSize, bool over, bool down) override;
    int getDefaultScrollbarWidth() override;

    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height,
                                             const juce::PopupMenu::Options&) override;
    void drawPopupMenuItemWithOptions (juce::Graphics&, const juce::Rectangle<int>& area, bool isHighlighted,
                                       const juce::PopupMenu::Item&, const juce::PopupMenu::Options&) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrowWithOptions (juce::Graphics&, int width, int height, bool isScrollUpArrow,
                                              const juce::PopupMenu::Options&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    const float offset;

    static constexpr juce::uint32 highlightedItemColour = 0xff006fff;
    static constexpr juce::uint32 rimColour = 0xff0270ff;
    static constexpr juce::uint32 scrollArrowBackground = 0xff333333;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SurroundLookAndFeel)
};
