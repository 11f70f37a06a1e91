/*
 * Shows the current studio's description, for the picture page the page control reports, in a
 * fixed-size scrolling editor with links and a white scroll bar.
 */
#include "ui/studio/TextPanel.h"

namespace
{
    constexpr int width = 262, height = 204;
}

TextPanel::TextPanel() : HyperlinkTextEditor (12.0f, 7.0f / 6.0f, 1.0f)
{
    setComponentID ("descriptionText");
    setLookAndFeel (&scrollBarLook);
    // The bar is as thick as the look's drawn width plus its track width.
    setScrollBarThickness (scrollBarWidth + WhiteScrollBarLookAndFeel::trackWidth);
    setSize (width, height);
}

TextPanel::~TextPanel()
{
    setLookAndFeel (nullptr);
}

// Page 0 and page 1 both show description 0, page 3 shows description 2; a negative page also maps
// to 0.
void TextPanel::pageChanged (PageControl*, int page)
{
    if (currentStudio == nullptr)
        return;

    // The loudspeaker page and the first photograph share the first description.
    const auto description = page <= 1 ? 0 : page - 1;

    if (description < 0 || description >= (int) currentStudio->descriptionPages.size())
        return;

    setTextWithHyperlinks (currentStudio->descriptionPages[(size_t) description]->text);
    setSize (width, height);
}
