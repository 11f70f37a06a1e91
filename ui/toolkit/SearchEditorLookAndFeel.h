#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The search field's look: JUCE's own drawing, carrying the one colour its owner sets on it
    (the caret). Kept as a class of its own so that the field's colours are set in one place and
    detached with the field. Message thread only. */
class SearchEditorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    SearchEditorLookAndFeel() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchEditorLookAndFeel)
};
