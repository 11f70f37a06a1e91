#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The filter of an entry box: keeps only the allowed characters and cuts the input to the room
    left under the maximum length. It tells its owner what it refused, so that a screen can
    explain why a paste came out shorter. Message thread. */
class CharacterRestriction : public juce::TextEditor::InputFilter
{
public:
    /** An empty `allowedCharacters` lets every character through; a `maximumLength` of 0 or less
        sets no limit. */
    CharacterRestriction (const juce::String& allowedCharacters, int maximumLength);

    /** The part of `newInput` that may replace the editor's selection. Before returning it
        calls `onReport` (when set) with tooLong: the filtered input alone is longer than the
        maximum length, and dropped: characters outside the allowed set were removed. */
    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override;

    /** (tooLong, dropped), called on every filtered input; empty by default. */
    std::function<void (bool tooLong, bool dropped)> onReport;

private:
    const juce::String allowedCharacters;
    const int maximumLength;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CharacterRestriction)
};
