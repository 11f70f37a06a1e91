// The editor's dispatcher against the local test service: the first screen for each kind of
// stored user, results from other threads handled on the message thread in their order, the
// save and profile errors, the removal of unfinished users, and the two overlay layers.

#include "DispatcherFixture.h"

#include "identity/platform/DataFolder.h"
#include "ui/onboarding/OnboardingText.h"

#include <Sanitized.h>
#include <gtest/gtest.h>

#include <thread>

using namespace sonoveil::test;
using namespace sonoveil::test::editor;

namespace
{
//==================================================================================================
TEST_F (DispatcherTest, TheOpeningShowsWhatTheStoredUsersCallFor)
{
    // Each case names exactly one expected first screen or layer, and the assertions below compare
    // every one of them against it, so anything else that is also showing fails the case.
    enum class Shows { emailScreen, qrScreen, downloadScreen, waitingLayer, studio, updateNotice, forcedUpdate,
                       profileError, profileErrorWithReturn };

    // Initializers are positional: the fourth is the expected email field text, which is checked
    // only for emailScreen; the fifth is copied into apiHelper.listenerNotified; the sixth sets
    // editorOpened before open(), as for an editor that is not the processor's first.
    struct Case
    {
        const char* what;
        std::vector<std::pair<juce::String, Members>> users;
        Shows shows;
        juce::String prefilled = {};
        bool listenerNotified = true;
        bool laterEditor = false;
    };

    // A first-time user with a QR code whose profile is not ready yet. Three cases reuse it, and
    // only listenerNotified and laterEditor change which screen they expect.
    const Members photographProcessing { { "isFirstTimeUser", true }, { "qr_status_code", 200 },
                                         { "hrtf_status_code", 401 }, { "hrtf_return_code", 1 } };

    // For example, "the same, a result was dropped" differs from the case above it only in
    // listenerNotified being false, and it expects the QR screen instead of the waiting layer.
    // "missing profile, two users" expects the variant with a return button because a second,
    // finished user exists.
    const std::vector<Case> cases {
        { "no user", {}, Shows::emailScreen },
        { "first-time user, photograph being processed", { { ann, photographProcessing } }, Shows::waitingLayer },
        { "the same, a result was dropped", { { ann, photographProcessing } }, Shows::qrScreen, {}, false },
        { "first-time user without a QR code", { { ann, { { "isFirstTimeUser", true }, { "qr_status_code", 500 } } } },
          Shows::emailScreen, ann },
        { "first-time user with a profile waiting",
          { { ann, { { "isFirstTimeUser", true }, { "qr_status_code", 200 }, { "hrtf_requested", 1 } } } }, Shows::downloadScreen },
        { "finished user", { { ann, finished } }, Shows::studio },
        { "profile update pending",
          { { ann, with (finished, { { "halvern_update_status_code", 200 }, { "halvern_update_return_code", 1 } }) } },
          Shows::updateNotice },
        { "forced software update",
          { { ann, with (finished, { { "software_update_status_code", 403 }, { "software_update_return_code", 1 } }) } },
          Shows::forcedUpdate },
        { "missing profile", { { ann, { { "img_id", "img_1" }, { "hrtf_id", "gone" } } } }, Shows::profileError },
        { "missing profile, two users", { { ann, { { "img_id", "img_1" }, { "hrtf_id", "gone" } } }, { bob, finished } },
          Shows::profileErrorWithReturn },
        { "later editor, finished user", { { ann, finished } }, Shows::studio, {}, true, true },
        { "later editor, first-time user without a profile", { { ann, photographProcessing } }, Shows::waitingLayer, {}, true, true },
    };

    // The service and processor are rebuilt for each case so that stored users and flags from the
    // previous case cannot leak into the next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        service->reset();
        renewProcessor();

        for (const auto& [email, members] : c.users)
            addUser (email, members);

        // Both flags are set before open() because the first screen is asserted straight after
        // opening, with no pumping, in every case except the profile errors.
        processor->apiHelper.listenerNotified = c.listenerNotified;
        processor->editorOpened = c.laterEditor;
        auto& e = open();

        // The errors come with the dispatcher's first tick; everything else is there at once.
        if (c.shows == Shows::profileError || c.shows == Shows::profileErrorWithReturn)
        {
            // ASSERT_TRUE inside the loop returns from the whole test, so a failure here also
            // skips every later case.
            ASSERT_TRUE (pumpUntil ([&] { return e.missingComponentsLayer.isVisible(); }));
        }

        // Each EXPECT_EQ compares "is shown" with "should be shown", so these lines check both
        // presence and absence.
        const auto* screen = onboardingScreen();
        EXPECT_EQ (screen == &e.onboarding.emailScreen, c.shows == Shows::emailScreen);
        EXPECT_EQ (screen == &e.onboarding.qrScreen, c.shows == Shows::qrScreen);
        EXPECT_EQ (screen == &e.onboarding.downloadScreen, c.shows == Shows::downloadScreen);
        EXPECT_EQ (e.disabledStateLayer.isVisible(), c.shows == Shows::waitingLayer);
        EXPECT_EQ (e.updatesInfoLayer.isVisible(), c.shows == Shows::updateNotice);
        EXPECT_EQ (e.forceSoftwareUpdateLayer.isVisible(), c.shows == Shows::forcedUpdate);
        EXPECT_EQ (e.missingComponentsLayer.isVisible(), c.shows == Shows::profileError || c.shows == Shows::profileErrorWithReturn);
        // Holds in every case, including those that started with editorOpened false.
        EXPECT_TRUE (processor->editorOpened.load());

        switch (c.shows)
        {
            case Shows::emailScreen:
                EXPECT_EQ (e.onboarding.emailScreen.emailField.editor.getText(), c.prefilled);
                // In "no user" Ann was never stored, so the check holds there as well.
                EXPECT_EQ (stored (ann), false) << "an unfinished first sign-in is discarded";
                break;
            case Shows::updateNotice:
                EXPECT_EQ (e.updatesInfoLayer.kind, "HRTFUpdate");
                EXPECT_EQ (e.updatesInfoLayer.titleText, "New Profile Available");
                break;
            case Shows::studio:
                EXPECT_FALSE (processor->hrtfMissing.load()) << "the profile was recalled";
                // The wait cursor is expected only when the editor is not the first, and never for
                // the first studio opening.
                EXPECT_EQ (e.getMouseCursor() == juce::MouseCursor::WaitCursor, c.laterEditor);
                break;
            case Shows::profileError:
            case Shows::profileErrorWithReturn:
            {
                // With a second, finished user present, both the text and the return button
                // change.
                const auto two = c.shows == Shows::profileErrorWithReturn;
                EXPECT_EQ (e.missingComponentsLayer.text, two ? notFoundOrReturn : notFound);
                EXPECT_TRUE (e.missingComponentsLayer.beginButton.isVisible());
                EXPECT_EQ (e.missingComponentsLayer.returnButton.isVisible(), two);
                EXPECT_TRUE (processor->hrtfMissing.load()) << "the audio gate is closed";
                break;
            }
            // These cases are fully covered by the visibility assertions above.
            case Shows::qrScreen:
            case Shows::downloadScreen:
            case Shows::waitingLayer:
            case Shows::forcedUpdate:
                break;
        }
    }
}

TEST_F (DispatcherTest, ResultsFromOtherThreadsAreHandledInOneTickStatusThenSaveThenProfile)
{
    // One finished user, so the first status check leaves the onboarding hidden.
    addUser (ann, finished);
    auto& e = open();
    ASSERT_TRUE (waitForTheFirstStatusCheck());
    ASSERT_FALSE (e.onboarding.isVisible());

    // A forced download sends the status check to the download screen, and a failed save then
    // hides the onboarding: the end shows which came first.
    setMember (ann, "force_download", true);

    // Both calls come from a thread other than the message thread, in the order status then save.
    // The final state below only comes about if they are handled in that order too.
    std::thread worker ([this]
    {
        processor->apiHelper.statusCheckListener.load()->statusCheckCallback();
        processor->presetsSaved (false);   // as the store's saving thread tells it
    });
    // Joined before any check, so both calls have returned by then.
    worker.join();

    EXPECT_FALSE (e.statusCheckPending) << "nothing reaches the editor off the message thread";
    // Both flags can become set only once the message thread has taken over the calls. The
    // timestamp marks the start of the tick being timed.
    ASSERT_TRUE (pumpUntil ([&] { return e.statusCheckPending && e.presetsSavedPending; }, 1000));
    const auto delivered = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (e.isDispatching());

    // The bound grows with sanitizerSlowdown; for example, a slowdown of 1 allows 900 ms.
    ASSERT_TRUE (settle());
    EXPECT_LT (juce::Time::getMillisecondCounter() - delivered, 500u + 400u * sanitizerSlowdown) << "one 500 ms tick";
    // The status check had opened the download screen, and the failed save handled after it hid
    // the onboarding again, showing the plain missing-components text with no buttons.
    EXPECT_FALSE (e.onboarding.isVisible());
    EXPECT_TRUE (e.missingComponentsLayer.isVisible());
    EXPECT_EQ (e.missingComponentsLayer.text, missingComponents);
    EXPECT_FALSE (e.missingComponentsLayer.beginButton.isVisible());
    EXPECT_FALSE (e.missingComponentsLayer.returnButton.isVisible());

    // A good save takes the error away.
    std::thread saver ([this] { processor->presetsSaved (true); });
    saver.join();
    ASSERT_TRUE (pumpUntil ([&] { return ! e.missingComponentsLayer.isVisible(); }));
}

TEST_F (DispatcherTest, AFailedSaveReplacesAProfileErrorAndHidesItsButtons)
{
    // Ann's profile is missing and Bob is finished, which is the profile error with a return
    // button.
    addUser (ann, { { "img_id", "img_1" }, { "hrtf_id", "gone" } });
    addUser (bob, finished);
    auto& e = open();
    ASSERT_TRUE (waitForTheFirstStatusCheck());
    ASSERT_TRUE (e.missingComponentsLayer.returnButton.isVisible());

    // Called on the message thread here, unlike the earlier test.
    processor->presetsSaved (false);
    // The streamed text, flags and dispatch state are printed only when the assertion fails.
    ASSERT_TRUE (pumpUntil ([&] { return e.missingComponentsLayer.text == missingComponents; }))
        << e.missingComponentsLayer.text << " " << (int) e.lastSaveFailed.load() << (int) e.presetsSavedPending.load()
        << (int) e.isDispatching();
    EXPECT_TRUE (e.missingComponentsLayer.isVisible());
    // The save error replaces the profile error and hides both of its buttons.
    EXPECT_FALSE (e.missingComponentsLayer.beginButton.isVisible());
    EXPECT_FALSE (e.missingComponentsLayer.returnButton.isVisible());
}

TEST_F (DispatcherTest, AUserInTheMiddleOfSignInSurvivesAStatusResult)
{
    // The same status result runs once with Bob in the middle of signing in and once without that.
    for (const bool signingIn : { true, false })
    {
        SCOPED_TRACE (signingIn ? "onboarding serves the user" : "no onboarding");
        service->reset();
        renewProcessor();
        addUser (ann, finished);
        // A generic-mode user with an id, expected to survive the status result both times.
        addUser ("cy@example.org", { { "isGenericMode", true }, { "id", "generic-1" } });
        auto& e = open();
        ASSERT_TRUE (waitForTheFirstStatusCheck());

        // Added after the first status check, so only the status result below can remove him.
        addUser (bob, { { "isFirstTimeUser", false } });   // its record has no "img_id" yet

        if (signingIn)
        {
            // Bob reaches the pin view, and the wait confirms that the onboarding reports him as
            // its user before the status result arrives.
            e.onboarding.startOnboardingProcess();
            e.onboarding.emailScreen.navigate (bob, View::pin, {}, false, false);
            ASSERT_TRUE (pumpUntil ([&] { return e.userInOnboarding() == bob; }));
        }

        // Delivered from a worker thread, then pumped until the flag is set and the tick has
        // settled.
        std::thread worker ([this] { processor->apiHelper.statusCheckListener.load()->statusCheckCallback(); });
        worker.join();
        ASSERT_TRUE (pumpUntil ([&] { return e.statusCheckPending.load(); }));
        ASSERT_TRUE (settle());

        // Bob is kept only while the onboarding serves him. The user list has Ann, Cy and, when he
        // is kept, Bob.
        EXPECT_EQ (stored (bob), signingIn);
        EXPECT_TRUE (stored ("cy@example.org")) << "a generic user with an id is finished";
        EXPECT_EQ (e.userMenu.userList.rows.size(), signingIn ? 3u : 2u);
    }
}

TEST_F (DispatcherTest, AnUpdateCheckWithNothingNewSaysSoWithTheNormalCursor)
{
    addUser (ann, finished);
    auto& e = open();
    ASSERT_TRUE (waitForTheFirstStatusCheck());

    // The busy state is checked at once with no pumping, so the call must set it synchronously.
    e.userHasHRTFUpdate (0);
    EXPECT_TRUE (e.disabledStateLayer.isVisible());
    EXPECT_TRUE (e.userMenu.busy);
    EXPECT_FALSE (e.userMenu.plusButton.isEnabled());
    EXPECT_EQ (e.getMouseCursor(), juce::MouseCursor::WaitCursor);

    // Up to 10 s, since the answer comes back from the local service.
    ASSERT_TRUE (pumpUntil ([&] { return e.updatesInfoLayer.isVisible(); }, 10000));
    EXPECT_EQ (e.updatesInfoLayer.titleText, "Your profile is already up to date.");
    EXPECT_EQ (e.updatesInfoLayer.kind, "StatusCheckForUpdate");
    // Once the answer is shown, every busy indicator is undone and the cursor returns to normal.
    EXPECT_FALSE (e.disabledStateLayer.isVisible());
    EXPECT_FALSE (e.userMenu.busy);
    EXPECT_TRUE (e.userMenu.plusButton.isEnabled());
    EXPECT_EQ (e.getMouseCursor(), juce::MouseCursor::NormalCursor);
}

/** A status check the service accepts and never answers within the client's patience. */
class SilentServiceTest : public DispatcherTest
{
protected:
    // Makes the status path answer with a 30 s delay, so each check sent after this stays open.
    void holdStatusAnswers()
    {
        service->setAnswers (statusPath, R"({"delay": 30, "json": {"status_code": 200}})");
    }

    // The count includes the editor's first check, so 2 means the newly held check has reached the
    // service.
    bool checksAsked (int count)
    {
        return pumpUntil ([&] { return service->getRequests (statusPath).size() == count; });
    }

    static inline const juce::String statusPath { "/status-check/v1.0" };
    // Kept as a member so the client settings apply for the whole life of the fixture.
    const ScopedServiceSettings patient { service->makeClientSettings (60000) };
};

TEST_F (SilentServiceTest, TheWaitingLayerSaysWhenItsCheckGoesUnansweredForAFewSeconds)
{
    addUser (ann, finished);
    auto& e = open();
    ASSERT_TRUE (waitForTheFirstStatusCheck());

    holdStatusAnswers();
    e.checkStatusForUpdate();
    // The request is confirmed to be at the service before the layer's text is checked.
    ASSERT_TRUE (checksAsked (2));
    EXPECT_TRUE (e.disabledStateLayer.isVisible());
    // The text is still empty when the layer first appears.
    EXPECT_EQ (e.disabledStateLayer.textArea.editor.getText(), "") << "nothing to say at first";

    // Allows the notice delay plus 3 s of slack for the text to appear.
    ASSERT_TRUE (pumpUntil ([&] { return e.disabledStateLayer.textArea.editor.getText().isNotEmpty(); },
                            onboarding::slowRequestNoticeMs + 3000));
    EXPECT_EQ (e.disabledStateLayer.textArea.editor.getText(), onboarding::waitingForServerText);
    EXPECT_TRUE (e.disabledStateLayer.isVisible()) << "still waiting";

    // Shown again for another wait, it starts without words.
    e.disabledStateLayer.setVisible (false);
    e.disabledStateLayer.setVisible (true);
    e.disabledStateLayer.setInfo ({}, "StatusCheck");
    EXPECT_EQ (e.disabledStateLayer.textArea.editor.getText(), "");
}

TEST_F (SilentServiceTest, TheUserMenuStaysUsableWhileTheCheckOfASwitchWaits)
{
    addUser (ann, finished);
    addUser (bob, finished);
    auto& e = open();
    ASSERT_TRUE (waitForTheFirstStatusCheck());

    holdStatusAnswers();
    // Called directly, as a click on Bob's row would call it. It starts a check that the service
    // holds.
    e.userMenu.userList.userSelectionChanged (1);   // as a click on Bob's row
    ASSERT_TRUE (checksAsked (2));

    // Every row enabled, the menu not busy, and all three buttons enabled.
    const auto usable = [&]
    {
        auto rowsUsable = true;
        for (auto& row : e.userMenu.userList.rows)
            rowsUsable = rowsUsable && ! row->disabled;

        return rowsUsable && ! e.userMenu.busy && e.userMenu.plusButton.isEnabled() && e.userMenu.minusButton.isEnabled()
            && e.userMenu.personalizeButton.isEnabled();
    };

    EXPECT_TRUE (usable());

    // Switching back does not wait for the silent check: Ann's check is asked for at once.
    const auto start = juce::Time::getMillisecondCounter();
    // Ann's check has to be sent even though Bob's check is still held.
    e.userMenu.userList.userSelectionChanged (0);
    ASSERT_TRUE (checksAsked (3));
    // Well under the 30 s hold, so the switch did not queue behind the held answer.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u) << "no wait behind the held answer (30 s)";
    EXPECT_EQ (e.getSelectedIndex(), 0);
    EXPECT_TRUE (usable());
}

//==================================================================================================
TEST (OverlayLayers, PanelAndButtonsSitWhereTheyBelongForAnyHeight)
{
    // A folder that does not exist, so the layers are built with no images.
    AssetsLoader noAssets ("/nonexistent/");

    for (const int height : { 480, 677, 800 })
    {
        SCOPED_TRACE (height);
        DisabledStateLayer waiting (noAssets, height);
        MissingComponentsLayer error (noAssets, height);

        EXPECT_EQ (waiting.getBounds(), juce::Rectangle<int> (0, 0, 1000, height));
        // The panel is centred: x 285 + 430 / 2 = 500, and y = (height - 400) / 2, which gives 40,
        // 138 and 200 for the three heights.
        EXPECT_EQ (waiting.panel.getBounds(), juce::Rectangle<int> (285, (height - 400) / 2, 430, 300));
        // The text area's position inside the panel, the same at every height.
        EXPECT_EQ (waiting.textArea.getBounds(), juce::Rectangle<int> (13, 66, 260, 80));
        EXPECT_EQ (error.getBounds(), juce::Rectangle<int> (0, 0, 1000, height));
        // The buttons keep fixed positions at every height and start hidden.
        EXPECT_EQ (error.beginButton.getBounds(), juce::Rectangle<int> (440, 377, 120, 40));
        EXPECT_EQ (error.returnButton.getBounds(), juce::Rectangle<int> (440, 430, 120, 40));
        EXPECT_FALSE (error.beginButton.isVisible());
        EXPECT_FALSE (error.returnButton.isVisible());
    }
}

TEST (OverlayLayers, TheWaitingLayerShowsNoTextEachTimeAndBlocksWhatIsBelow)
{
    AssetsLoader noAssets ("/nonexistent/");
    juce::Component parent;
    parent.setSize (1000, 800);
    parent.setVisible (true);
    juce::TextButton below;
    below.setBounds (100, 100, 50, 20);
    parent.addAndMakeVisible (below);
    DisabledStateLayer waiting (noAssets, 800);
    // Added as a child without being made visible, so the loop below controls when it shows.
    parent.addChildComponent (waiting);

    for (int i = 0; i < 2; ++i)
    {
        waiting.setVisible (true);
        // Even text passed to setInfo is not shown; the text area stays empty.
        waiting.setInfo ("left from before", "StatusCheck");
        EXPECT_EQ (waiting.textArea.editor.getText(), "");
        // The hit test at the button's position finds the layer, so clicks do not reach the button
        // below.
        EXPECT_EQ (parent.getComponentAt (110, 110), &waiting);
        // A pixel near the lower left must show the layer's translucent dark fill.
        EXPECT_TRUE (near (probe (waiting, 50.0f, 700.0f), juce::Colour::fromRGB (26, 26, 26).withAlpha (0.8f)));

        // Text is left in the area before hiding, so the next round checks that showing the layer
        // again clears it.
        waiting.textArea.setText ("left", "from", "before");
        waiting.setVisible (false);
    }

    // Once hidden, the layer no longer catches the hit test.
    EXPECT_EQ (parent.getComponentAt (110, 110), &below);
}

TEST (OverlayLayers, TheErrorTextWrapsCentredBelowItsBaseline)
{
    AssetsLoader noAssets ("/nonexistent/");
    MissingComponentsLayer error (noAssets, 800);
    error.text = notFoundOrReturn;
    // Rendered off screen at the layer's full 1000 x 800 size.
    const auto snapshot = error.createComponentSnapshot (error.getLocalBounds());

    // White text only between x 300 and 700, from just above the first baseline down.
    int minX = 1000, maxX = 0, minY = 800;
    // Every pixel brighter than 0.6 counts as text and widens the bounding box.
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 1000; ++x)
            if (snapshot.getPixelAt (x, y).getBrightness() > 0.6f)
            {
                minX = juce::jmin (minX, x);
                maxX = juce::jmax (maxX, x);
                minY = juce::jmin (minY, y);
            }

    EXPECT_GE (minX, 300);
    EXPECT_LE (maxX, 700);
    // No text may start more than 20 pixels above the first baseline at y 318.
    EXPECT_GT (minY, 318 - 20);
    // The midpoint of the text box must lie within 25 pixels of the layer's centre.
    EXPECT_NEAR ((minX + maxX) / 2, 500, 25) << "centred lines";
}
}
