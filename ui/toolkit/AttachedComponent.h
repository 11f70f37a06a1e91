#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

/** Base of every custom value control: it holds one value normalised to 0..1 and tells its
    listeners what the user does with it. A subclass stores the value and updates its display
    first, then notifies. Message thread only. */
class AttachedComponent : public juce::Component
{
public:
    /** Told about user changes (with a flag asking the listener to wrap a single change in a
        gesture of its own), the begin and end of continuous changes, and values set from
        outside. All calls arrive on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void valueChanged (float value, bool wrapInGesture) = 0;
        virtual void valueChanged (const AttachedComponent* source, float value, bool wrapInGesture);
        virtual void beginGesture (const AttachedComponent* source) = 0;
        virtual void endGesture (const AttachedComponent* source) = 0;
        virtual void valueChangedFromHost (float value);
        virtual void valueChangedFromHost (const AttachedComponent* source, float value);
    };

    AttachedComponent() = default;
    ~AttachedComponent() override = default;

    /** Stores and shows the value; with `notify` the listeners hear of it as a user change. */
    virtual void setNormalizedValue (float value, bool notify) = 0;
    virtual float getNormalizedValue() = 0;

    void addListener (Listener* listener) { listeners.insert (listener); }
    void removeListener (Listener* listener) { listeners.erase (listener); }

    /** Not owned; each present once and told in set order. */
    std::set<Listener*> listeners;

protected:
    /** The notifications of the implementers, in the order every listener expects them. */
    void notifyValueChanged (float value, bool wrapInGesture);
    void notifyValueChangedFromHost (float value);
    void notifyBeginGesture();
    void notifyEndGesture();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AttachedComponent)
};
