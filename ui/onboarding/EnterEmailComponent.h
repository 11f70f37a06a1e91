#pragma once

#include "service/Workers/ServiceThreads.h"
#include "ui/onboarding/GradientBackgroundComponent.h"
#include "ui/onboarding/OnboardingText.h"
#include "ui/onboarding/UpdateNotices.h"
#include "ui/toolkit/BoldTextEditor.h"
#include "ui/toolkit/ButtonLookAndFeels.h"
#include "ui/toolkit/TextEditorComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvex
{
    class ComboBoxPersistenceManager;
}

/** The first screen of a sign-in: the user types an e-mail address and presses "Begin"; the
    screen checks the address, asks the service to e-mail a PIN and, once the service accepts,
    asks the manager for the PIN screen. While the store holds no user, every showing also checks
    once for a newer software version and raises the update notices.

    One PIN request at a time: while it runs the controls are disabled and the wait cursor
    shows, and after a few seconds without an answer the message line says that the screen
    waits for the server. The update check runs beside it and locks nothing. Results arrive on
    the message thread; destroying the screen aborts a request in flight and drops its result.
    Message thread only. */
class EnterEmailComponent : public GradientBackgroundComponent
{
public:
    EnterEmailComponent (const AssetsLoader& loader, int height, corvex::ComboBoxPersistenceManager& store);
    ~EnterEmailComponent() override;

    void setInfo (const juce::String& user) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;

    /** "Begin" and Return in the field. */
    void requestPin();

    /** The field's report of characters it refused (too long, dropped). */
    void charactersRefused (bool tooLong, bool dropped);

    corvex::ComboBoxPersistenceManager& store;
    corvex::CredentialGeneratorThread pinRequestWorker;
    corvex::SoftwareCheckThread updateWorker;
    TextEditorComponent emailField { 262, maximumLength, false, true };
    BlueButtonOBLookAndFeel_v3 buttonLook;
    juce::TextButton beginButton { "Begin" };
    BoldTextEditor message { 664, 100, 18.0f, false, true, true, false };
    bool busy = false;
    bool checkingForUpdates = false;
    bool messageShown = false;
    juce::ShapeButton closeButton { {}, {}, {}, {} };
    juce::String updateLink;
    UpdatesInfoLayer updateNotice;
    ForceSoftwareUpdateLayer forcedUpdateNotice;
    std::vector<TextLine> textLines;

    static constexpr int maximumLength = 39;

private:
    onboarding::SlowRequestNotice slowRequestNotice;

    void setControlsEnabled (bool enabled);
    void setMessage (const juce::String& text);
    void startUpdateCheck();
    void pinRequestFinished (const juce::String& execId, int status, int returnCode, const juce::String& serviceMessage);
    void updateCheckFinished (int status, int returnCode, int updateStatus, int updateReturnCode,
                              const juce::String& downloadUrl, const juce::String& releaseNotes, bool forced);
    void openUpdateLink();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnterEmailComponent)
};
