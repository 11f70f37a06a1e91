/*
 * Implements a loudspeaker button that uses a timer to tell a single click from a double click,
 * along with its solo and mute toggles. mouseDown records the modifier keys, then either flips
 * mute at once for a popup-menu click or starts the timer. A double click stops the timer and
 * flips solo, while the timer's expiry changes the selection. Every toggle change arrives at
 * buttonClicked, which switches the other toggle off and tells the Listener. The modifiedClick
 * flag is shared across these steps and cleared after each use.
 */
#include "catalogue/SpeakerButton.h"

#include "catalogue/CatalogueAssets.h"

namespace
{
    constexpr int centreNormalId = 85, centreSoloedId = 86, centreSilentId = 87;
    constexpr int otherNormalId = 88, otherSoloedId = 89, otherSilentId = 90;
    // The toggles' edge length; the constructor sizes them but neither adds nor positions them.
    constexpr int toggleSize = 16;

    // Any one of the four modifiers makes a click "modified".
    bool isModified (const juce::ModifierKeys& modifiers)
    {
        return modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown() || modifiers.isCommandDown();
    }
}

SpeakerButton::SpeakerButton (const AssetsLoader& loader, juce::LookAndFeel& soloLook, juce::LookAndFeel& muteLook, bool centre)
    : normalImage (CatalogueAssets::loadImage (loader, centre ? centreNormalId : otherNormalId)),
      soloedImage (CatalogueAssets::loadImage (loader, centre ? centreSoloedId : otherSoloedId)),
      silentImage (CatalogueAssets::loadImage (loader, centre ? centreSilentId : otherSilentId))
{
    // With clickingTogglesState, a direct click on a toggle flips it and reaches buttonClicked
    // through this listener.
    for (auto* toggle : { &soloToggle, &muteToggle })
    {
        toggle->setSize (toggleSize, toggleSize);
        toggle->setClickingTogglesState (true);
        toggle->addListener (this);
    }

    soloToggle.setLookAndFeel (&soloLook);
    muteToggle.setLookAndFeel (&muteLook);
}

// Stops the timer so no callback runs on a half-destroyed button. It then detaches from the
// toggles and their looks before the member toggles are destroyed.
SpeakerButton::~SpeakerButton()
{
    stopTimer();
    soloToggle.removeListener (this);
    muteToggle.removeListener (this);
    soloToggle.setLookAndFeel (nullptr);
    muteToggle.setLookAndFeel (nullptr);
}

void SpeakerButton::addStateListener (StateListener* stateListener)
{
    if (stateListener != nullptr)
        stateListeners.insert (stateListener);
}

void SpeakerButton::removeStateListener (StateListener* stateListener)
{
    stateListeners.erase (stateListener);
}

// State listeners hear only real changes; setting the same state again tells no one.
void SpeakerButton::setState (SpeakerButtonState newState)
{
    if (newState == state)
        return;

    state = newState;

    for (auto* stateListener : stateListeners)
        stateListener->speakerStateChanged (this, state);
}

// The toggles are visible exactly while the button is selected.
void SpeakerButton::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    soloToggle.setVisible (selected);
    muteToggle.setVisible (selected);
    repaint();
}

void SpeakerButton::setModifiedClick (const juce::ModifierKeys& modifiers)
{
    modifiedClick = isModified (modifiers);
}

void SpeakerButton::mouseDown (const juce::MouseEvent& e)
{
    // Recorded first, so the timer callback or a synchronous buttonClicked sees this press's
    // modifiers.
    setModifiedClick (e.mods);

    // A mute needs no wait: a right click is never the first half of a double click.
    if (e.mods.isPopupMenu())
    {
        // The change is synchronous, so buttonClicked runs before this returns; no timer starts,
        // so the selection stays as it is.
        muteToggle.setToggleState (! muteToggle.getToggleState(), juce::sendNotificationSync);
        return;
    }

    // Restarts a running timer. JUCE sends a mouseDown for the second press of a double click too,
    // and mouseDoubleClick then stops that timer.
    startTimer (doubleClickMs);
}

void SpeakerButton::mouseDoubleClick (const juce::MouseEvent& e)
{
    stopTimer();

    // Only a left double click flips solo; a right double click has already flipped mute once per
    // press.
    if (e.mods.isLeftButtonDown())
        soloToggle.setToggleState (! soloToggle.getToggleState(), juce::sendNotificationSync);
}

void SpeakerButton::timerCallback()
{
    stopTimer();

    // A plain click on a selected button deselects it; a modified one keeps it selected.
    const auto plain = ! modifiedClick;
    // Unselected with a plain click gives selected and tells the listener; selected with a plain
    // click gives deselected; a modified click always leaves it selected without telling the
    // listener.
    setSelected (! selected || ! plain);

    if (selected && plain && listener != nullptr)
        listener->speakerSelected (this);

    modifiedClick = false;
}

void SpeakerButton::buttonClicked (juce::Button* button)
{
    // Switching the other toggle off below reports back here and clears the flag.
    const auto modified = modifiedClick;

    if (button == &muteToggle)
    {
        const auto muted = muteToggle.getToggleState();

        // setToggleState notifies only on a change, so this re-enters buttonClicked only when solo
        // was on. The listener then hears "unsoloed" before "muted".
        if (muted)
            soloToggle.setToggleState (false, juce::sendNotificationSync);

        if (listener != nullptr)
            listener->speakerMuted (this, muted);
    }
    else if (button == &soloToggle)
    {
        const auto soloed = soloToggle.getToggleState();

        if (soloed)
            muteToggle.setToggleState (false, juce::sendNotificationSync);

        // Computed for unsolos as well. With no chooser installed, only a modifier makes a solo
        // exclusive.
        const auto exclusive = modified || (isExclusiveSoloChosen && isExclusiveSoloChosen());

        if (listener != nullptr)
            listener->speakerSoloed (this, soloed, exclusive);
    }

    modifiedClick = false;
}

void SpeakerButton::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (selected)
    {
        g.setColour (juce::Colours::white);

        // A square button gets a circular outline and any other shape a rounded rectangle, inset
        // by one pixel for the two-pixel stroke.
        if (getWidth() == getHeight())
            g.drawEllipse (1.0f, 1.0f, w - 2.0f, h - 2.0f, 2.0f);
        else
            g.drawRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 8.0f, 2.0f);
    }

    const auto& image = state == speakerSoloed ? soloedImage : state == speakerSilent ? silentImage : normalImage;

    // An image that failed to load is skipped, so only the selection outline is drawn.
    if (image.isValid())
        g.drawImage (image, { 2.0f, 2.0f, w - 4.0f, h - 4.0f }, juce::RectanglePlacement::stretchToFit);
}
