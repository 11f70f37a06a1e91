#pragma once

#include "service/Workers/ServiceThreads.h"
#include "ui/onboarding/GradientBackgroundComponent.h"
#include "ui/onboarding/OnboardingText.h"
#include "ui/toolkit/BoldTextEditor.h"
#include "ui/toolkit/ButtonLookAndFeels.h"
#include "ui/toolkit/TextEditorComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvex
{
    class ComboBoxPersistenceManager;
}

/** The second screen of a sign-in: the user types the six-character PIN the service e-mailed
    and presses "Next"; the screen logs in, runs a status check that the worker merges into the
    user's record, and from that record asks the manager for the profile download or the QR-code
    screen. "Resend PIN" asks for a new PIN. In new-image mode (a known user wants a new ear
    photograph) the PIN is requested as soon as the screen shows, and after a few seconds without
    an answer to that request the message line says that the screen waits for the server.

    One request at a time; results arrive on the message thread; destroying the screen aborts a
    request in flight and drops its result. Message thread only. */
class EnterPINComponent : public GradientBackgroundComponent
{
public:
    EnterPINComponent (const AssetsLoader& loader, int height, corvex::ComboBoxPersistenceManager& store);
    ~EnterPINComponent() override;

    /** Stores the user, shows the address in the heading and clears the message. */
    void setInfo (const juce::String& user) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;

    /** "Next" and Return in the field. */
    void next();
    void resendPin();
    void close();

    /** The field's report of characters it refused (too long, dropped). */
    void charactersRefused (bool tooLong, bool dropped);

    corvex::ComboBoxPersistenceManager& store;
    corvex::UserLoginThread loginWorker;
    corvex::StatusCheckThread statusWorker;
    corvex::CredentialGeneratorThread pinRequestWorker;
    TextEditorComponent pinField { 350, pinLength, false, true };
    BoldTextEditor heading { compact ? 500 : 700, 50, 20.0f, true, true, false, false };
    BlueButtonOBLookAndFeel_v3 blueLook;
    GrayButtonOBLookAndFeel_v3 greyLook;
    juce::TextButton resendButton { "Resend PIN" };
    juce::TextButton nextButton { "Next" };
    BoldTextEditor message { compact ? 502 : 664, 90, 18.0f, false, true, true, false };
    bool busy = false;
    bool automaticRequest = false;
    int attemptsLeft = maximumAttempts;
    bool loggedIn = false;
    juce::ShapeButton closeButton { {}, {}, {}, {} };
    bool newImageMode = false;

    static constexpr int pinLength = 6;
    static constexpr int maximumAttempts = 10;

private:
    onboarding::SlowRequestNotice slowRequestNotice;

    void setControlsEnabled (bool enabled);
    void setMessage (const juce::String& text);
    void startStatusCheck();
    void startPinRequest();
    void loginFinished (const juce::String& execId, int status, int returnCode);
    void statusCheckFinished (const juce::String& execId, int status, int returnCode);
    void pinRequestFinished (const juce::String& execId, int status, int returnCode, const juce::String& serviceMessage);

    /** The service's refusal, by status, with the request id as the support id. */
    static juce::String refusalText (int status, const juce::String& execId);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnterPINComponent)
};
