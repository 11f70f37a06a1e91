/*
 * The e-mail step of a sign-in: the constructor lays out the text lines, field, buttons and the
 * two update notices and binds the worker callbacks; each showing resets the field and, while the
 * store holds no user, starts a delayed software check. requestPin checks the typed address, turns
 * away one already stored, then hands the address and the store to the PIN-request worker, and
 * pinRequestFinished either moves on to the PIN screen or shows a connection or refusal message.
 * The busy flag, set only through setControlsEnabled, keeps a second request, the close cross and
 * a late slow-request notice out while one runs. messageShown decides whether paint draws the
 * separator under the message.
 */
#include "ui/onboarding/EnterEmailComponent.h"

#include "ui/onboarding/OnboardingText.h"
#include "ui/toolkit/platform/LinkOpener.h"

#include "service/ComboBoxPersistenceManager.h"

#include <regex>

namespace
{
    const juce::String invalidAddressText ("Please enter a valid email address.");
    const juce::String addressInUseText ("This email is already being used on your device, please Log In with another email.");
    const juce::String unsupportedCharactersText ("Some of the entered characters are not currently supported. Please use an English keyboard.");

    constexpr int updateCheckDelayMs = 500;

    bool isEmailAddress (const juce::String& text)
    {
        static const std::regex pattern (".+@.+\\..+", std::regex::ECMAScript);
        return std::regex_match (text.toStdString(), pattern);
    }
}

EnterEmailComponent::EnterEmailComponent (const AssetsLoader& loader, int height, corvex::ComboBoxPersistenceManager& s)
    : GradientBackgroundComponent (loader, height),
      store (s),
      updateNotice (height),
      forcedUpdateNotice (height)
{
    const int h2 = height / 2;
    // Compact values hang off half the height while normal ones are fixed; with height 600, h2 is
    // 300 and the first line sits at y 208 instead of 311.
    const auto pick = [this] (int compactValue, int normalValue) { return compact ? compactValue : normalValue; };
    const auto bottomLeft = juce::Justification::bottomLeft;

    textLines.emplace_back ("Welcome to Halvern Sonoveil.", bottomLeft, 24.0f, "Regular", "FFFFFFFF",
                            pick (40, 79), pick (h2 - 92, 311), 520, 28);
    textLines.emplace_back ("Mix anywhere with your favorite headphone!", bottomLeft, 24.0f, "Regular", "FFFFFFFF",
                            pick (40, 79), pick (h2 - 64, 339), 520, 28);
    textLines.emplace_back ("Please enter your email address to begin.", bottomLeft, 20.0f, "Regular", "FFFFFFFF",
                            pick (40, 80), pick (h2 - 6, 419), 364, 23);

    emailField.setBounds (pick (38, 79), pick (h2 + 32, 477), 262, 40);
    emailField.editor.setTextToShowWhenEmpty (" Email Address", juce::Colours::grey);
    // Return and "Begin" share requestPin, so its busy guard covers both.
    emailField.editor.onReturnKey = [this] { requestPin(); };
    emailField.filter.onReport = [this] (bool tooLong, bool dropped) { charactersRefused (tooLong, dropped); };
    addAndMakeVisible (emailField);

    beginButton.setBounds (pick (321, 362), pick (h2 + 32, 477), 120, 40);
    beginButton.setLookAndFeel (&buttonLook);
    beginButton.onClick = [this] { requestPin(); };
    addAndMakeVisible (beginButton);

    message.setTopLeftPosition (pick (40, 80), pick (h2 + 151, 596));
    addAndMakeVisible (message);

    makeCloseCross (closeButton);
    // x 920 puts the right edge of the 20-pixel cross at 940.
    closeButton.setBounds (940 - 20, 40, 20, 20);
    closeButton.setAlwaysOnTop (true);
    closeButton.onClick = [this]
    {
        // Closing hands over the trimmed typed address with View::close and is refused while a
        // request runs.
        if (! busy && navigate)
            navigate (emailField.editor.getText().trim(), View::close, {}, false, false);
    };
    addAndMakeVisible (closeButton);

    addChildComponent (updateNotice);
    updateNotice.updateSoftwareButton.onClick = [this] { openUpdateLink(); };
    updateNotice.closeButton.onClick = [this] { updateNotice.setVisible (false); };
    // Both buttons only hide the notice; nothing here records the choice.
    updateNotice.doNotRemindButton.onClick = [this] { updateNotice.setVisible (false); };

    addChildComponent (forcedUpdateNotice);
    forcedUpdateNotice.updateButton.onClick = [this]
    {
        // The link is empty until an update check has answered, so the button does nothing before
        // then.
        if (updateLink.isNotEmpty())
            sonoveil::platform::openLink (updateLink);
    };

    pinRequestWorker.callback = [this] (const juce::String& execId, int status, int returnCode, const juce::String& text)
    {
        pinRequestFinished (execId, status, returnCode, text);
    };

    slowRequestNotice.show = [this] (const juce::String& text)
    {
        // A notice firing after the answer came is dropped, since the answer has already cleared
        // busy.
        if (busy)
        {
            setMessage (text);
            messageShown = true;
            repaint();
        }
    };
}

EnterEmailComponent::~EnterEmailComponent()
{
    // Neither worker may write the store or report from now on; their destructors end a request
    // in flight.
    updateWorker.cancelled.exchange (true);
    pinRequestWorker.store.exchange (nullptr);
    pinRequestWorker.cancelled.exchange (true);
    // The button must not keep pointing at the look-and-feel member once the screen goes.
    beginButton.setLookAndFeel (nullptr);
}

void EnterEmailComponent::setInfo (const juce::String& user)
{
    // Kept so the next showing puts this address back in the field.
    info = user;
}

void EnterEmailComponent::visibilityChanged()
{
    if (! isVisible())
        return;

    // The field is cleared first and refilled only when an address is known, so a first showing
    // starts empty.
    emailField.editor.clear();
    updateNotice.setVisible (false);
    forcedUpdateNotice.setVisible (false);

    // setColour covers text typed later, applyColourToAllText the text already present.
    emailField.editor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    emailField.editor.applyColourToAllText (juce::Colours::white);
    emailField.setEnabled (true);

    if (info.isNotEmpty())
        emailField.editor.setText (info, false);

    // With no stored user there is no cross to close with, and the update check runs; once a user
    // exists the cross comes back and no check starts.
    if (store.getUserNames().empty())
    {
        removeChildComponent (&closeButton);
        startUpdateCheck();
    }
    else
    {
        addAndMakeVisible (closeButton);
    }

    setMessage ({});
    messageShown = false;
    repaint();
}

void EnterEmailComponent::setControlsEnabled (bool enabled)
{
    busy = ! enabled;
    emailField.setEnabled (enabled);
    beginButton.setEnabled (enabled);
    setMouseCursor (enabled ? juce::MouseCursor::NormalCursor : juce::MouseCursor::WaitCursor);
}

void EnterEmailComponent::setMessage (const juce::String& text)
{
    onboarding::showMessage (message, text);
}

void EnterEmailComponent::charactersRefused (bool tooLong, bool dropped)
{
    // Only a drop without overflow is reported; a too-long report (tooLong and dropped both true)
    // clears the message.
    const bool unsupported = dropped && ! tooLong;
    setMessage (unsupported ? unsupportedCharactersText : juce::String());
    messageShown = unsupported;
    repaint();
}

void EnterEmailComponent::requestPin()
{
    if (busy)
        return;

    // The trimmed address is kept in info, which pinRequestFinished and navigate use later.
    info = emailField.editor.getText().trim();

    if (! isEmailAddress (info))
    {
        setMessage (invalidAddressText);
    }
    else if (int index = -1; store.presetExists (info, index))
    {
        // A stored address selects that user in the store and is refused.
        store.setSelectedIndex (index);
        setMessage (addressInUseText);
    }
    else
    {
        // personal is false here, so the worker makes a generic-mode record; the early return
        // leaves the message to the answer.
        setControlsEnabled (false);
        slowRequestNotice.requestStarted();
        pinRequestWorker.email = info;
        pinRequestWorker.personal = false;
        pinRequestWorker.store.exchange (&store);
        corvex::startWorker (pinRequestWorker);
        return;
    }

    // Reached by both refusal branches, so the separator shows under their message.
    messageShown = true;
    repaint();
}

void EnterEmailComponent::pinRequestFinished (const juce::String& execId, int status, int returnCode, const juce::String& serviceMessage)
{
    // Controls come back first, so every outcome leaves the screen usable.
    setControlsEnabled (true);
    slowRequestNotice.requestEnded();
    setMessage ({});

    // -1 in either code means no answer from the service.
    if (status == -1 || returnCode == -1)
    {
        setMessage (onboarding::connectionMessage);
    }
    else if (status == 200)
    {
        // The worker has made the user's record (generic mode) and saved it.
        if (navigate)
            navigate (info, View::pin, {}, false, false);

        return;
    }
    else
    {
        // No record is left behind for an address the service refused.
        store.removeUser (info);
        setMessage (onboarding::refusalText (status, execId, serviceMessage));
    }

    messageShown = true;
    repaint();
}

void EnterEmailComponent::startUpdateCheck()
{
    // In the background: signing in does not depend on it, and a required update covers the
    // screen whenever its answer comes.
    checkingForUpdates = true;

    updateWorker.callback = [this] (const juce::String&, int status, int returnCode, int updateStatus, int updateReturnCode,
                                    const juce::String&, const juce::String&, const juce::String& downloadUrl,
                                    const juce::String& releaseNotes, const juce::String&, bool forced)
    {
        updateCheckFinished (status, returnCode, updateStatus, updateReturnCode, downloadUrl, releaseNotes, forced);
    };
    // The check starts 500 ms after the showing.
    updateWorker.startDelayMs = updateCheckDelayMs;
    corvex::startWorker (updateWorker);
}

void EnterEmailComponent::updateCheckFinished (int status, int returnCode, int updateStatus, int updateReturnCode,
                                               const juce::String& downloadUrl, const juce::String& releaseNotes, bool forced)
{
    checkingForUpdates = false;

    // checkingForUpdates is already cleared before this early return.
    if (status == -1 || returnCode == -1)
    {
        // A sign-in under way has its own say.
        if (busy)
            return;

        setMessage (onboarding::connectionMessage);
        messageShown = true;
        repaint();
        return;
    }

    // A forced update wins over the ordinary one: status 200, return code 1 and forced set shows
    // the forced notice.
    if ((updateStatus == 403 && updateReturnCode == 1) || forced)
    {
        forcedUpdateNotice.setVisible (true);
        updateLink = downloadUrl;
    }
    else if (updateStatus == 200 && updateReturnCode == 1)
    {
        updateNotice.setVisible (true);
        updateNotice.setInfo ("Software Update Available", "SoftwareUpdate", releaseNotes);
        updateLink = downloadUrl;
    }
    else
    {
        // Any other answer hides both notices, including one left from an earlier check.
        updateNotice.setVisible (false);
        forcedUpdateNotice.setVisible (false);
    }
}

void EnterEmailComponent::openUpdateLink()
{
    if (updateLink.isEmpty())
        return;

    // A notice of kind "ForceUpdate" stays up; others are hidden before the link opens.
    if (updateNotice.kind != "ForceUpdate")
        updateNotice.setVisible (false);

    sonoveil::platform::openLink (updateLink);
}

void EnterEmailComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
    drawTextLines (g, textLines);

    g.setColour (juce::Colour::fromString ("FF006FFF"));

    // The blue bar marks the first heading line, at h2 - 94 in the compact layout and y 317
    // otherwise.
    if (compact)
        g.fillRect (0, getHeight() / 2 - 94, 20, 45);
    else
        g.fillRect (0, 317, 40, 43);

    // The separator shows only while a message is up; in the compact layout it sits at h2 + 112.
    if (messageShown)
    {
        g.setColour (juce::Colours::grey);
        const int h2 = getHeight() / 2;

        if (compact)
            g.drawLine (40.0f, (float) (h2 + 112), 640.0f, (float) (h2 + 112), 2.0f);
        else
            g.drawLine (80.0f, 557.0f, 742.0f, 557.0f, 2.0f);
    }
}
