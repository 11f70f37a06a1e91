#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

/** A read-only, word-wrapped text whose web links are underlined and open in the user's browser
    (through the platform's link opener, which refuses unsafe addresses) when clicked. A press
    elsewhere goes to `onMouseDown`; enter and exit go to their callbacks, so an owner can react
    to the pointer over the text. Selections never show. Message thread. */
class HyperlinkTextEditor : public juce::TextEditor
{
public:
    /** One link of the shown text; positions count characters, not bytes. */
    struct Link
    {
        std::string text; // empty for a bare link, which shows its URL
        std::string url;
        int start = 0;
        int end = 0;      // start + length of the shown link text
        bool hovered = false;
    };

    HyperlinkTextEditor (float fontHeight, float lineSpacing, float textAlpha);

    /** Shows the text and makes every "http..." link in it clickable. A link ends at a blank
        (not at a line break), without trailing punctuation. */
    virtual void setTextWithHyperlinks (const juce::String& text);

    const std::vector<Link>& getLinks() const noexcept { return links; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;

protected:
    /** Rewrites each link's characters with the underlined link font. */
    void highlightRegions();

    void updateHoveredLinks (const juce::MouseEvent& e);

private:
    std::wregex linkPattern;

protected:
    juce::Font linkFont;
    std::vector<Link> links;

public:
    std::function<void (const juce::MouseEvent&)> onMouseEnter;
    std::function<void (const juce::MouseEvent&)> onMouseExit;
    /** A press that is not on a link. */
    std::function<void (const juce::MouseEvent&)> onMouseDown;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HyperlinkTextEditor)
};
