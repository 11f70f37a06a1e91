#include "OnboardingTestSupport.h"

#include "engine/SonoveilAudioProcessor.h"
#include "storage/AssetsLoader.h"
#include "identity/EncipheredFile.h"
#include "identity/SabrelAPI.h"
#include "ui/onboarding/DownloadAndSuccessComponent.h"
#include "ui/onboarding/OnboardingManager.h"
#include "ui/onboarding/OnboardingText.h"
#include "ui/onboarding/ScanQRComponent.h"

#include <optional>

using namespace sonoveil::test;

namespace
{
const juce::String qrPath ("/qr-code-generator/v1.0");
const juce::String pullPath ("/pull-client/v1.1");
const juce::String noActivityText ("We recorded no activity from your smartphone, are you done?");
const juce::String damagedText ("Your profile arrived damaged or incomplete. Please try again.");

/** A clock the test advances by hand. */
struct ManualTicks : public TickSource
{
    void start (int intervalMs) override { running = true; interval = intervalMs; }
    void stop() override { running = false; }
    bool isRunning() const override { return running; }

    void tick()
    {
        if (running && onTick)
            onTick();
    }

    bool running = false;
    int interval = 0;
};

/** A click as the user makes it: JUCE delivers it on the message loop, and a disabled button
    ignores it. */
void click (juce::Button& button)
{
    button.triggerClick();
    pumpMessages (20);
}

/** A status-check answer reporting `requested` personalised profiles. */
juce::String statusAnswer (int requested, const juce::String& extra = {})
{
    return json (R"({"status_code": 200, "return_code": 0, "user_hrtf_info": {"status_code": 401, "return_code": 1,
                     "hrtf_requested": )" + juce::String (requested) + "}}", extra);
}

class QrTest : public OnboardingTest
{
protected:
    void SetUp() override
    {
        OnboardingTest::SetUp();
        origin = service->getOrigin();
    }

    /** A QR screen of the given height, visible, on a hand-driven clock. */
    std::unique_ptr<ScanQRComponent> makeScreen (int height = 800)
    {
        auto screen = std::make_unique<ScanQRComponent> (assets, height, *fixture.store, *processor);
        auto source = std::make_unique<ManualTicks>();
        ticks = source.get();
        screen->setTickSource (std::move (source));
        recordNavigation (*screen, requests);
        screen->setVisible (true);
        return screen;
    }

    /** Serves a QR code of one colour (same size every time) at `/files/<name>`. */
    void answerQrCode (juce::Colour colour, const juce::String& name = "qr.png", const juce::String& extra = {})
    {
        juce::Image image (juce::Image::RGB, 29, 29, true);
        image.clear (image.getBounds(), colour);
        juce::MemoryOutputStream png;
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, png));

        const auto file = fixture.getProgramFolder().getChildFile (name);
        ASSERT_TRUE (file.replaceWithData (png.getData(), png.getDataSize()));

        service->setAnswers (qrPath, json (R"({"status_code": 200, "return_code": 0, "qr_image_url": ")" + origin + "/files/"
                                           + name + "\"}", extra));
        service->setAnswers ("/files/" + name, fileAnswer (file));
    }

    static bool settle (ScanQRComponent& screen)
    {
        return pumpUntil ([&] { return ! screen.requestInFlight; }) && (pumpMessages (10), true);
    }

    /** The colour in the middle of the QR area. */
    static juce::Colour qrColour (ScanQRComponent& screen)
    {
        return probe (screen, (float) screen.getImageArea().getCentreX(), (float) screen.getImageArea().getCentreY(), 1.0f);
    }

    std::unique_ptr<SonoveilAudioProcessor> processor = std::make_unique<SonoveilAudioProcessor> (16);
    AssetsLoader assets { fixture.getProgramFolder().getFullPathName() };
    std::vector<Request> requests;
    ManualTicks* ticks = nullptr;
    juce::String origin;
};

//==================================================================================================
TEST_F (QrTest, QrCodePollingScheduleAndDone)
{
    fixture.addUser (ada);
    answerQrCode (juce::Colours::red);
    service->setAnswers (statusPath, statusAnswer (0));

    auto screen = makeScreen();
    screen->setInfo (ada);
    EXPECT_EQ (textOf (screen->retrievingText), "Retrieving QR Code ... ");
    EXPECT_FALSE (screen->doneButton.isEnabled());
    ASSERT_TRUE (settle (*screen));

    // The code is drawn over the whole of its area, and the screen says who is logged in.
    EXPECT_TRUE (screen->qrImage.isValid());
    EXPECT_EQ (screen->getImageArea(), juce::Rectangle<int> (80, 290, 250, 250));

    for (const auto& inside : { juce::Point<float> (81, 291), juce::Point<float> (205, 415), juce::Point<float> (328, 538) })
        EXPECT_TRUE (near (probe (*screen, inside.x, inside.y, 1.0f), juce::Colours::red)) << inside.toString();

    for (const auto& outside : { juce::Point<float> (76, 415), juce::Point<float> (205, 286), juce::Point<float> (334, 415) })
        EXPECT_FALSE (near (probe (*screen, outside.x, outside.y, 1.0f), juce::Colours::red)) << outside.toString();

    EXPECT_EQ (textOf (screen->loggedInText), "Logged in as: " + ada);
    EXPECT_EQ (textOf (screen->retrievingText), "");
    EXPECT_EQ (textOf (screen->statusText), "");
    EXPECT_EQ (fixture.load (ada).qr_status_code, 200);
    ASSERT_TRUE (ticks->isRunning());
    EXPECT_EQ (ticks->interval, 1000);

    // Checks that find nothing new change nothing on the screen; the clock stops by itself.
    std::vector<int> pollTicks;
    int stoppedAt = -1;

    for (int t = 0; t < 260 && ticks->isRunning(); ++t)
    {
        ticks->tick();

        if (! ticks->isRunning())
            stoppedAt = t;

        if (screen->requestInFlight)
        {
            pollTicks.push_back (t);

            // Ticks while a check runs neither count nor start another check.
            ticks->tick();
            ++t;
            EXPECT_TRUE (screen->requestInFlight);
            ASSERT_TRUE (settle (*screen));
        }
    }

    EXPECT_EQ (pollTicks, (std::vector<int> { 59, 81, 103, 125, 147, 169, 191, 213, 235 }));
    EXPECT_EQ (stoppedAt, 241);
    EXPECT_EQ (requestsTo (statusPath), 9);
    EXPECT_TRUE (requests.empty());
    EXPECT_EQ (textOf (screen->statusText), "");

    // Around the last tick that may check: 238 still checks, 239 no more.
    for (const auto& [tick, checks] : std::vector<std::pair<int, bool>> { { 238, true }, { 239, false } })
    {
        ticks->start (1000);
        screen->tickCount = tick;
        screen->pollCounter = 40;
        ticks->tick();
        EXPECT_EQ (screen->requestInFlight, checks) << tick;
        ASSERT_TRUE (settle (*screen));
    }

    // "Done" that finds nothing new says so and ends the polling.
    ticks->start (1000);
    screen->tickCount = 10;
    click (screen->doneButton);
    ASSERT_TRUE (settle (*screen));
    EXPECT_EQ (requestsTo (statusPath), 11);
    EXPECT_EQ (textOf (screen->statusText), noActivityText);
    EXPECT_FALSE (ticks->isRunning());
    EXPECT_FALSE (screen->userInitiatedCheck);
}

TEST_F (QrTest, TheCodeIsScaledWithoutBlurringItsModules)
{
    // A 29-module code drawn over 250 pixels: every screen pixel must be one module's colour,
    // never a blend of two, or a phone's camera sees soft module edges.
    juce::Image code (juce::Image::RGB, 29, 29, true);

    for (int y = 0; y < code.getHeight(); ++y)
        for (int x = 0; x < code.getWidth(); ++x)
            code.setPixelAt (x, y, (x + y) % 2 == 0 ? juce::Colours::black : juce::Colours::white);

    auto screen = makeScreen();
    screen->qrImage = code;
    screen->qrShown = true;

    const auto area = screen->getImageArea();
    const auto snapshot = screen->createComponentSnapshot (area, true, 1.0f);
    int blended = 0;

    for (int y = 0; y < snapshot.getHeight(); ++y)
        for (int x = 0; x < snapshot.getWidth(); ++x)
            if (const auto pixel = snapshot.getPixelAt (x, y); ! near (pixel, juce::Colours::black) && ! near (pixel, juce::Colours::white))
                ++blended;

    EXPECT_EQ (blended, 0) << "of " << area.getWidth() * area.getHeight() << " pixels";
}

TEST_F (QrTest, FailedQrRequestsOfferARetryAndEachAnswerShowsItsOwnImage)
{
    fixture.addUser (ada);

    struct Case
    {
        const char* what;
        juce::String answer;
        juce::String message;
    };

    const std::vector<Case> cases {
        { "no answer", R"({"drop": true})", onboarding::connectionMessage },
        { "no image address", json (R"({"status_code": 200, "return_code": 0})"),
          "We could not download your QR code, please press the Refresh Icon to continue" },
        { "image is not a picture", json (R"({"status_code": 200, "return_code": 0, "qr_image_url": ")" + origin + R"(/files/junk"})"),
          "We could not download your QR code, please press the Refresh Icon to continue" },
        { "refused", json (R"({"status_code": 403, "return_code": 2, "message": "Not for this account"})"), "Not for this account" },
    };

    service->setAnswers ("/files/junk", R"({"size": 300})");
    auto screen = makeScreen();
    bool first = true;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        service->setAnswers (qrPath, c.answer);

        if (first)
            screen->setInfo (ada);
        else
            click (screen->refreshButton);

        first = false;
        ASSERT_TRUE (settle (*screen));

        EXPECT_EQ (textOf (screen->statusText), c.message);
        EXPECT_EQ (screen->qrAreaButton.getParentComponent(), screen.get());
        EXPECT_EQ (screen->refreshButton.getParentComponent(), screen.get());
        EXPECT_EQ (screen->qrAreaButton.getBounds(), juce::Rectangle<int> (80, 289, 250, 250));
        EXPECT_EQ (screen->refreshButton.getBounds(), juce::Rectangle<int> (165, 372, 84, 84));
        EXPECT_FALSE (screen->qrImage.isValid());
        EXPECT_FALSE (ticks->isRunning());
    }

    // Either retry control asks again; while that runs neither reacts.
    answerQrCode (juce::Colours::red, "first.png", R"("delay": 0.3)");
    click (screen->qrAreaButton);
    EXPECT_TRUE (screen->requestInFlight);
    EXPECT_EQ (textOf (screen->retrievingText), "Retrieving QR Code ... ");
    click (screen->refreshButton);
    click (screen->qrAreaButton);
    ASSERT_TRUE (settle (*screen));
    EXPECT_EQ (requestsTo (qrPath), (int) cases.size() + 1);
    EXPECT_EQ (screen->qrAreaButton.getParentComponent(), nullptr);
    EXPECT_EQ (screen->refreshButton.getParentComponent(), nullptr);
    EXPECT_TRUE (near (qrColour (*screen), juce::Colours::red));

    // A second code of the same size in other bytes replaces the first on the screen.
    answerQrCode (juce::Colours::lime, "second.png");
    screen->setInfo (ada);
    ASSERT_TRUE (settle (*screen));
    EXPECT_TRUE (near (qrColour (*screen), juce::Colours::lime));
}

TEST_F (QrTest, WhatAStatusAnswerMeans)
{
    struct Case
    {
        const char* what;
        juce::NamedValueSet record;
        juce::String answer;
        bool byDone;
        std::optional<View> view;
        juce::String message;
    };

    const auto error401 = "User authentication error. Please contact support at " + onboarding::getSupportAddress()
                        + ". \nYour support ID is : x-17";

    const std::vector<Case> cases {
        { "photograph counted already", { { "img_id", "img_ada_3" } }, statusAnswer (3), true, {}, noActivityText },
        { "a newer photograph", { { "img_id", "img_ada_3" } }, statusAnswer (4), false, View::downloadAfterQrCode, {} },
        { "first photograph", {}, statusAnswer (1), false, View::downloadAfterQrCode, {} },
        { "id without a count", { { "img_id", "7" } }, statusAnswer (7), true, {}, noActivityText },
        { "id with a count that is no number", { { "img_id", "img_x" } }, statusAnswer (2), true, {}, noActivityText },
        { "nothing requested, automatic", {}, statusAnswer (0), false, {}, {} },
        { "nothing requested, by Done", {}, statusAnswer (0), true, {}, noActivityText },
        { "service error", {}, json (R"({"exec_id": "x-17", "status_code": 401, "return_code": 2})"), true, {}, error401 },
        { "no answer", {}, R"({"drop": true})", false, {}, onboarding::connectionMessage },
    };

    answerQrCode (juce::Colours::red);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        fixture.store->removeUser (ada);
        fixture.addUser (ada, c.record);
        service->setAnswers (statusPath, c.answer);
        requests.clear();

        auto screen = makeScreen();
        screen->existingUser = true;
        screen->setInfo (ada);
        ASSERT_TRUE (settle (*screen));

        if (c.byDone)
        {
            screen->done();
        }
        else
        {
            screen->tickCount = ScanQRComponent::firstPollTick;
            ticks->tick();
        }

        EXPECT_TRUE (screen->requestInFlight);
        ASSERT_TRUE (settle (*screen));

        EXPECT_EQ (textOf (screen->statusText), c.message);
        ASSERT_EQ (requests.size(), c.view.has_value() ? 1u : 0u);

        if (c.view)
        {
            EXPECT_EQ (requests[0].view, *c.view);
            EXPECT_TRUE (requests[0].a) << "passes existingUser on";
            EXPECT_FALSE (requests[0].b);
        }

        // After a check by "Done" that finds nothing or fails, polling has ended.
        if (c.byDone)
        {
            EXPECT_FALSE (ticks->isRunning());
        }
    }
}

TEST_F (QrTest, TheCloseCrossLeavesAfterOneLastCheck)
{
    struct Case
    {
        const char* what;
        juce::NamedValueSet record;
        juce::String answer;
        View view;
        bool a;
    };

    const auto ready = json (R"({"status_code": 200, "return_code": 0, "halvern_update_info": {"status_code": 200, "return_code": 3}})");

    const std::vector<Case> cases {
        { "first-time, generic, no profile", { { "isFirstTimeUser", true }, { "isGenericMode", true } }, ready, View::eMail, false },
        { "first-time, generic, with profile", { { "isFirstTimeUser", true }, { "isGenericMode", true }, { "id", "g1" } },
          R"({"drop": true})", View::close, true },
        { "first-time, check failed", { { "isFirstTimeUser", true } }, R"({"drop": true})", View::eMail, false },
        { "known user, profile ready", {}, ready, View::downloadAfterQrCode, false },
        { "known user, nothing ready", {}, statusAnswer (0), View::close, false },
        { "not stored", {}, statusAnswer (0), View::close, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        service->reset();
        answerQrCode (juce::Colours::red);
        fixture.store->removeUser (ada);

        if (juce::String (c.what) != "not stored")
            fixture.addUser (ada, c.record);

        service->setAnswers (statusPath, c.answer);
        requests.clear();

        auto screen = makeScreen();
        screen->setInfo (ada);
        screen->closeScreen();
        ASSERT_TRUE (settle (*screen));
        EXPECT_EQ (requestsTo (statusPath), 0) << "ignored while the QR request runs";
        service->reset();
        service->setAnswers (statusPath, c.answer);

        click (screen->closeButton);
        ASSERT_TRUE (settle (*screen));

        EXPECT_EQ (requestsTo (statusPath), 1);
        ASSERT_EQ (requests.size(), 1u);
        EXPECT_EQ (requests[0].view, c.view);
        EXPECT_EQ (requests[0].a, c.a);
        EXPECT_EQ (requests[0].user, ada);
    }
}

TEST_F (QrTest, SkippingAsksForConfirmation)
{
    fixture.addUser (ada);
    answerQrCode (juce::Colours::red);

    for (const int height : { 800, 600 })
    {
        SCOPED_TRACE (height);
        requests.clear();
        links.addresses.clear();

        auto screen = makeScreen (height);
        screen->skipOffered = true;
        screen->setInfo (ada);
        ASSERT_TRUE (settle (*screen));

        EXPECT_TRUE (screen->skipButton.isVisible());
        EXPECT_FALSE (ticks->isRunning()) << "no polling while Skip is offered";
        EXPECT_EQ (screen->skipButton.getBounds(),
                   height == 800 ? juce::Rectangle<int> (80, 622, 128, 38) : juce::Rectangle<int> (40, 472, 128, 38));
        EXPECT_EQ (screen->statusText.getBounds(),
                   height == 800 ? juce::Rectangle<int> (247, 612, 540, 62) : juce::Rectangle<int> (185, 470, 540, 62));
        EXPECT_EQ (screen->retrievingText.getParentComponent() != nullptr, height == 800);
        EXPECT_EQ (screen->loggedInText.getParentComponent() != nullptr, height == 800);

        auto& layer = screen->confirmLayer;
        auto& popUp = layer.popUp;
        const std::vector<juce::Component*> controls { &screen->doneButton, &screen->skipButton, &screen->logoButton,
                                                       &screen->closeButton, &screen->watchButton };
        const auto enabledControls = [&]
        {
            return (int) std::count_if (controls.begin(), controls.end(), [] (auto* c) { return c->isEnabled(); });
        };

        for (auto* leave : { static_cast<juce::Button*> (&popUp.backButton), static_cast<juce::Button*> (&popUp.closeButton) })
        {
            click (screen->skipButton);
            EXPECT_TRUE (layer.isVisible() && layer.isAlwaysOnTop());
            EXPECT_EQ (layer.getBounds(), juce::Rectangle<int> (0, 0, 1000, height));
            EXPECT_EQ (popUp.getBounds(),
                       height == 800 ? juce::Rectangle<int> (300, 301, 400, 198) : juce::Rectangle<int> (260, 190, 400, 198));
            EXPECT_EQ (enabledControls(), 0);

            click (*leave);
            EXPECT_FALSE (layer.isVisible() || layer.isAlwaysOnTop());
            EXPECT_EQ (enabledControls(), 5);
        }

        EXPECT_EQ (popUp.backButton.getBounds(), juce::Rectangle<int> (76, 119, 99, 38));
        EXPECT_EQ (popUp.confirmButton.getBounds(), juce::Rectangle<int> (195, 119, 130, 38));
        EXPECT_EQ (popUp.closeButton.getBounds(), juce::Rectangle<int> (375, 15, 10, 10));

        // The layer dims the screen beneath it to 40 %.
        click (screen->skipButton);
        EXPECT_TRUE (near (qrColour (*screen), juce::Colour (0x66, 0, 0), 4)) << qrColour (*screen).toString();

        click (popUp.confirmButton);
        ASSERT_EQ (requests.size(), 1u);
        EXPECT_EQ (requests[0].view, View::downloadAfterQrCode);
        EXPECT_FALSE (requests[0].a);
        EXPECT_TRUE (requests[0].b);

        // Shown again, the screen comes without the layer.
        screen->setVisible (false);
        screen->setVisible (true);
        EXPECT_FALSE (layer.isVisible());
        EXPECT_EQ (enabledControls(), 5);

        click (screen->watchButton);
        EXPECT_EQ (links.addresses, std::vector<juce::String> { ScanQRComponent::getVideoAddress() });
    }
}

TEST_F (QrTest, ARunningRequestIsNeverRedirected)
{
    fixture.addUser (ada);
    fixture.addUser (bob);
    answerQrCode (juce::Colours::red);
    service->setAnswers (qrPath, json (R"({"status_code": 200, "return_code": 0, "qr_image_url": ")" + origin
                                       + R"(/files/qr.png"})", R"("delay": 0.4)"));

    // The same user again: the running request answers for both calls.
    auto screen = makeScreen();
    screen->setInfo (ada);
    screen->setInfo (ada);
    ASSERT_TRUE (settle (*screen));
    EXPECT_EQ (requestsTo (qrPath), 1);
    EXPECT_EQ (textOf (screen->loggedInText), "Logged in as: " + ada);

    // Another user: the first request is given up, and neither its answer nor its store update
    // arrives.
    service->reset();
    answerQrCode (juce::Colours::red);
    service->setAnswers (qrPath, json (R"({"status_code": 201, "return_code": 0, "message": "slow"})", R"("delay": 0.4)"));
    fixture.store->removeUser (ada);
    fixture.addUser (ada);
    screen->setInfo (ada);
    ASSERT_TRUE (pumpUntil ([&] { return requestsTo (qrPath) == 1; }));
    answerQrCode (juce::Colours::red);
    screen->setInfo (bob);
    ASSERT_TRUE (settle (*screen));
    pumpMessages (600);

    EXPECT_EQ (requestsTo (qrPath), 2);
    EXPECT_EQ (textOf (screen->loggedInText), "Logged in as: " + bob);
    EXPECT_EQ (textOf (screen->statusText), "");
    EXPECT_EQ (fixture.load (ada).qr_status_code, 0);
    EXPECT_EQ (fixture.load (bob).qr_status_code, 200);
}

//==================================================================================================
/** The screens inside their manager, which is inside a window that hides it. */
class QrFlowTest : public QrTest
{
protected:
    void SetUp() override
    {
        QrTest::SetUp();
        manager->setSize (1000, 800);
        window.addChildComponent (*manager);
        window.setVisible (true);
        auto source = std::make_unique<ManualTicks>();
        ticks = source.get();
        manager->qrScreen.setTickSource (std::move (source));
    }

    void TearDown() override
    {
        window.removeChildComponent (manager.get());
        QrTest::TearDown();
    }

    juce::Component window;
    std::unique_ptr<OnboardingManager> manager = std::make_unique<OnboardingManager> (assets, 800, *fixture.store, *processor);
};

TEST_F (QrFlowTest, YesImSureLeadsToTheGenericDownload)
{
    fixture.addUser (ada, { { "isGenericMode", true } });
    answerQrCode (juce::Colours::red);
    service->setAnswers (pullPath, json (R"({"status_code": 200, "return_code": 0, "generic_hrtf_info": {"status_code": 500}})"));

    auto& qr = manager->qrScreen;
    qr.skipOffered = true;
    manager->continueFromQR();
    ASSERT_TRUE (settle (qr));

    click (qr.skipButton);
    click (qr.confirmLayer.popUp.confirmButton);
    pumpMessages (20);

    auto& download = manager->downloadScreen;
    EXPECT_TRUE (download.isVisible());
    EXPECT_FALSE (qr.isVisible());
    EXPECT_TRUE (download.genericProfile);
    EXPECT_FALSE (download.existingUser);
    ASSERT_TRUE (pumpUntil ([&] { return ! download.busy; }));

    const auto sent = service->getRequests (pullPath);
    ASSERT_EQ (sent.size(), 1);
    EXPECT_TRUE (sent[0].getProperty ("body", {}).toString().contains ("send_generic_hrtf"));
}

TEST_F (QrFlowTest, HidingTheOnboardingStopsPollingAndDropsLateAnswers)
{
    fixture.addUser (ada);
    answerQrCode (juce::Colours::red);
    auto& qr = manager->qrScreen;
    manager->continueFromQR();
    ASSERT_TRUE (settle (qr));
    ASSERT_TRUE (ticks->isRunning());

    // Hidden from above (the editor hides the whole onboarding): the next tick ends the polling.
    manager->setVisible (false);
    qr.tickCount = ScanQRComponent::firstPollTick;
    ticks->tick();
    EXPECT_FALSE (ticks->isRunning());
    EXPECT_FALSE (qr.requestInFlight);

    // An answer that would move on to the download arrives after the onboarding was hidden.
    manager->setVisible (true);
    service->setAnswers (statusPath, statusAnswer (1, R"("delay": 0.3)"));
    qr.done();
    ASSERT_TRUE (pumpUntil ([&] { return requestsTo (statusPath) == 1; }));
    manager->setVisible (false);
    ASSERT_TRUE (settle (qr));
    pumpMessages (50);

    EXPECT_TRUE (qr.isVisible());
    EXPECT_FALSE (manager->downloadScreen.isVisible());
    EXPECT_EQ (requestsTo (pullPath), 0);
    EXPECT_TRUE (qr.doneButton.isEnabled()) << "the screen is ready for a later showing";
}

//==================================================================================================
class DownloadTest : public QrTest
{
protected:
    corvex::ComboBoxPersistenceManager& store = processor->renderer.userBank;

    std::unique_ptr<DownloadAndSuccessComponent> makeDownloadScreen (int height = 800)
    {
        auto screen = std::make_unique<DownloadAndSuccessComponent> (assets, height, store, *processor);
        auto source = std::make_unique<ManualTicks>();
        ticks = source.get();
        screen->setTickSource (std::move (source));
        recordNavigation (*screen, requests);
        return screen;
    }

    void answerProfile (bool generic, const juce::String& id, const juce::String& fileAnswerJson)
    {
        const auto entry = generic ? R"({"id": ")" + id + R"(", "url": ")" + origin + R"(/files/profile", "name": "Generic"})"
                                   : R"({"hrtf_id": ")" + id + R"(", "hrtf_url": ")" + origin + R"(/files/profile", "img_id": "img_1"})";

        service->setAnswers (pullPath, generic ? json (R"({"status_code": 200, "return_code": 0, "generic_hrtf_info": {"status_code": 200,
                                                          "return_code": 0, "urls": [)" + entry + "]}}")
                                               : json (R"({"status_code": 200, "return_code": 0, "urls": [)" + entry + "]}"));
        service->setAnswers ("/files/profile", fileAnswerJson);
    }

    static juce::String line (const DownloadAndSuccessComponent& screen, int index)
    {
        return screen.textLines[(size_t) index].text;
    }

    /** A record of the given members in the processor's store. */
    void addRecord (const juce::String& email, const juce::NamedValueSet& members)
    {
        addStoredRecord (store, email, members);
    }

    corvex::UserData record (const juce::String& user)
    {
        corvex::UserData data;
        EXPECT_TRUE (store.loadData (user, data));
        return data;
    }
};

TEST_F (DownloadTest, ASavedProfileEndsOnTheSuccessPageAndRecallsInTheRenderer)
{
    struct Case
    {
        bool generic;
        bool returning;
        juce::String lines[4];
    };

    for (const auto& c : std::vector<Case> { { false, false, { "", "Your personalized profile", "is ready to go!", "" } },
                                             { true, false, { "", "Your profile", "is ready to go!", "" } },
                                             { false, true, { "Welcome back! We ", "found your existing", "profile and downloaded", "it for you!" } } })
    {
        SCOPED_TRACE (juce::String (c.generic ? "generic" : "personal") + (c.returning ? ", returning" : ""));
        store.removeUser (ada);
        store.createData (ada, ! c.generic);
        store.setHRTFUpdateShown (ada, true);
        store.setGenericMode (ada, ! c.generic);
        const auto id = juce::String (c.generic ? "generic_" : "hrtf_") + (c.returning ? "r" : "n");
        answerProfile (c.generic, id, fileAnswer (getSofaFixture()));
        requests.clear();

        auto screen = makeDownloadScreen();
        screen->genericProfile = c.generic;
        screen->setInfo (ada);
        screen->returningUser = c.returning;
        screen->setVisible (true);
        EXPECT_EQ (line (*screen, 1), "Contacting server.");
        EXPECT_TRUE (screen->busy);
        EXPECT_FALSE (screen->retryButton.isEnabled());
        ASSERT_TRUE (pumpUntil ([&] { return ! screen->busy; }));

        for (int tick = 1; tick <= 8; ++tick)
        {
            ticks->tick();
            EXPECT_TRUE (line (*screen, 1).startsWith ("Downloading HRTF.")) << tick;
            EXPECT_EQ (screen->getStartedButton.getParentComponent(), nullptr) << tick;
        }

        ticks->tick();
        EXPECT_EQ (screen->getStartedButton.getParentComponent(), screen.get());
        EXPECT_EQ (screen->getStartedButton.getBounds(), juce::Rectangle<int> (800, 454, 120, 40));
        EXPECT_EQ (screen->closeButton.getParentComponent(), nullptr);
        EXPECT_FALSE (ticks->isRunning());

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (line (*screen, i), c.lines[i]);

        const auto data = record (ada);
        EXPECT_FALSE (data.hrtfUpdateShownID);
        EXPECT_EQ (data.isGenericMode, c.generic);

        // The profile file holds the served SOFA set, enciphered, and the renderer takes it.
        juce::MemoryBlock served;
        ASSERT_TRUE (getSofaFixture().loadFileAsData (served));
        const auto stored = sonoveil::cipher::readFile (juce::File (store.getHrtfPath (0)), getEncryptionKeyData());
        ASSERT_TRUE (stored.has_value());
        EXPECT_TRUE (*stored == served);
        EXPECT_TRUE (juce::File (store.getHrtfPath (0)).getFileName() == id);
        EXPECT_TRUE (processor->recallProfile (0));

        // "Get Started!" tells the listener, then closes.
        struct Listener : corvex::OnboardingListener
        {
            void presetsChanged (const juce::String& user, bool stored, bool noTutorial) override
            {
                calls.add (user + (stored ? " stored" : "") + (noTutorial ? " known" : ""));
            }

            juce::StringArray calls;
        } listener;

        screen->onboardingListener = &listener;
        screen->existingUser = true;
        click (screen->getStartedButton);
        EXPECT_EQ (listener.calls, juce::StringArray (ada + " stored known"));
        ASSERT_EQ (requests.size(), 1u);
        EXPECT_EQ (requests[0].view, View::close);
        EXPECT_FALSE (requests[0].a);
    }
}

TEST_F (DownloadTest, FailedDownloadsShowTheReasonWithRetryAndTheCross)
{
    const auto support = onboarding::getSupportAddress();

    struct Case
    {
        const char* what;
        bool generic;
        juce::String answer;
        juce::String message;     // empty: back to the QR screen
    };

    const std::vector<Case> cases {
        { "no answer", false, R"({"drop": true})", onboarding::connectionMessage },
        { "no photograph yet", false, json (R"({"status_code": 400, "return_code": 6})"), {} },
        { "profile trouble", false, json (R"({"exec_id": "e5", "status_code": 500, "return_code": 5})"),
          "We are facing trouble creating your personalized profile. Please contact support at " + support + ". Your support ID is : e5" },
        { "no new profile", false, json (R"({"status_code": 403, "return_code": 2})"), "New HRTF unavailable. Have you submitted an image yet?" },
        { "generic refused", true, json (R"({"exec_id": "e6", "status_code": 200, "generic_hrtf_info": {"status_code": 403, "return_code": 0}})"),
          "Unauthorized product. Please contact support at " + support + ". Your support ID is : e6" },
        { "generic, no answer object", true, json (R"({"status_code": 200})"), onboarding::connectionMessage },
    };

    store.createData (ada, true);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        service->setAnswers (pullPath, c.answer);
        requests.clear();

        auto screen = makeDownloadScreen();
        screen->genericProfile = c.generic;
        screen->setInfo (ada);
        screen->existingUser = true;
        screen->setVisible (true);
        ASSERT_TRUE (pumpUntil ([&] { return ! screen->busy; }));

        EXPECT_EQ (textOf (screen->messageText), c.message);

        if (c.message.isEmpty())
        {
            ASSERT_EQ (requests.size(), 1u);
            EXPECT_EQ (requests[0].view, View::qrCode);
            EXPECT_TRUE (requests[0].a);
            EXPECT_EQ (screen->retryButton.getParentComponent(), nullptr);
        }
        else
        {
            EXPECT_TRUE (requests.empty());
            EXPECT_TRUE (screen->errorShown);
            EXPECT_EQ (screen->retryButton.getParentComponent(), screen.get());
            EXPECT_EQ (screen->closeButton.getParentComponent(), screen.get());
            EXPECT_FALSE (screen->progressBar.isVisible());
            EXPECT_FALSE (ticks->isRunning());
        }
    }
}

TEST_F (DownloadTest, AServerErrorPageAndADamagedDownloadSayWhatHappened)
{
    const auto support = onboarding::getSupportAddress();
    const auto profileSize = (int) getSofaFixture().getSize();

    struct Case
    {
        const char* what;
        juce::String pullAnswer;   // empty: a profile is offered
        juce::String fileAnswer;
        juce::String message;
    };

    const std::vector<Case> cases {
        { "a proxy's error page", R"({"status": 500, "text": "<html><body>Internal Server Error</body></html>"})", {},
          "Internal server error. Please contact support at " + support },
        { "a server error with its request id", json (R"({"exec_id": "e7", "status_code": 503})"), {},
          "Server error (503). Please contact support at " + support + ". Your support ID is : e7" },
        { "a download cut short", {}, fileAnswer (getSofaFixture(), R"("length": )" + juce::String (profileSize * 2)), damagedText },
        { "a download that is no profile", {}, R"({"size": 4000})", damagedText },
    };

    store.createData (ada, true);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        service->reset();
        answerProfile (false, "hrtf_new", c.fileAnswer.isNotEmpty() ? c.fileAnswer : juce::String ("{}"));

        if (c.pullAnswer.isNotEmpty())
            service->setAnswers (pullPath, c.pullAnswer);

        auto screen = makeDownloadScreen();
        screen->setInfo (ada);
        screen->existingUser = true;
        screen->setVisible (true);
        ASSERT_TRUE (pumpUntil ([&] { return ! screen->busy; }));

        EXPECT_EQ (textOf (screen->messageText), c.message);
        EXPECT_TRUE (screen->errorShown);
        EXPECT_FALSE (fixture.getProgramFolder().getChildFile ("hrtf_new").exists());
    }
}

TEST_F (DownloadTest, AFailedProfileDownloadSaysWhatWentWrong)
{
    const auto support = onboarding::getSupportAddress();
    const auto profileSize = (int) getSofaFixture().getSize();

    // The first half of the profile, served whole under its own length.
    const juce::TemporaryFile half;
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (getSofaFixture().loadFileAsData (bytes));
        ASSERT_TRUE (half.getFile().replaceWithData (bytes.getData(), bytes.getSize() / 2));
    }

    struct Case
    {
        const char* what;
        juce::String fileAnswer;
        juce::String message;
    };

    const std::vector<Case> cases {
        { "500 with the service's request id", json (R"({"exec_id": "d500", "status_code": 500, "message": "storage down"})", R"("status": 500)"),
          "Internal server error. Please contact support at " + support + ". Your support ID is : d500" },
        { "500 with an HTML page", R"({"status": 500, "text": "<html><body>Internal Server Error</body></html>"})",
          "Internal server error. Please contact support at " + support },
        { "no answer", R"({"delay": 5})", onboarding::connectionMessage },
        { "connection broken off mid-body", fileAnswer (getSofaFixture(), R"("reset": 2000)"), onboarding::connectionMessage },
        { "body shorter than its announced length", fileAnswer (getSofaFixture(), R"("length": )" + juce::String (profileSize * 2)),
          damagedText },
        { "a truncated profile", fileAnswer (half.getFile()), damagedText },
        { "no profile at all", R"({"size": 4000})", damagedText },
    };

    // A download unanswered for two seconds has timed out.
    auto settings = service->makeClientSettings();
    settings.downloadDeadlineMs = 2000;
    const ScopedServiceSettings shortDownloads (settings);

    addRecord (bob, { { "id", "generic_old" }, { "hrtf_id", "hrtf_old" } });

    for (const bool generic : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (generic ? "generic: " : "personal: ") + c.what);
            service->reset();
            answerProfile (generic, "profile_new", c.fileAnswer);
            requests.clear();

            auto screen = makeDownloadScreen();
            screen->genericProfile = generic;
            screen->setInfo (bob);
            screen->existingUser = true;
            screen->setVisible (true);
            ASSERT_TRUE (pumpUntil ([&] { return ! screen->busy; }, 10000));

            EXPECT_EQ (textOf (screen->messageText), c.message);
            EXPECT_EQ (requestsTo ("/files/profile"), 1);
            EXPECT_TRUE (screen->errorShown);
            EXPECT_EQ (screen->retryButton.getParentComponent(), screen.get());
            EXPECT_EQ (screen->closeButton.getParentComponent(), screen.get());
            EXPECT_TRUE (requests.empty());

            // Nothing of a bad answer is kept.
            EXPECT_FALSE (fixture.getProgramFolder().getChildFile ("profile_new").exists());
            EXPECT_EQ (record (bob).id, "generic_old");
            EXPECT_EQ (record (bob).hrtf_id, "hrtf_old");
        }
    }
}

TEST_F (DownloadTest, TheCrossAfterAFailureLeavesAsTheRecordCallsFor)
{
    struct Case
    {
        const char* what;
        bool generic, existing;
        juce::NamedValueSet record;
        View view;
        bool a;
        bool told;      // checked with the service first, then the listener told
    };

    const std::vector<Case> cases {
        { "generic, first-time, no profile", true, false, { { "isFirstTimeUser", true } }, View::eMail, false, false },
        { "generic, first-time, with profile", true, false, { { "isFirstTimeUser", true }, { "id", "g1" } }, View::close, false, false },
        { "generic, known, no profile", true, true, {}, View::close, true, false },
        { "personal, first-time in generic mode", false, false, { { "isFirstTimeUser", true }, { "isGenericMode", true } },
          View::eMail, false, false },
        { "personal, known, existing user", false, true, { { "hrtf_id", "h1" } }, View::close, false, true },
        { "personal, known, generic mode without profile", false, false, { { "isGenericMode", true } }, View::close, true, false },
    };

    struct Listener : corvex::OnboardingListener
    {
        void presetsChanged (const juce::String& user, bool, bool) override { calls.add (user); }
        juce::StringArray calls;
    } listener;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        service->reset();
        service->setAnswers (pullPath, R"({"drop": true})");
        service->setAnswers (statusPath, statusAnswer (0));
        store.removeUser (ada);
        addRecord (ada, c.record);
        requests.clear();
        listener.calls.clear();

        auto screen = makeDownloadScreen();
        screen->onboardingListener = &listener;
        screen->genericProfile = c.generic;
        screen->setInfo (ada);
        screen->existingUser = c.existing;
        screen->setVisible (true);
        ASSERT_TRUE (pumpUntil ([&] { return ! screen->busy; }));
        ASSERT_EQ (screen->closeButton.getParentComponent(), screen.get());

        click (screen->closeButton);
        ASSERT_TRUE (pumpUntil ([&] { return ! screen->busy; }));

        EXPECT_EQ (requestsTo (statusPath), c.told ? 1 : 0);
        EXPECT_EQ (listener.calls, c.told ? juce::StringArray (ada) : juce::StringArray());
        ASSERT_EQ (requests.size(), 1u);
        EXPECT_EQ (requests[0].view, c.view);
        EXPECT_EQ (requests[0].a, c.a);
    }
}

TEST_F (DownloadTest, AnUnsavedProfileOffersRetryWhichIgnoresClicksWhileBusy)
{
    store.createData (ada, true);
    answerProfile (false, "hrtf_bad", R"({"size": 4000})");

    auto screen = makeDownloadScreen (600);
    screen->setInfo (ada);
    screen->setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return ! screen->busy; }));

    EXPECT_EQ (textOf (screen->messageText), damagedText);
    EXPECT_EQ (screen->retryButton.getBounds(), juce::Rectangle<int> (800, 325, 120, 40));
    EXPECT_EQ (screen->retryButton.getParentComponent(), screen.get());
    EXPECT_EQ (screen->closeButton.getParentComponent(), screen.get());
    EXPECT_FALSE (fixture.getProgramFolder().getChildFile ("hrtf_bad").exists());

    // Retried against a slow service: more clicks meanwhile change nothing.
    service->reset();
    answerProfile (false, "hrtf_good", fileAnswer (getSofaFixture(), R"("delay": 0.3)"));
    click (screen->retryButton);
    EXPECT_TRUE (screen->busy);
    EXPECT_EQ (line (*screen, 1), "Contacting server.");
    EXPECT_FALSE (screen->errorShown);
    click (screen->retryButton);
    click (screen->closeButton);
    ASSERT_TRUE (pumpUntil ([&] { return ! screen->busy; }));

    EXPECT_EQ (requestsTo (pullPath), 1);
    EXPECT_TRUE (requests.empty());
    EXPECT_EQ (textOf (screen->messageText), "");

    for (int tick = 0; tick < 9; ++tick)
        ticks->tick();

    EXPECT_EQ (screen->getStartedButton.getParentComponent(), screen.get());
    EXPECT_EQ (record (ada).hrtf_id, "hrtf_good");
}

TEST_F (DownloadTest, ANewRequestWhileOneRunsReplacesIt)
{
    store.createData (ada, false);
    store.createData (bob, true);

    // Ada's generic set comes slowly; Bob's personal profile is served next.
    service->setAnswers (pullPath, "[" + json (R"({"status_code": 200, "generic_hrtf_info": {"status_code": 200, "return_code": 0,
        "urls": [{"id": "generic_slow", "url": ")" + origin + R"(/files/profile"}]}})", R"("delay": 0.4)") + ", "
        + json (R"({"status_code": 200, "return_code": 0, "urls": [{"hrtf_id": "hrtf_bob", "hrtf_url": ")" + origin
                + R"(/files/profile", "img_id": "img_1"}]})") + "]");
    service->setAnswers ("/files/profile", fileAnswer (getSofaFixture()));

    auto screen = makeDownloadScreen();
    screen->genericProfile = true;
    screen->setInfo (ada);
    screen->setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return requestsTo (pullPath) == 1; }));

    screen->genericProfile = false;
    screen->setInfo (bob);
    ASSERT_TRUE (pumpUntil ([&] { return ! screen->busy; }));
    pumpMessages (600);

    for (int tick = 0; tick < 9; ++tick)
        ticks->tick();

    EXPECT_EQ (line (*screen, 1), "Your personalized profile");
    EXPECT_EQ (record (bob).hrtf_id, "hrtf_bob");
    EXPECT_FALSE (record (bob).isGenericMode);
    EXPECT_EQ (record (ada).id, "") << "the replaced request wrote nothing";
    EXPECT_FALSE (fixture.getProgramFolder().getChildFile ("generic_slow").exists());
}

TEST_F (DownloadTest, ScreensDestroyedWhileTheServiceHoldsARequestLeaveAtOnce)
{
    store.createData (ada, true);
    service->setAnswers (qrPath, json (R"({"status_code": 200, "return_code": 0})", R"("delay": 30)"));
    service->setAnswers (pullPath, json (R"({"status_code": 200, "return_code": 0})", R"("delay": 30)"));

    for (const auto& path : { qrPath, pullPath })
    {
        SCOPED_TRACE (path);
        std::unique_ptr<juce::Component> screen;

        if (path == qrPath)
        {
            auto qr = std::make_unique<ScanQRComponent> (assets, 800, store, *processor);
            qr->setInfo (ada);
            screen = std::move (qr);
        }
        else
        {
            auto download = std::make_unique<DownloadAndSuccessComponent> (assets, 800, store, *processor);
            download->setInfo (ada);
            screen = std::move (download);
        }

        screen->setVisible (true);
        ASSERT_TRUE (pumpUntil ([&] { return requestsTo (path) == 1; }));

        const auto start = juce::Time::getMillisecondCounter();
        screen.reset();
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u) << "leaving waited on the held answer";
        pumpMessages (100);
        EXPECT_EQ (record (ada).qr_status_code, 0);
    }
}

TEST_F (DownloadTest, TheProgressBarIsShownOnlyWithItsScreen)
{
    // A shown progress bar animates on a timer of its own, even inside a hidden screen.
    auto screen = makeDownloadScreen();
    EXPECT_FALSE (screen->progressBar.isVisible()) << "a screen not shown yet";

    screen->setVisible (true);
    EXPECT_TRUE (screen->progressBar.isVisible());

    screen->setVisible (false);
    EXPECT_FALSE (screen->progressBar.isVisible());
}

TEST_F (DownloadTest, HiddenBeforeTheAnswerTheDownloadStillCompletes)
{
    store.createData (ada, false);
    answerProfile (true, "generic_1", fileAnswer (getSofaFixture(), R"("delay": 0.2)"));

    auto screen = makeDownloadScreen();
    screen->genericProfile = true;
    screen->setInfo (ada);
    screen->setVisible (true);

    // A second call for the same request while it runs starts nothing new.
    screen->setInfo (ada);
    screen->setVisible (false);
    ASSERT_TRUE (pumpUntil ([&] { return ! screen->busy; }));

    for (int tick = 0; tick < 9; ++tick)
        ticks->tick();

    EXPECT_EQ (requestsTo (pullPath), 1);
    EXPECT_TRUE (record (ada).isGenericMode);
    EXPECT_EQ (record (ada).id, "generic_1");
    EXPECT_FALSE (ticks->isRunning());
}
}
