/*
 * Tests for the studio picker list. A normalized room value selects the studio whose first room
 * value covers it, and each studio change is reported through studioChanged with a flag for
 * whether the user made it. The list also sets the LFE slider's default and drives each tile's
 * selected, hovered, pressed or normal state. The fixture gives every test a loader on a scratch
 * program folder, a slider and a record of the callback's calls. Tiles are checked both through
 * their fields and by probing the pixels they draw.
 */
#include "catalogue/CorvexStudios.h"
#include "ui/studio/StudioInfoPanel.h"

#include "storage/AssetsLoader.h"

#include "StudioTestSupport.h"
#include "UiTestSupport.h"

#include <TestFolders.h>

#include <gtest/gtest.h>

using namespace sonoveil::test;

namespace
{
    // Records every value the list sends to its listeners, in call order, so a test can compare
    // the whole sequence at once. Gesture callbacks are accepted and ignored.
    struct Listener : public AttachedComponent::Listener
    {
        using AttachedComponent::Listener::valueChanged;

        void valueChanged (float value, bool wrap) override { values.push_back (value); wraps.push_back (wrap); }
        void beginGesture (const AttachedComponent*) override {}
        void endGesture (const AttachedComponent*) override {}

        std::vector<float> values;
        std::vector<bool> wraps;
    };

    struct ListFixture : public ::testing::Test
    {
        ScopedProgramFolder folder;
        AssetsLoader loader { folder.getDataFolder().getFullPathName() + "/" };
        // The constructed default of 160 is what the first test reads back after the built-in
        // studio is chosen.
        OneWaySlider lfeSlider { "LFE Lowpass Filter", 20.0f, 1000.0f, 160.0f, 0, "Hz", 154, true, 0, 12.0f, 4 };
        std::vector<std::pair<StudioInfo*, bool>> changes;

        void watch (StudioInfoPanel& list)
        {
            // Each call appends one (studio, fromUser) pair, so the size of `changes` counts
            // studio changes and the last entry shows who caused the latest one.
            list.studioChanged = [this] (StudioInfo* s, bool fromUser) { changes.emplace_back (s, fromUser); };
        }
    };

    // Rooms are written as integers and turned into the list's normalized value by dividing by
    // 127; for example, room 4 gives about 0.0315.
    float roomValue (int room) { return (float) room / 127.0f; }
}

TEST_F (ListFixture, TheBuiltInStudioIsChosenOnceAndSetsTheLfeDefault)
{
    CorvexStudios studios (loader);
    auto* larkroom = studios.getCollection().front();

    {
        StudioInfoPanel list (studios, lfeSlider, false);
        watch (list);
        Listener listener;
        list.addListener (&listener);
        // Before any value is set, the list reports -1.
        EXPECT_EQ (list.getNormalizedValue(), -1.0f);
        EXPECT_EQ (larkroom->getParentComponent(), &list);
        // One tile is 60 pixels high. The second test shows three tiles giving a list height of
        // 180.
        EXPECT_EQ (list.getBounds().getHeight(), 60);

        // The wrap flag passed here reaches the listener unchanged.
        list.setNormalizedValue (0.0f, true);
        ASSERT_EQ (changes.size(), 1u);
        EXPECT_EQ (changes[0].first, larkroom);
        EXPECT_TRUE (changes[0].second);
        EXPECT_EQ (lfeSlider.getDefaultValue(), 160.0f);
        EXPECT_EQ (larkroom->tileState, StudioInfo::tileSelected);
        EXPECT_EQ (listener.values, std::vector<float> { 0.0f });
        EXPECT_EQ (listener.wraps, std::vector<bool> { true });

        // The same room again, or any room past the catalogue, changes no studio.
        lfeSlider.setDefaultValue (0.0f);
        list.setNormalizedValue (0.0f, false);
        list.setNormalizedValue (roomValue (1), false);
        EXPECT_EQ (changes.size(), 1u);
        EXPECT_EQ (lfeSlider.getDefaultValue(), 0.0f);
        // The raw value is kept even though the studio stays at index 0.
        EXPECT_EQ (list.getNormalizedValue(), roomValue (1)) << "the value itself is stored";
        EXPECT_EQ (list.currentStudioIndex, 0);

        // A selected tile ignores the mouse.
        larkroom->mouseEnter (mouseEventOn (*larkroom, {}));
        EXPECT_EQ (larkroom->tileState, StudioInfo::tileSelected);
        // While a tile sits in the list, it points at the list's vertical scroll bar. Tile drawing
        // uses that pointer.
        EXPECT_EQ (larkroom->scrollBar, &list.viewport.getVerticalScrollBar());
    }

    // The record outlives the list and keeps nothing of it.
    EXPECT_EQ (larkroom->scrollBar, nullptr);
    // Destroying the list also clears the tile's click handler, because the studio record is owned
    // by the catalogue and not by the list.
    EXPECT_FALSE ((bool) larkroom->onClick);
    EXPECT_EQ (larkroom->getParentComponent(), nullptr);
}

TEST_F (ListFixture, SeveralStudiosRememberTheirRoomValues)
{
    // Studio 0 covers rooms 0 to 1, studio 1 covers rooms 2 to 4, and studio 2 covers rooms 5 to
    // 6.
    TestStudios studios (loader, { 0, 2, 5 }, 6);
    StudioInfoPanel list (studios, lfeSlider, true);
    watch (list);
    auto& second = *studios.studios[1];

    // Each step gives the room set, the studio expected afterwards, and the running count of
    // changes. For example, room 4 moves from studio 0 to studio 1 and raises the count to 2,
    // while room 2 stays in studio 1 and adds nothing. Room 7 lies past the last room value, yet
    // studio 2 stays current.
    const struct { int room; int studio; size_t changes; } steps[] = {
        { 0, 0, 1 }, { 1, 0, 1 }, { 4, 1, 2 }, { 2, 1, 2 }, { 4, 1, 2 }, { 6, 2, 3 }, { 7, 2, 3 }, { 5, 2, 3 },
    };

    for (const auto& step : steps)
    {
        list.setNormalizedValue (roomValue (step.room), false);
        EXPECT_EQ (list.currentStudioIndex, step.studio) << "room " << step.room;
        EXPECT_EQ (changes.size(), step.changes) << "room " << step.room;
    }

    EXPECT_FALSE (changes.back().second) << "a value from the parameter is not the user's";
    // TestStudios gives studio i the value 100 + 10 * i. With the third studio current, that is
    // 120.
    EXPECT_EQ (lfeSlider.getDefaultValue(), 120.0f);
    // Each entry is the last room its studio showed. Studio 0 last saw room 1, studio 1 saw rooms
    // 4, 2 and 4, and studio 2 saw rooms 6, 7 and 5.
    EXPECT_EQ (list.rememberedRoomValues, (std::vector<int> { 1, 4, 5 }));

    // Clicking the second studio's tile goes back to the room it showed last.
    Listener listener;
    list.addListener (&listener);
    // A full click: entering the tile makes it hovered, pressing makes it pressed, and releasing
    // selects it and deselects the previously selected tile.
    second.mouseEnter (mouseEventOn (second, {}));
    EXPECT_EQ (second.tileState, StudioInfo::tileHovered);
    second.mouseDown (mouseEventOn (second, leftButton));
    EXPECT_EQ (second.tileState, StudioInfo::tilePressed);
    second.mouseUp (mouseEventOn (second, {}));
    EXPECT_EQ (list.currentStudioIndex, 1);
    EXPECT_EQ (second.tileState, StudioInfo::tileSelected);
    EXPECT_EQ (studios.studios[2]->tileState, StudioInfo::tileNormal);
    EXPECT_TRUE (changes.back().second);
    // The click sends the second studio's remembered room, 4, as the new value.
    EXPECT_EQ (listener.values, std::vector<float> { roomValue (4) });
    // Tiles stack vertically, so the second one starts one tile height (60) down.
    EXPECT_EQ (second.getPosition(), juce::Point<int> (0, 60));
    EXPECT_EQ (list.getHeight(), 180);
}

TEST_F (ListFixture, TilesDrawTheirStateAndThumbnail)
{
    TestStudios studios (loader, { 0, 1 }, 1);
    StudioInfoPanel list (studios, lfeSlider, false);
    auto& tile = *studios.studios[0];
    tile.thumbnail = solidImage (juce::Colours::red);
    // With no scroll bar pointer, the outline uses the tile's full width.
    tile.scrollBar = nullptr;

    // For each state, the pixel colours expected just inside the tile's right part and on its
    // right outline edge.
    struct Case { int state; juce::Colour fill; juce::Colour outline; };
    const Case cases[] = {
        { StudioInfo::tileSelected, juce::Colour (0xff0270ff), juce::Colour (0xff0270ff) },
        { StudioInfo::tileHovered, juce::Colour (0x7f0270ff), juce::Colour (0xff9a9a9b) },
        { StudioInfo::tilePressed, juce::Colours::transparentBlack, juce::Colours::white },
        { StudioInfo::tileNormal, juce::Colour (0xff282828), juce::Colour (0xff282828) },   // no outline
    };

    for (const auto& c : cases)
    {
        tile.setTileState (c.state);
        SCOPED_TRACE (c.state);
        EXPECT_TRUE (near (probe (tile, 280.0f, 5.0f), c.fill)) << probe (tile, 280.0f, 5.0f).toDisplayString (true);
        EXPECT_TRUE (near (probe (tile, 286.9f, 30.0f), c.outline)) << probe (tile, 286.9f, 30.0f).toDisplayString (true);
        // The thumbnail is drawn at the tile's left, covering x 4 to 56. The probe at x 58 must
        // fall outside it.
        EXPECT_TRUE (near (probe (tile, 4.0f, 3.0f), juce::Colours::red)) << probe (tile, 4.0f, 3.0f).toDisplayString (true);
        EXPECT_TRUE (near (probe (tile, 56.0f, 55.0f), juce::Colours::red));
        EXPECT_FALSE (near (probe (tile, 58.0f, 30.0f), juce::Colours::red)) << "the thumbnail ends at x 57";
    }

    // While the list's scroll bar shows, the outline ends 5 pixels earlier.
    tile.setTileState (StudioInfo::tileSelected);
    juce::Component fakeScrollBar;
    fakeScrollBar.setVisible (true);
    // Any visible component placed in scrollBar makes the tile draw as if the scroll bar were
    // showing.
    tile.scrollBar = &fakeScrollBar;
    EXPECT_TRUE (near (probe (tile, 281.9f, 30.0f), juce::Colour (0xff0270ff)));
    tile.setTileState (StudioInfo::tilePressed);
    EXPECT_TRUE (near (probe (tile, 281.9f, 30.0f), juce::Colours::white));
    // With the narrower outline, the old outline position is left transparent.
    EXPECT_TRUE (near (probe (tile, 286.9f, 30.0f), juce::Colours::transparentBlack));
    // Reset before fakeScrollBar goes out of scope, so the tile keeps no pointer to a destroyed
    // component.
    tile.scrollBar = nullptr;
}
