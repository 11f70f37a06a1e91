#pragma once

#include "service/Workers/ServiceThreads.h"
#include "ui/onboarding/GradientBackgroundComponent.h"
#include "ui/onboarding/OnboardingListener.h"
#include "ui/onboarding/TickSource.h"
#include "ui/toolkit/BoldTextEditor.h"
#include "ui/toolkit/ButtonLookAndFeels.h"
#include "ui/toolkit/ProgressBarLnF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class SonoveilAudioProcessor;

namespace corvex
{
    class ComboBoxPersistenceManager;
}

/** The last onboarding screen: asks the service for the user's profile (the personalised one or
    the generic set), which the worker stores enciphered in the program folder, animates a
    progress ring meanwhile and then shows the success page with "Get Started!", which tells the
    listener and closes the onboarding. On success it re-arms the user's new-profile notice and
    records the generic choice (and, after a profile update, clears the forced download). A failure
    shows the reason in red with "Retry!" and the close cross.

    Progress: one tick every 100 ms; the success page comes on the ninth tick after a successful
    answer. A download once started completes in the background, store writes included, when the
    screen is hidden meanwhile; only its return to the QR screen is left out then.

    One request at a time; results arrive on the message thread; destroying the screen aborts a
    request in flight. Message thread only. */
class DownloadAndSuccessComponent : public GradientBackgroundComponent
{
public:
    DownloadAndSuccessComponent (const AssetsLoader& loader, int height, corvex::ComboBoxPersistenceManager& store,
                                 SonoveilAudioProcessor& processor);
    ~DownloadAndSuccessComponent() override;

    /** Requests `user`'s profile (generic when `genericProfile` is set). While the same request
        is still running it is kept, not repeated; a different one replaces it. */
    void setInfo (const juce::String& user) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override {}

    /** One tick of the progress clock. */
    void timerCallback();
    bool isTimerRunning() const { return ticks->isRunning(); }

    /** Replaces the clock (tests drive the animation by hand); stops the old one. */
    void setTickSource (std::unique_ptr<TickSource> source);

    /** Disables the three buttons and shows the wait cursor while a request runs. */
    void enableControls (bool enabled);

    // The buttons' actions; each ignores the call while a request runs.
    void retry();
    void getStarted();
    void closeScreen();

    corvex::ComboBoxPersistenceManager& store;

    // Replaced by a fresh worker when a running request gives way to another.
    std::unique_ptr<corvex::PullClientThread> pullClientThread;
    std::unique_ptr<corvex::StatusCheckThread> statusCheckThread;

    SonoveilAudioProcessor* processor;
    double progress = 0.0;
    ProgressBarLnF progressLook;
    juce::ProgressBar progressBar { progress };
    BoldTextEditor messageText { 800, 100, 19.0f, false, true, true, false };
    juce::ImageComponent earPicture;
    BlueButtonOBLookAndFeel_v3 screenLook;
    juce::TextButton getStartedButton { "Get Started!" };
    juce::TextButton retryButton { "Retry!" };
    bool errorShown = false;
    bool busy = false;
    juce::ShapeButton closeButton { {}, {}, {}, {} };
    std::vector<TextLine> textLines;

    /** Told when a flow ends with the profile in place; not owned, may be null. */
    corvex::OnboardingListener* onboardingListener = nullptr;

    /** The user was stored before this flow began. */
    bool existingUser = false;
    /** The service already had the user's profile (sign-in of a returning user). */
    bool returningUser = false;
    /** The download replaces the profile after an update notice. */
    bool profileUpdate = false;
    /** Download the generic set instead of a personal profile; set before `setInfo`. */
    bool genericProfile = false;

    std::unique_ptr<TickSource> ticks;

    static constexpr int tickIntervalMs = 100;

private:
    enum class LineSet { progress, success, returning };

    void startRequest();
    void showLines (LineSet set, const juce::String& statusLine = {});
    void showError (const juce::String& text);
    void completeDownload();
    bool isCurrent() const;
    void profileAnswered (const juce::String& execId, int status, int returnCode, int genericStatus,
                          int genericReturnCode, bool saved, const corvex::PullClientThread::DownloadFault& fault);
    void closeCheckAnswered (int status);

    /** The kind of profile the running or last request asked for. */
    bool requestedGeneric = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownloadAndSuccessComponent)
};
