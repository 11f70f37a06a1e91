#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/toolkit/PendingValueTimer.h"

#include <atomic>

/** Binds a toggle button to a two-state parameter in both directions, like JUCE's
    `ButtonParameterAttachment`, but without its asynchronous updater, which locks and writes to
    a pipe when host automation changes the parameter on the audio thread.

    Parameter to button: a change made on the message thread sets the toggle at once, with a
    click notification, so the button's listeners react as to a click; a change made on any
    other thread only stores the value and raises an atomic flag, which a toolkit timer of its
    own (about 30 Hz) turns into one update with the last value.

    Button to parameter: a click writes 1 or 0 with host notification as one change gesture; a
    value equal to the parameter's sends nothing.

    Construct, use and destroy on the message thread; the parameter and the button must outlive
    the attachment. */
class ToggleAttachment : public juce::AudioProcessorParameter::Listener,
                         private sonoveil::detail::PendingValue,
                         public juce::Button::Listener
{
public:
    /** Binds at once and sets the toggle from the parameter, notifying the button's listeners. */
    ToggleAttachment (juce::RangedAudioParameter& parameter, juce::Button& button);
    ~ToggleAttachment() override;

    /** Applies a value stored by another thread, if one is waiting (message thread; the toolkit
        timer calls it). */
    void applyPendingValue() override;

    /** Any thread, with the normalised value. */
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void buttonClicked (juce::Button*) override;

private:

    /** Sets the toggle from a normalised value, without writing it back. */
    void setToggle (float normalisedValue);

    juce::RangedAudioParameter& parameter;
    juce::Button& button;
    std::atomic<float> lastValue { 0.0f };
    std::atomic<bool> valuePending { false };
    bool settingToggle = false;
    juce::SharedResourcePointer<sonoveil::detail::PendingValueTimer> pendingValueTimer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleAttachment)
};
