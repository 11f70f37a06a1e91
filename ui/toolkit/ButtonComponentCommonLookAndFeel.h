#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Base of the onboarding's button styles: every label in the interface family, Regular 15,
    whatever the button. Message thread only. */
class ButtonComponentCommonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ButtonComponentCommonLookAndFeel() = default;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonComponentCommonLookAndFeel)
};
