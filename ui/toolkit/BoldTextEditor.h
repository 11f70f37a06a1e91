#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A read-only, transparent message of three parts whose middle part stands out: it stays
    selected, so it is drawn in the highlighted-text colour (white) on a transparent highlight.
    The text is red, grey or white as constructed. Message thread. */
class BoldTextEditor : public juce::Component
{
public:
    /** Red wins over grey; without either the text is white. Left-justified text starts at the
        top left, otherwise it is centred both ways. `fontFlag` is kept for the callers, which
        all pass false; the font is always the plain interface font. */
    BoldTextEditor (int width, int height, float fontHeight, bool greyText, bool leftJustified, bool redText,
                    bool fontFlag);

    /** Shows before + middle + after, with the middle part selected. */
    void setText (const juce::String& before, const juce::String& middle, const juce::String& after);

    bool getFontFlag() const noexcept { return fontFlag; }

private:
    const float fontHeight;
    const bool fontFlag;

public:
    /** Public so that owners can move, clear or re-justify the text. */
    juce::TextEditor editor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoldTextEditor)
};
