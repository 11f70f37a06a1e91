#include "ui/toolkit/HrefTextEditor.h"

void HrefTextEditor::setTextWithHyperlinks (const juce::String& text)
{
    static const juce::String anchorStart ("<a href='");
    static const juce::String urlEnd ("'>");
    static const juce::String anchorEnd ("</a>");

    links.clear();

    // Positions are juce::String character indices, as the editor counts them.
    juce::String shown;
    int copiedUpTo = 0;

    for (int at = text.indexOf (anchorStart); at >= 0; at = text.indexOf (at, anchorStart))
    {
        const auto urlStart = at + anchorStart.length();
        const auto urlStop = text.indexOf (urlStart, urlEnd);
        const auto textStart = urlStop + urlEnd.length();
        const auto textStop = urlStop < 0 ? -1 : text.indexOf (textStart, anchorEnd);

        if (textStop < 0)
        {
            ++at;
            continue;
        }

        const auto url = text.substring (urlStart, urlStop);
        const auto linkText = text.substring (textStart, textStop);
        const auto& showsAs = linkText.isEmpty() ? url : linkText;

        shown << text.substring (copiedUpTo, at);
        const auto start = shown.length();
        shown << showsAs;

        links.push_back ({ linkText.toStdString(), url.toStdString(), start, start + showsAs.length(), false });

        at = copiedUpTo = textStop + anchorEnd.length();
    }

    linkFont.setUnderline (false);
    setFont (linkFont);

    if (links.empty())
    {
        setText (text, true);
        return;
    }

    shown << text.substring (copiedUpTo);
    setText (shown, true);
    highlightRegions();
}
