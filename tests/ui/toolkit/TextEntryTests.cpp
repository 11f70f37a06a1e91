/*
 * Tests the text box that admits only printable ASCII without the blank, up to a maximum length,
 * and checks how it looks. The first test runs a table of cases through insertTextAtCaret and
 * checks the resulting text and the single report the filter sends for each insertion. The second
 * checks the allowed character set, the geometry, the caret that appears only after the message
 * loop runs, and the fill and rim colours when resting, hovered, pressed and left.
 */
#include "ui/toolkit/TextEditorComponent.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

using sonoveil::test::near;
using sonoveil::test::probe;

TEST (CharacterRestriction, KeepsTheAllowedCharactersInTheRoomLeftAndReportsWhatItRefused)
{
    struct Case
    {
        const char* name;
        int maxLength;
        const char* existing;
        juce::Range<int> selection;
        juce::String input;
        const char* result;
        // The two flags the filter is expected to pass to onReport for this one insertion.
        bool tooLong, dropped;
    };

    // In the third case five of six places are used and the caret is at the end, so only "6" of
    // "678" fits, and this is reported as neither too long nor dropped. In the sixth case all six
    // characters are selected, so six places are free and "abcdefg" loses its "g", which sets
    // tooLong.
    const Case cases[] = {
        { "a blank is dropped from a paste", 6, "", {}, "ab cd", "abcd", false, true },
        { "seven characters are too long and cut", 6, "", {}, "1234567", "123456", true, false },
        { "five there: only the first of three fits", 6, "12345", { 5, 5 }, "678", "123456", false, false },
        { "a full field takes nothing", 6, "123456", { 6, 6 }, "7", "123456", false, false },
        { "a selection makes room", 6, "abc", { 1, 2 }, "XYZ", "aXYZc", false, false },
        { "everything selected is replaced", 6, "123456", { 0, 6 }, "abcdefg", "abcdef", true, false },
        { "too long is judged after filtering", 6, "", {}, "a b c d e f g", "abcdef", true, true },
        { "non-ASCII letters, tabs and line breaks are dropped", 6, "", {}, juce::String::fromUTF8 ("\xc3\xa9" "a\tb\nc"), "abc", false, true },
        { "an e-mail address passes whole", 39, "", {}, "first.last+tag@example-mail.com", "first.last+tag@example-mail.com", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TextEditorComponent box (350, c.maxLength, false, true);

        int reports = 0;
        bool tooLong = false, dropped = false;
        box.filter.onReport = [&] (bool isTooLong, bool wasDropped)
        {
            ++reports;
            tooLong = isTooLong;
            dropped = wasDropped;
        };

        box.editor.setText (c.existing, false);
        box.editor.setHighlightedRegion (c.selection);
        // The count is reset so that only reports from the insertion below are counted; the check
        // after it then requires exactly one.
        reports = 0;
        box.editor.insertTextAtCaret (c.input);

        EXPECT_EQ (box.editor.getText(), c.result);
        EXPECT_EQ (reports, 1);
        EXPECT_EQ (tooLong, c.tooLong);
        EXPECT_EQ (dropped, c.dropped);
    }
}

TEST (TextEditorComponent, AllowsPrintableAsciiButTheBlankHasItsGeometryLightsUpAndShowsTheCaret)
{
    TextEditorComponent box (350, 6, false, true);

    // Every printable ASCII character but the blank, each once.
    const auto& allowed = box.getAllowedCharacters();
    // The range 0x21 to 0x7e holds 94 characters, so a length of 94 with each of them present
    // means no duplicates and nothing else.
    EXPECT_EQ (allowed.length(), 94);
    for (juce::juce_wchar c = 0x21; c <= 0x7e; ++c)
        EXPECT_TRUE (allowed.containsChar (c)) << (char) c;
    EXPECT_FALSE (allowed.containsChar (' '));

    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (0, 0, 350, 38));
    EXPECT_EQ (box.editor.getBounds(), juce::Rectangle<int> (4, 1, 334, 38));
    EXPECT_FALSE (box.editor.isMultiLine());
    EXPECT_FALSE (box.editor.isReadOnly());
    EXPECT_TRUE (box.editor.isEmpty());

    // The blank set and cleared in the constructor brings the caret once its change arrives.
    EXPECT_FALSE (box.editor.isCaretVisible());
    EXPECT_TRUE (sonoveil::test::pumpUntil ([&] { return box.editor.isCaretVisible(); }, 2000));
    EXPECT_TRUE (box.editor.isEmpty());

    const auto whiteAt = [] (float alpha) { return juce::Colours::white.withAlpha (alpha); };
    const auto expectColours = [&] (float fill, float outline)
    {
        EXPECT_TRUE (near (probe (box, 200.0f, 19.0f), whiteAt (fill))) << probe (box, 200.0f, 19.0f).toString();
        // The probe at y = 1 lies on the outline, which is drawn over the fill, so the expected
        // colour is the outline's alpha laid over the fill's alpha.
        const auto rim = whiteAt (fill).overlaidWith (whiteAt (outline));
        EXPECT_TRUE (near (probe (box, 200.0f, 1.0f), rim)) << probe (box, 200.0f, 1.0f).toString();
    };

    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    // x = 2 lies left of the editor, which starts at x = 4, so the event lands on the box's own
    // rim and not in the editor.
    const juce::MouseEvent onRim (source, { 2.0f, 19.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &box, &box, now,
                                  { 2.0f, 19.0f }, now, 1, false);

    {
        SCOPED_TRACE ("resting");
        expectColours (0.1f, 0.15f);
    }

    box.mouseEnter (onRim);
    {
        SCOPED_TRACE ("pointer over the rim");
        expectColours (0.2f, 0.4f);
    }

    box.mouseExit (onRim);
    // Pressing after the exit still shows the hovered colours; only the second mouseExit brings
    // back the resting ones.
    box.mouseDown (onRim);
    {
        SCOPED_TRACE ("pressed");
        expectColours (0.2f, 0.4f);
    }

    box.mouseExit (onRim);
    {
        SCOPED_TRACE ("pointer gone");
        expectColours (0.1f, 0.15f);
    }
}
