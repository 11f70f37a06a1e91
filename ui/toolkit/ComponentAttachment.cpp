#include "ui/toolkit/ComponentAttachment.h"

ComponentAttachment::ComponentAttachment (juce::AudioProcessorValueTreeState& s, juce::String id, AttachedComponent& c)
    : state (s), parameterID (std::move (id)), component (c)
{
    jassert (juce::MessageManager::existsAndIsLockedByCurrentThread());

    pendingValueTimer->add (this);
    state.addParameterListener (parameterID, this);
    component.addListener (this);

    if (auto* raw = state.getRawParameterValue (parameterID))
        parameterChanged (parameterID, raw->load());
}

ComponentAttachment::~ComponentAttachment()
{
    state.removeParameterListener (parameterID, this);
    component.removeListener (this);
    pendingValueTimer->remove (this);
}

void ComponentAttachment::parameterChanged (const juce::String&, float newValue)
{
    if (handoff.offer (newValue))
        setValue (newValue);
}

bool ComponentAttachment::applyPendingValue()
{
    return handoff.deliver ([this] (float value) { setValue (value); });
}

// No lock of its own: the component side runs only on the message thread (or under its lock),
// which already orders it. One would also be taken in both orders with the parameter's listener
// lock (its listener calls lead here, and a user change calls the parameter holding it).
void ComponentAttachment::setValue (float plainValue)
{
    if (state.getParameter (parameterID) == nullptr)
        return;

    const auto normalised = state.getParameterRange (parameterID).convertTo0to1 (plainValue);

    if (! (normalised == component.getNormalizedValue()))
    {
        const auto wasWriting = std::exchange (writingToComponent, true);
        component.setNormalizedValue (normalised, false);
        writingToComponent = wasWriting;
    }
}

void ComponentAttachment::valueChanged (float, bool wrapInGesture)
{
    if (writingToComponent)
        return;

    auto* parameter = state.getParameter (parameterID);
    if (parameter == nullptr)
        return;

    const auto value = component.getNormalizedValue();

    if (parameter->getValue() != value)
    {
        if (wrapInGesture)
            parameter->beginChangeGesture();

        parameter->setValueNotifyingHost (value);

        if (wrapInGesture)
            parameter->endChangeGesture();
    }
}

void ComponentAttachment::beginGesture (const AttachedComponent*)
{
    if (auto* parameter = state.getParameter (parameterID))
    {
        if (auto* undoManager = state.undoManager)
            undoManager->beginNewTransaction();

        parameter->beginChangeGesture();
    }
}

void ComponentAttachment::endGesture (const AttachedComponent*)
{
    if (auto* parameter = state.getParameter (parameterID))
        parameter->endChangeGesture();
}
