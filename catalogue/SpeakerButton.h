#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <set>

class AssetsLoader;

/** What a loudspeaker button and its overlays show. */
enum SpeakerButtonState : int
{
    speakerNormal = 0,
    speakerSoloed = 1,
    speakerSilent = 2
};

/** A loudspeaker of the Main tab's plan with its S (solo) and M (mute) toggles. A click opens
    the toggles, a double click solos, a right click mutes. The catalogue's overlays on the studio
    photograph are paired with these buttons and follow their state, so the button sits beside
    them below the engine; what it needs of the screens above (the solo-behaviour choice, the
    toggles' looks) its owner hands in. Message thread only. */
class SpeakerButton : public juce::Component,
                      public juce::Timer,
                      public juce::Button::Listener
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

    /** The toggles use the owner's looks, which must outlive the button; `centre` picks the
        centre loudspeaker's images (ImageAssetIds 85-87) instead of the others' (88-90). */
    SpeakerButton (const AssetsLoader& loader, juce::LookAndFeel& soloLook, juce::LookAndFeel& muteLook, bool centre);
    ~SpeakerButton() override;

    void addStateListener (StateListener* stateListener);
    void removeStateListener (StateListener* stateListener);

    /** Sets the state and tells every state listener when it changed. */
    void setState (SpeakerButtonState newState);
    SpeakerButtonState getState() const noexcept { return state; }

    /** Shows or hides the S and M toggles with the selected flag, and repaints. */
    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }

    /** Sets the modified-click flag from the modifier keys (shift, control, option, command). */
    void setModifiedClick (const juce::ModifierKeys& modifiers);
    bool isModifiedClick() const noexcept { return modifiedClick; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;

    static constexpr int doubleClickMs = 250;

    juce::Image normalImage;
    juce::Image soloedImage;
    juce::Image silentImage;
    juce::TextButton soloToggle { "S" };
    juce::TextButton muteToggle { "M" };

    /** Whether the solo behaviour "Exclusive" is chosen; installed by the owner, whose chooser
        lives above this layer. Without it a solo is exclusive only with a modifier key. */
    std::function<bool()> isExclusiveSoloChosen;

    Listener* listener = nullptr;
    std::set<StateListener*> stateListeners;

private:
    bool selected = false;
    bool modifiedClick = false;
    SpeakerButtonState state = speakerNormal;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeakerButton)
};
