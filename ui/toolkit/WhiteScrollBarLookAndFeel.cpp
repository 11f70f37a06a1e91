/*
 * Paints scroll bars in the thin white style: drawScrollbar ignores the bar's geometry,
 * orientation and mouse state, and passes the thumb span to the static drawer with the offset
 * fixed at construction.
 */
#include "ui/toolkit/WhiteScrollBarLookAndFeel.h"

void WhiteScrollBarLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int, int, int, int, bool,
                                               int thumbStart, int thumbSize, bool, bool)
{
    drawThinScrollbar (g, bar, offset, thumbStart, thumbSize);
}

int WhiteScrollBarLookAndFeel::getDefaultScrollbarWidth()
{
    // An offset of 2.7 truncates to 2, giving a width of 7.
    return thinScrollbarWidth (offset);
}

void WhiteScrollBarLookAndFeel::drawThinScrollbar (juce::Graphics& g, const juce::ScrollBar& bar, float offset,
                                                   int thumbStart, int thumbSize)
{
    g.setColour (juce::Colour (0xff858586).withAlpha (0.8f));
    g.drawRect (juce::Rectangle<float> (offset, 0.0f, (float) trackWidth, (float) bar.getHeight()), 0.5f);

    g.setColour (juce::Colours::white);
    g.fillRect (juce::Rectangle<float> (offset + 1.0f, (float) thumbStart, 3.0f, (float) thumbSize));
}
