/*
 * Checks the main surround tab of the studio strip. It covers which layout items the input bus
 * enables and selects, which loudspeaker buttons show, and how group solos (Upper, Lower, group S,
 * Reset) and single solos and mutes set the solo and mute parameters. It also checks where the
 * tab's controls sit and whether a mute or solo lets the LFE's signal reach the ears. Loudspeaker
 * buttons get the mouse events a user sends, and one helper compares each step's expected solo and
 * mute sets with both the buttons' toggles and their parameters. Steps run in table order, each
 * starting from the state the one before left.
 */
#include "catalogue/SurroundSpeakerInfo.h"
#include "ui/studio/StudioMenuMainSurroundTab.h"

#include "StudioTabFixture.h"

#include <RendererSettling.h>
#include "StudioTestSupport.h"

#include <set>

using namespace sonoveil;
using namespace sonoveil::test;

namespace
{
    /** The loudspeaker button of `slot`, double-clicked or right-clicked as a user does. */
    void doubleClickSpeaker (StudioMenuMainSurroundTab& tab, int slot)
    {
        // A left-button double click (click count 2) is what solos a loudspeaker in the steps
        // below.
        auto& button = *tab.speakerButtons[(size_t) slot];
        button.mouseDoubleClick (mouseEventOn (button, leftButton, 2));
    }

    void rightClickSpeaker (StudioMenuMainSurroundTab& tab, int slot)
    {
        // A right-button press is what mutes a loudspeaker.
        auto& button = *tab.speakerButtons[(size_t) slot];
        button.mouseDown (mouseEventOn (button, rightButton));
    }

    using Set = juce::AudioChannelSet;

    // Inclusive at both ends, added to any slots already in `more`: range (0, 7, { 12, 13 }) gives
    // 0 to 7 plus 12 and 13.
    std::set<int> range (int first, int last, std::set<int> more = {})
    {
        for (int i = first; i <= last; ++i)
            more.insert (i);
        return more;
    }

    const std::set<int> noSlots;

    /** Slots whose S (or M) toggle is on, checked against their parameters. */
    std::set<int> toggled (StudioTabFixture& f, bool solo)
    {
        std::set<int> on;
        auto& tab = f.strip->mainTab;

        // All 16 slots are read, hidden ones included, so a solo or mute left on a slot the layout
        // hides still shows up.
        for (int slot = 0; slot < 16; ++slot)
        {
            auto& button = *tab.speakerButtons[(size_t) slot];
            const auto state = (solo ? button.soloToggle : button.muteToggle).getToggleState();
            // Toggle and parameter must agree on every slot, so the returned set describes both.
            EXPECT_EQ (state, solo ? f.soloParameter (slot) : f.muteParameter (slot)) << "slot " << slot << " against its parameter";

            if (state)
                on.insert (slot);
        }

        return on;
    }

    void click (juce::Button& button)
    {
        button.triggerClick();
        // Lets the click's asynchronous parameter updates run before the state is read.
        pumpMessages (10);
    }
}

TEST (MainSurroundTab, LayoutItemsFollowTheInputBusAndANewBusSelectsItsFamily)
{
    // `before` is set first and `input` second, so every case is a change of bus.
    struct Case
    {
        const char* name;
        bool standalone;
        Set before, input;
        std::set<int> enabledIds;
        const char* selected;
        std::set<int> shownSlots;
    };

    const auto allIds = range (1, 16);
    const Case cases[] = {
        { "plug-in, 10 channels", false, Set::stereo(), Set::create7point1point2(), range (1, 12, { 16 }), "7.1.2 SMPTE",
          range (0, 7, { 12, 13 }) },
        { "plug-in, stereo", false, Set::create5point1(), Set::stereo(), { 1, 16 }, "Stereo", { 0, 1 } },
        { "plug-in, 5.1", false, Set::stereo(), Set::create5point1(), range (1, 4, { 16 }), "5.1 SMPTE", range (0, 5) },
        { "plug-in, 7.1.4", false, Set::stereo(), Set::create7point1point4(), range (1, 14, { 16 }), "7.1.4 SMPTE",
          range (0, 7, { 10, 11, 14, 15 }) },
        { "plug-in, 16 channels after 7.1.2", false, Set::create7point1point2(), Set::create9point1point6(), allIds,
          "7.1.6 SMPTE", range (0, 7, { 10, 11, 12, 13, 14, 15 }) },
        { "standalone, stereo", true, Set::create5point1(), Set::stereo(), allIds, "Stereo", { 0, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The first constructor flag sets standalone mode, which is then checked against the
        // processor's isStandalone.
        StudioTabFixture f (c.standalone);
        ASSERT_EQ (f.processor->isStandalone, c.standalone);
        f.setInput (c.before);
        f.setInput (c.input);

        auto& tab = f.strip->mainTab;
        auto& box = tab.layoutComboBox;

        for (int id = 1; id <= 16; ++id)
            EXPECT_EQ (box.isItemEnabled (id), c.enabledIds.count (id) == 1) << "item " << id;

        EXPECT_EQ (box.getText(), c.selected);
        // The layout parameter holds the box's selected index, so box and processor must agree
        // after a bus change.
        EXPECT_EQ (f.layout(), box.getSelectedItemIndex()) << "the parameter follows the box";

        for (int slot = 0; slot < 16; ++slot)
            EXPECT_EQ (tab.speakerButtons[(size_t) slot]->isVisible(), c.shownSlots.count (slot) == 1) << "slot " << slot;
    }
}

TEST (MainSurroundTab, GroupSolosFollowTheLayoutAndResetClearsThem)
{
    StudioTabFixture f;
    auto& tab = f.strip->mainTab;
    auto& strip = tab.groupSoloPanel;
    // The overlay on the first speaker page of the first studio; its loudspeaker states must match
    // the buttons.
    auto& picture = *f.processor->studios.getCollection().front()->speakerPages.front();

    // Each step runs an action, then gives the expected solo and mute slots and the state of the
    // Upper button (enabled and toggled). It also gives the Lower and group S toggles, whether
    // Reset is enabled, the processor's group-solo flag and the last soloed group name.
    struct Step
    {
        const char* name;
        std::function<void()> act;
        std::set<int> solos, mutes;
        bool upperEnabled, upperOn, lowerOn, groupS, reset, groupSoloIsOn;
        const char* lastSoloed;
    };

    // In 7.1.4 SMPTE the heights are slots 10, 11, 14 and 15. An Upper solo mutes slots 0 to 9
    // plus 12 and 13, hidden slots 8 and 9 included.
    const auto heights714 = std::set<int> { 10, 11, 14, 15 };
    const auto rest714 = range (0, 9, { 12, 13 });

    // Switching to 5.1 while the heights are soloed leaves no solo and slots 0 to 5 muted, with
    // the group flag still on. Returning to 7.1.4 solos the heights again, and Reset clears every
    // solo and mute but keeps "Height" as the last group. In 5.1, group S then applies Lower
    // (slots 0 to 5 soloed, 6 to 15 muted). In 7.1.4 after Lower, group S solos 0 to 7 and mutes 8
    // to 15.
    const Step steps[] = {
        { "7.1.4 SMPTE, Upper", [&] { f.selectLayout (13); click (strip.upperButton); },
          heights714, rest714, true, true, false, true, true, true, "Height" },
        { "Lower", [&] { click (strip.lowerButton); },
          range (0, 7), range (8, 15), true, false, true, true, true, true, "Lower" },
        { "Upper again", [&] { click (strip.upperButton); },
          heights714, rest714, true, true, false, true, true, true, "Height" },
        { "5.1 SMPTE keeps the heights' group solo as mutes", [&] { f.selectLayout (3); },
          noSlots, range (0, 5), false, false, false, false, true, true, "Height" },
        { "7.1.4 SMPTE solos the heights again", [&] { f.selectLayout (13); },
          heights714, rest714, true, true, false, true, true, true, "Height" },
        { "Reset", [&] { click (strip.resetButton); },
          noSlots, noSlots, true, false, false, false, false, false, "Height" },
        { "group S in 5.1 after a heights solo applies Lower", [&] { f.selectLayout (3); click (strip.soloButton); },
          range (0, 5), range (6, 15), false, false, true, true, true, true, "Lower" },
        { "group S off", [&] { click (strip.soloButton); },
          noSlots, noSlots, false, false, false, false, false, false, "Lower" },
        { "group S after Lower re-applies Lower", [&] { f.selectLayout (13); click (strip.soloButton); },
          range (0, 7), range (8, 15), true, false, true, true, true, true, "Lower" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        // The action runs on the state the previous step left.
        step.act();

        EXPECT_EQ (toggled (f, true), step.solos);
        EXPECT_EQ (toggled (f, false), step.mutes);
        EXPECT_EQ (strip.upperButton.isEnabled(), step.upperEnabled);
        EXPECT_EQ (strip.upperButton.getToggleState(), step.upperOn);
        EXPECT_EQ (strip.lowerButton.getToggleState(), step.lowerOn);
        EXPECT_EQ (strip.soloButton.getToggleState(), step.groupS);
        EXPECT_EQ (strip.resetButton.isEnabled(), step.reset);
        EXPECT_EQ (f.processor->groupSoloIsOn.load(), step.groupSoloIsOn);
        EXPECT_EQ (f.processor->lastSoloedState, step.lastSoloed);

        // Soloed loudspeakers show soloed, the muted ones silent, on the plan and the photograph.
        for (int slot = 0; slot < 16; ++slot)
        {
            // A solo wins over a mute in the expected state; a mute gives silent; anything else is
            // normal.
            const auto expected = step.solos.count (slot) ? speakerSoloed : step.mutes.count (slot) ? speakerSilent : speakerNormal;
            EXPECT_EQ (tab.speakerButtons[(size_t) slot]->getState(), expected) << "slot " << slot;

            // slotLw and slotRw are checked on the buttons but skipped on the overlay.
            if (slot != slotLw && slot != slotRw)
            {
                EXPECT_EQ (picture.speakers[(size_t) slot]->state, expected) << "overlay " << slot;
            }
        }
    }
}

TEST (MainSurroundTab, SinglesSoloInLatchOrExclusiveAndSoloAndMuteExcludeEachOther)
{
    StudioTabFixture f;
    auto& tab = f.strip->mainTab;
    // Layout 13 (7.1.4 SMPTE) shows slots 4 and 6, which the steps below use.
    f.selectLayout (13);

    const auto doubleClick = [&] (int slot) { doubleClickSpeaker (tab, slot); };
    const auto rightClick = [&] (int slot) { rightClickSpeaker (tab, slot); };
    // Tile 0 is latch and tile 1 is exclusive, as the tile states checked below show; a press and
    // release selects a tile.
    const auto chooseBehaviour = [&] (int index)
    {
        auto& tile = *tab.soloBehaviorPanel.tiles[(size_t) index];
        tile.mouseDown (mouseEventOn (tile, leftButton));
        tile.mouseUp (mouseEventOn (tile, leftButton));
    };

    struct Step
    {
        const char* name;
        std::function<void()> act;
        std::set<int> solos, mutes;
        bool exclusive;
    };

    // Latch adds each solo to those already on. Choosing exclusive keeps the current solos until
    // the next solo, which replaces them all. A mute on a soloed slot drops its solo, and a solo
    // on a muted slot drops its mute. Back in latch, a second double click on slot 4 turns its
    // solo off.
    const Step steps[] = {
        { "latch: one", [&] { doubleClick (0); }, { 0 }, noSlots, false },
        { "latch: adds", [&] { doubleClick (1); }, { 0, 1 }, noSlots, false },
        { "exclusive chosen", [&] { chooseBehaviour (1); }, { 0, 1 }, noSlots, true },
        { "exclusive: the only one", [&] { doubleClick (4); }, { 4 }, noSlots, true },
        { "a mute takes the solo away", [&] { rightClick (4); }, noSlots, { 4 }, true },
        { "a solo takes the mute away", [&] { doubleClick (4); }, { 4 }, noSlots, true },
        { "mute another", [&] { rightClick (6); }, { 4 }, { 6 }, true },
        { "latch chosen, last solo off", [&] { chooseBehaviour (0); doubleClick (4); }, noSlots, { 6 }, false },
        { "last mute off", [&] { rightClick (6); }, noSlots, noSlots, false },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.act();

        EXPECT_EQ (toggled (f, true), step.solos);
        EXPECT_EQ (toggled (f, false), step.mutes);
        EXPECT_EQ (f.processor->exclusiveSolo.load(), step.exclusive);
        EXPECT_EQ (tab.soloBehaviorPanel.tiles[step.exclusive ? 1u : 0u]->getState(), SoloBehaviorInfo::selected);
        EXPECT_EQ (tab.soloBehaviorPanel.tiles[step.exclusive ? 0u : 1u]->getState(), SoloBehaviorInfo::normal);
        // Reset is enabled exactly while any solo or mute is on.
        EXPECT_EQ (tab.groupSoloPanel.resetButton.isEnabled(), ! step.solos.empty() || ! step.mutes.empty());

        // Any solo silences every loudspeaker not soloed; without one only the mutes are silent.
        for (int slot = 0; slot < 16; ++slot)
        {
            // With any solo on, every slot not soloed is silent, muted or not.
            const auto expected = step.solos.count (slot) ? speakerSoloed
                                : (step.mutes.count (slot) || ! step.solos.empty()) ? speakerSilent : speakerNormal;
            EXPECT_EQ (tab.speakerButtons[(size_t) slot]->getState(), expected) << "slot " << slot;
        }
    }
}

TEST (MainSurroundTab, ControlsSitWhereTheTabPlacesThemAndTheAmbienceToggleGreysItsSlider)
{
    StudioTabFixture f;
    auto& tab = f.strip->mainTab;

    // Bounds are relative to each part's parent: the group solo panel's buttons to that panel, and
    // the chooser to the Settings tab.
    const struct { juce::Component* part; juce::Rectangle<int> bounds; } parts[] = {
        { &tab.groupSoloPanel, { 99, 19, 130, 20 } },
        { &tab.caption, { 0, 209, 75, 32 } },
        { &tab.layoutComboBox, { 75, 209, 75, 32 } },
        { &tab.ambienceSlider, { 167, 209, 150, 40 } },
        { &tab.ambienceToggle, { 167, 209, 16, 16 } },
        { &tab.infoButton, { 5, 205, 15, 15 } },
        { &tab.groupSoloPanel.soloButton, { 2, 2, 16, 16 } },
        { &tab.groupSoloPanel.upperButton, { 20, 2, 34, 16 } },
        { &tab.groupSoloPanel.lowerButton, { 56, 2, 34, 16 } },
        { &tab.groupSoloPanel.resetButton, { 94, 0, 36, 20 } },
        { &tab.soloBehaviorPanel, { 0, 195, 174, 50 } },
    };

    for (const auto& p : parts)
        EXPECT_EQ (p.part->getBounds(), p.bounds) << p.part->getComponentID();

    // The chooser is reached through mainTab, but its parent is the Settings tab.
    EXPECT_EQ (tab.soloBehaviorPanel.getParentComponent(), &f.strip->settingsTab) << "the Settings tab shows the chooser";
    EXPECT_EQ (tab.caption.getText(), "Channel Configuration");
    // The caption shares the combo box's tooltip.
    EXPECT_EQ (tab.caption.getTooltip(), tab.layoutComboBox.getTooltip());
    EXPECT_EQ (tab.layoutComboBox.getNumItems(), 16);
    EXPECT_EQ (tab.layoutComboBox.getItemText (15), "Custom");

    // The chooser's second tile steps by the first one's width.
    auto& tiles = tab.soloBehaviorPanel.tiles;
    EXPECT_EQ (tiles[0]->getX(), 72);
    // The gap between the two tiles is 10 pixels, whatever the first tile's width.
    EXPECT_EQ (tiles[1]->getX(), 72 + tiles[0]->getWidth() + 10);

    // The info button opens one help page through the link opener.
    {
        // Records the addresses the link opener receives while in scope.
        ScopedLinkRecorder links;
        click (tab.infoButton);
        ASSERT_EQ (links.addresses.size(), 1u);
        EXPECT_TRUE (links.addresses.front().startsWith ("http"));
    }

    // Starts unbypassed: the first click bypasses the ambience and greys its slider, and the
    // second brings it back.
    for (bool bypassed : { true, false })
    {
        click (tab.ambienceToggle);
        EXPECT_EQ (tab.ambienceToggle.getToggleState(), bypassed);
        EXPECT_EQ (tab.ambienceSlider.disabled, bypassed);
        // The value label is editable by single click only while live, and never by double click.
        EXPECT_EQ (tab.ambienceSlider.valueLabel.isEditableOnSingleClick(), ! bypassed);
        EXPECT_FALSE (tab.ambienceSlider.valueLabel.isEditableOnDoubleClick());
        EXPECT_EQ (tab.ambienceSlider.valueLabel.findColour (juce::Label::textColourId),
                   bypassed ? juce::Colour (0xff3d3d3d) : juce::Colours::white);
    }

    // Clicking the tab's background closes an opened loudspeaker's toggles; so does hiding it.
    auto& button = *tab.speakerButtons[0];
    button.setSelected (true);
    // (300, 5) lies right of and above the group solo panel (x 99 to 229, y 19 to 39), so the
    // press lands on the background.
    tab.mouseDown (mouseAt (tab, 300.0f, 5.0f));
    EXPECT_FALSE (button.soloToggle.isVisible());
    button.setSelected (true);
    // Hiding the tab must deselect the button, not only close its toggles.
    tab.setVisible (false);
    EXPECT_FALSE (button.isSelected());
}

TEST (MainSurroundTab, AMutedLoudspeakerReachesNeitherEar)
{
    StudioTabFixture f;
    f.setInput (Set::create5point1());
    auto& p = *f.processor;
    auto& tab = f.strip->mainTab;
    // The 5.1 bus selects 5.1 SMPTE, where host channel 3 is the LFE.
    ASSERT_EQ (f.layout(), layout51Smpte);

    // Host channel 3 feeds the LFE in "5.1 SMPTE", whose low-pass path reaches both ears alike.
    p.prepareToPlay (48000.0, 512);
    p.apiHelper.noUserStored = false;
    p.presetsNotSaved = false;
    p.profileRecallFailed = false;
    p.hrtfMissing = false;

    // Each measurement runs 16 blocks of 512 samples.
    constexpr int lfeChannel = 3, blockSize = 512, blocks = 16;
    int sample = 0;

    // Peak of each ear over the last block, once the ramps, filters and limiter have settled.
    const auto ears = [&]
    {
        // The settling result is checked, but the level is measured either way.
        EXPECT_TRUE (settleRenderer (p, 6, blockSize));
        juce::AudioBuffer<float> buffer (6, blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < blocks; ++block)
        {
            buffer.clear();
            // A 60 Hz tone on the LFE channel only; every other channel stays silent.
            for (int i = 0; i < blockSize; ++i, ++sample)
                buffer.setSample (lfeChannel, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 60.0 * sample / 48000.0));

            p.processBlock (buffer, midi);
        }

        return std::make_pair (buffer.getMagnitude (0, 0, blockSize), buffer.getMagnitude (1, 0, blockSize));
    };

    const auto doubleClick = [&] (int slot) { doubleClickSpeaker (tab, slot); };
    const auto rightClick = [&] (int slot) { rightClickSpeaker (tab, slot); };

    // Soloing the centre silences the unsoloed LFE, and soloing the LFE too brings it back. Lower
    // solos slots 0 to 7, which cover every 5.1 slot, so nothing goes quiet. An Upper solo made in
    // 7.1.4 turns into mutes of all 5.1 slots on the way back to 5.1, until Reset clears them.
    const struct { const char* name; std::function<void()> act; bool audible; } steps[] = {
        { "nothing soloed or muted", [] {}, true },
        { "the LFE muted", [&] { rightClick (slotLFE); }, false },
        { "the LFE unmuted", [&] { rightClick (slotLFE); }, true },
        { "the centre soloed", [&] { doubleClick (slotC); }, false },
        { "the LFE soloed too", [&] { doubleClick (slotLFE); }, true },
        { "Lower mutes nothing of 5.1", [&] { click (tab.groupSoloPanel.lowerButton); }, true },
        { "heights kept as mutes", [&] { f.selectLayout (layout714Smpte); click (tab.groupSoloPanel.upperButton);
                                         f.selectLayout (layout51Smpte); }, false },
        { "Reset", [&] { click (tab.groupSoloPanel.resetButton); }, true },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.act();
        // Each step measures fresh blocks after its action, with the tone's phase carried on
        // through sample.
        const auto [left, right] = ears();

        if (step.audible)
        {
            EXPECT_GT (left, 0.01f);
            // Both ears must also be within 0.001 of each other.
            EXPECT_NEAR (left, right, 0.001f) << "the LFE feeds both ears alike";
        }
        else
        {
            // Silence means under 1e-5 on each ear, far below the 0.01 floor for audible.
            EXPECT_LT (left, 1.0e-5f);
            EXPECT_LT (right, 1.0e-5f);
        }
    }
}
