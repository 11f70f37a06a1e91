#pragma once

#include "ui/toolkit/DismissButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

class HeadphoneResource;

/** The small yellow note beside the headphone menu with the downloaded headphone list's
    notification. Its owner adds it hidden, installs the dismiss button's action and hides it
    again; `update` shows it when the list asks for it. Message thread. */
class HeadsetUpdateMessage : public juce::Component
{
public:
    HeadsetUpdateMessage();
    ~HeadsetUpdateMessage() override;

    /** Shows the list's notification (its "<comma/>" written as ","), sized to the text, when
        the text is not empty and the list says to show it; otherwise changes nothing. */
    void update (const HeadphoneResource& list);

    void paint (juce::Graphics&) override;

    DismissButton dismissButton { 6, juce::Colours::black.withAlpha (0.4f) };   // its action is the owner's
    juce::TextEditor textField;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetUpdateMessage)
};
