#include "ui/toolkit/CharacterRestriction.h"

CharacterRestriction::CharacterRestriction (const juce::String& allowed, int maximum)
    : allowedCharacters (allowed), maximumLength (maximum)
{
}

juce::String CharacterRestriction::filterNewText (juce::TextEditor& editor, const juce::String& newInput)
{
    auto text = newInput;

    if (allowedCharacters.isNotEmpty())
        text = text.retainCharacters (allowedCharacters);

    // Both judged on the whole filtered input, before it is cut to the room left.
    const auto dropped = text.length() != newInput.length();
    const auto tooLong = maximumLength > 0 && maximumLength < text.length();

    if (maximumLength > 0)
    {
        const auto kept = editor.getTotalNumChars() - editor.getHighlightedRegion().getLength();
        text = text.substring (0, juce::jmax (0, maximumLength - kept));
    }

    if (onReport)
        onReport (tooLong, dropped);

    return text;
}
