#include "ui/toolkit/ParameterRelay.h"

namespace sonoveil::detail
{
    ParameterRelay::ParameterRelay (juce::RangedAudioParameter& p) : parameter (p)
    {
        jassert (juce::MessageManager::existsAndIsLockedByCurrentThread());

        pendingValueTimer->add (this);
        parameter.addListener (this);
    }

    ParameterRelay::~ParameterRelay()
    {
        parameter.removeListener (this);
        pendingValueTimer->remove (this);
    }

    void ParameterRelay::parameterValueChanged (int, float newValue)
    {
        lastValue.store (newValue);

        // The message thread, or a thread holding its lock (a host building the editor).
        if (juce::MessageManager::existsAndIsLockedByCurrentThread())
        {
            // A value from the message thread is newer than one still waiting from elsewhere.
            valuePending.store (false);
            showValue (newValue);
        }
        else
        {
            valuePending.store (true, std::memory_order_release);
        }
    }

    void ParameterRelay::applyPendingValue()
    {
        if (valuePending.exchange (false, std::memory_order_acquire))
            showValue (lastValue.load());
    }

    void ParameterRelay::writeAsGesture (float normalisedValue)
    {
        if (juce::approximatelyEqual (parameter.getValue(), normalisedValue))
            return;

        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (normalisedValue);
        parameter.endChangeGesture();
    }
}
