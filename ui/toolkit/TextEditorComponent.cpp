/*
 * Builds a fixed-height rounded box around a one-line editor whose typed input passes through the
 * member filter, and paints the box's fill and rim in one of two colour pairs. The constructor
 * lays out and styles the editor, installs the filter, and arranges for the caret to appear only
 * after the editor's first text change. The mouse callbacks switch the colour pair through light,
 * which repaints. The destructor removes the filter from the editor again.
 */
#include "ui/toolkit/TextEditorComponent.h"

#include "ui/toolkit/Fonts.h"

namespace
{
    // Also the editor's height, set in the constructor.
    constexpr int boxHeight = 38;
    constexpr float cornerSize = 4.0f;
    constexpr float outlineThickness = 2.0f;

    // The resting pair is used from construction and after the pointer leaves; the lit pair below
    // is used while it is over the box or pressing it.
    const juce::Colour restingFill = juce::Colours::white.withAlpha (0.1f);
    const juce::Colour restingOutline = juce::Colours::white.withAlpha (0.15f);
    const juce::Colour litFill = juce::Colours::white.withAlpha (0.2f);
    const juce::Colour litOutline = juce::Colours::white.withAlpha (0.4f);
}

// The two flags are only stored and read back by their getters. The filter member is initialised
// from maxLength, which is declared before it, so it gets the limit passed here.
TextEditorComponent::TextEditorComponent (int width, int maximumLength, bool flagA, bool flagB)
    : outlineColour (restingOutline),
      fillColour (restingFill),
      maxLength (maximumLength),
      styleFlagA (flagA),
      styleFlagB (flagB)
{
    setSize (width, boxHeight);

    // Inset 4 from the left and 16 narrower than the box: a 200-wide box gets a 184-wide editor
    // spanning x 4 to 188.
    editor.setBounds (4, 1, width - 16, boxHeight);
    editor.setReadOnly (false);
    editor.setMultiLine (false, true);
    editor.setFont (SBfonts::getPlain (15.0f));
    editor.setJustification (juce::Justification::left);
    editor.setIndents (2, 1);
    // The editor is not given ownership; the destructor clears the pointer.
    editor.setInputFilter (&filter, false);

    // Transparent background and outlines, focused or not, so the only visible frame is the one
    // paint draws.
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::textColourId, juce::Colour::fromString ("FFFDFDFF"));
    editor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour::fromString ("FFFDFDFF"));
    editor.setColour (juce::TextEditor::highlightColourId, juce::Colour::fromString ("FF575757"));
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);

    // The caret appears with the first change the editor delivers; the blank set and removed
    // here makes that happen once the message loop runs, without the user typing. The blank is
    // removed by setText, not clear(): clear() leaves the editor's text value at the blank,
    // and its pending update would put the blank back into the field.
    editor.setCaretVisible (false);
    editor.onTextChange = [this] { editor.setCaretVisible (true); };
    editor.setText (" ", true);
    editor.setText ({}, true);

    addAndMakeVisible (editor);
    setComponentID ("textEntryBox");
    editor.setComponentID ("textEntry");
}

TextEditorComponent::~TextEditorComponent()
{
    editor.setInputFilter (nullptr, false);
}

// The fill covers the whole bounds; the rim path is inset 1 pixel so a 2-pixel stroke centred on
// it stays inside. At width 200 the path runs from 1 to 199 and the stroke covers 0 to 200.
void TextEditorComponent::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    g.setColour (fillColour);
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, cornerSize);

    g.setColour (outlineColour);
    g.drawRoundedRectangle (1.0f, 1.0f, width - 2.0f, height - 2.0f, cornerSize, outlineThickness);
}

// The editor's bounds are set once in the constructor, so resizing the box leaves the editor where
// it is.
void TextEditorComponent::resized()
{
}

// Swaps both colours together and repaints even when the state is unchanged.
void TextEditorComponent::light (bool lit)
{
    fillColour = lit ? litFill : restingFill;
    outlineColour = lit ? litOutline : restingOutline;
    repaint();
}

// Entering, pressing and releasing all light the box; only leaving returns it to the resting pair.
void TextEditorComponent::mouseEnter (const juce::MouseEvent&) { light (true); }
void TextEditorComponent::mouseDown (const juce::MouseEvent&) { light (true); }
void TextEditorComponent::mouseUp (const juce::MouseEvent&) { light (true); }
void TextEditorComponent::mouseExit (const juce::MouseEvent&) { light (false); }
