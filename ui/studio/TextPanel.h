#pragma once

#include "catalogue/PageControl.h"
#include "catalogue/StudioInfo.h"
#include "ui/toolkit/HyperlinkTextEditor.h"
#include "ui/toolkit/WhiteScrollBarLookAndFeel.h"

/** The scrolling text of the description panel, 262 x 204: the current studio's description
    for the page the studio picture shows, with its web links clickable. Its owner registers it
    with the page control and sets the studio. Message thread only. */
class TextPanel : public HyperlinkTextEditor,
                  public PageControl::Listener
{
public:
    TextPanel();
    ~TextPanel() override;

    /** Shows the description of picture page `page` (pages 0 and 1 share the first); a page
        past the studio's descriptions, or no studio, leaves the text as it is. */
    void pageChanged (PageControl* control, int page) override;

    static constexpr int scrollBarWidth = 20;

    WhiteScrollBarLookAndFeel scrollBarLook { (float) scrollBarWidth };
    StudioInfo* currentStudio = nullptr;   // set by the studio menu; not owned

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextPanel)
};
