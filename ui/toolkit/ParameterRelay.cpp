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
        if (handoff.offer (newValue))
            showValue (newValue);
    }

    bool ParameterRelay::applyPendingValue()
    {
        return handoff.deliver ([this] (float value) { showValue (value); });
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
