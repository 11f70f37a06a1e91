// The editor's dispatcher: what it does with the results that reach it from outside the
// interface, which first screen it shows, how it recalls a profile and which notices it raises.

#include "ui/editor/VantorAudioProcessorEditor.h"

#include "ui/toolkit/OneWaySlider.h"
#include "ui/toolkit/platform/LinkOpener.h"

#include <type_traits>

namespace
{
    // Shown by handlePresetsSaved when a save failed or the asset library is incomplete; its begin
    // and return buttons are hidden along with it.
    const juce::String missingComponentsText ("Halvern Sonoveil is missing critical components.\nPlease reinstall.");
    // Used by handleHrtfMissing when only one user is stored, so the return button it leaves
    // hidden is not mentioned.
    const juce::String profileNotFoundText ("Your profile could not be found, please Log In again.");
    // Used when two or more users are stored, which is also when handleHrtfMissing makes the
    // return button visible.
    const juce::String profileNotFoundOrReturnText (
        "Your profile could not be found, please Log In again or Return to the existing profiles.");

    // Value label colour for a OneWaySlider that is not live; a live one gets white.
    constexpr juce::uint32 greyedTextColour = 0xff3d3d3d;

    /** A user's profile id: the generic profile's in generic mode, else the ear photograph's. */
    bool hasProfileId (const corvex::UserData& user)
    {
        // Only one field is checked: in generic mode user.id, otherwise img_id. A set img_id does
        // not count for a generic-mode user, and a set id does not count otherwise.
        return (user.isGenericMode ? user.id : user.img_id).isNotEmpty();
    }

    /** The third argument of a profile download: the generic set, unless a personalised
        profile is waiting or the first one was requested and has no photograph yet. */
    bool genericChoice (const corvex::UserData& user)
    {
        // Example: update status 200 with return code 3 fails the first clause, so the result is
        // false. Status 500 with hrtf_requested 0 gives true. Status 500 with hrtf_requested 1 and
        // an empty img_id gives false.
        return (user.halvern_update_status_code != 200 || user.halvern_update_return_code == 4)
            && (user.hrtf_requested != 1 || user.img_id.isNotEmpty());
    }

    /** Greys a slider out or makes it live: its flag, the value label's editability and colour. */
    template <typename Slider>
    void setSliderLive (Slider& slider, bool live)
    {
        // Chosen at compile time. OneWaySlider types get their disabled flag, value label
        // editability and colour set. Any other type needs a greyed member or the template does
        // not compile.
        if constexpr (std::is_base_of_v<OneWaySlider, Slider>)
        {
            slider.disabled = ! live;
            slider.valueLabel.setEditable (live);
            slider.valueLabel.setColour (juce::Label::textColourId, live ? juce::Colours::white : juce::Colour (greyedTextColour));
        }
        else
        {
            slider.greyed = ! live;
        }

        // Repaints in both branches so the new state shows at once.
        slider.repaint();
    }
}

//==================================================================================================
// Arrivals. Each leaves a flag for the dispatcher timer, which handles them in a fixed order.

void VantorAudioProcessorEditor::statusCheckFinished()
{
    // Only a flag is left here; handleStatusCheck runs later from timerCallback, in its fixed
    // place in the order.
    statusCheckPending = true;
    startTimer (dispatchIntervalMs);
}

// Does no handling itself; handlePresetsSaved reads lastSaveFailed on the next timer tick, and
// handleHrtfMissing checks it too.
void VantorAudioProcessorEditor::presetsSaved (bool fileWritten)
{
    // A save that worked still counts as failed while the asset library is incomplete.
    lastSaveFailed = ! fileWritten || ! assetsLoader.isAssetsLibraryComplete();
    presetsSavedPending = true;
    startTimer (dispatchIntervalMs);
}

void VantorAudioProcessorEditor::headphoneListChanged()
{
    // Unlike the other arrivals this one is handled at once, without a timer flag.
    const auto list = apiHelper.getHeadphoneResource();
    headsetMenu.list.update (list, headsetMenu.searchBar);
    // The list's clarity_default becomes the intensity slider's default value.
    studioMenu.settingsTab.hrtfIntensitySlider.setDefaultValue ((float) list.clarity_default);
    headsetUpdateMessage.update (list);
}

void VantorAudioProcessorEditor::headphoneLibrariesChecked()
{
    auto& amountSlider = studioMenu.headphonesTab.presetAmountSlider;
    // Greyed first, so the slider stays unusable while the libraries are closed and reopened.
    setSliderLive (amountSlider, false);

    // The libraries on disk may be newer than the ones open: close them all, and the renderer
    // reopens the current model's library as it applies its EQ again.
    assetsLoader.closeHeadphoneLibraries();
    // A negative model is treated as no selection: no EQ is applied again and the slider stays
    // greyed.
    const auto model = audioProcessor.renderer.headphoneModel.load();

    if (model >= 0)
        audioProcessor.setHeadphoneEQ (model);

    // Live again only when a model is selected and the renderer reports that it supports presets.
    setSliderLive (amountSlider, model >= 0 && audioProcessor.renderer.selectedHeadphoneSupportsPresets (model));
    studioMenu.headphonesTab.downloadNotice.setVisible (false);
}

// The status check runs before the missing-profile check. A failed recall inside handleStatusCheck
// sets hrtfMissingPending, so its error still shows in this same tick.
void VantorAudioProcessorEditor::timerCallback()
{
    if (statusCheckPending)
        handleStatusCheck();

    // handlePresetsSaved runs before handleHrtfMissing, so lastSaveFailed is already current when
    // that handler decides whether to show its error.
    if (presetsSavedPending)
        handlePresetsSaved();

    // Also a missing profile that the status check above has just found.
    if (hrtfMissingPending)
        handleHrtfMissing();

    // Each handler clears its own flag at its end. The timer therefore stops once a tick has
    // handled every flag that was set.
    if (! statusCheckPending && ! presetsSavedPending && ! hrtfMissingPending)
        stopTimer();
}

//==================================================================================================
int VantorAudioProcessorEditor::getSelectedIndex()
{
    return accountStore.getSelectedIndex();
}

// The index goes back through the out parameter so callers can pass it to the user list,
// onboarding or recallProfile. loadData fills the default-constructed record.
corvex::UserData VantorAudioProcessorEditor::loadSelectedUser (int& index)
{
    index = getSelectedIndex();
    corvex::UserData user;
    accountStore.loadData (index, user);
    return user;
}

// Returns the info of the first visible GradientBackgroundComponent child, in child order, that
// has non-empty info. Returns empty when onboarding is hidden or no screen matches.
juce::String VantorAudioProcessorEditor::userInOnboarding() const
{
    if (! onboarding.isVisible())
        return {};

    for (auto* child : onboarding.getChildren())
        if (auto* screen = dynamic_cast<GradientBackgroundComponent*> (child); screen != nullptr && screen->isVisible()
                                                                               && screen->info.isNotEmpty())
            return screen->info;

    return {};
}

// Sets the helper's flag and starts its timer. The result comes back later through
// statusCheckFinished.
void VantorAudioProcessorEditor::requestStatusCheck()
{
    apiHelper.statusRequested = true;
    apiHelper.startTimer (dispatchIntervalMs);
}

// Locks the add, remove and personalise buttons and the user list. The tutorial button is left as
// it is.
void VantorAudioProcessorEditor::setUserMenuBusy (bool busy)
{
    userMenu.busy = busy;
    userMenu.plusButton.setEnabled (! busy);
    userMenu.minusButton.setEnabled (! busy);
    userMenu.personalizeButton.setEnabled (! busy);
    userMenu.userList.setDisabled (busy);
}

// Called after each recall and user switch, so the controls match the profile the renderer now
// holds.
void VantorAudioProcessorEditor::updateProfileControls()
{
    const auto& profile = audioProcessor.renderer.sofaStore;
    // Minimum phase can be toggled only when the loaded profile has it, and intensity is live only
    // when it has a clear field.
    studioMenu.settingsTab.minimumPhaseToggle.setEnabled (profile.hasMinimumPhase());
    setSliderLive (studioMenu.settingsTab.hrtfIntensitySlider, profile.hasClearField());
}

//==================================================================================================
void VantorAudioProcessorEditor::makeOpeningDecision()
{
    // With no stored user, both branches below start onboarding instead of loading a profile.
    const auto noUser = accountStore.getUserNames().empty();

    // exchange sets the flag and returns its old value in one atomic step. Only the first editor
    // opening for this processor takes this branch.
    if (! audioProcessor.editorOpened.exchange (true))
    {
        if (noUser)
        {
            showControlsAndStudio();
            onboarding.startOnboardingProcess();
            return;
        }

        int index = 0;
        const auto user = loadSelectedUser (index);

        // The ear photograph is being processed, and no result has been dropped since the client
        // started: wait for the next one.
        if (user.isFirstTimeUser && user.qr_status_code == 200 && user.hrtf_status_code == 401
            && user.hrtf_return_code == 1 && apiHelper.listenerNotified.load())
        {
            // deferredOpening makes handleStatusCheck call initializeForFTUI when the next status
            // result arrives. The disabled layer covers the editor until then.
            deferredOpening = true;
            disabledStateLayer.setVisible (true);
            disabledStateLayer.setInfo ({}, "StatusCheck");
        }
        else
        {
            // Otherwise the stored state is used right away, without waiting for a status result.
            initializeForFTUI();
        }

        return;
    }

    if (noUser)
    {
        showControlsAndStudio();
        onboarding.startOnboardingProcess();
        return;
    }

    // Later openings always wait for a fresh status result. deferredOpening sends that result to
    // initializeForFTUI, and handleStatusCheck resets the cursor.
    deferredOpening = true;
    requestStatusCheck();
    int index = 0;
    const auto user = loadSelectedUser (index);
    setMouseCursor (juce::MouseCursor::WaitCursor);

    // A user with a profile id, or one past first use, gets the list filled now. Otherwise the
    // disabled layer covers the editor until the result.
    if (hasProfileId (user) || ! user.isFirstTimeUser)
    {
        userMenu.userList.reloadUserData (index);
    }
    else
    {
        disabledStateLayer.setVisible (true);
        disabledStateLayer.setInfo ({}, "StatusCheck");
    }
}

void VantorAudioProcessorEditor::initializeForFTUI()
{
    int index = 0;
    const auto user = loadSelectedUser (index);
    const auto status = accountStore.getUserStatus (user.profileName);

    // On success the list is refreshed for that user. On failure the profile-not-found error is
    // left for the next timer tick.
    const auto recall = [this] (int i)
    {
        if (recallProfile (i))
        {
            userMenu.userList.reloadUserData (i);
        }
        else
        {
            hrtfMissingPending = true;
            startTimer (dispatchIntervalMs);
        }
    };

    if (hasProfileId (user) || ! user.isFirstTimeUser)
    {
        // Clearing suppressNotices lets setOtherInfo at the end raise notices.
        suppressNotices = false;
        recall (index);
    }
    else
    {
        // A first-time user whose onboarding is unfinished: carry on where it stopped.
        suppressNotices = true;

        // Checked in order: email step unfinished, then photograph still processing (hrtf 401 with
        // return code 1), then a pending profile update, else the stored profile is recalled.
        if (user.qr_status_code != 200)
        {
            onboarding.continueFromEmail();
        }
        else if (user.hrtf_status_code == 401 && user.hrtf_return_code == 1)
        {
            // The skip choice on the QR screen is offered only to generic-mode users.
            onboarding.qrScreen.skipOffered = user.isGenericMode;
            onboarding.continueFromQR();
        }
        else if (status.profileUpdatePending)
        {
            onboarding.downloadHRTFUpdate (index, false, genericChoice (user));
        }
        else
        {
            recall (index);
        }
    }

    // Runs on every path; with suppressNotices set it does nothing.
    setOtherInfo();
}

bool VantorAudioProcessorEditor::recallProfile (int index)
{
    // Suspends processing around the change, closes the processor's gate when it fails and
    // opens it when it works, whatever the processor's own recall found before.
    const auto recalled = audioProcessor.recallProfile (index);

    // The controls follow whatever profile is in place afterwards, whether the recall worked or
    // not.
    updateProfileControls();
    return recalled;
}

void VantorAudioProcessorEditor::setOtherInfo()
{
    // A notice raised now would take the place of the removal question; closing the question
    // raises it.
    if (suppressNotices || isRemovalQuestionOpen())
        return;

    int index = 0;
    const auto user = loadSelectedUser (index);
    const auto status = accountStore.getUserStatus (user.profileName);
    // The list is refreshed before any layer is shown.
    userMenu.userList.reloadUserData (index);

    // All three layers are hidden first, so each path below ends with at most one of them visible.
    updatesInfoLayer.setVisible (false);
    disabledStateLayer.setVisible (false);
    forceSoftwareUpdateLayer.setVisible (false);

    // Precedence is forced software update, then failed recall, then forced profile download, then
    // optional updates or the tutorial. A forced update skips the recall entirely.
    if (status.softwareUpdateForced || user.force_update)
    {
        forceSoftwareUpdateLayer.setVisible (true);
        return;
    }

    if (! recallProfile (index))
    {
        hrtfMissingPending = true;
        startTimer (dispatchIntervalMs);
        return;
    }

    // The forced-download notice is raised only when the update check itself returned 200 with
    // return code 3.
    if (user.force_download && user.halvern_update_status_code == 200 && user.halvern_update_return_code == 3)
    {
        updatesInfoLayer.setVisible (true);
        updatesInfoLayer.setInfo ("New Profile Available", "ForceHRTFDownload", {});
        return;
    }

    // A notice is raised only for updates not yet marked shown. A pending tutorial goes first, and
    // tutorialFinished checks the notices again afterwards.
    if ((status.softwareUpdateAvailable && ! user.softwareUpdateShown)
        || (status.profileUpdatePending && ! user.hrtfUpdateShownID))
    {
        if (tutorialPending)
            startPendingTutorial();
        else
            triggerUpdateAlert (status, user);
    }
    else if (tutorialPending)
    {
        startPendingTutorial();
    }
}

void VantorAudioProcessorEditor::startPendingTutorial()
{
    startTutorial();
    // Cleared after the tour starts, so a later setOtherInfo does not start it again.
    tutorialPending = false;
}

// Example: both updates pending, software already shown and the profile not shown gives the
// profile-only text. Both pending and neither shown gives "Both". Release notes go only with
// notices that mention software.
void VantorAudioProcessorEditor::triggerUpdateAlert (const corvex::UserStatus& status, const corvex::UserData& user)
{
    updatesInfoLayer.setVisible (true);

    const auto profileOnly = [this] { updatesInfoLayer.setInfo ("New Profile Available", "HRTFUpdate", {}); };
    const auto softwareOnly = [this, &user]
    {
        updatesInfoLayer.setInfo ("Software Update Available", "SoftwareUpdate", user.release_notes);
    };

    if (status.profileUpdatePending && ! status.softwareUpdateAvailable)
        profileOnly();
    else if (status.softwareUpdateAvailable && ! status.profileUpdatePending)
        softwareOnly();
    else if (user.hrtfUpdateShownID && ! user.softwareUpdateShown)
        softwareOnly();
    else if (user.softwareUpdateShown && ! user.hrtfUpdateShownID)
        profileOnly();
    else
        updatesInfoLayer.setInfo ("Software Update & New Profile Available", "Both", user.release_notes);
}

// The menu stays locked and the disabled layer stays up until handleStatusCheck sees
// updateCheckRequested and clears them.
void VantorAudioProcessorEditor::checkStatusForUpdate()
{
    updateCheckRequested = true;
    apiHelper.startTimer (dispatchIntervalMs);
    setUserMenuBusy (true);
    setMouseCursor (juce::MouseCursor::WaitCursor);
    disabledStateLayer.setVisible (true);
    disabledStateLayer.setInfo ({}, "StatusCheck");
}

//==================================================================================================
void VantorAudioProcessorEditor::handleStatusCheck()
{
    int index = 0;
    const auto user = loadSelectedUser (index);

    // Precedence is forced download, then a requested update check, then a deferred opening, then
    // a plain refresh. A forced download goes straight to the download.
    if (user.force_download)
    {
        updatesInfoLayer.setVisible (false);
        disabledStateLayer.setVisible (false);
        setUserMenuBusy (false);
        userMenu.userList.reloadUserData (index);
        onboarding.downloadHRTFUpdate (index, true, false);
    }
    else if (updateCheckRequested)
    {
        updateCheckRequested = false;
        setMouseCursor (juce::MouseCursor::NormalCursor);
        disabledStateLayer.setVisible (false);
        setUserMenuBusy (false);
        userMenu.userList.reloadUserData (index);

        // Without a pending update the user is told the profile is current rather than shown
        // nothing.
        if (accountStore.getUserStatus (user.profileName).profileUpdatePending)
        {
            onboarding.downloadHRTFUpdate (index, false, genericChoice (user));
        }
        else
        {
            updatesInfoLayer.setVisible (true);
            updatesInfoLayer.setInfo ("Your profile is already up to date.", "StatusCheckForUpdate", {});
        }
    }
    else if (deferredOpening)
    {
        setMouseCursor (juce::MouseCursor::NormalCursor);

        // Hidden here only for a first-time user without a profile id, the case in which
        // makeOpeningDecision showed the layer.
        if (user.isFirstTimeUser && ! hasProfileId (user))
            disabledStateLayer.setVisible (false);

        initializeForFTUI();
        setUserMenuBusy (false);
    }
    else
    {
        setOtherInfo();
        setUserMenuBusy (false);
    }

    // The pass may have brought video links.
    studioBackground.enableOrDisableVideoButton();
    // Cleared last; timerCallback checks it to decide whether to stop.
    statusCheckPending = false;
}

void VantorAudioProcessorEditor::handlePresetsSaved()
{
    if (lastSaveFailed)
    {
        // Onboarding is hidden and the studio shown, so the error is not left behind an onboarding
        // screen.
        onboarding.setVisible (false);
        showControlsAndStudio();
        missingComponentsLayer.text = missingComponentsText;
        missingComponentsLayer.beginButton.setVisible (false);
        missingComponentsLayer.returnButton.setVisible (false);
        missingComponentsLayer.setVisible (true);
        missingComponentsLayer.repaint();
    }
    else
    {
        // Also takes away a profile-not-found error that is showing.
        missingComponentsLayer.setVisible (false);
    }

    presetsSavedPending = false;
}

void VantorAudioProcessorEditor::handleHrtfMissing()
{
    showControlsAndStudio();

    // The missing-components error takes precedence.
    if (! lastSaveFailed)
    {
        // Example: with one stored user only the begin button and the short text show. With two or
        // more, the return button and the longer text appear.
        const auto severalUsers = accountStore.getUserNames().size() >= 2;
        missingComponentsLayer.beginButton.setVisible (true);
        missingComponentsLayer.returnButton.setVisible (severalUsers);
        missingComponentsLayer.text = severalUsers ? profileNotFoundOrReturnText : profileNotFoundText;
        missingComponentsLayer.setVisible (true);
        missingComponentsLayer.repaint();
    }

    hrtfMissingPending = false;
}

//==================================================================================================
void VantorAudioProcessorEditor::presetsChanged (const juce::String& user, bool newProfileStored, bool noTutorial)
{
    // A finished onboarding lets notices through again.
    suppressNotices = false;
    accountStore.setLastSelectedPreset (user);

    corvex::UserData record;
    accountStore.loadData (user, record);

    if (newProfileStored)
    {
        // When the new record has no forced download, the check that the next user switch would
        // request is skipped, because one is requested just below.
        skipNextUserCheck = ! record.force_download;
        requestStatusCheck();
        userMenu.setSelected (false);
    }
    else
    {
        initializeForFTUI();
    }

    // The tour is queued only for a newly stored profile whose record lacks id or hrtf_id, and
    // only when noTutorial is false and the switch check is being skipped.
    tutorialPending = skipNextUserCheck && newProfileStored && ! (record.id.isNotEmpty() && record.hrtf_id.isNotEmpty())
                   && ! noTutorial;
}

void VantorAudioProcessorEditor::userSelectionChanged (int index)
{
    corvex::UserData record;
    accountStore.loadData (index, record);
    const auto status = accountStore.getUserStatus (record.profileName);
    // A forced download is not advertised as an update in the menu, since the status check handles
    // it.
    const auto updateAvailable = (status.profileUpdatePending && ! record.force_download) || status.softwareUpdateAvailable;

    userMenu.setSelectedUser (record.profileName, updateAvailable, record.isGenericMode);
    audioProcessor.factoryPresets.setCurrentUser (record.profileName);
    updateProfileControls();

    // Reselecting the same index refreshes the display but requests no new status check.
    if (index != lastUserIndex)
    {
        lastUserIndex = index;

        if (skipNextUserCheck)
        {
            skipNextUserCheck = false;
        }
        else
        {
            // In the background: the menu stays usable, and a further switch ends this check
            // for the next one.
            requestStatusCheck();
        }
    }

    // Assigned last, after the menu has been given the new name and flags.
    userMenu.currentUser = record;
}

void VantorAudioProcessorEditor::userRequestedNewImage (int)
{
    showControlsAndStudio();
    onboarding.startNewImageProcess();
}

void VantorAudioProcessorEditor::userHasHRTFUpdate (int)
{
    checkStatusForUpdate();
}

void VantorAudioProcessorEditor::userHasSoftwareUpdate (int)
{
    int index = 0;
    // Opens the selected user's download_url, whatever index was passed in.
    sonoveil::platform::openLink (loadSelectedUser (index).download_url);
}

void VantorAudioProcessorEditor::userRequestedRemoval (int)
{
    // Users are removed through the user menu's "-" button.
}
