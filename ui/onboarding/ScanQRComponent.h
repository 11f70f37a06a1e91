#pragma once

#include "service/Workers/ServiceThreads.h"
#include "ui/onboarding/ConfirmGenericHRTFLayer.h"
#include "ui/onboarding/GradientBackgroundComponent.h"
#include "ui/onboarding/TickSource.h"
#include "ui/toolkit/BoldTextEditor.h"
#include "ui/toolkit/ButtonLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class SonoveilAudioProcessor;

namespace corvex
{
    class ComboBoxPersistenceManager;
}

/** The ear-photograph screen: shows the service's QR code for the user's phone and finds out, by
    status checks of the user's account, when the photograph has arrived; then asks the manager
    for the download of the new personalised profile. "Done" checks at once; where offered,
    "Skip for Now" leads (after a confirmation) to the generic profile; the close cross leaves
    after one last check.

    Polling: one tick a second from the QR code's arrival; the first check on the tick counted 59,
    then each 21 ticks on which no request ran after the last answer; none from tick 239; the clock
    stops on tick 241, after a check started by "Done" that finds nothing new or fails, and
    whenever the screen or the onboarding holding it is hidden.

    One request at a time; results arrive on the message thread and are dropped while the screen
    is not showing in its onboarding (a late answer never moves a flow that has been left).
    Destroying the screen aborts a request in flight. Message thread only. */
class ScanQRComponent : public GradientBackgroundComponent
{
public:
    ScanQRComponent (const AssetsLoader& loader, int height, corvex::ComboBoxPersistenceManager& store,
                     SonoveilAudioProcessor& processor);
    ~ScanQRComponent() override;

    /** Asks for the QR code of `user`. While the same user's QR request is still running it is
        kept, not repeated; any other running request is cancelled first. */
    void setInfo (const juce::String& user) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override {}

    /** One tick of the polling clock. */
    void timerCallback();
    bool isTimerRunning() const { return ticks->isRunning(); }

    /** Replaces the clock (tests drive the schedule by hand); stops the old one. */
    void setTickSource (std::unique_ptr<TickSource> source);

    // The controls' actions; each ignores the call while a request runs.
    void done();
    void retry();
    void closeScreen();
    void watchVideo();
    void skip();

    /** The confirmation's "Go Back" and close cross. */
    void cancelSkip();

    /** The web page of the ear-photograph instruction video. */
    static juce::String getVideoAddress();

    corvex::ComboBoxPersistenceManager& store;
    SonoveilAudioProcessor& processor;

    // Replaced by a fresh worker when a running request is cancelled, so nothing of the old run
    // can reach the screen afterwards.
    std::unique_ptr<corvex::StatusCheckThread> statusCheckThread;
    std::unique_ptr<corvex::StatusCheckThread> closeCheckThread;
    std::unique_ptr<corvex::QrCodeGeneratorThread> qrCodeThread;

    int tickCount = 0;
    int pollCounter = 0;
    bool userInitiatedCheck = false;
    bool requestInFlight = false;
    bool qrShown = false;

    GrayButtonOBLookAndFeel_v3 grayLook;
    juce::TextButton skipButton { "Skip for Now" };
    ConfirmGenericHRTFLayer confirmLayer;
    BoldTextEditor statusText { 540, 62, 18.0f, false, true, true, false };
    BlueButtonOBLookAndFeel_v3 blueLook;
    TransparentButtonOBLookAndFeel transparentLook;
    juce::TextButton doneButton { "Done" };
    juce::TextButton qrAreaButton;
    juce::ImageButton refreshButton { "refreshIconButton" };
    juce::TextButton watchButton { "Watch Now" };
    BoldTextEditor loggedInText { 262, 22, 11.0f, true, true, false, false };
    BoldTextEditor retrievingText { 600, 22, 16.0f, true, true, false, false };
    juce::ShapeButton closeButton { {}, {}, {}, {} };
    juce::Image refreshImage;
    std::vector<TextLine> textLines;
    juce::Image qrImage;

    /** The flow serves a user stored before it began (written by the manager). */
    bool existingUser = false;

    /** "Skip for Now" is offered and nothing is polled (written by the manager before `setInfo`). */
    bool skipOffered = false;

    std::unique_ptr<TickSource> ticks;

    /** Where the QR code is drawn. */
    juce::Rectangle<int> getImageArea() const;

    static constexpr int firstPollTick = 59, lastPollTick = 238, lastTick = 241, idleTicksBetweenPolls = 21;

private:
    enum class Request { none, qrCode, poll, closeCheck };

    bool isCurrent() const;
    void beginRequest (Request kind);
    void endRequest();
    void cancelRunningRequest();
    void startQrRequest();
    void startCheck (corvex::StatusCheckThread& worker, Request kind);
    void stopPolling();
    void setStatus (const juce::String& text);
    void showRetryControls();
    void removeRetryControls();
    void placeStatusText();
    void setSkipControlsEnabled (bool enabled);
    void installCallbacks();
    void noActivityFound();

    void qrCodeAnswered (int status, int returnCode, const juce::String& message, const juce::MemoryBlock& image,
                         bool imageOk);
    void statusAnswered (const juce::String& execId, int status, int returnCode);
    void closeCheckAnswered (int status);

    Request runningRequest = Request::none;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScanQRComponent)
};
