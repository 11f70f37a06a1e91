/*
 * Exercises the editor shell: the size it takes for each screen height, the three layouts the hide
 * buttons cycle through, controls bound to parameters, polls that sleep while off screen, listener
 * registration and removal, child stacking order, cross-thread callbacks, and opening and closing
 * through the factory while audio runs. EditorFixture builds a processor in a scratch program
 * folder with one finished user and an unreachable service. Its open() injects a screen height
 * only while the editor is being constructed. Layout and layoutOf take a snapshot of one layout
 * state so that a state reached after a round trip can be compared field by field with the
 * starting one.
 */
#include "ui/editor/VantorAudioProcessorEditor.h"

#include "engine/EditorFactory.h"

#include "EditorTestSupport.h"
#include "UiTestSupport.h"
#include "X11Display.h"

#include <TestFolders.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace sonoveil::test;

namespace
{
    // A window manager has made WM_STATE before any program starts, and JUCE looks it up only
    // when it starts: made here, before main.
    const bool windowManagerAtomsMade = (x11::prepareWindowManagerAtoms(), true);

    /** A processor in a scratch program folder: one user who has signed in (so the editor opens
        onto the studio), no asset library, a service that cannot be reached. */
    struct EditorFixture : public ::testing::Test
    {
        // Members are constructed in declaration order, so the program folder and offline settings
        // exist before the processor is made and outlive it.
        ScopedProgramFolder folder;
        ScopedServiceSettings offline { closedServiceSettings() };
        std::unique_ptr<SonoveilAudioProcessor> processor = std::make_unique<SonoveilAudioProcessor> (16);

        // Every test starts with one signed-in user, so the editor opens onto the studio.
        EditorFixture() { addFinishedUser (processor->renderer.userBank, "ann@example.org"); }

        std::unique_ptr<VantorAudioProcessorEditor> open (int screenHeight)
        {
            // The injected height lasts only until the editor's constructor returns, which is
            // where it is read.
            const ScopedScreenHeight height (screenHeight);
            return std::make_unique<VantorAudioProcessorEditor> (*processor);
        }

        void setPlain (const juce::String& id, float plain)
        {
            auto& p = *processor->parameters.getParameter (id);
            // Converts the plain value to the parameter's 0..1 range before notifying the host.
            p.setValueNotifyingHost (p.convertTo0to1 (plain));
        }
    };

    /** What a layout state consists of, for comparing one state with another. */
    struct Layout
    {
        juce::Rectangle<int> editor, strip, hideControls, hideStudio, pageControl;
        bool stripVisible, studioVisible, bannerVisible, hideControlsVisible, hideStudioVisible;
        juce::String hideControlsText, hideStudioText;
        int buttonRowY;

        // Compares every field, so a round trip has to restore the layout exactly.
        bool operator== (const Layout& o) const
        {
            return editor == o.editor && strip == o.strip && hideControls == o.hideControls && hideStudio == o.hideStudio
                && pageControl == o.pageControl && stripVisible == o.stripVisible && studioVisible == o.studioVisible
                && bannerVisible == o.bannerVisible && hideControlsVisible == o.hideControlsVisible
                && hideStudioVisible == o.hideStudioVisible && hideControlsText == o.hideControlsText
                && hideStudioText == o.hideStudioText && buttonRowY == o.buttonRowY;
        }
    };

    Layout layoutOf (VantorAudioProcessorEditor& e)
    {
        return { e.getBounds(), e.studioMenu.getBounds(), e.hideControlsButton.getBounds(), e.hideStudioButton.getBounds(),
                 e.studioBackground.pageControl.getBounds(), e.studioMenu.isVisible(), e.studioBackground.isVisible(),
                 e.studioBanner.isVisible(), e.hideControlsButton.isVisible(), e.hideStudioButton.isVisible(),
                 e.hideControlsButton.getButtonText(), e.hideStudioButton.getButtonText(), e.buttonRowY };
    }
}

TEST_F (EditorFixture, ScreenHeightsGiveTheirSizes)
{
    struct Case { int screen, studio, width, height; bool stripShown; const char* hideControlsText; };
    // Studio height is the screen height minus 480, clamped to 160..480. For example, 900 gives
    // 420 and an editor of 420 + 320 = 740. The strip shows only from a studio height of 357, so
    // 836 gives 356, a hidden strip and an editor 480 high.
    const Case cases[] = {
        { 836, 356, 1000, 480, false, "Show Controls" },
        { 837, 357, 1000, 677, true, "Hide Controls" },
        { 959, 479, 1000, 799, true, "Hide Controls" },
        { 960, 480, 1000, 800, true, "Hide Controls" },
        { 1080, 480, 1000, 800, true, "Hide Controls" },
        { 900, 420, 1000, 740, true, "Hide Controls" },
        { 640, 160, 1000, 480, false, "Show Controls" },
        { 0, 160, 1000, 480, false, "Show Controls" },
    };

    for (const auto& c : cases)
    {
        auto editor = open (c.screen);
        SCOPED_TRACE (c.screen);

        EXPECT_EQ (editor->studioHeight, c.studio);
        // editorHeight is always studio + 320, even when the strip is hidden and the window is
        // only 480 high.
        EXPECT_EQ (editor->editorHeight, c.studio + 320);
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        EXPECT_EQ (editor->controlsShown, c.stripShown);
        EXPECT_EQ (editor->studioMenu.isVisible(), c.stripShown);
        // The strip keeps its place below the studio even while it is hidden.
        EXPECT_EQ (editor->studioMenu.getBounds(), juce::Rectangle<int> (0, c.studio, 1000, 320));
        // The background is always 480 high, whatever the screen.
        EXPECT_EQ (editor->studioBackground.getBounds(), juce::Rectangle<int> (0, 0, 1000, 480));
        EXPECT_TRUE (editor->studioBackground.isVisible());
        EXPECT_EQ (editor->hideControlsButton.getButtonText(), c.hideControlsText);
        EXPECT_TRUE (editor->hideControlsButton.isVisible());
        EXPECT_EQ (editor->hideStudioButton.isVisible(), c.stripShown);
        EXPECT_EQ (editor->onboarding.getBounds(), juce::Rectangle<int> (0, 0, 1000, c.studio + 320));
    }
}

TEST_F (EditorFixture, TheDisplaysOwnHeightIsUsedWhenNothingIsInjected)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);

    // No ScopedScreenHeight is in force, so the height comes from the primary display's user area.
    VantorAudioProcessorEditor editor (*processor);
    EXPECT_EQ (editor.screenHeight, display->userArea.getHeight());
    EXPECT_EQ (editor.getWidth(), 1000);
    ASSERT_GE (display->userArea.getHeight(), 960) << "the virtual display is 1080 lines high";
    // With at least 960 lines, the studio reaches its maximum of 480, giving 480 + 320 = 800.
    EXPECT_EQ (editor.getHeight(), 800);
}

TEST_F (EditorFixture, TheHideButtonsCycleThreeLayoutsAndReturnExactly)
{
    auto editor = open (960);
    auto& e = *editor;
    const auto start = layoutOf (e);

    EXPECT_EQ (start.editor, juce::Rectangle<int> (0, 0, 1000, 800));
    // Both hide buttons sit on the button row at y 444, with widths 79 and 70.
    EXPECT_EQ (start.hideControls, juce::Rectangle<int> (e.studioBackground.hideControlsX, 444, 79, 23));
    EXPECT_EQ (start.hideStudio, juce::Rectangle<int> (e.studioBackground.hideStudioX, 444, 70, 23));
    EXPECT_EQ (e.studioBackground.pageControl.getY(), 444);
    EXPECT_FALSE (start.bannerVisible);

    // Strip hidden: only the studio and "Show Controls".
    e.hideControlsButton.onClick();
    const auto studioOnly = layoutOf (e);
    EXPECT_EQ (studioOnly.editor.getHeight(), 480);
    EXPECT_FALSE (studioOnly.stripVisible);
    EXPECT_TRUE (studioOnly.studioVisible);
    EXPECT_EQ (studioOnly.hideControlsText, "Show Controls");
    EXPECT_FALSE (studioOnly.hideStudioVisible);
    EXPECT_EQ (studioOnly.buttonRowY, 444);
    // While the page control shows, the lone button keeps its usual x instead of moving to the
    // centre.
    EXPECT_EQ (studioOnly.hideControls.getX(), e.studioBackground.hideControlsX) << "the page control is showing";

    e.hideControlsButton.onClick();
    // A second click must restore every field of the starting layout.
    EXPECT_TRUE (layoutOf (e) == start);

    // Studio hidden: the banner above the strip and "Show Studio" alone.
    e.hideStudioButton.onClick();
    const auto stripOnly = layoutOf (e);
    // 102 for the banner plus 320 for the strip, which sits at y 102.
    EXPECT_EQ (stripOnly.editor.getHeight(), 422);
    EXPECT_FALSE (stripOnly.studioVisible);
    EXPECT_TRUE (stripOnly.bannerVisible);
    EXPECT_EQ (stripOnly.strip, juce::Rectangle<int> (0, 102, 1000, 320));
    EXPECT_FALSE (stripOnly.hideControlsVisible);
    EXPECT_EQ (stripOnly.hideStudioText, "Show Studio");
    EXPECT_EQ (stripOnly.hideStudio.getPosition(), juce::Point<int> (462, 72));

    e.hideStudioButton.onClick();
    EXPECT_TRUE (layoutOf (e) == start);
}

TEST_F (EditorFixture, HidingOnePartWhileTheOtherIsHiddenShowsTheOtherFirst)
{
    auto editor = open (1080);
    auto& e = *editor;

    // The editor opens at 1080 with both parts shown, so this call hides the strip.
    e.showControls();   // strip hidden
    e.showStudio();     // shows the strip, then hides the studio
    EXPECT_EQ (e.getHeight(), 422);
    EXPECT_TRUE (e.controlsShown);
    EXPECT_FALSE (e.studioShown);
    EXPECT_FALSE (e.hideControlsButton.isVisible());
    EXPECT_EQ (e.hideStudioButton.getPosition(), juce::Point<int> (462, 72));
    // The headset menu's height limit follows the editor's height in both states.
    EXPECT_EQ (e.headsetMenu.heightLimit, 422);
    EXPECT_FALSE (e.userMenu.studioShown);

    e.showControls();   // shows the studio, then hides the strip
    EXPECT_EQ (e.getHeight(), 480);
    EXPECT_TRUE (e.studioShown);
    EXPECT_FALSE (e.controlsShown);
    EXPECT_FALSE (e.studioBanner.isVisible());
    EXPECT_EQ (e.headsetMenu.heightLimit, 480);
    EXPECT_FALSE (e.headsetMenu.controlsShown);
}

TEST_F (EditorFixture, WithoutThePageControlALoneHideButtonSitsInTheMiddle)
{
    auto editor = open (1080);
    auto& e = *editor;

    // With the page control hidden, the lone Show Controls button moves to the middle of the row.
    e.studioBackground.pageControl.setVisible (false);
    e.showControls();
    EXPECT_EQ (e.hideControlsButton.getPosition(), juce::Point<int> (462, 444));
}

TEST_F (EditorFixture, ControlsShowTheParametersAndFollowThemFromAnyThread)
{
    // Set before open(), so the controls must show values that existed before the editor was
    // built.
    setPlain ("ambience", 70.0f);
    setPlain ("surroundLayout", 7.0f);
    setPlain ("minimumPhase", 1.0f);
    setPlain ("masterGain", -10.0f);
    processor->headphoneBypass = true;

    auto editor = open (1080);
    auto& menu = editor->studioMenu;

    EXPECT_NEAR (menu.mainTab.ambienceSlider.getNormalizedValue(), 0.7f, 1.0e-6f);
    EXPECT_EQ (menu.mainTab.layoutComboBox.getSelectedItemIndex(), 7);
    EXPECT_TRUE (menu.settingsTab.minimumPhaseToggle.getToggleState());
    // 5 / 9 is where -10 falls in the gain parameter's range.
    EXPECT_NEAR (menu.outputMeter.gainSlider.getNormalizedValue(), 5.0f / 9.0f, 1.0e-5f);
    EXPECT_TRUE (menu.headphonesTab.headphonesBypassToggle.getToggleState());
    EXPECT_EQ (editor->headsetMenu.list.listeners.size(), 1u) << "headphoneModel is bound";
    EXPECT_FLOAT_EQ (menu.settingsTab.hrtfIntensitySlider.getDefaultValue(), (float) processor->apiHelper.getHeadphoneResource().clarity_default);

    // Automation from another thread reaches the slider only through message-thread pumping.
    std::thread automation ([&] { setPlain ("ambience", 20.0f); });
    automation.join();
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (menu.mainTab.ambienceSlider.getNormalizedValue() - 0.2f) < 1.0e-6f; }));

    // A user change goes to the parameter; both controls bound to "room" follow. The studio
    // list ignores rooms past the one-studio catalogue, so the parameter starts at room 1 and
    // the user picks room 0.
    setPlain ("room", 1.0f);
    HostRecorder host (*processor);
    // The normalized value of room 0.
    const auto step = processor->parameters.getParameter ("room")->convertTo0to1 (0.0f);
    // A user change. Both the studio list and the background are bound to "room", so the
    // background has to follow.
    menu.studioList.setNormalizedValue (step, true);
    EXPECT_FLOAT_EQ (editor->studioBackground.getNormalizedValue(), step);
    // Keeps events whose name, after the two-character prefix and before any "=", is "room".
    const auto roomEvents = std::count_if (host.events.begin(), host.events.end(),
                                           [] (const juce::String& e) { return e.substring (2).upToFirstOccurrenceOf ("=", false, false) == "room"; });
    EXPECT_EQ (roomEvents, 3) << "one gesture holding one value (the processor's own reactions aside)";
    EXPECT_EQ (host.events.front(), "b:room");
}

// Off screen, the editor's polls sleep; automation that arrives meanwhile shows when it returns.
TEST_F (EditorFixture, OffScreenItsPollsSleepAndValuesThatArriveMeanwhileShowWhenItReturns)
{
    // A connection to the X server is required, and the check also confirms that the atoms were
    // made before main.
    x11::ignoreServerErrors();
    x11::Display screen;
    ASSERT_TRUE (screen.isOpen() && windowManagerAtomsMade);

    auto editor = open (1080);
    juce::Component window;
    // Shown in a real desktop window at (20, 20) and pumped until it is showing.
    window.setBounds (editor->getLocalBounds().withPosition (20, 20));
    window.addAndMakeVisible (*editor);
    window.addToDesktop (0);
    window.setVisible (true);
    pumpMessages (200);
    ASSERT_TRUE (editor->isShowing());

    // Shares the single instance the editor's controls use, so its interval can be read here.
    juce::SharedResourcePointer<sonoveil::detail::PendingValueTimer> pendingValues;
    auto& meter = editor->studioMenu.outputMeter;
    auto& ambience = editor->studioMenu.mainTab.ambienceSlider;
    EXPECT_TRUE (meter.isTimerRunning());
    EXPECT_GT (pendingValues->getIntervalMs(), 0);

    struct Way
    {
        const char* name;
        std::function<void()> leave, comeBack;
    };

    const Way ways[] = {
        { "hidden by its host", [&] { window.setVisible (false); }, [&] { window.setVisible (true); } },
        { "iconified", [&] { screen.setIconic (window.getWindowHandle(), true); },
                       [&] { screen.setIconic (window.getWindowHandle(), false); } },
    };

    // Rises by 20 on each pass, to 30 and then 50. The test expects the slider's normalized value
    // to be plain / 100.
    float plain = 10.0f;

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        way.leave();
        // Leaving the screen stops the meter timer and sets the pending-value interval to 0.
        EXPECT_TRUE (pumpUntil ([&] { return ! meter.isTimerRunning(); }));
        EXPECT_FALSE (editor->isShowing());
        EXPECT_EQ (pendingValues->getIntervalMs(), 0);

        plain += 20.0f;
        std::thread automation ([&] { setPlain ("ambience", plain); });
        automation.join();
        // Longer than a resting tick, yet the slider must still show the old value.
        pumpMessages (400);   // longer than a resting tick
        EXPECT_GT (std::abs (ambience.getNormalizedValue() - plain / 100.0f), 1.0e-3f) << "applied while away";

        way.comeBack();
        EXPECT_TRUE (pumpUntil ([&] { return meter.isTimerRunning(); }));
        // The value that arrived while away is applied once the editor shows again.
        EXPECT_NEAR (ambience.getNormalizedValue(), plain / 100.0f, 1.0e-6f) << "applied as it came back";
        EXPECT_GT (pendingValues->getIntervalMs(), 0);
    }

    // The window, declared after the editor, is destroyed first, so the editor is detached from it
    // beforehand.
    window.removeChildComponent (editor.get());
}

TEST_F (EditorFixture, IsRegisteredWhileItLivesAndLeavesNothingBehind)
{
    auto& store = processor->renderer.userBank;
    auto* speakerPage = processor->studios.getCollection().front()->speakerPages.front();

    // A copy of the store's listeners, so the test can show that the editor neither adds to them
    // nor leaves anything there.
    const auto storeListeners = store.listeners;
    auto editor = open (1080);
    auto* raw = editor.get();
    // Saves and status checks reach the editor through the processor's event hub, which holds
    // the service client's one listener place while the editor listens to it.
    EXPECT_EQ (store.listeners, storeListeners);
    EXPECT_NE (processor->apiHelper.statusCheckListener.load(), nullptr);
    EXPECT_EQ (editor->onboarding.listener, raw);
    EXPECT_EQ (editor->onboarding.downloadScreenListener, raw);
    // The editor installs the speaker page's click handler while it lives.
    EXPECT_TRUE ((bool) speakerPage->onClick);

    editor->headsetMenu.setSelected (true);
    speakerPage->onClick();
    // A click on the picture closes an open headset menu.
    EXPECT_FALSE (editor->headsetMenu.open) << "a click on the picture closes the menus";

    // Destroying the editor has to clear the status listener and the click handler and leave the
    // store's listeners unchanged.
    editor.reset();
    EXPECT_EQ (store.listeners, storeListeners);
    EXPECT_EQ (processor->apiHelper.statusCheckListener.load(), nullptr);
    EXPECT_FALSE ((bool) speakerPage->onClick);
}

TEST_F (EditorFixture, ChildrenStackInTheirOrderWithTheOnboardingOnTop)
{
    auto editor = open (1080);
    auto& e = *editor;
    // The expected stacking order from bottom to top. Each index must be higher than the one
    // before.
    const juce::Component* order[] = { &e.studioBackground, &e.studioBanner, &e.hideControlsButton, &e.hideStudioButton,
                                       &e.studioMenu, &e.headsetMenu, &e.headsetUpdateMessage, &e.disabledStateLayer,
                                       &e.userMenu, &e.updatesInfoLayer, &e.forceSoftwareUpdateLayer,
                                       &e.missingComponentsLayer, &e.tutorial, &e.onboarding };

    int last = -1;
    for (const auto* child : order)
    {
        const auto index = e.getIndexOfChildComponent (child);
        EXPECT_GT (index, last) << child->getComponentID();
        last = index;
    }

    // The onboarding must be the topmost child.
    EXPECT_EQ (last, e.getNumChildComponents() - 1);
    // Every overlay, the onboarding and the tutorial start hidden for a finished user.
    for (const juce::Component* hidden : std::initializer_list<const juce::Component*> {
             &e.onboarding, &e.tutorial, &e.missingComponentsLayer, &e.updatesInfoLayer, &e.forceSoftwareUpdateLayer,
             &e.disabledStateLayer, &e.headsetUpdateMessage })
        EXPECT_FALSE (hidden->isVisible()) << hidden->getComponentID();
}

TEST_F (EditorFixture, RefusesFilesAndKeyboardFocus)
{
    auto editor = open (1080);
    // Even a file with the .csv extension is refused for dragging.
    EXPECT_FALSE (editor->isInterestedInFileDrag ({ "/tmp/headphones.csv" }));
    EXPECT_FALSE (editor->hideControlsButton.getWantsKeyboardFocus());
    EXPECT_FALSE (editor->hideStudioButton.getMouseClickGrabsKeyboardFocus());
    EXPECT_FALSE (editor->studioBackground.pageControl.getWantsKeyboardFocus());
}

TEST_F (EditorFixture, ServiceAndStoreCallsFromOtherThreadsOnlyLeaveFlags)
{
    auto editor = open (1080);

    std::thread worker ([&]
    {
        processor->apiHelper.statusCheckListener.load()->statusCheckCallback();
        processor->presetsSaved (false);
    });
    worker.join();

    // Still false after the join, because the calls only post to the message thread.
    EXPECT_FALSE (editor->statusCheckPending.load()) << "the message thread takes them over";
    ASSERT_TRUE (pumpUntil ([&] { return editor->statusCheckPending.load() && editor->presetsSavedPending.load(); }));
    EXPECT_TRUE (editor->statusCheckPending.load());
    EXPECT_TRUE (editor->presetsSavedPending.load());
    // A failed save leaves lastSaveFailed set together with its pending flag.
    EXPECT_TRUE (editor->lastSaveFailed.load());
}

TEST_F (EditorFixture, TheFactoryBuildsTheEditorAndOpensAndClosesWhileAudioRuns)
{
    // Registering the factory is what lets createEditorIfNeeded build this editor. It is cleared
    // again at the end.
    sonoveil::registerEditorFactory (&VantorAudioProcessorEditor::create);
    const ScopedScreenHeight height (1080);

    // The gates are opened so that processBlock does real work while editors come and go.
    processor->prepareToPlay (48000.0, 256);
    processor->apiHelper.noUserStored = false;   // let the blocks through the gates
    processor->profileRecallFailed = false;
    processor->presetsNotSaved = false;
    processor->hrtfMissing = false;

    const auto storeListeners = processor->renderer.userBank.listeners;
    std::atomic<bool> running { true };
    // Runs a block about every 2 ms and moves "ambience" through 0..0.99, so editors open and
    // close during both audio processing and automation.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (16, 256);
        juce::MidiBuffer midi;
        auto* ambience = processor->parameters.getParameter ("ambience");
        int block = 0;

        while (running)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            ambience->setValueNotifyingHost ((float) (block++ % 100) / 100.0f);   // automation
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    // Each of the 20 rounds must leave the store's listeners as they were and the status listener
    // empty.
    for (int i = 0; i < 20; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<VantorAudioProcessorEditor*> (editor.get()), nullptr);
        EXPECT_EQ (editor->getWidth(), 1000);
        pumpMessages (20);
        // The processor is told before the editor is destroyed, in the same order the wrappers
        // use.
        processor->editorBeingDeleted (editor.get());   // as the wrappers do
        editor.reset();
        EXPECT_EQ (processor->renderer.userBank.listeners, storeListeners);
        EXPECT_EQ (processor->apiHelper.statusCheckListener.load(), nullptr);
    }

    // The audio thread is stopped and joined before resources are released.
    running = false;
    audio.join();
    processor->releaseResources();
    sonoveil::registerEditorFactory (nullptr);
}
