#include "ui/onboarding/ScanQRComponent.h"

#include "catalogue/CatalogueAssets.h"
#include "ui/onboarding/OnboardingText.h"
#include "ui/onboarding/ReplaceWorker.h"
#include "ui/toolkit/platform/LinkOpener.h"

#include "service/ComboBoxPersistenceManager.h"

#include <SonoveilSettings.h>

#include <limits>

namespace
{
    const juce::String retrievingMessage ("Retrieving QR Code ... ");
    const juce::String noImageText ("We could not download your QR code, please press the Refresh Icon to continue");
    const juce::String noActivityText ("We recorded no activity from your smartphone, are you done?");

    constexpr int refreshAssetId = 132;
    constexpr int pollIntervalMs = 1000;

    /** How many photographs an "img_id" counts: the number after its last "_" (the whole id when it
        has none). An id whose count is not a plain decimal number counts as many as possible, so
        that a malformed id never sends the user on to a download as if a new photograph came. */
    int photographsCounted (const juce::String& imageId)
    {
        const auto tail = imageId.fromLastOccurrenceOf ("_", false, false);

        if (tail.isEmpty() || tail.length() > 9 || ! tail.containsOnly ("0123456789"))
            return std::numeric_limits<int>::max();

        return tail.getIntValue();
    }
}

ScanQRComponent::ScanQRComponent (const AssetsLoader& loader, int height, corvex::ComboBoxPersistenceManager& s,
                                  SonoveilAudioProcessor& p)
    : GradientBackgroundComponent (loader, height),
      store (s),
      processor (p),
      statusCheckThread (std::make_unique<corvex::StatusCheckThread>()),
      closeCheckThread (std::make_unique<corvex::StatusCheckThread>()),
      qrCodeThread (std::make_unique<corvex::QrCodeGeneratorThread>()),
      refreshImage (CatalogueAssets::loadImage (loader, refreshAssetId)),
      ticks (std::make_unique<TimerTickSource>())
{
    const int h2 = height / 2;
    const auto pick = [this] (int compactValue, int normalValue) { return compact ? compactValue : normalValue; };
    const auto left = juce::Justification::left;

    textLines.emplace_back ("1. Learn how to submit an image of your right ear", left, 20.0f, "Regular", "FFFFFFFF",
                            pick (330, 370), pick (h2 - 112, 288), 547, 24);
    textLines.emplace_back ("2. Scan this QR code with your phone's camera or a QR code", left, 20.0f, "Regular", "FFFFFFFF",
                            pick (330, 370), pick (h2 + 5, 415), 547, 24);
    textLines.emplace_back ("scanning app to submit a picture of your right ear", left, 20.0f, "Regular", "FFFFFFFF",
                            pick (330, 370), pick (h2 + 29, 439), 547, 24);

    watchButton.setBounds (pick (330, 370), pick (h2 - 75, 334), 120, 40);
    watchButton.setLookAndFeel (&blueLook);
    watchButton.onClick = [this] { watchVideo(); };
    addAndMakeVisible (watchButton);

    doneButton.setBounds (pick (330, 370), pick (h2 + 79, 488), 120, 40);
    doneButton.setLookAndFeel (&blueLook);
    doneButton.onClick = [this] { done(); };
    addAndMakeVisible (doneButton);

    skipButton.setBounds (pick (40, 80), pick (h2 + 172, 622), 128, 38);
    skipButton.setLookAndFeel (&grayLook);
    skipButton.onClick = [this] { skip(); };
    addChildComponent (skipButton);

    // Added only after a failed request.
    qrAreaButton.setBounds (pick (40, 80), pick (h2 - 120, 289), 250, 250);
    qrAreaButton.setLookAndFeel (&transparentLook);
    qrAreaButton.onClick = [this] { retry(); };

    refreshButton.setImages (false, true, true,
                             refreshImage, 1.0f, juce::Colours::transparentBlack,
                             refreshImage, 0.8f, juce::Colours::transparentBlack,
                             refreshImage, 0.65f, juce::Colours::transparentBlack);
    refreshButton.setBounds (pick (125, 165), pick (h2 - 37, 372), 84, 84);
    refreshButton.onClick = [this] { retry(); };

    addAndMakeVisible (statusText);
    placeStatusText();

    if (! compact)
    {
        retrievingText.setTopLeftPosition (120, 262);
        addAndMakeVisible (retrievingText);
        loggedInText.setTopLeftPosition (706, 747);
        addAndMakeVisible (loggedInText);
    }

    makeCloseCross (closeButton);
    closeButton.setBounds (940 - 20, 40, 20, 20);
    closeButton.setAlwaysOnTop (true);
    closeButton.onClick = [this] { closeScreen(); };
    addAndMakeVisible (closeButton);

    confirmLayer.setBounds (0, 0, 1000, height);
    confirmLayer.popUp.setTopLeftPosition (pick (260, 300), pick (h2 - 110, 301));
    confirmLayer.popUp.backButton.onClick = [this] { cancelSkip(); };
    confirmLayer.popUp.closeButton.onClick = [this] { cancelSkip(); };
    confirmLayer.popUp.confirmButton.onClick = [this]
    {
        if (navigate)
            navigate (info, View::downloadAfterQrCode, {}, false, true);
    };
    addChildComponent (confirmLayer);

    ticks->onTick = [this] { timerCallback(); };
    installCallbacks();
}

ScanQRComponent::~ScanQRComponent()
{
    ticks->stop();

    // No worker may write the store or report from now on; their destructors end a request in
    // flight.
    qrCodeThread->store.exchange (nullptr);
    qrCodeThread->cancelled.exchange (true);

    for (auto* worker : { statusCheckThread.get(), closeCheckThread.get() })
    {
        worker->store.exchange (nullptr);
        worker->cancelled.exchange (true);
    }

    doneButton.setLookAndFeel (nullptr);
    watchButton.setLookAndFeel (nullptr);
    qrAreaButton.setLookAndFeel (nullptr);
    skipButton.setLookAndFeel (nullptr);
}

void ScanQRComponent::installCallbacks()
{
    qrCodeThread->callback = [this] (const juce::String&, int status, int returnCode, const juce::String& message,
                                     const juce::MemoryBlock& image, bool imageOk)
    {
        qrCodeAnswered (status, returnCode, message, image, imageOk);
    };
    statusCheckThread->callback = [this] (const juce::String& execId, int status, int returnCode, const juce::String&)
    {
        statusAnswered (execId, status, returnCode);
    };
    closeCheckThread->callback = [this] (const juce::String&, int status, int, const juce::String&)
    {
        closeCheckAnswered (status);
    };
}

void ScanQRComponent::setTickSource (std::unique_ptr<TickSource> source)
{
    jassert (source != nullptr);
    ticks->stop();
    ticks = std::move (source);
    ticks->onTick = [this] { timerCallback(); };
}

juce::String ScanQRComponent::getVideoAddress()
{
    return juce::String (sonoveil::settings::webSite) + "/pages/ear-photograph";
}

juce::Rectangle<int> ScanQRComponent::getImageArea() const
{
    return compact ? juce::Rectangle<int> (40, getHeight() / 2 - 120, 250, 250) : juce::Rectangle<int> (80, 290, 250, 250);
}

//==================================================================================================
bool ScanQRComponent::isCurrent() const
{
    // Showing in its onboarding: this screen and everything holding it visible.
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    return true;
}

void ScanQRComponent::beginRequest (Request kind)
{
    runningRequest = kind;
    requestInFlight = true;
    doneButton.setEnabled (false);
    setMouseCursor (juce::MouseCursor::WaitCursor);
    skipButton.setEnabled (false);
}

void ScanQRComponent::endRequest()
{
    runningRequest = Request::none;
    requestInFlight = false;
    doneButton.setEnabled (true);
    setMouseCursor (juce::MouseCursor::NormalCursor);
    skipButton.setEnabled (true);
}

void ScanQRComponent::cancelRunningRequest()
{
    switch (runningRequest)
    {
        case Request::qrCode:     onboarding::replaceWorker (qrCodeThread); break;
        case Request::poll:       onboarding::replaceWorker (statusCheckThread); break;
        case Request::closeCheck: onboarding::replaceWorker (closeCheckThread); break;
        case Request::none:       return;
    }

    endRequest();
}

void ScanQRComponent::startQrRequest()
{
    beginRequest (Request::qrCode);
    qrCodeThread->email = info;
    qrCodeThread->store.exchange (&store);
    corvex::startWorker (*qrCodeThread);
}

void ScanQRComponent::startCheck (corvex::StatusCheckThread& worker, Request kind)
{
    beginRequest (kind);
    worker.email = info;
    worker.store.exchange (&store);
    corvex::startWorker (worker);
}

void ScanQRComponent::stopPolling()
{
    ticks->stop();
}

void ScanQRComponent::setStatus (const juce::String& text)
{
    onboarding::showMessage (statusText, text);
}

void ScanQRComponent::showRetryControls()
{
    addAndMakeVisible (qrAreaButton);
    addAndMakeVisible (refreshButton);
}

void ScanQRComponent::removeRetryControls()
{
    removeChildComponent (&qrAreaButton);
    removeChildComponent (&refreshButton);
}

void ScanQRComponent::placeStatusText()
{
    const int h2 = getHeight() / 2;

    if (skipOffered)
        statusText.setBounds (compact ? 185 : 247, compact ? h2 + 170 : 612, 540, 62);
    else
        statusText.setBounds (compact ? 40 : 80, compact ? h2 + 156 : 639, 837, 100);
}

void ScanQRComponent::setSkipControlsEnabled (bool enabled)
{
    doneButton.setEnabled (enabled);
    skipButton.setEnabled (enabled);
    logoButton.setEnabled (enabled);
    closeButton.setEnabled (enabled);
    watchButton.setEnabled (enabled);
}

//==================================================================================================
void ScanQRComponent::setInfo (const juce::String& user)
{
    placeStatusText();

    // The same user's QR request is still on its way: its answer serves this call too, and the
    // running worker's inputs stay as they were.
    if (runningRequest == Request::qrCode && user == info)
    {
        skipButton.setVisible (skipOffered);
        return;
    }

    // A check for another user, or a check of this one, would answer for a QR code that is no
    // longer on the screen.
    cancelRunningRequest();
    stopPolling();

    info = user;
    qrImage = {};
    onboarding::showMessage (retrievingText, retrievingMessage);
    startQrRequest();
    skipButton.setVisible (skipOffered);
}

void ScanQRComponent::retry()
{
    if (requestInFlight)
        return;

    removeRetryControls();
    onboarding::showMessage (retrievingText, retrievingMessage);
    qrShown = false;
    qrImage = {};
    repaint();
    startQrRequest();
}

void ScanQRComponent::qrCodeAnswered (int status, int returnCode, const juce::String& message,
                                      const juce::MemoryBlock& image, bool imageOk)
{
    endRequest();

    if (! isCurrent())
        return;

    onboarding::showMessage (retrievingText, {});

    const auto failed = [this] (const juce::String& text)
    {
        qrShown = true;
        setStatus (text);
        showRetryControls();
        repaint();
    };

    if (status == -1 || returnCode == -1)
    {
        failed (onboarding::connectionMessage);
        return;
    }

    if (status != 200)
    {
        failed (message);
        return;
    }

    // Decoded afresh every time: a picture cache keyed on the bytes' address could show an
    // earlier answer's code (perhaps another user's) for a new answer stored at the same place.
    const auto decoded = imageOk ? juce::ImageFileFormat::loadFrom (image.getData(), image.getSize()) : juce::Image();

    if (! decoded.isValid())
    {
        failed (noImageText);
        return;
    }

    removeRetryControls();
    setStatus ({});
    loggedInText.setText ("Logged in as: ", info, {});
    qrImage = decoded;
    tickCount = 0;
    pollCounter = idleTicksBetweenPolls;
    userInitiatedCheck = false;
    qrShown = true;
    repaint();

    if (! skipOffered)
        ticks->start (pollIntervalMs);
}

//==================================================================================================
void ScanQRComponent::timerCallback()
{
    // Nobody sees the code any more: the onboarding holding the screen was hidden.
    if (! isCurrent())
    {
        stopPolling();
        return;
    }

    const int t = tickCount;

    if (t >= lastTick)
        stopPolling();

    tickCount = t + 1;

    if (! requestInFlight)
        ++pollCounter;

    // Never a second check beside a running one: the worker would still be busy.
    if (t >= firstPollTick && t <= lastPollTick && pollCounter >= idleTicksBetweenPolls && ! requestInFlight)
        startCheck (*statusCheckThread, Request::poll);
}

void ScanQRComponent::done()
{
    if (requestInFlight)
        return;

    userInitiatedCheck = true;
    startCheck (*statusCheckThread, Request::poll);
}

void ScanQRComponent::noActivityFound()
{
    if (! userInitiatedCheck)
        return;

    setStatus (noActivityText);
    userInitiatedCheck = false;
    stopPolling();
}

void ScanQRComponent::statusAnswered (const juce::String& execId, int status, int returnCode)
{
    endRequest();

    if (! isCurrent())
        return;

    if (! skipOffered)
        pollCounter = 0;

    if (status == -1 || returnCode == -1)
    {
        setStatus (onboarding::connectionMessage);

        if (userInitiatedCheck)
        {
            stopPolling();
            userInitiatedCheck = false;
        }

        return;
    }

    if (status != 200)
    {
        if (userInitiatedCheck)
        {
            stopPolling();
            userInitiatedCheck = false;
        }

        setStatus (onboarding::serviceErrorText (status, execId));
        return;
    }

    // The worker has merged the answer into the record already.
    corvex::UserData record;
    store.loadData (info, record);
    const int requested = record.hrtf_requested;

    if (requested > 0)
    {
        if (record.img_id.isEmpty() || requested > photographsCounted (record.img_id))
        {
            if (navigate)
                navigate (info, View::downloadAfterQrCode, {}, existingUser, false);
        }
        else
        {
            noActivityFound();
        }
    }
    else if (requested == 0)
    {
        noActivityFound();
    }
}

//==================================================================================================
void ScanQRComponent::closeScreen()
{
    if (requestInFlight)
        return;

    userInitiatedCheck = true;
    startCheck (*closeCheckThread, Request::closeCheck);
}

void ScanQRComponent::closeCheckAnswered (int status)
{
    endRequest();

    if (! isCurrent() || ! navigate)
        return;

    corvex::UserData record;
    store.loadData (info, record);
    const bool genericIdSet = record.id.isNotEmpty();

    if (record.isGenericMode)
    {
        if (record.isFirstTimeUser && ! genericIdSet)
            navigate (info, View::eMail, {}, false, false);
        else
            navigate (info, View::close, {}, record.isFirstTimeUser || genericIdSet, false);

        return;
    }

    const bool profileReady = (record.halvern_update_status_code == 200 && record.halvern_update_return_code != 4)
                           || (record.img_id.isEmpty() && record.hrtf_requested == 1);

    if (status == 200 && profileReady)
        navigate (info, View::downloadAfterQrCode, {}, existingUser, false);
    else if (record.isFirstTimeUser)
        navigate (info, View::eMail, {}, false, false);
    else
        navigate (info, View::close, {}, existingUser, false);
}

//==================================================================================================
void ScanQRComponent::skip()
{
    confirmLayer.setVisible (true);
    confirmLayer.setAlwaysOnTop (true);
    confirmLayer.toFront (false);
    setSkipControlsEnabled (false);
}

void ScanQRComponent::cancelSkip()
{
    confirmLayer.setVisible (false);
    confirmLayer.setAlwaysOnTop (false);
    setSkipControlsEnabled (true);
}

void ScanQRComponent::watchVideo()
{
    if (! requestInFlight)
        sonoveil::platform::openLink (getVideoAddress());
}

//==================================================================================================
void ScanQRComponent::visibilityChanged()
{
    if (! isVisible())
    {
        stopPolling();
        return;
    }

    qrShown = false;
    setStatus ({});
    loggedInText.setText ({}, {}, {});
    removeRetryControls();
    qrImage = {};
    confirmLayer.setVisible (false);
    confirmLayer.setAlwaysOnTop (false);
    setSkipControlsEnabled (true);
    placeStatusText();

    // A request set off just before the screen came up keeps its controls waiting.
    if (requestInFlight)
    {
        doneButton.setEnabled (false);
        skipButton.setEnabled (false);
    }
}

void ScanQRComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
    drawTextLines (g, textLines);

    const auto area = getImageArea();

    if (! qrShown)
    {
        const auto placeholder = area.reduced (1).toFloat();
        g.setColour (juce::Colour::fromString ("FF979797"));
        g.drawRoundedRectangle (placeholder, 0.0f, 1.0f);
        g.setColour (juce::Colour::fromRGB (39, 39, 39).withAlpha (0.4f));
        g.fillRoundedRectangle (placeholder, 1.0f);
    }

    if (qrImage.isValid())
    {
        // Each module stays a sharp block of one colour: blurred edges make phones misread it.
        const juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImage (qrImage, area.toFloat());
    }

    g.setColour (juce::Colour (0xff404040));
    const float y = compact ? (float) (getHeight() / 2 + 150) : 579.0f;
    const float x = compact ? 40.0f : 80.0f;
    g.drawLine (x, y, x + 662.0f, y, 2.0f);
}
