/*
 * Shows the headphone list's notification on a rounded note, as a borderless read-only text field
 * drawn over a filled background. When update finds something to show, it grows the field and the
 * note to fit the text.
 */
#include "ui/menus/HeadsetUpdateMessage.h"

#include "service/HeadphoneResource.h"
#include "ui/toolkit/Fonts.h"

namespace
{
    constexpr int noteWidth = 160;
    constexpr int fieldWidth = 124;
    const juce::Colour noteColour { 0xffffcd19 };
}

HeadsetUpdateMessage::HeadsetUpdateMessage()
{
    setBounds (97, 46, noteWidth, 60);

    dismissButton.setTopLeftPosition (144, 10);
    addAndMakeVisible (dismissButton);

    textField.setBounds (10, 8, fieldWidth, 44);
    textField.setReadOnly (true);
    textField.setCaretVisible (false);
    textField.setScrollbarsShown (false);
    textField.setMultiLine (true, true);
    textField.setIndents (0, 0);
    textField.setFont (Corvex::getRegular (10.0f));
    textField.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    textField.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::black);

    // Every background and outline colour is cleared so only the note's fill shows behind the
    // text.
    for (auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::highlightColourId,
                     juce::TextEditor::outlineColourId, juce::TextEditor::focusedOutlineColourId,
                     juce::TextEditor::shadowColourId })
        textField.setColour (id, juce::Colours::transparentBlack);

    addAndMakeVisible (textField);
}

HeadsetUpdateMessage::~HeadsetUpdateMessage() = default;

void HeadsetUpdateMessage::update (const HeadphoneResource& list)
{
    const auto text = juce::String::fromUTF8 (list.notification.data(), (int) list.notification.size());

    // The early return leaves the note as it was, so a note already shown keeps its old text.
    if (text.isEmpty() || ! list.shownotification)
        return;

    // The list's format has no quoting, so it writes a comma as "<comma/>".
    textField.setText (text.replace ("<comma/>", ","), false);

    // The height is measured after wrapping at 124 pixels; with 30 pixels of text the field
    // becomes 34 high and the note 46.
    const auto textHeight = textField.getTextHeight();
    textField.setSize (fieldWidth, textHeight + 4);
    setSize (noteWidth, textHeight + 16);
    setVisible (true);
}

void HeadsetUpdateMessage::paint (juce::Graphics& g)
{
    g.setColour (noteColour);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) noteWidth, (float) getHeight(), 2.0f);
}
