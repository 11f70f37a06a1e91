/*
 * Drives the e-mail and PIN onboarding screens against the fixture's fake service, checking
 * messages, which requests reach each path, the busy state, enabled controls and where navigation
 * leads. Each case registers its answer for a path with setAnswers before the request is made, and
 * service->reset between cases makes request counts start again. ScreenTest supplies assets from
 * the fixture's program folder, a vector that recordNavigation fills with each screen's navigation
 * requests, and a click helper that pumps the message loop. PinTest builds a visible PIN screen
 * for one address and enters a PIN, returning only once the screen is no longer busy.
 */
#include "OnboardingTestSupport.h"

#include "storage/AssetsLoader.h"
#include "ui/onboarding/EnterEmailComponent.h"
#include "ui/onboarding/EnterPINComponent.h"
#include "ui/onboarding/OnboardingText.h"

using namespace sonoveil::test;

namespace
{
// Service paths that answers are registered under and that recorded requests are looked up by.
const juce::String credentialPath ("/credential-generator/v1.0");
const juce::String loginPath ("/user-login/v1.0");
const juce::String connectionText = onboarding::connectionMessage;

class ScreenTest : public OnboardingTest
{
protected:
    // Rooted at the fixture's program folder, so screens find their files there.
    AssetsLoader assets { fixture.getProgramFolder().getFullPathName() };
    std::vector<Request> requests;

    // Button::triggerClick delivers the click through the message loop, so messages are pumped
    // before the test looks at the result.
    static void click (juce::Button& button)
    {
        button.triggerClick();
        pumpMessages (20);
    }
};

//==================================================================================================
TEST_F (ScreenTest, EmailAddressesThatNeverReachTheService)
{
    // With users stored, showing runs no update check and offers the close cross.
    fixture.addUser ("bob@example.org");
    fixture.addUser ("ada@example.org");

    EnterEmailComponent screen (assets, 800, *fixture.store);
    recordNavigation (screen, requests);
    screen.setVisible (true);
    EXPECT_EQ (screen.closeButton.getParentComponent(), &screen);
    EXPECT_FALSE (screen.busy);

    struct Case
    {
        const char* typed;
        juce::String message;
    };

    const juce::String invalid ("Please enter a valid email address.");
    const juce::String inUse ("This email is already being used on your device, please Log In with another email.");

    // The padded copy of a stored address counts as in use, so spaces are trimmed before
    // comparing, while an all-space entry is merely invalid.
    for (const auto& c : std::vector<Case> { { "ada.example.org", invalid }, { "@example.org", invalid },
                                              { "ada@.org", invalid }, { "ada@example.", invalid }, { "   ", invalid },
                                              { "  ada@example.org ", inUse } })
    {
        SCOPED_TRACE (c.typed);
        // Reset each case so a duplicate can be seen selecting the existing user: ada was added
        // second, hence index 1.
        fixture.store->setSelectedIndex (0);
        screen.emailField.editor.setText (c.typed, false);
        click (screen.beginButton);

        EXPECT_EQ (textOf (screen.message), c.message);
        EXPECT_TRUE (screen.messageShown);
        EXPECT_FALSE (screen.busy);
        EXPECT_EQ (fixture.store->getSelectedIndex(), c.message == inUse ? 1 : 0);
    }

    // Even after pumping, nothing was sent or navigated, so all of these entries are settled on
    // the screen itself.
    pumpMessages (100);
    EXPECT_EQ (service->getRequests().size(), 0);
    EXPECT_TRUE (requests.empty());

    // Characters from another keyboard are dropped and explained; running past the maximum
    // length is not.
    screen.emailField.editor.setText ({}, false);
    // The one non-ASCII character is removed from the inserted text while the rest is kept, and
    // the keyboard notice appears.
    screen.emailField.editor.insertTextAtCaret (juce::String::fromUTF8 ("ad\xc3\xa9le@example.org"));
    EXPECT_EQ (screen.emailField.editor.getText(), "adle@example.org");
    EXPECT_EQ (textOf (screen.message), "Some of the entered characters are not currently supported. Please use an English keyboard.");
    // Forty more characters overflow the field: the text stops at maximumLength and the message is
    // cleared instead of explained.
    screen.emailField.editor.insertTextAtCaret (juce::String::repeatedString ("x", 40));
    EXPECT_EQ (screen.emailField.editor.getText().length(), EnterEmailComponent::maximumLength);
    EXPECT_EQ (textOf (screen.message), "");

    // Return in the field is "Begin".
    screen.emailField.editor.setText ("nobody", false);
    // Calls the field's return handler directly, which runs the same validation as Begin.
    screen.emailField.editor.onReturnKey();
    EXPECT_EQ (textOf (screen.message), invalid);
}

TEST_F (ScreenTest, EmailPinRequestOutcomes)
{
    fixture.addUser ("bob@example.org");

    struct Case
    {
        const char* what;
        juce::String answer;
        juce::String message;
        bool navigated;
        bool recordLeft;
    };

    // Only acceptance navigates and keeps the new record. A JSON 500 quotes its exec_id as the
    // support ID, and a non-JSON error page is reported by its status number alone.
    const std::vector<Case> cases {
        { "accepted", json (R"({"status_code": 200, "return_code": 0})"), {}, true, true },
        { "refused", json (R"({"status_code": 400, "return_code": 2, "message": "Not this address"})"), "Not this address", false, false },
        { "no answer", R"({"drop": true})", connectionText, false, false },
        { "server error", json (R"({"exec_id": "e1", "status_code": 500, "return_code": 0, "message": "Internal server error"})"),
          "Internal server error. Please contact support at " + onboarding::getSupportAddress() + ". Your support ID is : e1", false, false },
        { "a proxy's error page", R"({"status": 502, "text": "<html>Bad gateway</html>"})",
          "Server error (502). Please contact support at " + onboarding::getSupportAddress(), false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        service->reset();
        service->setAnswers (credentialPath, c.answer);
        requests.clear();

        EnterEmailComponent screen (assets, 800, *fixture.store);
        recordNavigation (screen, requests);
        screen.setVisible (true);
        // Padded on purpose: the request body must carry the trimmed address in quotes.
        screen.emailField.editor.setText ("  new@example.org ", false);
        screen.requestPin();

        // requestPin marks the screen busy at once and disables Begin and the field until the
        // answer is handled.
        EXPECT_TRUE (screen.busy);
        EXPECT_FALSE (screen.beginButton.isEnabled());
        EXPECT_FALSE (screen.emailField.isEnabled());
        ASSERT_TRUE (pumpUntil ([&] { return ! screen.busy; }));

        EXPECT_TRUE (screen.beginButton.isEnabled());
        EXPECT_TRUE (screen.emailField.isEnabled());
        EXPECT_EQ (textOf (screen.message), c.message);

        const auto sent = service->getRequests (credentialPath);
        ASSERT_EQ (sent.size(), 1);
        EXPECT_TRUE (sent[0].getProperty ("body", {}).toString().contains ("\"new@example.org\""));

        pumpMessages (50);
        EXPECT_EQ (requests.size(), c.navigated ? 1u : 0u);

        if (c.navigated)
        {
            EXPECT_EQ (requests[0].user, "new@example.org");
            EXPECT_EQ (requests[0].view, View::pin);
            EXPECT_FALSE (requests[0].a);
        }

        // A failed request leaves no record behind, so only accepted cases find one.
        int index = -1;
        EXPECT_EQ (fixture.store->presetExists ("new@example.org", index), c.recordLeft);

        if (c.recordLeft)
        {
            EXPECT_TRUE (fixture.load ("new@example.org").isGenericMode);
            // Removed so the next case starts without the address.
            fixture.store->removeUser ("new@example.org");
        }
    }
}

TEST_F (ScreenTest, EmailFirstShowingWithoutUsersChecksForUpdates)
{
    // Wraps the given members in the software_update_info object of a successful status answer.
    const auto update = [] (const juce::String& members)
    {
        return json (R"({"status_code": 200, "return_code": 0, "software_update_info": {)" + members + "}}");
    };

    struct Case
    {
        const char* what;
        juce::String answer;
        bool notice, forced;
        juce::String link;
        juce::String message;
    };

    // The update case expects the linux entry of os_specific_download_url rather than
    // download_url. A forced update comes either from a 403 status or from force_update, and a
    // dropped answer shows the connection text.
    const std::vector<Case> cases {
        { "no update", update (R"("status_code": 404, "return_code": 0)"), false, false, {}, {} },
        { "update", update (R"("status_code": 200, "return_code": 1, "download_url": "https://d.example/all",
              "os_specific_download_url": {"macos": "https://d.example/mac", "linux": "https://d.example/linux"},
              "release_notes": "Faster.")"), true, false, "https://d.example/linux", {} },
        { "forced by status", update (R"("status_code": 403, "return_code": 1, "download_url": "https://d.example/all")"),
          false, true, "https://d.example/all", {} },
        { "forced by flag", update (R"("status_code": 200, "return_code": 1, "force_update": 1, "download_url": "https://d.example/all")"),
          false, true, "https://d.example/all", {} },
        { "no answer", R"({"drop": true})", false, false, {}, connectionText },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        service->reset();
        service->setAnswers (statusPath, c.answer);
        links.addresses.clear();

        EnterEmailComponent screen (assets, 800, *fixture.store);
        screen.setVisible (true);
        // No users are stored here, so the cross stays off the screen.
        EXPECT_EQ (screen.closeButton.getParentComponent(), nullptr) << "no way out before a first user";
        EXPECT_TRUE (screen.checkingForUpdates);
        // The update check runs while Begin stays enabled.
        EXPECT_TRUE (screen.beginButton.isEnabled()) << "signing in does not wait for the check";
        ASSERT_TRUE (pumpUntil ([&] { return ! screen.checkingForUpdates; }));

        EXPECT_EQ (requestsTo (statusPath), 1);
        EXPECT_TRUE (screen.beginButton.isEnabled());
        EXPECT_EQ (screen.updateNotice.isVisible(), c.notice);
        EXPECT_EQ (screen.forcedUpdateNotice.isVisible(), c.forced);
        EXPECT_EQ (textOf (screen.message), c.message);

        if (c.notice)
        {
            EXPECT_EQ (screen.updateNotice.kind, "SoftwareUpdate");
            EXPECT_EQ (textOf (screen.updateNotice.message), "Faster.");
            click (screen.updateNotice.updateSoftwareButton);
            // Updating opens the link and hides the optional notice, while the forced notice below
            // stays up after its button.
            EXPECT_FALSE (screen.updateNotice.isVisible());
        }

        if (c.forced)
        {
            click (screen.forcedUpdateNotice.updateButton);
            EXPECT_TRUE (screen.forcedUpdateNotice.isVisible()) << "the required update stays";
        }

        // Exactly one link is opened when a case has one, and none otherwise.
        EXPECT_EQ (links.addresses, c.link.isEmpty() ? std::vector<juce::String>() : std::vector<juce::String> { c.link });

        // Showing again checks again and hides the notices.
        screen.setVisible (false);
        screen.setVisible (true);
        EXPECT_FALSE (screen.updateNotice.isVisible() || screen.forcedUpdateNotice.isVisible());
        ASSERT_TRUE (pumpUntil ([&] { return ! screen.checkingForUpdates; }));
        // The second showing sent a second status request.
        EXPECT_EQ (requestsTo (statusPath), 2);
    }
}

TEST_F (ScreenTest, AServiceThatNeverAnswersIsSaidSoAndLocksOnlyWhatWaitsForIt)
{
    // Accepts and never answers: the first start's update check, then the PIN request.
    service->setAnswers (statusPath, json (R"({"status_code": 200})", R"("delay": 30)"));
    service->setAnswers (credentialPath, json (R"({"status_code": 200})", R"("delay": 30)"));

    EnterEmailComponent screen (assets, 800, *fixture.store);
    screen.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return requestsTo (statusPath) == 1; }));
    // The pending update check never disables the controls; only Begin's own request does.
    EXPECT_TRUE (screen.beginButton.isEnabled());
    EXPECT_TRUE (screen.emailField.isEnabled());

    screen.emailField.editor.setText ("new@example.org", false);
    click (screen.beginButton);
    ASSERT_TRUE (pumpUntil ([&] { return requestsTo (credentialPath) == 1; }));
    EXPECT_FALSE (screen.beginButton.isEnabled()) << "Begin waits for its own request";

    // The waiting notice is not shown at once but after slowRequestNoticeMs; the extra 2000 ms
    // only bounds the wait.
    ASSERT_TRUE (pumpUntil ([&] { return textOf (screen.message).isNotEmpty(); }, onboarding::slowRequestNoticeMs + 2000));
    EXPECT_EQ (textOf (screen.message), onboarding::waitingForServerText);
    EXPECT_TRUE (screen.busy);
}

//==================================================================================================
class PinTest : public ScreenTest
{
protected:
    const juce::String ada { "ada@example.org" };

    // newImageMode is set before showing because showing in that mode sends the credential request
    // at once.
    std::unique_ptr<EnterPINComponent> show (bool newImageMode = false)
    {
        auto screen = std::make_unique<EnterPINComponent> (assets, 800, *fixture.store);
        recordNavigation (*screen, requests);
        screen->setInfo (ada);
        screen->newImageMode = newImageMode;
        screen->setVisible (true);
        return screen;
    }

    // The ASSERT inside a void helper only ends this helper; the calling test goes on.
    void enter (EnterPINComponent& screen, const juce::String& pin)
    {
        screen.pinField.editor.setText (pin, false);
        click (screen.nextButton);
        ASSERT_TRUE (pumpUntil ([&] { return ! screen.busy; }));
    }
};

TEST_F (PinTest, LengthsAndAttempts)
{
    fixture.addUser (ada);
    service->setAnswers (loginPath, json (R"({"status_code": 401, "return_code": 3})"));
    auto screen = show();
    EXPECT_EQ (textOf (screen->heading), "We sent a PIN number to " + ada + ". Please enter it below.");
    EXPECT_EQ (screen->heading.editor.getHighlightedText(), ada);

    // Five and seven characters are refused on the screen, and no login request is sent.
    for (auto pin : { "12345", "1234567" })
    {
        enter (*screen, pin);
        EXPECT_EQ (textOf (screen->message), "Incorrect PIN, please try again.") << pin;
    }

    EXPECT_EQ (requestsTo (loginPath), 0);

    // Six characters are sent; the first try is padded and the body still holds "12345A", so the
    // PIN is trimmed.
    for (int attempt = 1; attempt <= 10; ++attempt)
    {
        enter (*screen, attempt == 1 ? " 12345A " : "12345A");
        EXPECT_EQ (textOf (screen->message), "PIN Incorrect. Please try again.") << attempt;
    }

    // The eleventh try is refused without a request, leaving the count at ten.
    enter (*screen, "12345A");
    EXPECT_EQ (textOf (screen->message), "Maximum number of PIN attempts reached.");
    EXPECT_EQ (requestsTo (loginPath), 10);
    EXPECT_TRUE (service->getRequests (loginPath)[0].getProperty ("body", {}).toString().contains ("\"12345A\""));

    // A new showing gives ten attempts again.
    screen->setVisible (false);
    screen->setVisible (true);
    enter (*screen, "12345A");
    // One more request after reshowing proves the attempt counter was reset.
    EXPECT_EQ (requestsTo (loginPath), 11);
}

TEST_F (PinTest, LoginRefusalsAndMissingAnswers)
{
    fixture.addUser (ada);
    const auto support = onboarding::getSupportAddress();

    struct Case
    {
        juce::String answer;
        juce::String message;
    };

    // Each refusal's words depend on status and return code. The 401 text puts a line break before
    // the support ID, and an unlisted status such as 418 shows nothing.
    const std::vector<Case> cases {
        { json (R"({"status_code": 400, "return_code": 1, "exec_id": "x1"})"),
          "Invalid request. Please contact support at " + support + ". Your support ID is : x1" },
        { json (R"({"status_code": 401, "return_code": 2, "exec_id": "x2"})"),
          "User authentication error. Please contact support at " + support + ". \nYour support ID is : x2" },
        { json (R"({"status_code": 500, "return_code": 1, "exec_id": "x3"})"),
          "Internal server error. Please contact support at " + support + ". Your support ID is : x3" },
        { json (R"({"status_code": 418, "return_code": 1, "exec_id": "x4"})"), {} },
        { R"({"drop": true})", connectionText },
    };

    auto screen = show();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.answer);
        service->setAnswers (loginPath, c.answer);
        enter (*screen, "ABC123");
        EXPECT_EQ (textOf (screen->message), c.message);
        // A failed login leaves the screen signed out with Next enabled for another try.
        EXPECT_FALSE (screen->loggedIn);
        EXPECT_TRUE (screen->nextButton.isEnabled());
    }

    // A refused login never goes on to the status check or navigates.
    EXPECT_EQ (requestsTo (statusPath), 0);
    EXPECT_TRUE (requests.empty());
}

TEST_F (PinTest, SignInLeadsWhereTheRecordCallsFor)
{
    struct Case
    {
        const char* what;
        juce::NamedValueSet record;
        bool newImageMode;
        View view;
        bool a, b;
    };

    // The stored record decides the destination and the two flags: a profile leads to download,
    // generic mode leads to the QR code with b set, and in new-image mode a waiting update sends
    // the user to download with a set.
    const std::vector<Case> cases {
        { "returning user with a profile", { { "hrtf_requested", 2 }, { "img_id", "img_2" } }, false, View::downloadAfterSignIn, false, false },
        { "new user in generic mode", { { "hrtf_requested", 0 }, { "isGenericMode", true } }, false, View::qrCode, false, true },
        { "new image, profile update waiting", { { "hrtf_requested", 2 }, { "img_id", "img_2" },
              { "halvern_update_status_code", 200 }, { "halvern_update_return_code", 1 } }, true, View::downloadAfterSignIn, true, false },
        { "new image, nothing waiting", { { "hrtf_requested", 2 }, { "img_id", "img_2" } }, true, View::qrCode, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        service->reset();
        // Removing and re-adding makes the stored record exactly the case's values.
        fixture.store->removeUser (ada);
        fixture.addUser (ada, c.record);
        service->setAnswers (loginPath, json (R"({"status_code": 200, "return_code": 0})"));
        service->setAnswers (statusPath, json (R"({"status_code": 200, "return_code": 0})"));
        service->setAnswers (credentialPath, json (R"({"status_code": 200, "return_code": 0})"));
        requests.clear();

        auto screen = show (c.newImageMode);
        ASSERT_TRUE (pumpUntil ([&] { return ! screen->busy; }));
        // Only new-image mode sends the credential request on showing.
        EXPECT_EQ (requestsTo (credentialPath), c.newImageMode ? 1 : 0);
        EXPECT_EQ (textOf (screen->message), "") << "the automatic request's success says nothing";

        enter (*screen, "ABC123");
        pumpMessages (30);

        EXPECT_EQ (requestsTo (loginPath), 1);
        // A successful login is followed by exactly one status check before navigating.
        EXPECT_EQ (requestsTo (statusPath), 1);
        ASSERT_EQ (requests.size(), 1u);
        EXPECT_EQ (requests[0].view, c.view);
        EXPECT_EQ (requests[0].a, c.a);
        EXPECT_EQ (requests[0].b, c.b);
        EXPECT_EQ (requests[0].user, ada);
    }
}

TEST_F (PinTest, AFailedStatusCheckIsRepeatedWithoutANewLogin)
{
    fixture.addUser (ada, { { "hrtf_requested", 2 } });
    service->setAnswers (loginPath, json (R"({"status_code": 200})"));
    // Two answers for the status path: the first is dropped and the second succeeds, so the
    // repeated check meets the success.
    service->setAnswers (statusPath, "[" + juce::String (R"({"drop": true})") + ", " + json (R"({"status_code": 200})") + "]");

    auto screen = show();
    enter (*screen, "ABC123");
    EXPECT_EQ (textOf (screen->message), connectionText);
    // The login itself succeeded even though the message reports the failed status check.
    EXPECT_TRUE (screen->loggedIn);

    enter (*screen, "ABC123");
    pumpMessages (30);
    // The second Next reused the login and only repeated the status check.
    EXPECT_EQ (requestsTo (loginPath), 1);
    EXPECT_EQ (requestsTo (statusPath), 2);
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].view, View::downloadAfterSignIn);
}

TEST_F (PinTest, ANewImageRequestUnansweredSaysSoAndFreesTheControlsWhenItFails)
{
    fixture.addUser (ada, { { "hrtf_id", "h1" } });

    // Accepted and never answered: the client gives up after its time-out without data.
    auto settings = service->makeClientSettings (6000);
    const ScopedServiceSettings slowToGiveUp (settings);
    service->setAnswers (credentialPath, json (R"({"status_code": 200})", R"("delay": 30)"));

    const auto start = juce::Time::getMillisecondCounter();
    auto screen = show (true);
    ASSERT_TRUE (pumpUntil ([&] { return requestsTo (credentialPath) == 1; }));
    EXPECT_TRUE (screen->busy);
    EXPECT_FALSE (screen->nextButton.isEnabled());
    EXPECT_EQ (textOf (screen->message), "");

    ASSERT_TRUE (pumpUntil ([&] { return textOf (screen->message).isNotEmpty(); }, onboarding::slowRequestNoticeMs + 2000));
    const auto shownAfter = juce::Time::getMillisecondCounter() - start;
    EXPECT_EQ (textOf (screen->message), onboarding::waitingForServerText);
    // The notice must not appear before slowRequestNoticeMs has passed since showing.
    EXPECT_GE (shownAfter, (juce::uint32) onboarding::slowRequestNoticeMs);
    EXPECT_TRUE (screen->busy);
    EXPECT_FALSE (screen->resendButton.isEnabled());
    EXPECT_FALSE (screen->pinField.isEnabled());

    // The request times out: the failure's own words, and the screen is usable again.
    ASSERT_TRUE (pumpUntil ([&] { return ! screen->busy; }, 10000));
    EXPECT_EQ (textOf (screen->message), connectionText);
    EXPECT_TRUE (screen->nextButton.isEnabled());
    EXPECT_TRUE (screen->resendButton.isEnabled());
    EXPECT_TRUE (screen->pinField.isEnabled());
    EXPECT_TRUE (fixture.load (ada).hrtf_id == "h1") << "new-image mode never removes the user";
}

TEST_F (PinTest, ResendAndClose)
{
    // A first-time user (made by the e-mail screen): closing goes back to the e-mail screen,
    // "Resend PIN" replaces the record through the service.
    fixture.addUser (ada, { { "isFirstTimeUser", true } });
    // A short delay keeps the resend pending long enough to observe the busy state.
    service->setAnswers (credentialPath, json (R"({"status_code": 200})", R"("delay": 0.3)"));

    auto screen = show();
    // Closing a first-time user's screen asks for the e-mail view, checked below.
    click (screen->closeButton);
    click (screen->resendButton);
    EXPECT_TRUE (screen->busy);
    int index = -1;
    // While the resend is pending, the user's record is gone from the store.
    EXPECT_FALSE (fixture.store->presetExists (ada, index)) << "removed until the service accepts";
    ASSERT_TRUE (pumpUntil ([&] { return ! screen->busy; }));
    EXPECT_EQ (textOf (screen->message), "PIN Resent!");
    EXPECT_TRUE (fixture.store->presetExists (ada, index));

    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].view, View::eMail);

    // New-image mode: the PIN is asked for at once; "Resend PIN" during that request only makes
    // its success speak. Closing keeps the record (a true).
    requests.clear();
    auto newImage = show (true);
    EXPECT_TRUE (newImage->busy);
    EXPECT_FALSE (newImage->resendButton.isEnabled());
    // The total of two credential requests is the first screen's resend plus this screen's
    // automatic one, so this call sent nothing new.
    newImage->resendPin();
    ASSERT_TRUE (pumpUntil ([&] { return ! newImage->busy; }));
    EXPECT_EQ (textOf (newImage->message), "PIN Resent!");
    EXPECT_EQ (requestsTo (credentialPath), 2);

    click (newImage->closeButton);
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].view, View::close);
    EXPECT_TRUE (requests[0].a);
}

TEST_F (ScreenTest, LayoutInCompactAndNormalMode)
{
    fixture.addUser ("bob@example.org");

    using Bounds = juce::Rectangle<int>;

    struct Case
    {
        int height;
        Bounds emailField, begin, pinField, next, resend;
    };

    // Expected bounds for a compact height of 600 and a normal height of 800.
    for (const auto& c : std::vector<Case> { { 600, { 38, 332, 262, 40 }, { 321, 332, 120, 40 }, { 40, 305, 262, 40 },
                                               { 322, 305, 120, 40 }, { 40, 427, 120, 40 } },
                                             { 800, { 79, 477, 262, 40 }, { 362, 477, 120, 40 }, { 80, 422, 262, 40 },
                                               { 362, 422, 120, 40 }, { 80, 544, 120, 40 } } })
    {
        SCOPED_TRACE (c.height);
        EnterEmailComponent email (assets, c.height, *fixture.store);
        EnterPINComponent pin (assets, c.height, *fixture.store);

        EXPECT_EQ (email.emailField.getBounds(), c.emailField);
        EXPECT_EQ (email.beginButton.getBounds(), c.begin);
        EXPECT_EQ (pin.pinField.getBounds(), c.pinField);
        EXPECT_EQ (pin.nextButton.getBounds(), c.next);
        EXPECT_EQ (pin.resendButton.getBounds(), c.resend);

        for (auto* cross : { &email.closeButton, &pin.closeButton })
        {
            // The cross keeps the same place at both heights and stays above other children.
            EXPECT_EQ (cross->getBounds(), Bounds (920, 40, 20, 20));
            EXPECT_TRUE (cross->isAlwaysOnTop());
        }

        // The accent bar of the e-mail screen, and its separator once a message shows.
        email.setVisible (true);
        // The accent bar's height on the left edge differs between compact and normal layouts.
        EXPECT_TRUE (near (probe (email, 5.0f, c.height == 600 ? 210.0f : 320.0f), juce::Colour (0xff006fff)));
        // Black at this point before any message, then grey within a tolerance of 10 once the
        // invalid address is reported.
        EXPECT_TRUE (near (probe (email, 300.0f, c.height == 600 ? 412.0f : 557.0f), juce::Colours::black));
        email.emailField.editor.setText ("nobody", false);
        email.requestPin();
        EXPECT_TRUE (near (probe (email, 300.0f, c.height == 600 ? 412.0f : 557.0f), juce::Colours::grey, 10));
    }
}
}
