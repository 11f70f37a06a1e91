#pragma once

#include "ui/toolkit/ParameterRelay.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Binds a toggle button to a two-state parameter in both directions, like JUCE's
    `ButtonParameterAttachment`, but without its asynchronous updater, which locks and writes to
    a pipe when host automation changes the parameter on the audio thread.

    Parameter to button: a change made on the message thread sets the toggle at once, with a
    click notification, so the button's listeners react as to a click; a change made on any
    other thread reaches the button through the toolkit's timer (see `ParameterRelay`).

    Button to parameter: a click writes 1 or 0 with host notification as one change gesture; a
    value equal to the parameter's sends nothing.

    Construct, use and destroy on the message thread; the parameter and the button must outlive
    the attachment. */
class ToggleAttachment : public sonoveil::detail::ParameterRelay,
                         public juce::Button::Listener
{
public:
    /** Binds at once and sets the toggle from the parameter, notifying the button's listeners. */
    ToggleAttachment (juce::RangedAudioParameter& parameter, juce::Button& button);
    ~ToggleAttachment() override;

    void buttonClicked (juce::Button*) override;

private:
    /** Sets the toggle from a normalised value, without writing it back. */
    void showValue (float normalisedValue) override;

    juce::Button& button;
    bool settingToggle = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleAttachment)
};
