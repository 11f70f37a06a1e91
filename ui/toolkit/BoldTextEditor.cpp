/*
 * Builds a read-only, transparent, multi-line editor sized to the component and coloured as
 * constructed. setText shows three strings joined and keeps the middle one selected; because the
 * highlight is transparent and the highlighted text is always drawn white, the selection is what
 * makes the middle part stand out.
 */
#include "ui/toolkit/BoldTextEditor.h"

#include "ui/toolkit/Fonts.h"

BoldTextEditor::BoldTextEditor (int width, int height, float textHeight, bool greyText, bool leftJustified,
                                bool redText, bool flag)
    : fontHeight (textHeight), fontFlag (flag)
{
    setSize (width, height);

    editor.setBounds (0, 0, width, height);
    editor.setReadOnly (true);
    editor.setMultiLine (true, true);
    editor.setLineSpacing (1.0f);

    // Grey lets the selected middle part stand out in white, as it does on red.
    const auto textColour = redText ? juce::Colour::fromString ("FFFF002B")
                          : greyText ? juce::Colour::fromString ("FFBFBFBF")
                                     : juce::Colour::fromString ("FFFFFFFF");
    editor.setColour (juce::TextEditor::textColourId, textColour);
    editor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour::fromString ("FFFFFFFF"));
    // A transparent highlight leaves only the highlighted-text colour to mark the selected middle
    // part.
    editor.setColour (juce::TextEditor::highlightColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);

    editor.setFont (SBfonts::getPlain (fontHeight));
    editor.setJustification (leftJustified ? juce::Justification::topLeft : juce::Justification::centred);

    addAndMakeVisible (editor);
}

void BoldTextEditor::setText (const juce::String& before, const juce::String& middle, const juce::String& after)
{
    editor.setText (before + middle + after, true);

    // Example: before "Press " (6 characters) and middle "OK" (2) give the range 6 to 8.
    const juce::Range<int> middleRange (before.length(), before.length() + middle.length());
    editor.setHighlightedRegion (middleRange);

    // The middle part is written again over itself so that it takes the current font.
    editor.setFont (SBfonts::getPlain (fontHeight));
    // With the middle part selected, inserting it replaces the selection and leaves it cleared, so
    // the next line selects the same range again to keep it drawn in the highlighted colour.
    editor.insertTextAtCaret (middle);
    editor.setHighlightedRegion (middleRange);
    editor.setLineSpacing (1.0f);
}
