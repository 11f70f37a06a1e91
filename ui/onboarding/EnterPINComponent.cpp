/*
 * The PIN step of a sign-in: the user types the e-mailed PIN; next checks its length and the
 * attempts left, logs in through loginWorker and, on success, runs a status check whose stored
 * record decides between the download screen and the QR screen. loggedIn remembers a login that
 * succeeded, so a failed status check is repeated without logging in again. In new-image mode each
 * showing sends a personal PIN request by itself, and automaticRequest keeps its success from
 * reading "PIN Resent!". busy, set through setControlsEnabled, blocks every button action while a
 * worker runs.
 */
#include "ui/onboarding/EnterPINComponent.h"

#include "ui/onboarding/OnboardingText.h"

#include "service/ComboBoxPersistenceManager.h"

namespace
{
    const juce::String wrongLengthText ("Incorrect PIN, please try again.");
    const juce::String noAttemptsLeftText ("Maximum number of PIN attempts reached.");
    const juce::String wrongPinText ("PIN Incorrect. Please try again.");
    const juce::String pinResentText ("PIN Resent!");
    const juce::String unsupportedPinCharactersText ("Some of the entered characters are not currently supported. Please use an English keyboard.");
}

EnterPINComponent::EnterPINComponent (const AssetsLoader& loader, int height, corvex::ComboBoxPersistenceManager& s)
    : GradientBackgroundComponent (loader, height),
      store (s)
{
    const int h2 = height / 2;
    const auto pick = [this] (int compactValue, int normalValue) { return compact ? compactValue : normalValue; };

    heading.setTopLeftPosition (pick (40, 80), pick (h2 - 76, 364));
    addAndMakeVisible (heading);

    pinField.setBounds (pick (40, 80), pick (h2 + 5, 422), 262, 40);
    pinField.editor.setTextToShowWhenEmpty (" PIN", juce::Colours::grey);
    // Return and "Next" share next, so its busy and length checks cover both.
    pinField.editor.onReturnKey = [this] { next(); };
    pinField.filter.onReport = [this] (bool tooLong, bool dropped) { charactersRefused (tooLong, dropped); };
    addAndMakeVisible (pinField);

    nextButton.setBounds (pick (322, 362), pick (h2 + 5, 422), 120, 40);
    nextButton.setLookAndFeel (&blueLook);
    nextButton.onClick = [this] { next(); };
    addAndMakeVisible (nextButton);

    resendButton.setBounds (pick (40, 80), pick (h2 + 127, 544), 120, 40);
    resendButton.setLookAndFeel (&greyLook);
    resendButton.onClick = [this] { resendPin(); };
    addAndMakeVisible (resendButton);

    // In the compact layout the message sits beside the resend button (x 40 to 160); otherwise it
    // sits below it at x 80.
    message.setTopLeftPosition (pick (200, 80), pick (h2 + 101, 590));
    addAndMakeVisible (message);

    makeCloseCross (closeButton);
    closeButton.setBounds (940 - 20, 40, 20, 20);
    closeButton.setAlwaysOnTop (true);
    closeButton.onClick = [this] { close(); };
    addAndMakeVisible (closeButton);

    loginWorker.callback = [this] (const juce::String& execId, int status, int returnCode, const juce::String&)
    {
        loginFinished (execId, status, returnCode);
    };
    statusWorker.callback = [this] (const juce::String& execId, int status, int returnCode, const juce::String&)
    {
        statusCheckFinished (execId, status, returnCode);
    };
    pinRequestWorker.callback = [this] (const juce::String& execId, int status, int returnCode, const juce::String& text)
    {
        pinRequestFinished (execId, status, returnCode, text);
    };

    slowRequestNotice.show = [this] (const juce::String& text)
    {
        if (busy)
            setMessage (text);
    };
}

EnterPINComponent::~EnterPINComponent()
{
    // No worker may write the store or report from now on; their destructors end a request in
    // flight.
    loginWorker.cancelled.exchange (true);
    statusWorker.store.exchange (nullptr);
    statusWorker.cancelled.exchange (true);
    pinRequestWorker.store.exchange (nullptr);
    pinRequestWorker.cancelled.exchange (true);
    nextButton.setLookAndFeel (nullptr);
    resendButton.setLookAndFeel (nullptr);
}

void EnterPINComponent::setInfo (const juce::String& user)
{
    // The address goes into the heading sentence, and any message from the last user is cleared.
    info = user;
    heading.setText ("We sent a PIN number to ", user, ". Please enter it below.");
    setMessage ({});
}

void EnterPINComponent::visibilityChanged()
{
    if (! isVisible())
        return;

    pinField.editor.clear();
    // Each showing restores the attempts and forgets an earlier login.
    attemptsLeft = maximumAttempts;
    setMessage ({});
    loggedIn = false;

    if (newImageMode)
    {
        // A showing while a request runs keeps that request; automaticRequest is set either way,
        // so its success shows no "PIN Resent!".
        if (! busy)
        {
            setControlsEnabled (false);
            startPinRequest();
        }

        automaticRequest = true;
    }
    else
    {
        // Outside new-image mode a pending slow notice is ended and the controls unlock.
        slowRequestNotice.requestEnded();
        setControlsEnabled (true);
        automaticRequest = false;
    }

    repaint();
}

void EnterPINComponent::setControlsEnabled (bool enabled)
{
    busy = ! enabled;
    pinField.setEnabled (enabled);
    nextButton.setEnabled (enabled);
    resendButton.setEnabled (enabled);
    setMouseCursor (enabled ? juce::MouseCursor::NormalCursor : juce::MouseCursor::WaitCursor);
}

void EnterPINComponent::setMessage (const juce::String& text)
{
    onboarding::showMessage (message, text);
}

void EnterPINComponent::charactersRefused (bool tooLong, bool dropped)
{
    setMessage (dropped && ! tooLong ? unsupportedPinCharactersText : juce::String());
}

void EnterPINComponent::next()
{
    if (busy)
        return;

    const auto pin = pinField.editor.getText().trim();

    // The length is checked before an attempt is counted, so a wrong length costs none.
    if (pin.length() != pinLength)
    {
        setMessage (wrongLengthText);
        return;
    }

    // Post-decrement: with attemptsLeft at 1 this try goes ahead and leaves 0, and the next one is
    // refused; attempts come back only on the next showing.
    const auto attempts = attemptsLeft--;

    if (attempts <= 0)
    {
        setMessage (noAttemptsLeftText);
        return;
    }

    setControlsEnabled (false);

    // After a successful login only the status check is repeated.
    if (loggedIn)
    {
        startStatusCheck();
    }
    else
    {
        loginWorker.email = info;
        loginWorker.pin = pin;
        corvex::startWorker (loginWorker);
    }
}

void EnterPINComponent::startStatusCheck()
{
    statusWorker.email = info;
    statusWorker.store.exchange (&store);
    corvex::startWorker (statusWorker);
}

void EnterPINComponent::startPinRequest()
{
    // The known user of new-image mode has only this request to wait for on this screen.
    if (newImageMode)
        slowRequestNotice.requestStarted();

    pinRequestWorker.email = info;
    // Only new-image mode asks for a personal PIN request.
    pinRequestWorker.personal = newImageMode;
    pinRequestWorker.store.exchange (&store);
    corvex::startWorker (pinRequestWorker);
}

juce::String EnterPINComponent::refusalText (int status, const juce::String& execId)
{
    const auto support = onboarding::getSupportAddress();

    switch (status)
    {
        // 400, 401 and 500 get support texts and statuses above 500 the general service text; any
        // other status gives an empty text, which clears the message.
        case 400: return "Invalid request. Please contact support at " + support + ". Your support ID is : " + execId;
        case 401: return "User authentication error. Please contact support at " + support + ". \nYour support ID is : " + execId;
        case 500: return "Internal server error. Please contact support at " + support + ". Your support ID is : " + execId;
        default:  return status > 500 ? onboarding::serviceErrorText (status, execId) : juce::String();
    }
}

void EnterPINComponent::loginFinished (const juce::String& execId, int status, int returnCode)
{
    setControlsEnabled (true);

    if (status == -1 || returnCode == -1)
    {
        setMessage (onboarding::connectionMessage);
    }
    else if (status == 200)
    {
        // The controls are unlocked above and locked again here, since the status check follows at
        // once.
        setControlsEnabled (false);
        startStatusCheck();
        return;
    }
    else if (status == 401 && returnCode == 3)
    {
        setMessage (wrongPinText);
    }
    else
    {
        setMessage (refusalText (status, execId));
    }

    // Every failed login leaves loggedIn false, so the next try logs in again.
    loggedIn = false;
}

void EnterPINComponent::statusCheckFinished (const juce::String& execId, int status, int returnCode)
{
    setControlsEnabled (true);

    // The record as the status worker stored it decides the next screen.
    corvex::UserData record;
    store.loadData (info, record);

    if (status == -1 || returnCode == -1)
    {
        // The login stands: the next "Next" repeats only the status check.
        setMessage (onboarding::connectionMessage);
        loggedIn = true;
        return;
    }

    if (status != 200)
    {
        setMessage (refusalText (status, execId));
        loggedIn = true;
        return;
    }

    // Pending when the update answer is 200 with a return code other than 4, or a profile was
    // requested without an image id; status 200, return code 4 and nothing requested is not
    // pending and leads to the QR screen.
    const bool profileUpdatePending = (record.halvern_update_status_code == 200 && record.halvern_update_return_code != 4)
                                   || (record.hrtf_requested == 1 && record.img_id.isEmpty());

    if (! navigate)
        return;

    // A requested profile outside new-image mode goes to the download screen whether pending or
    // not.
    if (record.hrtf_requested != 0 && ! newImageMode)
        navigate (info, View::downloadAfterSignIn, {}, false, false);
    else if (profileUpdatePending)
        navigate (info, View::downloadAfterSignIn, {}, newImageMode, false);
    else
        navigate (info, View::qrCode, {}, newImageMode, record.isGenericMode);
}

void EnterPINComponent::resendPin()
{
    // Cleared before the busy check, so even an ignored press makes a running automatic request
    // end with "PIN Resent!".
    automaticRequest = false;

    if (busy)
        return;

    corvex::UserData record;

    // A first-time user's record goes; the worker makes it again when the service accepts.
    if (store.loadData (info, record) && record.isFirstTimeUser && ! newImageMode)
        store.removeUser (info);

    setControlsEnabled (false);
    startPinRequest();
}

void EnterPINComponent::pinRequestFinished (const juce::String& execId, int status, int returnCode, const juce::String& serviceMessage)
{
    setControlsEnabled (true);
    slowRequestNotice.requestEnded();
    setMessage ({});

    if (status == -1 || returnCode == -1)
    {
        setMessage (onboarding::connectionMessage);
    }
    else if (status == 200)
    {
        // Only a requested resend confirms; the field is cleared so the old PIN is not sent again.
        if (! automaticRequest)
            setMessage (pinResentText);

        pinField.editor.clear();
        repaint();
    }
    else
    {
        setMessage (onboarding::refusalText (status, execId, serviceMessage));
    }
}

void EnterPINComponent::close()
{
    if (busy || ! navigate)
        return;

    corvex::UserData record;
    store.loadData (info, record);

    // A first-time user outside new-image mode goes back to the e-mail screen; everyone else
    // closes.
    if (record.isFirstTimeUser && ! newImageMode)
        navigate (info, View::eMail, {}, false, false);
    else
        navigate (info, View::close, {}, newImageMode, false);
}

void EnterPINComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
    g.setColour (juce::Colours::grey);

    // The separator sits at h2 + 85 in the compact layout, otherwise at y 502.
    if (compact)
    {
        const auto y = (float) (getHeight() / 2 + 85);
        g.drawLine (40.0f, y, 702.0f, y, 2.0f);
    }
    else
    {
        g.drawLine (80.0f, 502.0f, 742.0f, 502.0f, 2.0f);
    }
}
