// What the editor does when the buttons of its screens are clicked, against the local test
// service: the removal question and what a removal leaves loaded and on disk, the update
// notices' buttons, the error layer's "Return", "+", the EQ bypass and the end of the tour.

#include "DispatcherFixture.h"

#include <gtest/gtest.h>

#include <thread>

using namespace sonoveil::test;
using namespace sonoveil::test::editor;

namespace
{
// Compared character for character with the layer's title, the line break and the space after it
// included, so any change to the editor's wording must be made here too.
const juce::String removeQuestion ("Are you sure you want to remove this\n user's data from this computer?");

// Set on a user, these members make the status check raise the "HRTFUpdate" notice, as the tests
// below expect; together with softwareUpdate they raise "Both".
const Members profileUpdate { { "halvern_update_status_code", 200 }, { "halvern_update_return_code", 1 } };
// Alone, these members raise the "SoftwareUpdate" notice; the release notes just give that notice
// some text to show.
const Members softwareUpdate { { "software_update_status_code", 200 }, { "software_update_return_code", 1 },
                               { "release_notes", "Faster." } };

/** The share of a response's energy in its largest sample: 1 for a single click. */
float peakEnergyShare (const juce::AudioBuffer<float>& pair, int ear)
{
    // The sum and peak are kept in double. Example: a channel holding one sample of 1 among zeros
    // gives peak 1 and sum 1, so a share of 1; two equal samples give 0.5.
    double sum = 0.0, peak = 0.0;

    // Only the channel picked by ear is read, so ear must be 0 or 1 for an HRIR pair.
    for (int i = 0; i < pair.getNumSamples(); ++i)
    {
        const auto e = (double) pair.getSample (ear, i) * pair.getSample (ear, i);
        sum += e;
        peak = juce::jmax (peak, e);
    }

    // A silent channel has a sum of 0 and returns 0 rather than dividing by zero.
    return sum > 0.0 ? (float) (peak / sum) : 0.0f;
}

juce::AudioBuffer<float> makeNoise (int channels, int samples)
{
    // The fixed seed makes each call return the same noise, so a failure can be repeated.
    juce::Random random (7);
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);

    return buffer;
}

// Only a's channel and sample counts are walked, so b must be at least as large. Exact float
// equality is used so that any processing at all counts as a difference.
bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return false;

    return true;
}

class HandlerTest : public DispatcherTest
{
protected:
    /** Clicks a button as the user does (the click arrives through the message loop). */
    void click (juce::Button& button)
    {
        // triggerClick only posts the click, so the button's handler runs while the messages are
        // pumped afterwards.
        button.triggerClick();
        pumpMessages (30);
    }

    /** A status-check result arriving from the service worker, handled by the dispatcher. */
    bool deliverStatusCheck()
    {
        // The callback runs on its own thread, as the service worker calls it, so the dispatcher's
        // hand-off to the message thread is exercised. The join ensures the callback has returned
        // before pumping starts.
        std::thread worker ([this] { processor->apiHelper.statusCheckListener.load()->statusCheckCallback(); });
        worker.join();
        // This fails if the editor never marks a status check as pending, or if the handling does
        // not settle.
        return pumpUntil ([this] { return editor->statusCheckPending.load(); }) && settle();
    }

    corvex::UserData record (const juce::String& email)
    {
        corvex::UserData data;
        // The result of loadData is ignored, so a user that is not stored yields a default
        // UserData.
        store().loadData (email, data);
        return data;
    }

    /** A button the notice's panel shows. */
    bool offered (juce::Component& button)
    {
        // A button counts only if it is visible and its direct parent is the notice's panel; the
        // same button shown elsewhere does not count.
        return button.isVisible() && button.getParentComponent() == &editor->updatesInfoLayer.panel;
    }

    // Both conditions are needed because kind can keep its last value after the layer is hidden.
    bool noticeShows (const juce::String& kind) { return editor->updatesInfoLayer.isVisible() && editor->updatesInfoLayer.kind == kind; }

    /** Processes a block of noise; false when the processor let it through untouched (its gate
        is closed). */
    bool renders()
    {
        // 16 channels of 512 samples, matching the 512-sample block the tests pass to
        // prepareToPlay.
        const auto input = makeNoise (16, 512);
        // The block is processed in a copy so that the untouched input remains for the comparison.
        auto buffer = input;
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        return ! identical (buffer, input);
    }
};

//==================================================================================================
TEST_F (HandlerTest, ClosingTheRemovalQuestionKeepsTheUserAndRaisesTheNoticesItHeldBack)
{
    // A later editor handles every status result as a new opening.
    for (const bool laterEditor : { false, true })
    {
        // Each pass starts from a reset service and a new processor, so the two passes cannot
        // affect each other.
        SCOPED_TRACE (laterEditor ? "later editor" : "first editor");
        service->reset();
        renewProcessor();
        addUser (ann, finished);
        // With this flag set before the editor opens, the editor behaves as one opened after an
        // earlier editor.
        processor->editorOpened = laterEditor;
        auto& e = open();
        ASSERT_TRUE (waitForTheFirstStatusCheck());
        ASSERT_FALSE (e.updatesInfoLayer.isVisible());
        e.userMenu.setSelected (true);

        click (e.userMenu.minusButton);
        ASSERT_TRUE (noticeShows ("RemoveUser"));
        EXPECT_EQ (e.updatesInfoLayer.titleText, removeQuestion);
        EXPECT_TRUE (offered (e.updatesInfoLayer.okButton));
        EXPECT_TRUE (offered (e.updatesInfoLayer.closeButton));

        // A result that calls for a notice arrives while the question is open: the question stays.
        for (const auto& m : profileUpdate)
            setMember (ann, m.name, m.value);

        // The status result is delivered while the removal question is still open, so the notice
        // it calls for must wait behind the question.
        ASSERT_TRUE (deliverStatusCheck());
        EXPECT_TRUE (noticeShows ("RemoveUser"));
        EXPECT_EQ (e.updatesInfoLayer.titleText, removeQuestion);

        // Closing the question must keep ann and her profile file, then show the notice that was
        // held back.
        click (e.updatesInfoLayer.closeButton);
        EXPECT_TRUE (stored (ann));
        EXPECT_TRUE (noticeShows ("HRTFUpdate")) << "the held notice comes once the question is closed";
        EXPECT_EQ (e.updatesInfoLayer.titleText, "New Profile Available");
        EXPECT_TRUE (profileFile ("prof-1").existsAsFile());
    }
}

TEST_F (HandlerTest, RemovingTheOnlyUserStartsTheSignInWithStripAndStudioShown)
{
    addUser (ann, finished);
    auto& e = open();
    ASSERT_TRUE (waitForTheFirstStatusCheck());

    // After this call the studio is hidden; the removal must show it again.
    e.showStudio();
    ASSERT_FALSE (e.studioShown);
    e.userMenu.setSelected (true);

    click (e.userMenu.minusButton);
    // Pressing OK confirms the removal, which takes the record and the profile file with it.
    click (e.updatesInfoLayer.okButton);

    EXPECT_FALSE (e.updatesInfoLayer.isVisible());
    EXPECT_FALSE (stored (ann));
    EXPECT_TRUE (store().getUserNames().empty());
    EXPECT_FALSE (profileFile ("prof-1").exists()) << "the user's profile goes with the record";
    ASSERT_TRUE (pumpUntil ([&] { return onboardingScreen() == &e.onboarding.emailScreen; }));
    EXPECT_TRUE (e.controlsShown);
    EXPECT_TRUE (e.studioShown);
    EXPECT_TRUE (e.studioMenu.isVisible());
    EXPECT_TRUE (e.studioBackground.isVisible());
}

// The first user goes while "hrtfBankSlot" stays 0: the next user's profile must be loaded all
// the same, and told apart from the removed one by what the renderer holds.
TEST_F (HandlerTest, RemovingTheFirstOfTwoUsersLoadsTheNextUsersProfileAndDeletesTheRemovedOne)
{
    // Bob's profile comes from the clicks file, so his responses are single samples and cannot be
    // confused with ann's measured ones.
    storeProfile ("prof-2", juce::File (SONOVEIL_CLICKS_SOFA));
    addUser (ann, finished);
    addUser (bob, { { "img_id", "img_2" }, { "hrtf_id", "prof-2" } });
    processor->prepareToPlay (44100.0, 512);   // unresampled, the clicks stay single samples

    auto& e = open();
    ASSERT_TRUE (waitForTheFirstStatusCheck());
    ASSERT_EQ (processor->renderer.lastProfilePath, profileFile ("prof-1").getFullPathName());
    ASSERT_NE (processor->renderer.getHrirPair (0), nullptr);
    // A share below 0.5 means the energy is spread over many samples, as in ann's measured head
    // and unlike the clicks.
    EXPECT_LT (peakEnergyShare (*processor->renderer.getHrirPair (0), 0), 0.5f) << "the measured head's response";
    // The number of checks so far, so that a check sent after the removal can be detected.
    const auto checksBefore = service->getRequests ("/status-check/v1.0").size();

    e.userMenu.setSelected (true);
    click (e.userMenu.minusButton);
    click (e.updatesInfoLayer.okButton);

    EXPECT_FALSE (stored (ann));
    ASSERT_EQ (store().getUserNames().size(), 1u);
    // The slot stays 0 when bob moves to index 0, so the profile change cannot come from a slot
    // change.
    EXPECT_EQ (processor->parameters.getParameter ("hrtfBankSlot")->getValue(), 0.0f);
    EXPECT_EQ (e.userMenu.shownName, "bob");

    EXPECT_EQ (processor->renderer.lastProfilePath, profileFile ("prof-2").getFullPathName());
    const auto* pair = processor->renderer.getHrirPair (0);
    ASSERT_NE (pair, nullptr);
    // Above 0.99 in both ears means the loaded pair is bob's clicks, not ann's earlier pair left
    // in place.
    EXPECT_GT (peakEnergyShare (*pair, 0), 0.99f) << "the next user's clicks";
    EXPECT_GT (peakEnergyShare (*pair, 1), 0.99f);
    EXPECT_FALSE (processor->hrtfMissing.load());
    EXPECT_TRUE (renders());

    EXPECT_FALSE (profileFile ("prof-1").exists());
    EXPECT_TRUE (profileFile ("prof-2").existsAsFile());
    EXPECT_TRUE (pumpUntil ([&] { return service->getRequests ("/status-check/v1.0").size() > checksBefore; }, 10000))
        << "the new first user's status is checked";
}

TEST_F (HandlerTest, AProfileFileAnotherUserNamesStays)
{
    storeProfile ("generic-1", getSofaFixture());

    // Ann is on the generic profile and still has her personal one; Bob uses the generic file,
    // under its generic id or as a personal id.
    const Members annMembers { { "isGenericMode", true }, { "id", "generic-1" }, { "img_id", "img_1" }, { "hrtf_id", "prof-1" } };
    // Each case gives bob a different way of naming the generic file; in both cases it must
    // survive ann's removal.
    struct Case { const char* what; Members bobMembers; };
    const std::vector<Case> cases {
        { "one generic profile", { { "isGenericMode", true }, { "id", "generic-1" } } },
        { "generic here, personal there", { { "img_id", "img_2" }, { "hrtf_id", "generic-1" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        service->reset();
        renewProcessor();
        addUser (ann, annMembers);
        addUser (bob, c.bobMembers);

        auto& e = open();
        ASSERT_TRUE (waitForTheFirstStatusCheck());
        e.userMenu.setSelected (true);
        click (e.userMenu.minusButton);
        click (e.updatesInfoLayer.okButton);

        EXPECT_FALSE (stored (ann));
        EXPECT_TRUE (profileFile ("generic-1").existsAsFile()) << "bob still uses it";
        EXPECT_FALSE (profileFile ("prof-1").exists()) << "ann's other profile was hers alone";
        EXPECT_EQ (processor->renderer.lastProfilePath, profileFile ("generic-1").getFullPathName());
        // Ann's profile file is written again for the next case, because this removal deleted it.
        storeProfile ("prof-1", getSofaFixture());
    }
}

TEST_F (HandlerTest, ReturnFromAMissingProfileLoadsTheNextUserAndTheSoundComesBack)
{
    // "gone" names a profile that is not stored, so opening the editor shows the
    // missing-components layer.
    addUser (ann, { { "img_id", "img_1" }, { "hrtf_id", "gone" } });
    addUser (bob, finished);
    processor->prepareToPlay (48000.0, 512);   // the host's recall of slot 0 fails too

    auto& e = open();
    ASSERT_TRUE (waitForTheFirstStatusCheck());
    ASSERT_TRUE (e.missingComponentsLayer.isVisible());
    ASSERT_TRUE (e.missingComponentsLayer.returnButton.isVisible());
    // With no profile loaded the processor passes the block through unchanged.
    EXPECT_FALSE (renders()) << "nothing is rendered without a profile";

    // Return removes ann and loads the next user's profile, which is bob's "prof-1".
    click (e.missingComponentsLayer.returnButton);

    EXPECT_FALSE (e.missingComponentsLayer.isVisible());
    EXPECT_FALSE (e.missingComponentsLayer.returnButton.isVisible());
    EXPECT_FALSE (stored (ann));
    EXPECT_EQ (processor->renderer.lastProfilePath, profileFile ("prof-1").getFullPathName());
    EXPECT_FALSE (processor->hrtfMissing.load());
    EXPECT_TRUE (renders()) << "bob's profile renders although the slot stayed 0";

    // The status result that follows raises no error again.
    ASSERT_TRUE (pumpUntil ([&] { return service->getRequests ("/status-check/v1.0").size() >= 2; }, 10000));
    pumpMessages (4 * sonoveil::EngineEvents::pollIntervalMs);
    ASSERT_TRUE (settle());
    EXPECT_FALSE (e.missingComponentsLayer.isVisible());
    EXPECT_TRUE (renders());
}

//==================================================================================================
TEST_F (HandlerTest, DoNotRemindMeMarksTheUpdatesTheNoticeOffered)
{
    // The two flags give the values the two "shown" fields of the record must hold once the notice
    // is dismissed.
    struct Case { const char* kind; Members updates; bool softwareShown, profileShown; };
    const std::vector<Case> cases {
        { "Both", with (softwareUpdate, profileUpdate), true, true },
        { "SoftwareUpdate", softwareUpdate, true, false },
        { "HRTFUpdate", profileUpdate, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        service->reset();
        renewProcessor();
        addUser (ann, with (finished, c.updates));

        auto& e = open();
        ASSERT_TRUE (waitForTheFirstStatusCheck());
        ASSERT_TRUE (noticeShows (c.kind));

        // "Do not remind me" must mark only the updates this kind of notice offered.
        click (e.updatesInfoLayer.doNotRemindButton);
        EXPECT_FALSE (e.updatesInfoLayer.isVisible());
        EXPECT_EQ (record (ann).softwareUpdateShown, c.softwareShown);
        EXPECT_EQ (record (ann).hrtfUpdateShownID, c.profileShown);

        // Also in the file, and no notice at the next check.
        corvex::ComboBoxPersistenceManager reread (store().file.getFullPathName());
        reread.loadPresetFile();
        corvex::UserData saved;
        ASSERT_TRUE (reread.loadData (ann, saved));
        EXPECT_EQ (saved.softwareUpdateShown, c.softwareShown);
        EXPECT_EQ (saved.hrtfUpdateShownID, c.profileShown);

        // A new status result with the same update members must now raise no notice.
        ASSERT_TRUE (deliverStatusCheck());
        EXPECT_FALSE (e.updatesInfoLayer.isVisible());
    }
}

TEST_F (HandlerTest, UpdateProfileChecksForTheNewerProfileAndGoesToItsDownload)
{
    addUser (ann, with (finished, profileUpdate));
    auto& e = open();
    ASSERT_TRUE (waitForTheFirstStatusCheck());
    ASSERT_TRUE (noticeShows ("HRTFUpdate"));

    // While the newer profile is checked the editor shows the disabled layer, marks the user menu
    // busy and shows a wait cursor.
    click (e.updatesInfoLayer.updateProfileButton);
    EXPECT_FALSE (e.updatesInfoLayer.isVisible());
    EXPECT_TRUE (e.disabledStateLayer.isVisible());
    EXPECT_TRUE (e.userMenu.busy);
    EXPECT_EQ (e.getMouseCursor(), juce::MouseCursor::WaitCursor);

    // This allows up to 10 s for the check to answer; the busy state must be cleared once the
    // download screen shows.
    ASSERT_TRUE (pumpUntil ([&] { return onboardingScreen() == &e.onboarding.downloadScreen; }, 10000));
    EXPECT_FALSE (e.disabledStateLayer.isVisible());
    EXPECT_FALSE (e.userMenu.busy);
}

TEST_F (HandlerTest, UpdateProfileOnAForcedProfileDownloadOpensTheSelectedUsersDownload)
{
    addUser (ann, finished);
    // Bob is a generic user whose id is the same profile file ann uses.
    addUser (bob, with (finished, { { "isGenericMode", true }, { "id", "prof-1" } }));
    auto& e = open();
    ASSERT_TRUE (waitForTheFirstStatusCheck());

    // Reloading row 1 selects bob and triggers a second status check, which is awaited before the
    // notice is raised by hand.
    e.userMenu.userList.reloadUserData (1);
    ASSERT_TRUE (pumpUntil ([&] { return service->getRequests ("/status-check/v1.0").size() == 2; }, 10000));
    pumpMessages (4 * sonoveil::EngineEvents::pollIntervalMs);
    // The test waits until no check is pending and nothing is being dispatched, so no late result
    // can replace the notice raised next.
    ASSERT_TRUE (pumpUntil ([&] { return ! e.statusCheckPending && ! e.isDispatching(); }));
    ASSERT_EQ (store().getSelectedIndex(), 1);

    // As the notice check raises it for a forced download.
    e.updatesInfoLayer.setVisible (true);
    // The kind is set by hand to the one raised for a forced download, so the button takes that
    // path.
    e.updatesInfoLayer.setInfo ("New Profile Available", "ForceHRTFDownload", {});
    click (e.updatesInfoLayer.updateProfileButton);

    EXPECT_FALSE (e.updatesInfoLayer.isVisible());
    ASSERT_TRUE (pumpUntil ([&] { return onboardingScreen() == &e.onboarding.downloadScreen; }));
    // The download screen opens for the selected user, bob, and not for the first user.
    EXPECT_EQ (e.onboarding.downloadScreen.info, bob);
    EXPECT_TRUE (e.onboarding.downloadScreen.profileUpdate);
    EXPECT_FALSE (e.onboarding.downloadScreen.genericProfile) << "a generic user too gets the personal download";
    EXPECT_FALSE (e.disabledStateLayer.isVisible()) << "no status check is waited for";
}

// Both update buttons open the selected user's download page, and only an address the link
// opener accepts: an empty or foreign one opens nothing.
TEST_F (HandlerTest, TheUpdateButtonsOpenOnlyAUsableDownloadPage)
{
    // A 403 status makes the notice the forced software update layer, which has its own button.
    const Members forced { { "software_update_status_code", 403 }, { "software_update_return_code", 1 } };

    struct Case { const char* what; Members updates; bool forcedNotice; juce::String address; bool opens; };
    const std::vector<Case> cases {
        { "Update Software, a page", softwareUpdate, false, "https://example.org/download", true },
        { "Update Software, none", softwareUpdate, false, "", false },
        { "Update, a page", forced, true, "https://example.org/download", true },
        { "Update, none", forced, true, "", false },
        { "Update, not a web page", forced, true, "file:///etc/passwd", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        service->reset();
        renewProcessor();
        // The download address is added on top of the update members, and may be empty or a
        // non-web address.
        addUser (ann, with (with (finished, c.updates), { { "download_url", c.address } }));

        auto& e = open();
        ASSERT_TRUE (waitForTheFirstStatusCheck());
        // The recorder is created after opening, so only links opened by the click are recorded.
        ScopedLinkRecorder links;

        if (c.forcedNotice)
        {
            ASSERT_TRUE (e.forceSoftwareUpdateLayer.isVisible());
            click (e.forceSoftwareUpdateLayer.updateButton);
            EXPECT_TRUE (e.forceSoftwareUpdateLayer.isVisible()) << "the forced notice stays";
        }
        else
        {
            ASSERT_TRUE (noticeShows ("SoftwareUpdate"));
            click (e.updatesInfoLayer.updateSoftwareButton);
            EXPECT_FALSE (e.updatesInfoLayer.isVisible());
        }

        // A usable address must be opened exactly once; an empty or non-web address must open
        // nothing.
        EXPECT_EQ (links.addresses, c.opens ? std::vector<juce::String> { c.address } : std::vector<juce::String> {});
    }
}

//==================================================================================================
// "+", "Personalize" and the error layer's "Begin" each open their screen over a shown strip and
// studio, whatever the user had hidden; only "Begin" removes the user.
TEST_F (HandlerTest, TheSignInButtonsOpenTheirScreenWithStripAndStudioShown)
{
    enum class Button { plus, personalize, begin };
    const Members generic { { "isGenericMode", true }, { "id", "prof-1" } };

    struct Case { const char* what; Button button; Members user; bool hideStrip; bool keepsUser; };
    const std::vector<Case> cases {
        { "+", Button::plus, finished, true, true },
        { "Personalize", Button::personalize, generic, false, true },
        { "Begin", Button::begin, { { "img_id", "img_1" }, { "hrtf_id", "gone" } }, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        service->reset();
        renewProcessor();
        addUser (ann, c.user);
        auto& e = open();
        ASSERT_TRUE (waitForTheFirstStatusCheck());

        // Each call hides one of strip and studio, as the next assertion checks, so the button
        // must show both again.
        if (c.hideStrip)
            e.showControls();
        else
            e.showStudio();

        ASSERT_FALSE (e.controlsShown && e.studioShown);
        e.userMenu.setSelected (true);
        // The skip is preset to offered, so the Personalize case shows that the QR screen turns it
        // off.
        e.onboarding.qrScreen.skipOffered = true;

        switch (c.button)
        {
            case Button::plus:        click (e.userMenu.plusButton); break;
            case Button::personalize: ASSERT_TRUE (e.userMenu.personalizeButton.isVisible()); click (e.userMenu.personalizeButton); break;
            case Button::begin:       ASSERT_TRUE (e.missingComponentsLayer.isVisible()); click (e.missingComponentsLayer.beginButton); break;
        }

        // Only Personalize leads to the photograph's QR screen; + and Begin both lead to the email
        // screen.
        auto* expected = c.button == Button::personalize ? static_cast<juce::Component*> (&e.onboarding.qrScreen)
                                                         : static_cast<juce::Component*> (&e.onboarding.emailScreen);
        ASSERT_TRUE (pumpUntil ([&] { return onboardingScreen() == expected; }));
        EXPECT_TRUE (e.controlsShown);
        EXPECT_TRUE (e.studioShown);
        EXPECT_FALSE (e.missingComponentsLayer.isVisible());
        // Begin must remove ann, whose profile is missing; the other two buttons keep her.
        EXPECT_EQ (stored (ann), c.keepsUser);

        if (c.button == Button::personalize)
            EXPECT_FALSE (e.onboarding.qrScreen.skipOffered) << "the photograph is asked for without the skip";
        else
            EXPECT_TRUE (e.onboarding.emailScreen.emailField.editor.getText().isEmpty());
    }
}

TEST_F (HandlerTest, ADismissedHeadphoneListMessageStaysHiddenInLaterEditors)
{
    addUser (ann, finished);
    auto& e = open();
    ASSERT_TRUE (waitForTheFirstStatusCheck());
    // The message is shown by hand so that its dismiss button can be clicked.
    e.headsetUpdateMessage.setVisible (true);

    click (e.headsetUpdateMessage.dismissButton);
    EXPECT_FALSE (e.headsetUpdateMessage.isVisible());
    EXPECT_TRUE (store().isHeadphonesMessageDismissed());

    corvex::ComboBoxPersistenceManager reread (store().file.getFullPathName());
    reread.loadPresetFile();
    EXPECT_TRUE (reread.isHeadphonesMessageDismissed()) << "saved";

    // Deleting the editor and opening a new one shows that the dismissal is read back from the
    // store.
    editor.reset();
    EXPECT_FALSE (open().headsetUpdateMessage.isVisible());
}

TEST_F (HandlerTest, TheEqBypassGreysTheAmountAndShowsTheBadge)
{
    const auto badgeShows = [this]
    {
        // The badge is detected by sampling one point of the headset menu and comparing it with
        // the badge's colour within a tolerance of 8.
        return near (probe (editor->headsetMenu, 65.0f, 13.0f), juce::Colour (0xffff9500), 8);
    };

    const auto greyed = [this]
    {
        auto& amount = editor->studioMenu.headphonesTab.presetAmountSlider;
        // Whenever greyed is called, the value label must be editable exactly when the slider is
        // not disabled.
        EXPECT_EQ (amount.valueLabel.isEditableOnSingleClick(), ! amount.disabled);
        return amount.disabled;
    };

    addUser (ann, finished);
    // Bypass is set before the editor opens, so the editor's first state must already show it.
    processor->headphoneBypass = true;
    auto& e = open();
    ASSERT_TRUE (waitForTheFirstStatusCheck());
    auto& toggle = e.studioMenu.headphonesTab.headphonesBypassToggle;

    // Opened with the bypass on, the handler has run once already.
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_TRUE (e.headsetMenu.bypassed);
    EXPECT_TRUE (badgeShows());
    EXPECT_TRUE (greyed());

    // The current model has no presets: off, the amount stays greyed; the badge goes.
    click (toggle);
    EXPECT_FALSE (processor->headphoneBypass.load());
    EXPECT_FALSE (e.headsetMenu.bypassed);
    EXPECT_FALSE (badgeShows());
    EXPECT_TRUE (greyed());

    click (toggle);
    EXPECT_TRUE (processor->headphoneBypass.load());
    EXPECT_TRUE (e.headsetMenu.bypassed);
    EXPECT_TRUE (badgeShows());
    EXPECT_TRUE (greyed());
}

// The tour's last "OK": back to the Main tab, the tour gone, then the update notice the user has
// not yet seen, and none once it was marked as seen.
TEST_F (HandlerTest, TheToursEndRaisesTheNoticeTheUserHasNotSeen)
{
    for (const bool seen : { false, true })
    {
        SCOPED_TRACE (seen ? "seen" : "not seen");
        service->reset();
        renewProcessor();
        addUser (ann, finished);
        auto& e = open();
        ASSERT_TRUE (waitForTheFirstStatusCheck());
        ASSERT_FALSE (e.updatesInfoLayer.isVisible());

        for (const auto& m : profileUpdate)
            setMember (ann, m.name, m.value);

        // The flag marks the profile update as already seen, and then no notice may follow the
        // tour.
        setMember (ann, "hrtfUpdateShownID", seen);

        // "Play Tutorial" leaves a tour the user is still due to see where it was.
        e.tutorialPending = seen;
        click (e.userMenu.playTutorialButton);
        ASSERT_TRUE (e.tutorial.isVisible());
        EXPECT_EQ (e.tutorialPending, seen);
        // Moving straight to the last page stands in for stepping through the tour.
        e.tutorial.page1.setVisible (false);
        e.tutorial.page6.setVisible (true);
        click (e.tutorial.page6.okButton);

        EXPECT_FALSE (e.tutorial.isVisible());
        EXPECT_FALSE (e.tutorial.page6.isVisible());
        EXPECT_EQ (noticeShows ("HRTFUpdate"), ! seen);
        // The tour's end must leave the user list with its one row for ann.
        EXPECT_EQ (e.userMenu.userList.rows.size(), 1u);
    }
}
}
