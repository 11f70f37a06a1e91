/*
 * Checks that BoldTextEditor joins three text parts into one read-only editor, highlights the
 * middle part, and draws that part in white while the outer parts keep the text colour its flags
 * choose. Colours are read from a snapshot drawn at twice the size: inkOf scans every pixel under
 * a character range's text bounds and keeps the most opaque one, which is the solid interior of
 * the glyphs.
 */
#include "ui/toolkit/BoldTextEditor.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    /** The most opaque pixel inside the glyphs of a range of the text: the colour a glyph's
        solid interior is drawn in. */
    juce::Colour inkOf (BoldTextEditor& message, juce::Range<int> range)
    {
        // Drawn at twice the size so thin strokes cover whole pixels; the text bounds are logical,
        // so each edge is multiplied by the same scale before the loops.
        const auto scale = 2.0f;
        const auto image = message.createComponentSnapshot (message.getLocalBounds(), true, scale);
        const auto area = message.editor.getTextBounds (range).getBounds();

        // Starts with alpha 0, so any drawn pixel replaces it and a range with no ink gives a
        // fully transparent colour; the strict > keeps the first pixel found among equally opaque
        // ones.
        juce::Colour ink;
        for (int y = (int) ((float) area.getY() * scale); y < (int) ((float) area.getBottom() * scale); ++y)
            for (int x = (int) ((float) area.getX() * scale); x < (int) ((float) area.getRight() * scale); ++x)
                if (const auto c = image.getPixelAt (x, y); c.getAlpha() > ink.getAlpha())
                    ink = c;

        return ink;
    }
}

TEST (BoldTextEditor, TheMiddlePartStandsOutInWhiteOnRedGreyOrWhiteText)
{
    // grey and red are the flags under test; text is the expected ARGB colour of the outer parts.
    struct Case { const char* name; bool grey, red; juce::uint32 text; };

    const Case cases[] = {
        { "red", false, true, 0xffff002b },
        { "grey", true, false, 0xffbfbfbf },
        { "red wins over grey", true, true, 0xffff002b },
        { "white", false, false, 0xffffffff },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Only the grey and red flags vary between cases; width 600, height 100 and font height 40
        // stay fixed.
        BoldTextEditor message (600, 100, 40.0f, c.grey, true, c.red, false);
        message.setText ("HWH", "MHM", "HWH");

        EXPECT_EQ (message.editor.getText(), "HWHMHMHWH");
        // The highlight starts at the first part's length, 3, and ends at 3 + 3, the middle part's
        // length.
        EXPECT_EQ (message.editor.getHighlightedRegion(), juce::Range<int> (3, 6));
        EXPECT_TRUE (message.editor.isReadOnly());
        EXPECT_EQ (message.editor.getBounds(), juce::Rectangle<int> (0, 0, 600, 100));

        // Each range is one three-character part; the tolerance of 8 allows for the antialiased
        // edges of the glyphs.
        const auto before = inkOf (message, { 0, 3 });
        const auto middle = inkOf (message, { 3, 6 });
        const auto after = inkOf (message, { 6, 9 });
        EXPECT_TRUE (sonoveil::test::near (before, juce::Colour (c.text), 8)) << before.toString();
        EXPECT_TRUE (sonoveil::test::near (after, juce::Colour (c.text), 8)) << after.toString();
        EXPECT_TRUE (sonoveil::test::near (middle, juce::Colours::white, 8)) << middle.toString();
    }
}

TEST (BoldTextEditor, AFirstPartAloneSelectsNothingAndANewTextReplacesTheOld)
{
    BoldTextEditor message (320, 100, 15.0f, true, false, false, false);
    message.setText ("We sent a PIN number to ", "someone@example.com", ". Please enter it below.");
    // 24 is the first part's length and 43 = 24 + 19, the middle part's length, so exactly the
    // middle is highlighted.
    EXPECT_EQ (message.editor.getHighlightedRegion(), juce::Range<int> (24, 43));

    // With an empty middle nothing is highlighted, and each call replaces the whole text instead
    // of appending to it.
    message.setText ("Only this", {}, {});
    EXPECT_EQ (message.editor.getText(), "Only this");
    EXPECT_TRUE (message.editor.getHighlightedRegion().isEmpty());

    message.setText ({}, {}, {});
    EXPECT_TRUE (message.editor.isEmpty());
}
