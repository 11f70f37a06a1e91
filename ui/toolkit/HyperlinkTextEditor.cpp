#include "ui/toolkit/HyperlinkTextEditor.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/platform/LinkOpener.h"

HyperlinkTextEditor::HyperlinkTextEditor (float fontHeight, float spacing, float textAlpha)
    : linkPattern (L"\\bhttp[^ ]+\\b", std::regex::ECMAScript),
      linkFont (Corvex::getRegular (fontHeight))
{
    setReadOnly (true);
    setCaretVisible (false);
    setMultiLine (true, true);
    setWhitespaceUnderlined (true);
    setLineSpacing (juce::jmax (spacing, 1.0f));
    setIndents (0, 0);

    for (auto id : { backgroundColourId, highlightColourId, outlineColourId, focusedOutlineColourId, shadowColourId })
        setColour (id, juce::Colours::transparentBlack);

    const auto text = juce::Colours::white.withAlpha (textAlpha);
    setColour (textColourId, text);
    setColour (highlightedTextColourId, text);
}

void HyperlinkTextEditor::setTextWithHyperlinks (const juce::String& text)
{
    links.clear();

    // Matched on wide characters (UTF-32 here), so that positions are the editor's character
    // indices: a non-ASCII character before a link must not shift its underline or hit area.
    const std::wstring wide (text.toWideCharPointer());

    for (std::wsregex_iterator match (wide.begin(), wide.end(), linkPattern), last; match != last; ++match)
    {
        const auto start = (int) match->position (0);
        const auto length = (int) match->length (0);
        links.push_back ({ {}, juce::String (match->str (0).c_str()).toStdString(), start, start + length, false });
    }

    linkFont.setUnderline (false);
    setFont (linkFont);
    setText (text, true);

    if (! links.empty())
        highlightRegions();

    // The selection is invisible; it brings the view back to the start of the text.
    setHighlightedRegion ({ 0, 1 });
}

void HyperlinkTextEditor::highlightRegions()
{
    linkFont.setUnderline (true);
    setFont (linkFont);

    for (const auto& link : links)
    {
        setHighlightedRegion ({ link.start, juce::jmax (link.start, link.end) });
        insertTextAtCaret (juce::String::fromUTF8 (link.text.empty() ? link.url.c_str() : link.text.c_str()));
    }
}

void HyperlinkTextEditor::updateHoveredLinks (const juce::MouseEvent& e)
{
    const auto index = getTextIndexAt (e.getPosition());
    auto anyHovered = false;

    for (auto& link : links)
    {
        link.hovered = link.start <= index && index <= link.end;
        anyHovered = anyHovered || link.hovered;
    }

    setMouseCursor (anyHovered ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void HyperlinkTextEditor::mouseMove (const juce::MouseEvent& e)
{
    updateHoveredLinks (e);
}

void HyperlinkTextEditor::mouseEnter (const juce::MouseEvent& e)
{
    if (onMouseEnter)
        onMouseEnter (e);
}

void HyperlinkTextEditor::mouseExit (const juce::MouseEvent& e)
{
    if (onMouseExit)
        onMouseExit (e);
}

void HyperlinkTextEditor::mouseDown (const juce::MouseEvent& e)
{
    // A press always follows a move to the same place; judging it afresh keeps a press that
    // arrives without one (a touch, a synthetic event) from using a stale hover.
    updateHoveredLinks (e);

    for (const auto& link : links)
    {
        if (link.hovered)
        {
            // The opener refuses what is not a plain web address; nothing else happens either way.
            sonoveil::platform::openLink (juce::String::fromUTF8 (link.url.c_str()));
            return;
        }
    }

    if (onMouseDown)
        onMouseDown (e);
}
