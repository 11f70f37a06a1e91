/*
 * Runs the screen that fetches a user's profile. startRequest starts a PullClientThread for the
 * stored e-mail. profileAnswered turns the answer into an error page, a return to the QR-code
 * view, or a progress of 0.3, from which each tick adds 0.1 until completeDownload records the
 * result in the store and offers "Get Started". The close cross either navigates at once or first
 * runs a StatusCheckThread for an existing user. While busy, the buttons and most actions do
 * nothing. Each worker gets the store pointer when it starts, and the destructor clears it.
 */
#include "ui/onboarding/DownloadAndSuccessComponent.h"

#include "catalogue/CatalogueAssets.h"
#include "ui/onboarding/OnboardingText.h"
#include "ui/onboarding/ReplaceWorker.h"

#include "service/ComboBoxPersistenceManager.h"

namespace
{
    const juce::String notSavedText ("Your profile could not be saved. Please verify that you have disk space, permissions "
                                     "to write on your hard drive and are connected to the Internet.");
    const juce::String damagedText ("Your profile arrived damaged or incomplete. Please try again.");
    const juce::String unavailableText ("New HRTF unavailable. Have you submitted an image yet?");

    constexpr int earAssetId = 134;

    // The value the first successful answer sets, from which the animation counts on.
    constexpr double answeredProgress = 0.3;

    /** Why an offered profile is not in place, in the words of the service's other failures. */
    juce::String unsavedText (const corvex::PullClientThread::DownloadFault& fault)
    {
        using Kind = corvex::PullClientThread::DownloadFault::Kind;

        // Kind::none leaves the switch and gets the general not-saved text.
        switch (fault.kind)
        {
            case Kind::noAnswer:    return onboarding::connectionMessage;
            case Kind::errorStatus: return onboarding::serviceErrorText (fault.status, fault.execId);
            case Kind::damaged:     return damagedText;
            case Kind::none:        break;
        }

        return notSavedText;
    }
}

DownloadAndSuccessComponent::DownloadAndSuccessComponent (const AssetsLoader& loader, int height,
                                                          corvex::ComboBoxPersistenceManager& s, SonoveilAudioProcessor& p)
    : GradientBackgroundComponent (loader, height),
      store (s),
      pullClientThread (std::make_unique<corvex::PullClientThread>()),
      statusCheckThread (std::make_unique<corvex::StatusCheckThread>()),
      processor (&p),
      ticks (std::make_unique<TimerTickSource>())
{
    // In the compact layout, positions are offsets from the vertical centre: with a height of 600
    // the bar's top is at 300 - 105 = 195. The normal layout uses fixed y values.
    const int h2 = height / 2;
    const auto pick = [this] (int compactValue, int normalValue) { return compact ? compactValue : normalValue; };

    setLookAndFeel (&screenLook);

    progressBar.setLookAndFeel (&progressLook);
    progressBar.setPercentageDisplay (false);
    progressBar.setBounds (350, pick (h2 - 105, 324), 300, 300);
    addChildComponent (progressBar);   // shown with the screen: a shown bar runs its own timer

    messageText.setTopLeftPosition (80, pick (h2 + 156, 660));
    addAndMakeVisible (messageText);

    earPicture.setImage (CatalogueAssets::loadImage (loader, earAssetId));
    earPicture.setBounds (442, pick (h2 - 40, 389), 116, 170);
    // The picture lets clicks through to the components beneath it.
    earPicture.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (earPicture);

    // Both text buttons share one place; each is added when its page comes up.
    getStartedButton.setBounds (800, pick (h2 + 25, 454), 120, 40);
    getStartedButton.onClick = [this] { getStarted(); };
    retryButton.setBounds (800, pick (h2 + 25, 454), 120, 40);
    retryButton.onClick = [this] { retry(); };

    makeCloseCross (closeButton);
    closeButton.setBounds (940 - 20, 40, 20, 20);
    closeButton.setAlwaysOnTop (true);
    closeButton.onClick = [this] { closeScreen(); };

    showLines (LineSet::progress, "Contacting server.");

    // Only the arguments that profileAnswered uses are passed on; the unnamed ones are dropped.
    pullClientThread->callback = [this] (const juce::String& execId, int status, int returnCode, int genericStatus,
                                         int genericReturnCode, const juce::String&, bool, bool saved,
                                         const corvex::PullClientThread::DownloadFault& fault)
    {
        profileAnswered (execId, status, returnCode, genericStatus, genericReturnCode, saved, fault);
    };
    statusCheckThread->callback = [this] (const juce::String&, int status, int, const juce::String&)
    {
        closeCheckAnswered (status);
    };

    ticks->onTick = [this] { timerCallback(); };
}

DownloadAndSuccessComponent::~DownloadAndSuccessComponent()
{
    // Ticks are stopped first, so no timerCallback runs during teardown.
    ticks->stop();

    // No worker may write the store or report from now on; a download in flight is dropped.
    pullClientThread->store.exchange (nullptr);
    // Clearing the store pointer and setting the cancel flag stops any worker still running from
    // touching this screen or the store.
    pullClientThread->cancelled.exchange (true);
    statusCheckThread->store.exchange (nullptr);
    statusCheckThread->cancelled.exchange (true);

    setLookAndFeel (nullptr);
    progressBar.setLookAndFeel (nullptr);
}

void DownloadAndSuccessComponent::setTickSource (std::unique_ptr<TickSource> source)
{
    // The source must not be null: it is dereferenced right away.
    jassert (source != nullptr);
    // The new source starts at the same interval only if the old one was running.
    const bool running = ticks->isRunning();
    ticks->stop();
    ticks = std::move (source);
    ticks->onTick = [this] { timerCallback(); };

    if (running)
        ticks->start (tickIntervalMs);
}

bool DownloadAndSuccessComponent::isCurrent() const
{
    // The screen counts as current only when it and every ancestor are visible; a hidden parent
    // means the flow has moved on.
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    return true;
}

//==================================================================================================
void DownloadAndSuccessComponent::showLines (LineSet set, const juce::String& statusLine)
{
    const int h2 = getHeight() / 2;
    const auto y = [this, h2] (int compactOffset, int normalY) { return compact ? h2 + compactOffset : normalY; };
    const auto line = [] (const juce::String& text, int top, int width, int height)
    {
        return TextLine (text, juce::Justification::left, 20.0f, "Regular", "FFFFFFFF", 80, top, width, height);
    };

    textLines.clear();

    switch (set)
    {
        case LineSet::progress:
            // In the progress set only the second line has text, which is the status passed in.
            textLines = { line ({}, y (9, 438), 414, 26), line (statusLine, y (35, 464), 380, 22),
                          line ({}, y (61, 490), 268, 22), line ({}, y (87, 516), 268, 22) };
            break;

        case LineSet::success:
            // Success tells a generic request apart from a personalized one by requestedGeneric,
            // which is captured when the request starts.
            textLines = { line ({}, y (-9, 420), 414, 26),
                          line (requestedGeneric ? "Your profile" : "Your personalized profile", y (17, 446), 380, 22),
                          line ("is ready to go!", y (43, 472), 268, 22), line ({}, y (69, 498), 268, 22) };
            break;

        case LineSet::returning:
            textLines = { line ("Welcome back! We ", y (1, 430), 414, 22), line ("found your existing", y (27, 456), 380, 22),
                          line ("profile and downloaded", y (53, 482), 268, 22), line ("it for you!", y (79, 508), 268, 22) };
            break;
    }
}

void DownloadAndSuccessComponent::enableControls (bool enabled)
{
    // busy is always the inverse of enabled, and most actions check it.
    busy = ! enabled;
    getStartedButton.setEnabled (enabled);
    retryButton.setEnabled (enabled);
    closeButton.setEnabled (enabled);
    setMouseCursor (enabled ? juce::MouseCursor::NormalCursor : juce::MouseCursor::WaitCursor);
}

void DownloadAndSuccessComponent::startRequest()
{
    ticks->start (tickIntervalMs);
    enableControls (false);
    // The generic choice is captured here, so a change to genericProfile during the request does
    // not change how its answer is read.
    requestedGeneric = genericProfile;
    pullClientThread->email = info;
    pullClientThread->generic = requestedGeneric;
    // The worker gets the store before it starts; the destructor swaps it out again.
    pullClientThread->store.exchange (&store);
    corvex::startWorker (*pullClientThread);
}

void DownloadAndSuccessComponent::setInfo (const juce::String& user)
{
    if (busy)
    {
        // The same request is on its way already: its answer serves this call too.
        if (pullClientThread->isThreadRunning() && user == info && genericProfile == requestedGeneric)
            return;

        // A different request (another user or mode) replaces both workers, dropping their
        // answers. Controls are re-enabled only for startRequest to disable them again.
        onboarding::replaceWorker (pullClientThread);
        onboarding::replaceWorker (statusCheckThread);
        enableControls (true);
    }

    info = user;
    startRequest();
}

void DownloadAndSuccessComponent::retry()
{
    // A retry during a running request is ignored.
    if (busy)
        return;

    // Retry resets the screen to the progress page just as showing it does, then starts the same
    // request again.
    removeChildComponent (&getStartedButton);
    progress = 0.0;
    progressBar.setVisible (true);
    showLines (LineSet::progress, profileUpdate ? "Updating Profile." : "Contacting server.");
    errorShown = false;
    onboarding::showMessage (messageText, {});
    repaint();
    startRequest();
}

void DownloadAndSuccessComponent::showError (const juce::String& text)
{
    // An error hides the bar, shows Retry and the close cross, and stops the ticks, so the
    // progress animation halts wherever it is.
    onboarding::showMessage (messageText, text);
    removeChildComponent (&getStartedButton);
    addAndMakeVisible (retryButton);
    addAndMakeVisible (closeButton);
    progressBar.setVisible (false);
    errorShown = true;
    repaint();
    ticks->stop();
}

void DownloadAndSuccessComponent::profileAnswered (const juce::String& execId, int status, int returnCode,
                                                   int genericStatus, int genericReturnCode, bool saved,
                                                   const corvex::PullClientThread::DownloadFault& fault)
{
    // A generic request is judged only on the generic status and return code; -1 in either means
    // no answer arrived.
    if (requestedGeneric)
    {
        if (genericStatus == -1 || genericReturnCode == -1)
            showError (onboarding::connectionMessage);
        else if (genericStatus != 200)
            showError (onboarding::serviceErrorText (genericStatus, execId));
        else
        {
            // Reaching 0.3 starts the tick animation. If the profile was not saved, showError
            // stops the ticks again and the error page stays.
            progress = answeredProgress;

            if (! saved)
                showError (unsavedText (fault));
        }
    }
    else if (status == -1 || returnCode == -1)
    {
        // A status or return code of -1 means the service never answered.
        showError (onboarding::connectionMessage);
    }
    else if (status == 400 && returnCode == 6)
    {
        // No ear photograph yet: back to the QR code, unless the flow has been left meanwhile.
        if (isCurrent() && navigate)
            navigate (info, View::qrCode, {}, existingUser, false);
    }
    else if (status == 200)
    {
        // A 200 answer starts the animation just as in the generic case.
        progress = answeredProgress;

        if (! saved)
            showError (unsavedText (fault));
    }
    else if (returnCode == 5)
    {
        // Return code 5 leads to this message for any status that the earlier branches did not
        // take.
        showError ("We are facing trouble creating your personalized profile. Please contact support at "
                   + onboarding::getSupportAddress() + ". Your support ID is : " + execId);
    }
    else if (status == 403 && returnCode == 2)
    {
        showError (unavailableText);
    }
    else
    {
        showError (onboarding::serviceErrorText (status, execId));
    }

    // Controls are re-enabled after every answer, whichever branch ran.
    enableControls (true);
}

//==================================================================================================
void DownloadAndSuccessComponent::timerCallback()
{
    // A progress of 0 means no successful answer yet, so ticks before that do nothing.
    if (progress <= 0.0)
        return;

    // The 0.29 bound admits the 0.3 start. Each tick adds 0.1, so from 0.3 it takes about seven
    // ticks to pass 1.0.
    if (progress > 0.29 && progress < 1.0)
    {
        progress += 0.1;
        static const char* const dots[] { "Downloading HRTF...", "Downloading HRTF.", "Downloading HRTF.." };
        // The dots cycle with the percentage: at 0.4, 40 % 3 = 1 picks "Downloading HRTF.".
        showLines (LineSet::progress, dots[static_cast<int> (progress * 100.0) % 3]);
        repaint();
        return;
    }

    // The download completes on the first tick after progress reaches 1.0.
    if (progress >= 1.0)
        completeDownload();
}

void DownloadAndSuccessComponent::completeDownload()
{
    // A returning user gets the welcome-back text; everyone else gets the ready text.
    showLines (returningUser ? LineSet::returning : LineSet::success);
    addAndMakeVisible (getStartedButton);
    removeChildComponent (&closeButton);
    removeChildComponent (&retryButton);

    // Completing clears the update-shown flag and, for a profile update, the force-download flag.
    // It also records the generic mode that was requested.
    store.setHRTFUpdateShown (info, false);

    if (profileUpdate)
        store.setForceDownloadFlag (info, false);

    store.setGenericMode (info, requestedGeneric);

    ticks->stop();
    repaint();
}

void DownloadAndSuccessComponent::getStarted()
{
    if (busy)
        return;

    // The listener learns of the new profile before the screen navigates away.
    if (onboardingListener != nullptr)
        onboardingListener->presetsChanged (info, true, existingUser);

    if (navigate)
        navigate (info, View::close, {}, false, false);
}

void DownloadAndSuccessComponent::closeScreen()
{
    // Closing does nothing while busy or when no navigation is installed.
    if (busy || ! navigate)
        return;

    corvex::UserData record;
    store.loadData (info, record);
    // genericIdSet comes from the stored record's generic id, not from the answer just received.
    const bool genericIdSet = record.id.isNotEmpty();

    if (requestedGeneric)
    {
        // A first-time user with no generic id goes back to the e-mail page after a generic
        // request; any other user closes.
        if (record.isFirstTimeUser && ! genericIdSet)
            navigate (info, View::eMail, {}, false, false);
        else
            navigate (info, View::close, {}, ! record.isFirstTimeUser && ! genericIdSet, false);

        return;
    }

    if (record.isFirstTimeUser)
    {
        if (! genericIdSet && record.isGenericMode)
            navigate (info, View::eMail, {}, false, false);
        else
            navigate (info, View::close, {}, false, false);
    }
    else if (existingUser)
    {
        // An existing user who is not first-time gets a status check first; navigation waits for
        // closeCheckAnswered.
        enableControls (false);
        statusCheckThread->email = info;
        statusCheckThread->store.exchange (&store);
        corvex::startWorker (*statusCheckThread);
    }
    else
    {
        navigate (info, View::close, {}, ! genericIdSet && record.isGenericMode, false);
    }
}

void DownloadAndSuccessComponent::closeCheckAnswered (int status)
{
    enableControls (true);

    // Only a 200 status notifies the listener. The screen closes whatever the status.
    if (status == 200 && onboardingListener != nullptr)
        onboardingListener->presetsChanged (info, true, existingUser);

    if (navigate)
        navigate (info, View::close, {}, false, false);
}

//==================================================================================================
void DownloadAndSuccessComponent::visibilityChanged()
{
    if (! isVisible())
    {
        // Hiding the screen hides the bar, whose own timer runs only while it is shown.
        progressBar.setVisible (false);
        return;
    }

    // Showing the screen resets it to the progress page without starting a request; setInfo and
    // retry start requests.
    progress = 0.0;
    showLines (LineSet::progress, profileUpdate ? "Updating Profile." : "Contacting server.");
    errorShown = false;
    onboarding::showMessage (messageText, {});
    progressBar.setVisible (true);
    removeChildComponent (&getStartedButton);
    removeChildComponent (&retryButton);
    removeChildComponent (&closeButton);
    repaint();
}

void DownloadAndSuccessComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));

    // While an error shows, only messageText carries text and the lines are not drawn.
    if (! errorShown)
        drawTextLines (g, textLines);
}
