/*
 * Tests SpeakerButton's mouse handling: clicks select, double-clicks solo, and right-clicks mute.
 * It also tests the overlays that a SurroundSpeakerInfo loudspeaker picture pairs with each
 * button. SpeakerFixture builds sixteen buttons and pairs them with the first speaker page of the
 * first built-in studio, and a Recorder listener logs each event as a string. The overlay tests
 * check that state flows from a button to its overlay, that clicks on an overlay act on its
 * button, and which slots each layout makes active. They also check page visibility and that
 * releasing one set of buttons leaves a newer pairing in place.
 */
#include "catalogue/CorvexStudios.h"
#include "catalogue/SpeakerButton.h"
#include "catalogue/SurroundSpeakerInfo.h"
#include "ui/toolkit/ToggleLookAndFeels.h"

#include "storage/AssetsLoader.h"

#include "StudioTestSupport.h"
#include "UiTestSupport.h"

#include <TestFolders.h>

#include <gtest/gtest.h>

using namespace sonoveil::test;

namespace
{
    // Turns each listener call into a short string so the tests can compare whole event sequences.
    struct Recorder : public SpeakerButton::Listener
    {
        void speakerSelected (SpeakerButton*) override { events.add ("selected"); }
        void speakerSoloed (SpeakerButton*, bool soloed, bool exclusive) override
        {
            // For example, a solo turned on exclusively is logged as "solo on exclusive".
            events.add (juce::String ("solo ") + (soloed ? "on" : "off") + (exclusive ? " exclusive" : ""));
        }
        void speakerMuted (SpeakerButton*, bool muted) override { events.add (juce::String ("mute ") + (muted ? "on" : "off")); }

        juce::StringArray events;
    };

    /** Sixteen buttons paired with the built-in studio's loudspeaker picture, as the Main tab
        pairs them; no asset library. */
    struct SpeakerFixture : public ::testing::Test
    {
        ScopedProgramFolder folder;
        AssetsLoader loader { folder.getDataFolder().getFullPathName() + "/" };
        SoloMuteButtonFeel soloLook { true, false };
        SoloMuteButtonFeel muteLook { false, false };
        std::vector<std::unique_ptr<SpeakerButton>> buttons;
        // Built after the loader, which it takes as an argument. Member order guarantees the
        // loader is constructed first.
        CorvexStudios studios { loader };
        // The picture is a reference into the studio collection, so it is valid only while the
        // studios member is alive.
        SurroundSpeakerInfo& picture = *studios.getCollection().front()->speakerPages.front();
        Recorder recorder;

        SpeakerFixture()
        {
            for (int slot = 0; slot < 16; ++slot)
            {
                // Only slot 2 gets true for the last constructor argument.
                buttons.push_back (std::make_unique<SpeakerButton> (loader, soloLook, muteLook, slot == 2));
                buttons.back()->setSize (16, 16);
                buttons.back()->listener = &recorder;
            }

            // Pairs each overlay in the picture with the button at the same index.
            picture.setSpeakerButtons (buttons);
        }

        // The destructor body runs before the members are destroyed, so the picture lets go of the
        // buttons while they still exist.
        ~SpeakerFixture() override { picture.releaseSpeakerButtons (buttons); }

        SpeakerButton& button (int slot) { return *buttons[(size_t) slot]; }
        // Overlays are indexed by slot in the same way as the buttons.
        SurroundSpeakerComponent& overlay (int slot) { return *picture.speakers[(size_t) slot]; }
    };
}

TEST_F (SpeakerFixture, ClicksSelectDoubleClicksSoloAndRightClicksMute)
{
    auto& b = button (0);

    // Two clicks within 250 ms: the solo flips and the toggles stay closed.
    b.mouseDown (mouseEventOn (b, leftButton));
    // The down followed by a double click counts as one double click and toggles the solo.
    b.mouseDoubleClick (mouseEventOn (b, leftButton, 2));
    EXPECT_TRUE (b.soloToggle.getToggleState());
    // Waits out twice the double-click time, so any pending single-click action would have fired
    // by now.
    pumpMessages (2 * SpeakerButton::doubleClickMs);
    EXPECT_FALSE (b.isSelected());
    EXPECT_FALSE (b.soloToggle.isVisible());
    EXPECT_EQ (recorder.events, juce::StringArray ("solo on"));

    // A single click opens the toggles only once the double-click time has passed.
    recorder.events.clear();
    // A single click is held back until the double-click time has passed, so the button is not
    // selected at once.
    b.mouseDown (mouseEventOn (b, leftButton));
    EXPECT_FALSE (b.isSelected());
    EXPECT_TRUE (pumpUntil ([&] { return b.isSelected(); }, 1000));
    EXPECT_TRUE (b.soloToggle.isVisible() && b.muteToggle.isVisible());
    EXPECT_EQ (recorder.events, juce::StringArray ("selected"));

    // A plain click on the selected button closes it; a modified one keeps it open, unannounced.
    b.mouseDown (mouseEventOn (b, leftButton.withFlags (juce::ModifierKeys::shiftModifier)));
    // A shift-click on the selected button keeps it open and adds no event.
    pumpMessages (2 * SpeakerButton::doubleClickMs);
    EXPECT_TRUE (b.isSelected());
    // A plain click closes the button, and closing is not reported to the listener.
    b.mouseDown (mouseEventOn (b, leftButton));
    EXPECT_TRUE (pumpUntil ([&] { return ! b.isSelected(); }, 1000));
    EXPECT_FALSE (b.soloToggle.isVisible());
    EXPECT_EQ (recorder.events, juce::StringArray ("selected"));

    // A right click mutes at once, which ends the solo.
    recorder.events.clear();
    // A right click does not wait for a double click. Muting turns off the solo first, so "solo
    // off" comes before "mute on".
    b.mouseDown (mouseEventOn (b, rightButton));
    EXPECT_TRUE (b.muteToggle.getToggleState());
    EXPECT_FALSE (b.soloToggle.getToggleState());
    EXPECT_EQ (recorder.events, juce::StringArray ({ "solo off", "mute on" }));
    // No single-click timer is left pending after a right click.
    EXPECT_FALSE (b.isTimerRunning());
}

TEST_F (SpeakerFixture, ASoloIsExclusiveWithAModifierOrTheChosenBehaviour)
{
    struct Case { juce::ModifierKeys mods; bool exclusiveChosen; const char* expected; };
    // Exclusive when command or alt is held, or when isExclusiveSoloChosen returns true.
    const Case cases[] = {
        { leftButton, false, "solo on" },
        { leftButton, true, "solo on exclusive" },
        { leftButton.withFlags (juce::ModifierKeys::commandModifier), false, "solo on exclusive" },
        { leftButton.withFlags (juce::ModifierKeys::altModifier), false, "solo on exclusive" },
    };

    for (const auto& c : cases)
    {
        auto& b = button (1);
        b.soloToggle.setToggleState (false, juce::dontSendNotification);
        // Each case starts muted, so the solo also turns the mute off.
        b.muteToggle.setToggleState (true, juce::dontSendNotification);
        // The lambda captures the case by reference. It is valid because the loop variable
        // outlives this pass.
        b.isExclusiveSoloChosen = [&c] { return c.exclusiveChosen; };
        recorder.events.clear();

        b.mouseDown (mouseEventOn (b, c.mods));
        b.mouseDoubleClick (mouseEventOn (b, c.mods, 2));
        EXPECT_EQ (recorder.events, juce::StringArray ({ "mute off", c.expected })) << c.expected;
        // After the double click, the click no longer counts as modified.
        EXPECT_FALSE (b.isModifiedClick());
    }
}

TEST_F (SpeakerFixture, OverlaysFollowTheirButtonsAndTheLayout)
{
    // Pairing: each overlay takes its button's state, now and later.
    button (4).setState (speakerSilent);
    // The state set on the button reaches its paired overlay.
    EXPECT_EQ (overlay (4).state, speakerSilent);
    EXPECT_EQ (overlay (4).button, &button (4));
    // Slot 8 has no loudspeaker on this picture but is paired all the same.
    EXPECT_EQ (overlay (8).button, &button (8)) << "a slot without loudspeaker still pairs";

    // A right click on the photograph's loudspeaker mutes at once; a left click with command
    // solos it exclusively, as a double click with command on the button would.
    overlay (0).mouseDown (mouseEventOn (overlay (0), rightButton));
    // A right click on the overlay mutes its button immediately.
    EXPECT_TRUE (button (0).muteToggle.getToggleState());
    recorder.events.clear();
    // A command left click on the overlay solos exclusively and unmutes, in that order.
    overlay (0).mouseDown (mouseEventOn (overlay (0), leftButton.withFlags (juce::ModifierKeys::commandModifier)));
    EXPECT_TRUE (button (0).soloToggle.getToggleState());
    EXPECT_FALSE (button (0).muteToggle.getToggleState());
    EXPECT_EQ (recorder.events, juce::StringArray ({ "mute off", "solo on exclusive" }));

    // "5.1 SMPTE": the rear and height loudspeakers are inactive, draw their inactive look and
    // ignore the mouse.
    picture.updateLayout (3);
    const struct { int slot; bool active; } slots[] = { { 0, true }, { 5, true }, { 6, false }, { 7, false }, { 10, false }, { 15, false } };

    for (const auto& s : slots)
    {
        auto& o = overlay (s.slot);
        SCOPED_TRACE (s.slot);
        EXPECT_EQ (o.inactive, ! s.active);

        // Solid images make it clear which of the overlay's images was drawn.
        o.inactiveImage = solidImage (juce::Colours::red);
        o.hoveredImage = solidImage (juce::Colours::yellow);
        o.soloedImage = solidImage (juce::Colours::green);
        // Hovering counts only on active overlays. Inactive ones keep drawing their inactive
        // image.
        o.mouseEnter (mouseEventOn (o, {}));
        EXPECT_EQ (o.hovered, s.active);
        EXPECT_TRUE (near (probe (o, (float) o.getWidth() / 2.0f, (float) o.getHeight() / 2.0f), s.active ? juce::Colours::yellow : juce::Colours::red));
        o.mouseExit (mouseEventOn (o, {}));
        // After the mouse leaves, an active overlay with no state is transparent, while an
        // inactive one stays red.
        EXPECT_TRUE (near (probe (o, (float) o.getWidth() / 2.0f, (float) o.getHeight() / 2.0f), s.active ? juce::Colours::transparentBlack : juce::Colours::red))
            << "an active overlay in state 0 draws nothing";

        // The solo state is read first because earlier steps may have soloed this slot, for
        // example slot 0.
        const auto soloBefore = button (s.slot).soloToggle.getToggleState();
        o.mouseDown (mouseEventOn (o, leftButton));
        // A left click toggles the solo only on active overlays.
        EXPECT_EQ (button (s.slot).soloToggle.getToggleState(), s.active ? ! soloBefore : soloBefore);
    }

    // A soloed active overlay shows its soloed look.
    button (1).setState (speakerSoloed);
    // Replaced after setState, so the probe sees the soloed look.
    overlay (1).soloedImage = solidImage (juce::Colours::green);
    EXPECT_TRUE (near (probe (overlay (1), 5.0f, 5.0f), juce::Colours::green));

    // Any page but the loudspeaker page hides every overlay.
    picture.pageChanged (nullptr, 2);
    // Page 2 is not the loudspeaker page, so every overlay is hidden.
    for (int slot : { 0, 6, 15 })
        EXPECT_FALSE (overlay (slot).isVisible());
    // Back on page 0, inactive overlays such as slot 6 are visible again, but slot 8 has no
    // loudspeaker and stays hidden.
    picture.pageChanged (nullptr, 0);
    EXPECT_TRUE (overlay (6).isVisible());
    EXPECT_FALSE (overlay (8).isVisible()) << "a slot without loudspeaker is never shown";
}

TEST_F (SpeakerFixture, LayoutsKeepTheirLoudspeakersActive)
{
    // Layouts 15 and -1 leave no slot active, and layout 16 makes all sixteen active.
    const struct { int layout; std::vector<int> active; } cases[] = {
        { 0, { 0, 1 } },
        { 3, { 0, 1, 2, 3, 4, 5 } },
        { 7, { 0, 1, 2, 3, 4, 5, 6, 7 } },
        { 11, { 0, 1, 2, 3, 4, 5, 6, 7, 12, 13 } },
        { 13, { 0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 14, 15 } },
        { 14, { 0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15 } },
        { 16, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } },
        { 15, {} },
        { -1, {} },
    };

    for (const auto& c : cases)
    {
        picture.updateLayout (c.layout);

        for (int slot = 0; slot < 16; ++slot)
        {
            // A slot should be active exactly when it appears in the case's list.
            const auto expected = std::find (c.active.begin(), c.active.end(), slot) != c.active.end();
            EXPECT_EQ (overlay (slot).inactive, ! expected) << "layout " << c.layout << " slot " << slot;
        }
    }
}

TEST_F (SpeakerFixture, ReleasedButtonsAreForgottenAndAClickOnThePictureRunsItsFunction)
{
    int clicks = 0;
    // A mouse down on the picture itself calls onClick once.
    picture.onClick = [&] { ++clicks; };
    picture.mouseDown (mouseEventOn (picture, leftButton));
    EXPECT_EQ (clicks, 1);
    // Cleared so the lambda, which captures a local, is not called later.
    picture.onClick = nullptr;

    // Another owner's buttons take over the pairing; releasing the old ones leaves it alone.
    std::vector<std::unique_ptr<SpeakerButton>> next;
    for (int slot = 0; slot < 16; ++slot)
        next.push_back (std::make_unique<SpeakerButton> (loader, soloLook, muteLook, false));

    // The new set replaces the pairing before the old set is released.
    picture.setSpeakerButtons (next);
    picture.releaseSpeakerButtons (buttons);
    // Releasing the old set leaves the overlays paired with the new buttons.
    EXPECT_EQ (overlay (3).button, next[3].get());
    // Releasing still removes the picture's state listeners from the old buttons.
    EXPECT_EQ (button (3).stateListeners.size(), 0u);

    // Releasing the set that is currently paired unpairs every overlay.
    picture.releaseSpeakerButtons (next);
    for (auto& o : picture.speakers)
        EXPECT_EQ (o->button, nullptr);

    // An unpaired overlay ignores clicks.
    overlay (0).mouseDown (mouseEventOn (overlay (0), rightButton));
    // The unpaired overlay does not forward the right click, so button 0 stays unmuted.
    EXPECT_FALSE (button (0).muteToggle.getToggleState());
}
