// A new user's whole road in the standalone application's own window on the (virtual) display,
// driven as a person drives it: mouse presses and key strokes enter through the window's peer
// and reach whatever component lies under them, so a hidden, covered or disabled control does
// not respond. The service is the local HTTPS test service. The road: first start on the e-mail
// screen, e-mail, PIN, QR code, the photograph reported processed, the profile download, the
// success page, the studio rendering the new personalised profile (a tone in, a binaural pair
// out), the guided tour to its end, and the loudspeakers of the studio picture in stereo, 5.1,
// 7.1.4 and 7.1.6. Every step leaves a picture of the screen under
// SONOVEIL_ROAD_ARTEFACTS/standalone, and the program folder it ends with is left at
// SONOVEIL_ROAD_ARTEFACTS/data for the plug-in's road, which starts where this one ends.

#include "engine/SonoveilAudioProcessor.h"
#include "identity/SabrelAPI.h"
#include "identity/platform/DataFolder.h"
#include "standalone/StandaloneFilterWindow.h"
#include "ui/editor/VantorAudioProcessorEditor.h"

#include "FakeQrCode.h"
#include "NullAudioDevice.h"
#include "SyncTestSupport.h"
#include "TestServiceSuite.h"
#include "ToneLevels.h"
#include "UiTestSupport.h"
#include "X11Display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace sonoveil::test;

namespace
{
const juce::String user ("road@example.org");

/** A status answer for the user: how many personalised profiles the service has made from
    photographs so far. */
juce::String statusAnswer (int profilesRequested)
{
    return json (R"({"status_code": 200, "return_code": 0, "user_hrtf_info": {"status_code": 401, "return_code": 1,
                     "hrtf_requested": )" + juce::String (profilesRequested) + "}}");
}

using Levels = sonoveil::test::ToneLevels::Result;

class StandaloneRoad : public TestServiceSuite
{
protected:
    void SetUp() override
    {
        TestServiceSuite::SetUp();
        ASSERT_TRUE (display.isOpen()) << "needs a display";
        x11::ignoreServerErrors();

        // The program folder lives under the artefacts, keyed by this machine's own identifier,
        // so that the plug-in loaded by a host afterwards finds the user this road leaves.
        artefacts = juce::File (SONOVEIL_ROAD_ARTEFACTS);
        dataFolder = artefacts.getChildFile ("data");
        dataFolder.deleteRecursively();
        // A first start: nothing of an earlier run's window settings either.
        artefacts.getChildFile ("standalone.settings").deleteFile();
        shots = artefacts.getChildFile ("standalone");
        shots.deleteRecursively();
        ASSERT_TRUE (shots.createDirectory());
        sonoveil::platform::setApplicationDataFolderProvider ([folder = dataFolder] { return folder; });

        const juce::File programFolder (getPresetsFolderPath());
        ASSERT_TRUE (sonoveil::platform::createPrivateFolder (programFolder));
        ASSERT_TRUE (juce::File (SONOVEIL_ASSET_LIBRARY_FILE).copyFileTo (programFolder.getChildFile (getAssetsFileName())));
    }

    void TearDown() override
    {
        window.reset();
        settingsFile.reset();
        sonoveil::platform::setApplicationDataFolderProvider ({});
    }

    /** The application's window with its plug-in holder, on a null audio device the test
        delivers blocks to. */
    void startApplication()
    {
        const ScopedScreenHeight height (1080);
        settingsFile = std::make_unique<juce::PropertiesFile> (artefacts.getChildFile ("standalone.settings"),
                                                               juce::PropertiesFile::Options());
        StandalonePluginHolder::Hooks hooks;
        hooks.createProcessor = [] { return std::unique_ptr<juce::AudioProcessor> (createPluginFilter()); };
        hooks.addDeviceTypes = [] (juce::AudioDeviceManager& manager) { manager.addAudioDeviceType (std::make_unique<NullAudioDeviceType>()); };

        window = std::make_unique<StandaloneFilterWindow> ("Halvern Sonoveil Dorian Kessel", juce::Colours::black,
                                                           settingsFile.get(), false, juce::String(), nullptr,
                                                           juce::Array<StandalonePluginHolder::PluginInOuts>(), false,
                                                           std::move (hooks));
        window->setTopLeftPosition (40, 20);
        window->setVisible (true);
        pumpMessages (300);
    }

    VantorAudioProcessorEditor& editor()
    {
        return *dynamic_cast<VantorAudioProcessorEditor*> (window->getMainContent()->getEditor());
    }

    SonoveilAudioProcessor& processor()
    {
        return *dynamic_cast<SonoveilAudioProcessor*> (window->pluginHolder->getProcessor());
    }

    juce::ComponentPeer& peer() { return *window->getPeer(); }

    /** A press and release of the left button in the middle of the control (or at a point of
        its own), through the window's peer: the click lands on whatever is on top there. The
        click is noted under `name` for the plug-in's road: where it fell in the editor, and the
        colour the screen showed just inside the control's left edge beforehand. */
    void click (juce::Component& control, const juce::String& name = {}, std::optional<juce::Point<int>> at = {})
    {
        ASSERT_TRUE (control.isShowing()) << control.getName() << " is not showing";
        const auto centre = control.localPointToGlobal (at.value_or (control.getLocalBounds().getCentre()));
        auto& p = peer();

        if (name.isNotEmpty())
        {
            pumpMessages (150);
            const auto origin = editor().getScreenPosition();
            const auto bounds = control.getScreenBounds() - origin;
            const auto probe = juce::Point<int> (control.getScreenX() + 3, centre.y);
            const auto pixel = display.capture (probe.x, probe.y, 1, 1);
            ASSERT_EQ (pixel.size(), 1u);

            auto* entry = new juce::DynamicObject();
            entry->setProperty ("name", name);
            entry->setProperty ("x", centre.x - origin.x);
            entry->setProperty ("y", centre.y - origin.y);
            entry->setProperty ("bounds", juce::Array<juce::var> { bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight() });
            entry->setProperty ("probeX", probe.x - origin.x);
            entry->setProperty ("probeY", probe.y - origin.y);
            entry->setProperty ("colour", juce::String::toHexString ((juce::int64) pixel[0]));
            clicks.add (juce::var (entry));
        }
        const auto inPeer = p.globalToLocal (centre.toFloat());
        auto* hit = p.getComponent().getComponentAt (inPeer.toInt());
        ASSERT_TRUE (hit == &control || control.isParentOf (hit)) << "something covers " << control.getName();

        const auto send = [&p, inPeer] (juce::ModifierKeys buttons)
        {
            juce::ModifierKeys::currentModifiers = buttons;
            p.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, buttons,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
        };

        send ({});
        pumpMessages (20);
        send (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
        pumpMessages (40);
        send ({});
        pumpMessages (60);
    }

    /** A click into a text field that leaves the keyboard focus in it. The display server's own
        focus events travel beside the clicks this test delivers through the peer, and one that
        lands just after a click hands the focus back to the window (seen on loaded machines);
        a person would click into the field again, and so does this. */
    void clickToType (juce::TextEditor& field, const juce::String& name)
    {
        click (field, name);

        for (int attempt = 0; attempt < 5 && ! field.hasKeyboardFocus (false); ++attempt)
        {
            pumpMessages (100);
            click (field);
        }

        ASSERT_TRUE (field.hasKeyboardFocus (false)) << name << " keeps no keyboard focus";
    }

    /** Keys as the keyboard sends them to whatever holds the focus. */
    void type (const juce::String& text)
    {
        for (const auto c : text)
        {
            peer().handleKeyPress (juce::KeyPress ((int) c, {}, c));
            pumpMessages (5);
        }
    }

    /** What the display shows of the window, as a PNG named by the step; the picture is kept
        in `lastShot`, in the window's coordinates. */
    void screenshot (const juce::String& step)
    {
        pumpMessages (150);   // the peer's repaint
        ASSERT_TRUE (capture()) << "the window is on the screen";

        const auto& image = lastShot;
        const auto file = shots.getChildFile (juce::String (++shotNumber).paddedLeft ('0', 2) + "-" + step + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
    }

    /** What the display shows of the window now, into `lastShot`; false when nothing shows. */
    bool capture()
    {
        const auto bounds = window->getScreenBounds();
        const auto pixels = display.capture (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight());

        if (pixels.empty())
            return false;

        juce::Image image (juce::Image::RGB, bounds.getWidth(), bounds.getHeight(), false);
        for (int y = 0; y < bounds.getHeight(); ++y)
            for (int x = 0; x < bounds.getWidth(); ++x)
                image.setPixelAt (x, y, juce::Colour (pixels[(size_t) (y * bounds.getWidth() + x)]));

        lastShot = image;
        return true;
    }

    /** Mean luminance (0 to 1) of the last screenshot over the middle half of a component. */
    double shownBrightness (const juce::Component& component)
    {
        const auto inWindow = component.getScreenBounds() - window->getScreenPosition();
        const auto middle = inWindow.reduced (inWindow.getWidth() / 4, inWindow.getHeight() / 4).getIntersection (lastShot.getBounds());
        double sum = 0;

        for (int y = middle.getY(); y < middle.getBottom(); ++y)
        {
            for (int x = middle.getX(); x < middle.getRight(); ++x)
            {
                const auto c = lastShot.getPixelAt (x, y);
                sum += (0.2126 * c.getRed() + 0.7152 * c.getGreen() + 0.0722 * c.getBlue()) / 255.0;
            }
        }

        return middle.isEmpty() ? 0.0 : sum / (double) (middle.getWidth() * middle.getHeight());
    }

    /** A 1 kHz tone at -12 dBFS on the first input only, for two seconds through the device the
        holder plays; levels measured over the last second. */
    Levels playTone()
    {
        auto* device = dynamic_cast<NullAudioDevice*> (window->pluginHolder->getDeviceManager().getCurrentAudioDevice());
        EXPECT_NE (device, nullptr);
        if (device == nullptr)
            return {};

        const auto rate = device->getCurrentSampleRate();
        const auto block = device->getCurrentBufferSizeSamples();
        const auto blocks = (int) (2.0 * rate / block);
        long sample = 0;
        sonoveil::test::ToneLevels levels;

        for (int b = 0; b < blocks; ++b)
        {
            const auto start = sample;
            device->deliverBlock (block, [start, rate] (int channel, int i)
            {
                return channel == 0 ? sonoveil::test::roadTone (start + i, rate) : 0.0f;
            });

            if (b >= blocks / 2)
                for (int i = 0; i < block; ++i)
                    levels.add (device->outputs.getSample (0, i), device->outputs.getSample (1, i), device->inputs.getSample (0, i));

            sample += block;
        }

        return levels.result();
    }

    /** "OK" on each of the six steps; with `detour`, step 3 is closed and taken up again with
        "Continue". The tour ends on the Main tab. */
    void playTour (const juce::String& name, bool detour)
    {
        auto& tour = editor().tutorial;
        const auto pages = tour.pages();

        for (int k = 0; k < TutorialManager::numPages; ++k)
        {
            SCOPED_TRACE ("step " + juce::String (k + 1).toStdString());
            auto& page = *pages[(size_t) k];
            const auto step = name + "-" + juce::String (k + 1);
            ASSERT_TRUE (pumpUntil ([&] { return page.isVisible(); }, 3000));
            screenshot (step);

            if (detour && k == 2)
            {
                click (page.closeButton, step + "-close");
                ASSERT_TRUE (tour.skipBubble.isVisible());
                screenshot (name + "-skip-or-continue");
                click (tour.skipBubble.continueButton, name + "-continue");
                ASSERT_TRUE (page.isVisible());
            }

            click (page.okButton, step + "-ok");

            // Step 4's layout list, when still open, takes the first press for itself.
            if (page.isVisible() && k == 3)
                click (page.okButton);

            EXPECT_FALSE (page.isVisible());
        }

        ASSERT_TRUE (pumpUntil ([&] { return ! tour.isVisible(); }, 3000));
        EXPECT_EQ (editor().studioMenu.tabBar.selectedTab, 0) << "the tour ends on the Main tab";
    }

    juce::Component* onboardingScreen()
    {
        if (! editor().onboarding.isVisible())
            return nullptr;

        for (auto* child : editor().onboarding.getChildren())
            if (child->isVisible())
                return child;

        return nullptr;
    }

    x11::Display display;
    juce::Array<juce::var> clicks;
    juce::File artefacts, dataFolder, shots;
    int shotNumber = 0;
    juce::Image lastShot;
    std::unique_ptr<juce::PropertiesFile> settingsFile;
    std::unique_ptr<StandaloneFilterWindow> window;
};

TEST_F (StandaloneRoad, FromFirstStartToTheEndOfTheTour)
{
    const ScopedServiceSettings settings (service->makeClientSettings());
    const ScopedLinkRecorder links;
    const auto origin = service->getOrigin();

    // The service's side of the road. The QR code is a picture of its own.
    service->setAnswers (statusPath, statusAnswer (0));
    service->setAnswers ("/credential-generator/v1.0", json (R"({"status_code": 200, "return_code": 0})"));
    service->setAnswers ("/user-login/v1.0", json (R"({"status_code": 200, "return_code": 0})"));
    {
        const auto png = fakeQrCodePng();
        ASSERT_FALSE (png.isEmpty());
        const auto file = artefacts.getChildFile ("qr.png");
        ASSERT_TRUE (file.replaceWithData (png.getData(), png.getSize()));
        service->setAnswers ("/qr-code-generator/v1.0", json (R"({"status_code": 200, "return_code": 0, "qr_image_url": ")" + origin + "/files/qr.png\"}"));
        service->setAnswers ("/files/qr.png", fileAnswer (file));
    }
    service->setAnswers ("/pull-client/v1.1", json (R"({"status_code": 200, "return_code": 0, "urls": [{"hrtf_id": "road-profile-1", "hrtf_url": ")"
                                                    + origin + R"(/files/profile", "img_id": "img_1"}]})"));
    service->setAnswers ("/files/profile", fileAnswer (getSofaFixture()));

    startApplication();
    auto& e = editor();
    auto& onboarding = e.onboarding;

    {
        SCOPED_TRACE ("first start");
        ASSERT_EQ (e.getWidth(), 1000);
        ASSERT_EQ (e.getHeight(), 800);
        EXPECT_EQ (onboardingScreen(), &onboarding.emailScreen);
        EXPECT_EQ (onboarding.emailScreen.closeButton.getParentComponent(), nullptr) << "no way out without a user";

        // Nobody has a profile yet: the processor passes the input through.
        const auto levels = playTone();
        std::cout << "no profile: L " << levels.left << " dB, R " << levels.right << " dB, input " << levels.input
                  << " dB, largest difference from the input " << levels.largestDifference << std::endl;
        EXPECT_NEAR (levels.left, levels.input, 0.1);
        EXPECT_LT (levels.right, -100.0);
        EXPECT_LT (levels.largestDifference, 1.0e-4);

        // The software check of a first start locks nothing; its end is awaited only so that
        // its notices cannot come between the steps that follow.
        ASSERT_TRUE (pumpUntil ([&] { return ! onboarding.emailScreen.checkingForUpdates; }, 10000));
        screenshot ("email-screen");
    }

    {
        SCOPED_TRACE ("e-mail");
        clickToType (onboarding.emailScreen.emailField.editor, "email-field");
        type (user);
        EXPECT_EQ (onboarding.emailScreen.emailField.editor.getText(), user);
        screenshot ("email-entered");
        click (onboarding.emailScreen.beginButton, "begin");
        ASSERT_TRUE (pumpUntil ([&] { return onboardingScreen() == &onboarding.pinScreen; }, 10000))
            << onboarding.emailScreen.message.editor.getText();
        EXPECT_EQ (service->getRequests ("/credential-generator/v1.0").size(), 1);
        screenshot ("pin-screen");
    }

    {
        SCOPED_TRACE ("PIN");
        clickToType (onboarding.pinScreen.pinField.editor, "pin-field");
        type ("K7Q2ZM");
        EXPECT_EQ (onboarding.pinScreen.pinField.editor.getText(), "K7Q2ZM");
        screenshot ("pin-entered");
        click (onboarding.pinScreen.nextButton, "next");

        ASSERT_TRUE (pumpUntil ([&] { return onboardingScreen() == &onboarding.qrScreen; }, 10000))
            << onboarding.pinScreen.message.editor.getText();
        const auto login = service->getRequests ("/user-login/v1.0");
        ASSERT_EQ (login.size(), 1);
        EXPECT_TRUE (login[0]["body"].toString().contains ("K7Q2ZM"));
    }

    auto& qr = onboarding.qrScreen;
    {
        SCOPED_TRACE ("QR code");
        ASSERT_TRUE (pumpUntil ([&] { return qr.qrImage.isValid() && ! qr.requestInFlight; }, 10000));
        EXPECT_EQ (qr.loggedInText.editor.getText(), "Logged in as: " + user);
        EXPECT_TRUE (qr.skipButton.isVisible()) << "a new user is on the generic profile and may skip";
        screenshot ("qr-screen");

        // Nothing yet from the phone: "Done" says so.
        click (qr.doneButton, "done-too-early");
        ASSERT_TRUE (pumpUntil ([&] { return ! qr.requestInFlight; }, 10000));
        EXPECT_EQ (qr.statusText.editor.getText(), "We recorded no activity from your smartphone, are you done?");
        EXPECT_EQ (onboardingScreen(), &qr);
        screenshot ("qr-no-activity");

        // The photograph has arrived and the service has made the profile from it.
        service->setAnswers (statusPath, statusAnswer (1));
        click (qr.doneButton, "done");
        ASSERT_TRUE (pumpUntil ([&] { return onboardingScreen() == &onboarding.downloadScreen; }, 10000))
            << qr.statusText.editor.getText();
    }

    auto& download = onboarding.downloadScreen;
    {
        SCOPED_TRACE ("download");
        screenshot ("download");
        ASSERT_TRUE (pumpUntil ([&] { return download.getStartedButton.isShowing(); }, 15000))
            << download.messageText.editor.getText();
        EXPECT_EQ (download.textLines[1].text, "Your personalized profile");
        EXPECT_EQ (download.textLines[2].text, "is ready to go!");
        EXPECT_EQ (service->getRequests ("/files/profile").size(), 1);
        screenshot ("success");

        click (download.getStartedButton, "get-started");
        ASSERT_TRUE (pumpUntil ([&] { return ! onboarding.isVisible(); }, 5000));
        screenshot ("studio-opens");
    }

    {
        SCOPED_TRACE ("studio with the personalised profile");
        // The status check that follows the sign-in recalls the profile and starts the tour.
        ASSERT_TRUE (pumpUntil ([&] { return e.tutorial.isVisible() && e.tutorial.page1.isVisible(); }, 15000));
        EXPECT_FALSE (processor().hrtfMissing.load());

        corvex::UserData record;
        ASSERT_TRUE (processor().renderer.userBank.loadData (user, record));
        EXPECT_EQ (record.hrtf_id, "road-profile-1");
        EXPECT_EQ (record.img_id, "img_1");
        EXPECT_FALSE (record.isGenericMode);

        // A tone on the first loudspeaker comes out as a pair for two ears: each ear hears it at
        // its own level (the near ear louder), and neither is the input passed through.
        const auto levels = playTone();
        std::cout << "personalised profile: L " << levels.left << " dB, R " << levels.right << " dB, input "
                  << levels.input << " dB, largest difference from the input " << levels.largestDifference << std::endl;
        EXPECT_GT (levels.left, -60.0);
        EXPECT_GT (levels.right, -60.0);
        EXPECT_GT (std::abs (levels.left - levels.right), 1.0) << "the two ears differ";
        EXPECT_GT (levels.left, levels.right) << "the left loudspeaker is nearer the left ear";
        EXPECT_GT (levels.largestDifference, 0.05) << "rendered, not passed through";
    }

    {
        SCOPED_TRACE ("tour");
        playTour ("tour", true);
        EXPECT_FALSE (e.onboarding.isVisible());
        EXPECT_FALSE (e.updatesInfoLayer.isVisible());
        EXPECT_FALSE (e.missingComponentsLayer.isVisible());
        screenshot ("studio-after-tour");
    }

    {
        SCOPED_TRACE ("the tour again, from the user menu");
        click (e.userMenu, "user-menu", juce::Point<int> (30, UserMenu::closedHeight / 2));
        ASSERT_TRUE (e.userMenu.open);
        screenshot ("user-menu");
        click (e.userMenu.playTutorialButton, "play-tutorial");
        ASSERT_TRUE (e.tutorial.isVisible());
        playTour ("replay", false);
        screenshot ("studio");
    }

    {
        SCOPED_TRACE ("the Surround view in stereo, 5.1, 7.1.4 and 7.1.6");
        // Every loudspeaker of the layout shows in the picture of the room; the ones it leaves out
        // are switched off, darker by far.
        ASSERT_EQ (e.studioBackground.currentPage, 0);
        auto& box = e.studioMenu.mainTab.layoutComboBox;
        auto& page = *e.studioBackground.currentStudio->speakerPages.front();
        const auto before = box.getSelectedItemIndex();
        const std::pair<int, const char*> layouts[] { { 0, "stereo" }, { 3, "5.1" }, { 13, "7.1.4" }, { 14, "7.1.6" } };

        double dimmestPlaying = 1.0, brightestOff = 0.0;
        int playing = 0;

        const auto measureShownLoudspeakers = [&]
        {
            dimmestPlaying = 1.0;
            brightestOff = 0.0;
            playing = 0;

            for (const auto& speaker : page.speakers)
            {
                if (speaker->getParentComponent() == nullptr)
                    continue;

                const auto brightness = shownBrightness (*speaker);

                if (speaker->inactive)
                {
                    brightestOff = std::max (brightestOff, brightness);
                }
                else
                {
                    ++playing;
                    dimmestPlaying = std::min (dimmestPlaying, brightness);
                }
            }

            return dimmestPlaying > 2.0 * brightestOff;
        };

        for (const auto& [item, name] : layouts)
        {
            SCOPED_TRACE (name);
            box.setSelectedItemIndex (item, juce::sendNotificationSync);

            // The picture repaints on the message loop, which a slow (sanitized) build may need
            // more than one short turn of.
            pumpUntil ([&] { return capture() && measureShownLoudspeakers(); }, 2000);
            screenshot (juce::String ("surround-") + name);
            measureShownLoudspeakers();

            std::cout << name << ": " << playing << " loudspeakers playing, the dimmest at brightness " << dimmestPlaying
                      << ", the brightest switched off at " << brightestOff << std::endl;
            EXPECT_GT (dimmestPlaying, 2.0 * brightestOff);
        }

        box.setSelectedItemIndex (before, juce::sendNotificationSync);
    }

    // Where each click fell, for the plug-in's road.
    ASSERT_TRUE (artefacts.getChildFile ("clicks.json").replaceWithText (juce::JSON::toString (juce::var (clicks))));
    EXPECT_TRUE (links.addresses.empty()) << "no page was opened";
    window->pluginHolder->savePluginState();
}
}
