/*
 * Tests the two hyperlink text editors: HyperlinkTextEditor finds bare http and https addresses in
 * plain text, while HrefTextEditor replaces closed anchor tags with their link texts. Each test
 * sets text with setTextWithHyperlinks, then compares getText and getLinks against expected
 * character ranges. It reads pixels from a snapshot to find underlines, and calls mouseMove and
 * mouseDown directly to check which presses open a link. Opened addresses are collected by a
 * ScopedLinkRecorder, so each test checks the recorder's list.
 */
#include "ui/toolkit/HrefTextEditor.h"
#include "ui/toolkit/HyperlinkTextEditor.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using sonoveil::test::ScopedLinkRecorder;

namespace
{
    struct ExpectedLink
    {
        // Empty in every bare-link case, and also for an anchor whose own text is empty.
        const char* text;
        const char* url;
        int start, end;
    };

    // The count is asserted first, so the loop never indexes past either vector. SCOPED_TRACE tags
    // each mismatch with the link index.
    void expectLinks (const HyperlinkTextEditor& editor, const std::vector<ExpectedLink>& expected)
    {
        const auto& links = editor.getLinks();
        ASSERT_EQ (links.size(), expected.size());

        for (size_t i = 0; i < links.size(); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (links[i].text, expected[i].text);
            EXPECT_EQ (links[i].url, expected[i].url);
            EXPECT_EQ (links[i].start, expected[i].start);
            EXPECT_EQ (links[i].end, expected[i].end);
        }
    }

    // Builds a left-button event at a position in target's coordinates, with target as both the
    // event component and the originator. Pressure, orientation, rotation and both tilts are zero,
    // the down position and time equal the event's own, the click count is 1 and it is not a drag.
    juce::MouseEvent mouseAt (juce::Component& target, juce::Point<int> position)
    {
        const auto at = position.toFloat();
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
                 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, at, now, 1, false };
    }

    /** A point on the left part of a character, where the editor places the caret before it. */
    juce::Point<int> onCharacter (const juce::TextEditor& editor, int index)
    {
        // The bounding box of the text bounds of the one-character range index to index + 1, which
        // is that glyph's box.
        const auto glyph = editor.getTextBounds ({ index, index + 1 }).getBounds();
        // The point sits a quarter of the glyph width in, at least one pixel, so a narrow glyph
        // still gives a point inside it. For example, a glyph 7 wide starting at x 40 gives x 41.
        return { glyph.getX() + juce::jmax (1, glyph.getWidth() / 4), glyph.getCentreY() };
    }

    /** Moves the pointer to the character, then presses there. */
    void clickCharacter (HyperlinkTextEditor& editor, int index)
    {
        // Both events use the same point, so the hover state and the press refer to the same
        // character.
        const auto at = onCharacter (editor, index);
        editor.mouseMove (mouseAt (editor, at));
        editor.mouseDown (mouseAt (editor, at));
    }

    /** Whether a row of pixels just under the text of the range (one line) is drawn from its
        first character to its last: an underline, which no run of glyphs makes on its own. */
    bool isUnderlined (juce::TextEditor& editor, juce::Range<int> range)
    {
        // The snapshot is taken at twice the component scale, so every position in component units
        // is doubled before it indexes the image.
        const auto scale = 2;
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, (float) scale);
        const auto area = editor.getTextBounds (range).getBounds();
        // Two units are trimmed from each end so glyph edges and neighbouring characters do not
        // decide the result. For example, a box from x 40 to 100 counts image columns 84 up to
        // 196.
        const auto left = (area.getX() + 2) * scale, right = (area.getRight() - 2) * scale;

        // Rows are scanned from the top of the range's box to two units under its bottom, where an
        // underline would be drawn.
        for (int y = area.getY() * scale; y < (area.getBottom() + 2) * scale; ++y)
        {
            // Counts the columns in this row whose alpha is over 100.
            int drawn = 0;
            for (int x = left; x < right; ++x)
                drawn += image.getPixelAt (x, y).getAlpha() > 100 ? 1 : 0;

            // A row drawn across at least 95 percent of its width counts as an underline; 112
            // columns need 106. The right > left check stops an empty span from passing with zero
            // of zero.
            if (right > left && drawn >= (right - left) * 95 / 100)
                return true;
        }

        // No row in the band was drawn across.
        return false;
    }

    // One character that UTF-8 stores in two bytes, so character indices after it are one less
    // than byte offsets.
    const juce::String eAcute = juce::String::fromUTF8 ("\xc3\xa9");
}

// Each case checks that the shown text is unchanged and that the right links are found. A second
// editor then checks where the underline is drawn.
TEST (HyperlinkTextEditor, FindsBareLinksCountingCharactersAndUnderlinesThemInPlace)
{
    struct Case { const char* name; juce::String text; std::vector<ExpectedLink> links; };

    // The cases pin down these rules. No link starts where "http" directly follows another
    // character, as with x or 1. A trailing full stop, closing parenthesis or comma is left out. A
    // newline does not end a link but a space does. Positions count characters, so eAcute plus a
    // space puts the link at 2.
    const Case cases[] = {
        { "a full stop stays outside", "see https://a.b/c.", { { "", "https://a.b/c", 4, 17 } } },
        { "http inside a word starts no link", "xhttp://a.b and 1http://c.d", {} },
        { "parentheses and commas stay outside", "(http://a.b/c) and https://d.e/f, then",
          { { "", "http://a.b/c", 1, 13 }, { "", "https://d.e/f", 19, 32 } } },
        { "only a blank ends a link", "http://a.b/c\nnext line", { { "", "http://a.b/c\nnext", 0, 17 } } },
        { "a non-ASCII letter before a link counts once", eAcute + " https://a.b/c", { { "", "https://a.b/c", 2, 15 } } },
        { "three-byte characters count once", juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac http://a.b"),
          { { "", "http://a.b", 3, 13 } } },
        { "no text", "", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new editor per case, so no case sees the links of another.
        HyperlinkTextEditor editor (12.0f, 1.1666666f, 1.0f);
        editor.setSize (400, 200);
        editor.setTextWithHyperlinks (c.text);

        // Underlining rewrites each link's characters in place; wrong positions would show here.
        EXPECT_EQ (editor.getText(), c.text);
        expectLinks (editor, c.links);
    }

    // Only the links are underlined, even after a character that UTF-8 stores in two bytes.
    HyperlinkTextEditor editor (12.0f, 1.1666666f, 1.0f);
    editor.setSize (400, 200);
    // The two eAcute characters plus " plain words " put the link at character 15, and its 13
    // characters end it at 28. The text after it, "and more", spans 29 to 37.
    editor.setTextWithHyperlinks (eAcute + eAcute + " plain words https://a.b/c and more");
    // 15 to 28 is the link counted in characters; counted in bytes it would be 17 to 30.
    EXPECT_TRUE (isUnderlined (editor, { 15, 28 }));
    // 3 to 14 is "plain words", which is plain text.
    EXPECT_FALSE (isUnderlined (editor, { 3, 14 }));
    EXPECT_FALSE (isUnderlined (editor, { 29, 37 }));
}

// Counts the editor's own onMouseDown, onMouseEnter and onMouseExit callbacks. A press on a link
// goes only to the opener, a press on plain text reaches onMouseDown, and enter and exit are still
// passed on.
TEST (HyperlinkTextEditor, APressOnALinkOpensItThroughTheOpenerAndNothingElse)
{
    // Declared before the editor, so it records every address the editor opens in this test.
    ScopedLinkRecorder recorder;

    HyperlinkTextEditor editor (12.0f, 1.1666666f, 1.0f);
    editor.setSize (400, 200);

    // Incremented only by the callbacks set below.
    int presses = 0, enters = 0, exits = 0;
    editor.onMouseDown = [&] (const juce::MouseEvent&) { ++presses; };
    editor.onMouseEnter = [&] (const juce::MouseEvent&) { ++enters; };
    editor.onMouseExit = [&] (const juce::MouseEvent&) { ++exits; };

    // Two bare links, each opened by its own click; the pointer shows a hand over them only.
    editor.setTextWithHyperlinks ("First https://a.b/one then http://c.d/two end.");
    clickCharacter (editor, 10);
    EXPECT_EQ (editor.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    clickCharacter (editor, 30);
    // Neither press on a link reached onMouseDown.
    EXPECT_EQ (presses, 0);

    // Index 1 is in "First", which is plain text. The cursor goes back to normal and the press is
    // passed on.
    clickCharacter (editor, 1);
    EXPECT_EQ (editor.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    EXPECT_EQ (presses, 1);

    // Enter and exit are each passed on once.
    editor.mouseEnter (mouseAt (editor, { 1, 1 }));
    editor.mouseExit (mouseAt (editor, { 1, 1 }));
    EXPECT_EQ (enters, 1);
    EXPECT_EQ (exits, 1);

    // A click on the first character of a link after a two-byte character still opens it.
    editor.setTextWithHyperlinks (eAcute + " https://a.b/c");
    // Index 2 is the first character of the link after eAcute and a space. Its address is the
    // third one recorded.
    clickCharacter (editor, 2);

    // Addresses that could make a helper program run something are refused by the opener; the
    // press is still a press on a link.
    editor.setTextWithHyperlinks ("see https://a.b/$(id) and https://c.d/x'y now");
    // Index 6 is in the first link and 28 in the second, which starts at 26. Both are presses on
    // links, so onMouseDown does not fire and presses stays 1.
    clickCharacter (editor, 6);
    clickCharacter (editor, 28);
    EXPECT_EQ (presses, 1);

    // Only three addresses were recorded; the two refused ones are not in the list.
    const std::vector<juce::String> opened { "https://a.b/one", "http://c.d/two", "https://a.b/c" };
    EXPECT_EQ (recorder.addresses, opened);
}

// HrefTextEditor shows only anchor texts, turns only closed anchors into links, and treats bare
// addresses as plain text. The second half checks underlines and clicks on two anchors.
TEST (HrefTextEditor, ShowsOnlyTheLinkTextsOfClosedAnchors)
{
    struct Case { const char* name; juce::String text; juce::String shown; std::vector<ExpectedLink> links; };

    const Case cases[] = {
        { "an anchor shows its text", "Read <a href='https://a.b/x'>the guide</a> now", "Read the guide now",
          { { "the guide", "https://a.b/x", 5, 14 } } },
        { "two anchors back to back", "<a href='https://u.v/1'>A</a><a href='https://u.v/2'>Bc</a>!", "ABc!",
          { { "A", "https://u.v/1", 0, 1 }, { "Bc", "https://u.v/2", 1, 3 } } },
        { "an empty link text shows the URL", "<a href='https://a.b'></a>!", "https://a.b!",
          { { "", "https://a.b", 0, 11 } } },
        { "an anchor without its end stays plain", "see <a href='https://a.b'>x and more", "see <a href='https://a.b'>x and more", {} },
        { "an anchor without its URL end stays plain", "<a href='https://a.b", "<a href='https://a.b", {} },
        { "bare links are not links here", "http://a.b <a href='https://c.d'>t</a>", "http://a.b t",
          { { "t", "https://c.d", 11, 12 } } },
        { "characters, not bytes", eAcute + "ber <a href='https://a.b'>Seite</a>", eAcute + "ber Seite",
          { { "Seite", "https://a.b", 5, 10 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new editor per case, so no case sees the links of another.
        HrefTextEditor editor (11.0f, 1.0f, 0.73f);
        editor.setSize (400, 100);
        editor.setTextWithHyperlinks (c.text);

        EXPECT_EQ (editor.getText(), c.shown);
        expectLinks (editor, c.links);
    }

    ScopedLinkRecorder recorder;
    HrefTextEditor editor (11.0f, 1.0f, 0.73f);
    editor.setSize (400, 100);
    // The shown text is "See the first or the second page". "the first" spans 4 to 13, "the
    // second" spans 17 to 27, and " page" spans 27 to 32.
    editor.setTextWithHyperlinks ("See <a href='https://a.b/one'>the first</a> or <a href='https://c.d/two'>the second</a> page");

    EXPECT_TRUE (isUnderlined (editor, { 4, 13 }));
    EXPECT_TRUE (isUnderlined (editor, { 17, 27 }));
    // The text after the second anchor carries no underline.
    EXPECT_FALSE (isUnderlined (editor, { 27, 32 }));

    // Index 18 is in the second link and 5 in the first, so the recorder lists the second address
    // first, in click order.
    clickCharacter (editor, 18);
    clickCharacter (editor, 5);
    const std::vector<juce::String> opened { "https://c.d/two", "https://a.b/one" };
    EXPECT_EQ (recorder.addresses, opened);
}
