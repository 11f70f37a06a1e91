#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

/** What a loudspeaker button and its overlays show. */
enum SpeakerButtonState : int
{
    speakerNormal = 0,
    speakerSoloed = 1,
    speakerSilent = 2
};

/** A loudspeaker of the Main tab's plan. The catalogue's overlays on the studio photograph are
    paired with these buttons and follow their state, so the button sits beside them below the
    engine. Message thread only. */
class SpeakerButton : public juce::Component
{
public:
    /** Told of selections, solos and mutes (the Main tab). */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void speakerSelected (SpeakerButton* button) = 0;
        virtual void speakerSoloed (SpeakerButton* button, bool soloed, bool exclusive) = 0;
        virtual void speakerMuted (SpeakerButton* button, bool muted) = 0;
    };

    /** Told of every change of the display state (the paired overlays). */
    class StateListener
    {
    public:
        virtual ~StateListener() = default;
        virtual void speakerStateChanged (SpeakerButton* button, SpeakerButtonState state) = 0;
    };

    SpeakerButton() = default;
    ~SpeakerButton() override = default;

    void addStateListener (StateListener* stateListener);
    void removeStateListener (StateListener* stateListener);

    /** Sets the state and tells every state listener when it changed. */
    void setState (SpeakerButtonState newState);
    SpeakerButtonState getState() const noexcept { return state; }

    Listener* listener = nullptr;
    std::set<StateListener*> stateListeners;

private:
    SpeakerButtonState state = speakerNormal;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeakerButton)
};
