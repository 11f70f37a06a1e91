#pragma once

#include "ui/onboarding/EnterEmailComponent.h"
#include "ui/onboarding/EnterPINComponent.h"
#include "ui/onboarding/OnboardingListener.h"
#include "ui/onboarding/PendingScreens.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SonoveilAudioProcessor;

/** The full-size container that carries a user through sign-in and personalisation: it owns
    the e-mail, PIN, QR-code and download screens, shows one at a time, carries out their
    navigation requests, removes unfinished user records when a flow is abandoned and tells its
    listener when a flow has been closed.

    A screen's navigation request takes effect on a later turn of the message loop, after the
    screen's own handler has finished; a request still pending when the manager is destroyed is
    dropped. The store is changed only through its locked operations. Message thread only. */
class OnboardingManager : public juce::Component
{
public:
    OnboardingManager (const AssetsLoader& loader, int height, corvex::ComboBoxPersistenceManager& store,
                       SonoveilAudioProcessor& processor);
    ~OnboardingManager() override;

    // Entry points; each acts on the selected user (an index out of range counts as the first).

    /** A new sign-in: the e-mail screen with an empty field. */
    void startOnboardingProcess();

    /** An unfinished sign-in: the selected user's record goes and the e-mail screen shows the
        address again. Nothing without a user. */
    void continueFromEmail();

    /** The selected user's ear photograph is awaited: the QR-code screen. Nothing without a user. */
    void continueFromQR();

    /** The user at `index` gets a profile download; nothing for an index without a user. */
    void downloadHRTFUpdate (int index, bool update, bool generic);

    /** A new ear photograph for the selected user: the PIN screen in new-image mode. */
    void startNewImageProcess();

    corvex::ComboBoxPersistenceManager& store;
    EnterEmailComponent emailScreen;
    EnterPINComponent pinScreen;
    ScanQRComponent qrScreen;
    DownloadAndSuccessComponent downloadScreen;

    /** Told when a flow is closed; not owned, may be null. */
    corvex::OnboardingListener* listener = nullptr;

    /** The download screen's own listener (told when a flow ends with a profile in place). */
    corvex::OnboardingListener*& downloadScreenListener;

private:
    enum class Sender { eMail, pin, qrCode, download };

    void handle (Sender sender, const juce::String& user, View view, bool a, bool b);
    GradientBackgroundComponent& screenOf (Sender sender);

    /** The selected user's e-mail; empty when the store holds none. */
    juce::String selectedUser();

    void show (GradientBackgroundComponent& screen);
    void switchTo (GradientBackgroundComponent& from, GradientBackgroundComponent& to);
    void close (const juce::String& user, bool notify);
    void removeRecord (const juce::String& user);

    JUCE_DECLARE_WEAK_REFERENCEABLE (OnboardingManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OnboardingManager)
};
