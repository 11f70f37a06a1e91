/*
 * These tests check how the onboarding manager moves between its e-mail, PIN, QR and download
 * screens. A screen's navigate call only posts a request. On the next turn of the message loop the
 * manager shows one target screen, detaches the sender, may remove an unfinished user record, and
 * on close tells its listener through presetsChanged. The entry points read the store's selected
 * index, and continueFromQR treats an index past the last user as the first user. A request still
 * queued when the manager or editor is destroyed has no effect. The editor tests check that
 * destroying the editor, or the whole processor, while a service request, a profile check or a
 * background sync is pending returns within two seconds and leaves the stored users unchanged.
 */
#include "OnboardingTestSupport.h"

#include "engine/SonoveilAudioProcessor.h"
#include "ui/editor/VantorAudioProcessorEditor.h"
#include "ui/onboarding/OnboardingManager.h"

using namespace sonoveil::test;

namespace
{
// The arguments of one presetsChanged call, kept so tests can check who was reported and with
// which flags.
struct Closing
{
    juce::String user;
    bool newProfileStored, noTutorial;
};

struct ListenerRecorder : public corvex::OnboardingListener
{
    void presetsChanged (const juce::String& user, bool stored, bool noTutorial) override
    {
        calls.push_back ({ user, stored, noTutorial });
    }

    std::vector<Closing> calls;
};

/** A manager on the fixture's store; the processor only lends itself to the later screens. */
class ManagerTest : public OnboardingTest
{
protected:
    // Members start in declaration order, so the processor and the assets exist before the
    // manager, whose constructor takes both by reference.
    std::unique_ptr<SonoveilAudioProcessor> processor = std::make_unique<SonoveilAudioProcessor> (16);
    AssetsLoader assets { fixture.getProgramFolder().getFullPathName() };
    std::unique_ptr<OnboardingManager> manager = std::make_unique<OnboardingManager> (assets, 800, *fixture.store, *processor);
    ListenerRecorder listener;

    void SetUp() override
    {
        OnboardingTest::SetUp();
        manager->setSize (1000, 800);
        // The listener is a raw pointer to a member, set after the manager exists.
        manager->listener = &listener;
    }

    bool stored (const juce::String& user)
    {
        // presetExists needs an out-parameter for the index; only the boolean result is used.
        int index = -1;
        return fixture.store->presetExists (user, index);
    }

    /** The screen showing, or null; checks that exactly one is a visible child. */
    juce::Component* showing()
    {
        juce::Component* found = nullptr;

        // Screens are shown and hidden as children of the manager. Counting visible children
        // checks that at most one is showing and returns it.
        for (auto* child : manager->getChildren())
        {
            if (child->isVisible())
            {
                EXPECT_EQ (found, nullptr) << "two screens showing";
                found = child;
            }
        }

        return found;
    }
};

TEST_F (ManagerTest, RequestsTakeEffectOnTheNextTurnOfTheLoop)
{
    fixture.addUser (ada);
    fixture.addUser (bob);

    manager->startOnboardingProcess();
    EXPECT_TRUE (manager->isVisible());
    EXPECT_EQ (showing(), &manager->emailScreen);
    EXPECT_EQ (manager->emailScreen.getBounds(), juce::Rectangle<int> (0, 0, 1000, 800));

    manager->emailScreen.navigate (ada, View::pin, {}, false, false);
    // Right after navigate the sender still shows, because the request waits for the loop.
    EXPECT_EQ (showing(), &manager->emailScreen) << "not before the sender's handler has finished";
    pumpMessages (20);
    EXPECT_EQ (showing(), &manager->pinScreen);
    // Once handled, the sender is detached from the manager, and the target gets the user and the
    // navigate flags.
    EXPECT_EQ (manager->emailScreen.getParentComponent(), nullptr);
    EXPECT_EQ (manager->pinScreen.info, ada);
    EXPECT_FALSE (manager->pinScreen.newImageMode);

    struct Step
    {
        const char* what;
        std::function<GradientBackgroundComponent&()> sender;
        juce::String user;
        View view;
        bool a, b;
        std::function<juce::Component*()> expected;
        bool removed;
        int notified;
    };

    auto& m = *manager;
    // Each step sends from the screen that is then showing. Going back from the download screen to
    // e-mail removes ada's record. Closing from e-mail removes nothing and notifies once. The
    // flags sent here are read back after the loop as skipOffered and genericProfile.
    const std::vector<Step> steps {
        { "PIN to QR", [&]() -> GradientBackgroundComponent& { return m.pinScreen; }, ada, View::qrCode, true, true,
          [&] { return &m.qrScreen; }, false, 0 },
        { "QR to download", [&]() -> GradientBackgroundComponent& { return m.qrScreen; }, ada, View::downloadAfterQrCode, false, true,
          [&] { return &m.downloadScreen; }, false, 0 },
        { "download back to e-mail", [&]() -> GradientBackgroundComponent& { return m.downloadScreen; }, ada, View::eMail, false, false,
          [&] { return &m.emailScreen; }, true, 0 },
        { "e-mail closes, nothing removed", [&]() -> GradientBackgroundComponent& { return m.emailScreen; }, bob, View::close, false, false,
          [] { return nullptr; }, false, 1 },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        listener.calls.clear();
        s.sender().navigate (s.user, s.view, {}, s.a, s.b);
        pumpMessages (20);

        EXPECT_EQ (showing(), s.expected());
        // A record counts as removed when presetExists no longer finds it.
        EXPECT_EQ (! stored (s.user), s.removed);
        EXPECT_EQ ((int) listener.calls.size(), s.notified);
    }

    // After the close the manager itself is hidden.
    EXPECT_FALSE (manager->isVisible());
    EXPECT_EQ (listener.calls[0].user, bob);
    EXPECT_TRUE (stored (bob));
    EXPECT_TRUE (manager->qrScreen.skipOffered);
    EXPECT_TRUE (manager->downloadScreen.genericProfile);
    EXPECT_EQ (manager->emailScreen.info, ada) << "the e-mail field is filled with the address again";
}

TEST_F (ManagerTest, ClosingRemovesTheRecordOnlyWhereTheFlowWasUnfinished)
{
    struct Case
    {
        const char* what;
        bool fromPin;      // else from the download screen
        bool a;
        bool removed;
        int notified;
    };

    // From the PIN screen, the record goes only when the first flag is false. From the download
    // screen, it goes only when the first flag is true. Only the "told already" close sends no
    // notification.
    for (const auto& c : std::vector<Case> { { "PIN, new user", true, false, true, 1 }, { "PIN, known user", true, true, false, 1 },
                                              { "download, told already", false, false, false, 0 },
                                              { "download, abandoned", false, true, true, 1 } })
    {
        SCOPED_TRACE (c.what);
        // Re-adds ada so that every case starts with the record present.
        fixture.store->removeUser (ada);
        fixture.addUser (ada);
        listener.calls.clear();

        manager->startNewImageProcess();
        GradientBackgroundComponent& sender = c.fromPin ? static_cast<GradientBackgroundComponent&> (manager->pinScreen)
                                                        : manager->downloadScreen;
        sender.navigate (ada, View::close, {}, c.a, false);
        pumpMessages (20);

        EXPECT_FALSE (manager->isVisible());
        EXPECT_EQ (showing(), nullptr);
        EXPECT_EQ (! stored (ada), c.removed);
        ASSERT_EQ ((int) listener.calls.size(), c.notified);

        if (c.notified > 0)
        {
            // A close never reports a stored new profile or a skipped tutorial.
            EXPECT_FALSE (listener.calls[0].newProfileStored || listener.calls[0].noTutorial);
        }
    }
}

TEST_F (ManagerTest, EntryPointsActOnTheSelectedUserOrNotAtAll)
{
    // Without users nothing happens.
    manager->continueFromEmail();
    manager->continueFromQR();
    manager->startNewImageProcess();
    manager->downloadHRTFUpdate (0, false, false);
    EXPECT_FALSE (manager->isVisible());

    fixture.addUser (ada);
    fixture.addUser (bob);
    // Index 5 is past both users, to check the fallback below.
    fixture.store->setSelectedIndex (5);

    // Explicit indices outside 0..1 are ignored, unlike the selected index.
    manager->downloadHRTFUpdate (-1, false, false);
    manager->downloadHRTFUpdate (2, false, false);
    EXPECT_FALSE (manager->isVisible());

    manager->downloadHRTFUpdate (1, true, true);
    EXPECT_EQ (showing(), &manager->downloadScreen);
    EXPECT_EQ (manager->downloadScreen.info, bob);
    EXPECT_TRUE (manager->downloadScreen.existingUser && manager->downloadScreen.profileUpdate
                 && manager->downloadScreen.genericProfile && ! manager->downloadScreen.returningUser);
    // Hides the download screen so the next entry point's screen is the only visible one.
    manager->downloadScreen.setVisible (false);

    manager->continueFromQR();
    EXPECT_EQ (manager->qrScreen.info, ada) << "an index past the last user means the first";
    manager->qrScreen.setVisible (false);

    manager->continueFromEmail();
    EXPECT_EQ (showing(), &manager->emailScreen);
    EXPECT_EQ (manager->emailScreen.emailField.editor.getText(), ada);
    // continueFromEmail removes the selected record before it shows, and fills the field with its
    // address.
    EXPECT_FALSE (stored (ada)) << "removed before the screen shows";
}

TEST_F (ManagerTest, ARequestPostedBeforeTheManagerWentIsDropped)
{
    fixture.addUser (ada);
    manager->startNewImageProcess();
    manager->pinScreen.navigate (ada, View::close, {}, false, false);
    // Destroys the manager before the posted close request runs; the request must then do nothing,
    // so ada stays and no listener call arrives.
    manager.reset();
    pumpMessages (50);

    EXPECT_TRUE (stored (ada));
    EXPECT_TRUE (listener.calls.empty());
}

//==================================================================================================
/** The editor with its onboarding, on the processor's own store. */
class EditorClosingTest : public OnboardingTest
{
protected:
    std::unique_ptr<SonoveilAudioProcessor> processor = std::make_unique<SonoveilAudioProcessor> (16);
    // The processor's own user bank; this reference is only valid while the processor lives.
    corvex::ComboBoxPersistenceManager& store = processor->renderer.userBank;

    std::unique_ptr<VantorAudioProcessorEditor> open()
    {
        // Keeps a 1080-pixel screen height only while the editor is built.
        const ScopedScreenHeight height (1080);
        return std::make_unique<VantorAudioProcessorEditor> (*processor);
    }
};

TEST_F (EditorClosingTest, ClosingWhileTheServiceHoldsARequestReturnsAtOnce)
{
    struct Case
    {
        const char* what;
        juce::String path;
        bool withUser;     // without one the e-mail screen checks for updates as it shows
    };

    for (const auto& c : std::vector<Case> { { "update check", "/status-check/v1.0", false },
                                              { "PIN request", "/credential-generator/v1.0", true } })
    {
        SCOPED_TRACE (c.what);
        // Clears the answers and request counts left by the previous case.
        service->reset();
        // Held long past the test; an answer that came would create the record.
        service->setAnswers (c.path, json (R"({"status_code": 200, "return_code": 0,
            "software_update_info": {"status_code": 403, "return_code": 1}})", R"("delay": 30)"));

        if (c.withUser)
            store.createData (bob, false);

        // A snapshot of the stored users, to show that no late answer adds a record.
        const auto usersBefore = store.getUserNames();
        auto editor = open();
        editor->onboarding.startOnboardingProcess();
        auto& screen = editor->onboarding.emailScreen;

        if (c.withUser)
        {
            screen.emailField.editor.setText ("new@example.org", false);
            screen.requestPin();
        }

        // Waits until exactly one request has reached the service. Only then is the editor closing
        // with a call in flight.
        ASSERT_TRUE (pumpUntil ([&] { return requestsTo (c.path) == 1; }));
        EXPECT_TRUE (c.withUser ? screen.busy : screen.checkingForUpdates);

        const auto start = juce::Time::getMillisecondCounter();
        // Closing must not wait for the held answer; 2000 ms is the bound.
        editor.reset();
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u) << "closing waited on the held answer";

        // Gives any late callbacks time to run, then checks the store is unchanged.
        pumpMessages (200);
        EXPECT_EQ (store.getUserNames(), usersBefore);
        // Removes bob so the next case starts with the same users.
        store.removeUser (bob);
    }
}

TEST_F (EditorClosingTest, ClosingWhileTheProfileIsCheckedReturnsAtOnce)
{
    // The download screen's profile waits on a reader that never finishes.
    const auto profile = fixture.getProgramFolder().getChildFile ("unchecked.sofa");
    const auto bytes = makeUncheckedSofaBytes();
    ASSERT_TRUE (profile.replaceWithData (bytes.getData(), bytes.getSize()));
    // The pull answer points its profile URL back at this service, whose /files/profile route
    // serves the file written above.
    service->setAnswers ("/pull-client/v1.1", json (R"({"status_code": 200, "return_code": 0, "urls": [{"hrtf_id": "hrtf_new",
        "hrtf_url": ")" + service->getOrigin() + R"(/files/profile", "img_id": "img_1"}]})"));
    service->setAnswers ("/files/profile", fileAnswer (profile));
    store.createData (ada, true);

    processor->editorOpened = true;   // no sign-in screens of a first opening

    const ChildStopper stopper;
    auto editor = open();
    editor->onboarding.downloadHRTFUpdate (0, false, false);
    // On failure, prints the download screen's message, which shows where the flow stopped.
    ASSERT_TRUE (pumpUntil ([&] { return stopper.stoppedOne(); }))
        << editor->onboarding.downloadScreen.messageText.editor.getText();

    const auto start = juce::Time::getMillisecondCounter();
    editor.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u) << "closing waited out the profile check";
}

TEST_F (EditorClosingTest, ClosingThePlugInWhileItsSyncWaitsOnTheServiceReturnsAtOnce)
{
    // A service that accepts and never answers the background status check.
    store.createData (ada, false);
    processor->editorOpened = true;   // keeps the unfinished sign-in, whose status is checked
    service->setAnswers ("/status-check/v1.0", json (R"({"status_code": 200})", R"("delay": 30)"));

    auto editor = open();
    // Calls the timer callback directly, starting a sync pass without waiting for the timer.
    processor->apiHelper.timerCallback();
    ASSERT_TRUE (pumpUntil ([&] { return requestsTo ("/status-check/v1.0") == 1; }));
    // The pass must still be running, so destroying the processor happens while it waits on the
    // service.
    ASSERT_TRUE (processor->apiHelper.passRunning.load());

    const auto start = juce::Time::getMillisecondCounter();
    editor.reset();
    // The processor is destroyed inside the timed span too, so its background work counts toward
    // the bound.
    processor.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u) << "closing the plug-in waited on the service";
}

TEST_F (EditorClosingTest, AnEditorDestroyedWithANavigationRequestPostedLeavesNoEffect)
{
    store.createData (ada, false);
    processor->editorOpened = true;   // a later editor, which keeps the unfinished first sign-in
    auto editor = open();
    ListenerRecorder listener;
    editor->onboarding.listener = &listener;
    editor->onboarding.startNewImageProcess();
    // Posts a close request and destroys the editor before the loop can run it. The record and the
    // listener must be untouched, as in the manager-only test.
    editor->onboarding.pinScreen.navigate (ada, View::close, {}, false, false);
    editor.reset();
    pumpMessages (50);

    int index = -1;
    EXPECT_TRUE (store.presetExists (ada, index));
    EXPECT_TRUE (listener.calls.empty());
}
}
