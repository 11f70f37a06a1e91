#include "ui/toolkit/ToggleAttachment.h"

#include <algorithm>
#include <vector>

namespace sonoveil::detail
{
    /** The one timer that applies values other threads left for the toggle attachments. Lives
        while any of them does; registration and the timer run on the message thread. */
    class PendingToggleTimer : private juce::Timer
    {
    public:
        static constexpr int intervalMs = 33;

        ~PendingToggleTimer() override { stopTimer(); }

        void add (ToggleAttachment* attachment)
        {
            attachments.push_back (attachment);

            if (! isTimerRunning())
                startTimer (intervalMs);
        }

        void remove (ToggleAttachment* attachment)
        {
            attachments.erase (std::remove (attachments.begin(), attachments.end(), attachment), attachments.end());

            if (attachments.empty())
                stopTimer();
        }

    private:
        void timerCallback() override
        {
            // By index: a toggle's listeners may build or destroy attachments.
            for (size_t i = 0; i < attachments.size(); ++i)
                attachments[i]->applyPendingValue();
        }

        std::vector<ToggleAttachment*> attachments;
    };
}

ToggleAttachment::ToggleAttachment (juce::RangedAudioParameter& p, juce::Button& b)
    : parameter (p), button (b)
{
    jassert (juce::MessageManager::existsAndIsLockedByCurrentThread());

    pendingToggleTimer->add (this);
    parameter.addListener (this);
    button.addListener (this);
    setToggle (parameter.getValue());
}

ToggleAttachment::~ToggleAttachment()
{
    parameter.removeListener (this);
    button.removeListener (this);
    pendingToggleTimer->remove (this);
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
