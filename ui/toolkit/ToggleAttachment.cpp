/*
 * Mirrors a parameter into a button's toggle state and writes clicks back as gestures, with a flag
 * that keeps a toggle set from the parameter from being written back.
 */
#include "ui/toolkit/ToggleAttachment.h"

ToggleAttachment::ToggleAttachment (juce::RangedAudioParameter& p, juce::Button& b)
    : ParameterRelay (p), button (b)
{
    button.addListener (this);
    showValue (parameter.getValue());
}

ToggleAttachment::~ToggleAttachment()
{
    button.removeListener (this);
}

void ToggleAttachment::showValue (float normalisedValue)
{
    // The flag is true only during the synchronous notification, so buttonClicked ignores it. A
    // value of 0.5 or above shows as on.
    const juce::ScopedValueSetter<bool> setting (settingToggle, true);
    button.setToggleState (normalisedValue >= 0.5f, juce::sendNotificationSync);
}

void ToggleAttachment::buttonClicked (juce::Button*)
{
    if (! settingToggle)
        writeAsGesture (button.getToggleState() ? 1.0f : 0.0f);
}
