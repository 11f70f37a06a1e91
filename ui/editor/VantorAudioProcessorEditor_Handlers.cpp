// What the editor does when a button of one of its screens is clicked: the update notices, the
// user menu, the error layer, the headphone-list message, the EQ bypass and the tour's end.

#include "ui/editor/VantorAudioProcessorEditor.h"

#include "ui/studio/GreyedSlider.h"
#include "ui/toolkit/platform/LinkOpener.h"

namespace
{
    // The "RemoveUser" kind set alongside this text lets confirmNotice, cancelNotice and
    // isRemovalQuestionOpen recognise the question.
    const juce::String removeUserQuestion ("Are you sure you want to remove this\n user's data from this computer?");
}

// Wires fifteen buttons, each lambda capturing this; removeHandlers clears the same fifteen.
void VantorAudioProcessorEditor::installHandlers()
{
    forceSoftwareUpdateLayer.updateButton.onClick = [this] { openSoftwareDownload (false); };
    updatesInfoLayer.updateSoftwareButton.onClick = [this] { openSoftwareDownload (true); };
    updatesInfoLayer.updateProfileButton.onClick = [this] { updateProfile(); };
    updatesInfoLayer.okButton.onClick = [this] { confirmNotice(); };
    updatesInfoLayer.doNotRemindButton.onClick = [this] { dismissUpdates(); };
    updatesInfoLayer.closeButton.onClick = [this] { cancelNotice(); };

    userMenu.plusButton.onClick = [this] { addUser(); };
    userMenu.minusButton.onClick = [this] { askToRemoveSelectedUser(); };
    userMenu.personalizeButton.onClick = [this] { resumeAtQrScreen(); };
    userMenu.playTutorialButton.onClick = [this] { startTutorial(); };

    missingComponentsLayer.beginButton.onClick = [this] { signInAgain(); };
    missingComponentsLayer.returnButton.onClick = [this] { returnToStoredUsers(); };

    headsetUpdateMessage.dismissButton.onClick = [this] { dismissHeadphoneListMessage(); };
    studioMenu.headphonesTab.headphonesBypassToggle.onClick = [this] { headphoneBypassClicked(); };
    tutorial.page6.okButton.onClick = [this] { tutorialFinished(); };
}

void VantorAudioProcessorEditor::removeHandlers()
{
    // With onClick set to nullptr, a click on these buttons does nothing.
    for (auto* button : std::initializer_list<juce::Button*> {
             &forceSoftwareUpdateLayer.updateButton, &updatesInfoLayer.updateSoftwareButton,
             &updatesInfoLayer.updateProfileButton, &updatesInfoLayer.okButton, &updatesInfoLayer.doNotRemindButton,
             &updatesInfoLayer.closeButton, &userMenu.plusButton, &userMenu.minusButton, &userMenu.personalizeButton,
             &userMenu.playTutorialButton, &missingComponentsLayer.beginButton, &missingComponentsLayer.returnButton,
             &headsetUpdateMessage.dismissButton, &studioMenu.headphonesTab.headphonesBypassToggle,
             &tutorial.page6.okButton })
        button->onClick = nullptr;
}

//==================================================================================================
void VantorAudioProcessorEditor::openSoftwareDownload (bool fromUpdateNotice)
{
    // Only the ordinary notice is hidden; the forced-update layer stays up after its button is
    // used.
    if (fromUpdateNotice)
        updatesInfoLayer.setVisible (false);

    // The link opener refuses an empty or malformed address, so a user without a download page
    // gets nothing opened.
    userHasSoftwareUpdate (0);
}

void VantorAudioProcessorEditor::updateProfile()
{
    // The kind is read before the layer is hidden. A forced download starts straight away, while
    // other kinds first request a fresh status check.
    const auto kind = updatesInfoLayer.kind;
    updatesInfoLayer.setVisible (false);

    if (kind == "ForceHRTFDownload")
        onboarding.downloadHRTFUpdate (getSelectedIndex(), true, false);
    else
        checkStatusForUpdate();
}

void VantorAudioProcessorEditor::confirmNotice()
{
    const auto kind = updatesInfoLayer.kind;
    updatesInfoLayer.setVisible (false);

    // Only the removal question leads to an action; any other OK just closes the notice.
    if (kind != "RemoveUser")
        return;

    removeSelectedUser();

    // With no users left onboarding restarts; otherwise the first remaining user is selected.
    if (accountStore.getUserNames().empty())
    {
        showControlsAndStudio();
        onboarding.startOnboardingProcess();
    }
    else
    {
        selectFirstUserAfterRemoval();
    }
}

void VantorAudioProcessorEditor::dismissUpdates()
{
    int index = 0;
    const auto user = loadSelectedUser (index);
    const auto status = accountStore.getUserStatus (user.profileName);

    // Example: software only marks software shown; profile only marks the profile shown; both
    // pending, or neither, marks both.
    if (status.softwareUpdateAvailable && ! status.profileUpdatePending)
    {
        accountStore.setSoftwareUpdateShown (user.profileName, true);
    }
    else
    {
        if (! (status.profileUpdatePending && ! status.softwareUpdateAvailable))
            accountStore.setSoftwareUpdateShown (user.profileName, true);

        accountStore.setHRTFUpdateShown (user.profileName, true);
    }

    updatesInfoLayer.setVisible (false);
}

void VantorAudioProcessorEditor::cancelNotice()
{
    const auto kind = updatesInfoLayer.kind;
    updatesInfoLayer.setVisible (false);

    // The notices that status results called for while the question was open.
    if (kind == "RemoveUser")
    {
        suppressNotices = false;
        setOtherInfo();
    }
}

void VantorAudioProcessorEditor::addUser()
{
    // Hidden so it does not cover the onboarding that follows.
    disabledStateLayer.setVisible (false);
    showControlsAndStudio();
    onboarding.startOnboardingProcess();
}

void VantorAudioProcessorEditor::askToRemoveSelectedUser()
{
    // While this question is open, setOtherInfo returns early and holds its notices back.
    disabledStateLayer.setVisible (false);
    updatesInfoLayer.setVisible (true);
    updatesInfoLayer.setInfo (removeUserQuestion, "RemoveUser", {});
}

void VantorAudioProcessorEditor::resumeAtQrScreen()
{
    // Unlike initializeForFTUI, this path never offers the skip.
    onboarding.qrScreen.skipOffered = false;
    showControlsAndStudio();
    onboarding.continueFromQR();
}

void VantorAudioProcessorEditor::signInAgain()
{
    missingComponentsLayer.setVisible (false);
    // The current user's data is removed before onboarding starts again.
    removeSelectedUser();
    showControlsAndStudio();
    onboarding.startOnboardingProcess();
}

void VantorAudioProcessorEditor::returnToStoredUsers()
{
    missingComponentsLayer.setVisible (false);
    missingComponentsLayer.returnButton.setVisible (false);
    removeSelectedUser();

    // With no users left nothing is selected here, and onboarding is not started.
    if (! accountStore.getUserNames().empty())
        selectFirstUserAfterRemoval();
}

void VantorAudioProcessorEditor::dismissHeadphoneListMessage()
{
    accountStore.setHeadphonesMessageDismissed (true);   // saves
    headsetUpdateMessage.setVisible (false);
}

void VantorAudioProcessorEditor::headphoneBypassClicked()
{
    const auto bypass = studioMenu.headphonesTab.headphonesBypassToggle.getToggleState();
    audioProcessor.headphoneBypass = bypass;

    const auto model = audioProcessor.renderer.headphoneModel.load();
    // Greyed when bypassed, when no model is selected, or when the model has no presets.
    const auto supports = ! bypass && model >= 0 && audioProcessor.renderer.selectedHeadphoneSupportsPresets (model);
    sonoveil::studio::setGreyed (studioMenu.headphonesTab.presetAmountSlider, ! supports);

    headsetMenu.bypassed = bypass;
    headsetMenu.repaint();
}

void VantorAudioProcessorEditor::tutorialFinished()
{
    // Tab 0 is selected only if the bar has tabs.
    if (! studioMenu.tabBar.getTabs().empty())
        studioMenu.tabBar.selectTab (0);

    tutorial.page6.setVisible (false);
    tutorial.setVisible (false);

    // The notices the tour held back.
    int index = 0;
    const auto user = loadSelectedUser (index);
    const auto status = accountStore.getUserStatus (user.profileName);
    userMenu.userList.reloadUserData (index);

    // Same test as setOtherInfo, so updates not yet marked shown are announced now.
    if ((status.softwareUpdateAvailable && ! user.softwareUpdateShown)
        || (status.profileUpdatePending && ! user.hrtfUpdateShownID))
        triggerUpdateAlert (status, user);
}

//==================================================================================================
void VantorAudioProcessorEditor::removeSelectedUser()
{
    int index = 0;
    const auto user = loadSelectedUser (index);

    // Saves also when another editor removed the user already.
    accountStore.removeUserAndProfiles (user.profileName);
}

void VantorAudioProcessorEditor::selectFirstUserAfterRemoval()
{
    // The list is refreshed at index 0 before recallProfile reads the selected index.
    userMenu.userList.reloadUserData (0);

    // Removing the first user leaves "hrtfBankSlot" at 0, so the processor loads nothing by
    // itself: the renderer would go on with the removed user's profile.
    if (! recallProfile (getSelectedIndex()))
    {
        hrtfMissingPending = true;
        startTimer (dispatchIntervalMs);
    }

    requestStatusCheck();
    // The menu stays locked until handleStatusCheck clears it when the result arrives.
    setUserMenuBusy (true);
}

bool VantorAudioProcessorEditor::isRemovalQuestionOpen() const
{
    // setOtherInfo uses this to hold notices back while the question is open.
    return updatesInfoLayer.isVisible() && updatesInfoLayer.kind == "RemoveUser";
}
