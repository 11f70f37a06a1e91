#pragma once

#include "ui/toolkit/CharacterRestriction.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A rounded entry box around a one-line editor that accepts only letters, digits and the
    punctuation of e-mail addresses, up to a maximum length. The box lights up while the pointer
    is over its rim. Screens read and set the editor's text, colours and listeners directly, and
    install the filter's report callback. Message thread. */
class TextEditorComponent : public juce::Component
{
public:
    /** Width of the box (38 high) and the maximum length of the text. The two style flags are
        used as (false, true), the only configuration there is; they are kept for the callers. */
    TextEditorComponent (int width, int maxLength, bool styleFlagA, bool styleFlagB);
    ~TextEditorComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    int getMaximumLength() const noexcept { return maxLength; }
    bool getStyleFlagA() const noexcept { return styleFlagA; }
    bool getStyleFlagB() const noexcept { return styleFlagB; }

    /** The 94 characters an entry may hold: lower case, upper case, digits, then punctuation;
        the blank is not among them. */
    const juce::String& getAllowedCharacters() const noexcept { return allowedCharacters; }

private:
    void light (bool lit);

    juce::Colour outlineColour;
    juce::Colour fillColour;
    const int maxLength;
    const bool styleFlagA;
    const bool styleFlagB;

    const juce::String lowerCaseLetters { "abcdefghijklmnopqrstuvwxyz" };
    const juce::String upperCaseLetters { "ABCDEFGHIJKLMNOPQRSTUVWXYZ" };
    const juce::String digits { "0123456789" };
    const juce::String punctuation { "!#$%&'*+-/=?^_`{|}~.\"(),:;<>@[\\]" };
    const juce::String allowedCharacters { lowerCaseLetters + upperCaseLetters + digits + punctuation };

public:
    /** Installed in the editor, which does not own it. */
    CharacterRestriction filter { allowedCharacters, maxLength };

    juce::TextEditor editor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextEditorComponent)
};
