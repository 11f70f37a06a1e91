#include "ui/toolkit/ToggleAttachment.h"

ToggleAttachment::ToggleAttachment (juce::RangedAudioParameter& p, juce::Button& b)
    : parameter (p), button (b)
{
    jassert (juce::MessageManager::existsAndIsLockedByCurrentThread());

    pendingValueTimer->add (this);
    parameter.addListener (this);
    button.addListener (this);
    setToggle (parameter.getValue());
}

ToggleAttachment::~ToggleAttachment()
{
    parameter.removeListener (this);
    button.removeListener (this);
    pendingValueTimer->remove (this);
}

void ToggleAttachment::parameterValueChanged (int, float newValue)
{
    lastValue.store (newValue);

    // The message thread, or a thread holding its lock (a host building the editor).
    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        // A value from the message thread is newer than one still waiting from elsewhere.
        valuePending.store (false);
        setToggle (newValue);
    }
    else
    {
        valuePending.store (true, std::memory_order_release);
    }
}

void ToggleAttachment::applyPendingValue()
{
    if (valuePending.exchange (false, std::memory_order_acquire))
        setToggle (lastValue.load());
}

void ToggleAttachment::setToggle (float normalisedValue)
{
    const juce::ScopedValueSetter<bool> setting (settingToggle, true);
    button.setToggleState (normalisedValue >= 0.5f, juce::sendNotificationSync);
}

void ToggleAttachment::buttonClicked (juce::Button*)
{
    if (settingToggle)
        return;

    const auto value = button.getToggleState() ? 1.0f : 0.0f;

    if (juce::approximatelyEqual (parameter.getValue(), value))
        return;

    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (value);
    parameter.endChangeGesture();
}
