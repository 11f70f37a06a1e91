#pragma once

#include "ui/toolkit/AttachedComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/toolkit/PendingValueTimer.h"

#include <atomic>

/** Binds one `AttachedComponent` to one parameter of a tree state in both directions.

    Parameter to component: a change made on the message thread is shown at once; a change made
    on any other thread (host automation on the audio thread, the overload protection's release)
    only stores the value and raises an atomic flag, which a toolkit timer of its own (about
    30 Hz) turns into one update with the last value. Nothing else happens on that thread: no
    lock, no allocation, no message posted (JUCE's AsyncUpdater locks and writes to a pipe on
    Linux).

    Component to parameter: user changes reach the parameter with host notification, inside
    change gestures; a value equal to the parameter's sends nothing.

    Construct, use and destroy on the message thread (or holding its lock). The tree state and
    the component must outlive the attachment; an id the tree state does not know makes every
    operation a no-op. */
class ComponentAttachment : public juce::AudioProcessorValueTreeState::Listener,
                            private sonoveil::detail::PendingValue,
                            public AttachedComponent::Listener
{
public:
    /** Binds at once and shows the parameter's current value without telling the host. */
    ComponentAttachment (juce::AudioProcessorValueTreeState& state, juce::String parameterID, AttachedComponent& component);
    ~ComponentAttachment() override;

    /** Any thread, with the plain value. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Applies a value stored by another thread, if one is waiting (message thread; the
        toolkit timer calls it). */
    bool applyPendingValue() override;

    using AttachedComponent::Listener::valueChanged;
    void valueChanged (float value, bool wrapInGesture) override;
    void beginGesture (const AttachedComponent* source) override;
    void endGesture (const AttachedComponent* source) override;

    const juce::String& getParameterID() const noexcept { return parameterID; }

private:
    /** Writes a plain parameter value into the component, normalised by the parameter's range
        and clamped to 0..1; an equal value leaves the component untouched. */
    void setValue (float plainValue);

    juce::AudioProcessorValueTreeState& state;
    const juce::String parameterID;
    sonoveil::detail::ValueHandoff handoff;
    AttachedComponent& component;
    bool writingToComponent = false;
    juce::SharedResourcePointer<sonoveil::detail::PendingValueTimer> pendingValueTimer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentAttachment)
};
