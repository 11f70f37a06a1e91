#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The thin vertical scroll bar of the scrolling lists and text panels: a 5-pixel grey track
    outline with a white 3-pixel thumb, drawn at a fixed x (the offset) inside the bar, whatever
    the orientation or mouse state. Message thread only. */
class WhiteScrollBarLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit WhiteScrollBarLookAndFeel (float scrollBarOffset = 0.0f) : offset (scrollBarOffset) {}

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isVertical,
                        int thumbStart, int thumbSize, bool over, bool down) override;

    /** The offset truncated, plus the track's 5 pixels. */
    int getDefaultScrollbarWidth() override;

    /** The drawing itself, shared with the combo box's look. */
    static void drawThinScrollbar (juce::Graphics&, const juce::ScrollBar&, float offset, int thumbStart, int thumbSize);
    static int thinScrollbarWidth (float offset) noexcept { return (int) offset + trackWidth; }

    static constexpr int trackWidth = 5;

    const float offset;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WhiteScrollBarLookAndFeel)
};
