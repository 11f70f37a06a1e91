/*
 * Tests for StudioMenu, the control strip built over a 16-channel processor in a scratch program
 * folder. The tests check where each part sits, that only one tab shows at a time, and how a
 * layout choice sets the room picture and the inputs tab. They also cover headphone preset
 * greying, limiter bypass, the pairing of speaker buttons with the studio's speaker picture, and
 * that only the chosen room picture is decoded. The fixture selects room 0 so that the built-in
 * studio is current before each test body runs.
 */
#include "ui/studio/StudioMenu.h"

#include "engine/SonoveilAudioProcessor.h"

#include "StudioTestSupport.h"
#include "UiTestSupport.h"

#include <TestFolders.h>

#include <gtest/gtest.h>

using namespace sonoveil::test;

namespace
{
    /** A processor in a scratch program folder (no asset library) and its strip, with the
        studio picked as the editor's "room" binding picks it. */
    struct StripFixture : public ::testing::Test
    {
        ScopedProgramFolder folder;
        std::unique_ptr<SonoveilAudioProcessor> processor = std::make_unique<SonoveilAudioProcessor> (16);
        PageControl pageControl { 480, true, juce::Font (10.0f) };
        // The strip borrows the processor's loader and catalogue. The destructor order of the
        // fixture's members destroys the strip before the processor.
        std::unique_ptr<StudioMenu> strip = std::make_unique<StudioMenu> (*processor, processor->renderer.assetsLoader,
                                                                          processor->studios, pageControl);
        StudioInfo& larkroom = *processor->studios.getCollection().front();

        // Selecting room 0 makes the built-in studio current, which the description panel and the
        // main tab reflect.
        StripFixture() { strip->studioList.setNormalizedValue (0.0f, false); }
    };
}

TEST_F (StripFixture, PartsSitWhereTheStripPlacesThem)
{
    auto& s = *strip;
    // Expected bounds and visibility for each part. Of the five tabs, only Main shows at start.
    const struct { juce::Component* part; juce::Rectangle<int> bounds; bool visible; } parts[] = {
        { &s.mainTab, { 316, 52, 320, 268 }, true },
        { &s.inputsTab, { 316, 52, 321, 268 }, false },
        { &s.headphonesTab, { 316, 52, 320, 268 }, false },
        { &s.limiterTab, { 316, 52, 320, 268 }, false },
        { &s.settingsTab, { 316, 52, 320, 268 }, false },
        { &s.descriptionPanel, { 719, 0, 281, 320 }, true },
        { &s.studioList.viewport, { 0, 58, 287, 262 }, true },
        { &s.tabBar, { 316, 16, 317, 25 }, true },
        { &s.outputMeter, { 654, 20, 42, 280 }, true },
    };

    EXPECT_EQ (s.getBounds(), juce::Rectangle<int> (0, 0, 1000, 320));

    for (const auto& p : parts)
    {
        EXPECT_EQ (p.part->getBounds(), p.bounds) << p.part->getComponentID();
        EXPECT_EQ (p.part->isVisible(), p.visible) << p.part->getComponentID();
        // Every listed part is a direct child of the strip.
        EXPECT_EQ (p.part->getParentComponent(), &s) << p.part->getComponentID();
    }

    // The list itself stays hidden; what shows is its viewport.
    EXPECT_FALSE (s.studioList.isVisible()) << "the list is built but not shown";
    EXPECT_FALSE (s.studiosBar.isVisible());
    EXPECT_EQ (s.studiosBar.getPosition(), juce::Point<int> (15, 16));
    juce::StringArray tabs;
    for (const auto& tab : s.tabBar.getTabs())
        tabs.add (tab.text);
    // Five tab labels. The settings tab has no text.
    EXPECT_EQ (tabs, juce::StringArray ({ "Main", "Inputs", "Headphones", "Limiter", "" })) << "the last is the settings icon";
    EXPECT_TRUE (s.tabBar.toggleButton.isVisible());
    EXPECT_EQ (s.tabBar.listener, &s);
    EXPECT_EQ (s.roomPictures.size(), 16u);
    EXPECT_EQ (s.descriptionPanel.currentStudio, &larkroom);
    EXPECT_EQ (s.mainTab.studioIndex, 0);
}

TEST_F (StripFixture, OneTabShowsAtATimeAndTheRoomPictureOnlyWithMain)
{
    auto& s = *strip;
    // The current room picture is filled with red, so a probe at (295, 100) reveals whether the
    // picture is drawn.
    s.roomPictures[(size_t) s.roomPictureIndex] = solidImage (juce::Colours::red, 766, 472);
    juce::Component* tabs[] = { &s.mainTab, &s.inputsTab, &s.headphonesTab, &s.limiterTab, &s.settingsTab };

    // Every tab is visited, ending on Main, so the later checks start from the Main tab.
    for (int index : { 1, 2, 3, 4, 0 })
    {
        s.tabBar.selectTab (index);
        EXPECT_EQ (s.selectedTab, index);

        for (int t = 0; t < 5; ++t)
            EXPECT_EQ (tabs[t]->isVisible(), t == index) << "tab " << index << " shows " << t;

        // The red room picture appears only while tab 0 is selected.
        EXPECT_EQ (near (probe (s, 295.0f, 100.0f, 1.0f), juce::Colours::red), index == 0) << index;
        EXPECT_TRUE (near (probe (s, 400.0f, 51.0f, 1.0f), juce::Colour (0xff3d3d3d))) << "the line under the tab bar";
    }

    // The studios bar only shows or hides the list.
    s.studiosBar.selectTab (1);
    EXPECT_FALSE (s.studioList.viewport.isVisible());
    EXPECT_EQ (s.selectedTab, 0);
    s.studiosBar.selectTab (0);
    EXPECT_TRUE (s.studioList.viewport.isVisible());

    // A studio change by the user returns to Main; one from the parameter leaves the tab alone.
    s.tabBar.selectTab (2);
    // With fromUser false, the tab stays on 2.
    s.studioChanged (&larkroom, false);
    EXPECT_EQ (s.selectedTab, 2);
    s.mainTab.speakerButtons[4]->setSelected (true);
    // With fromUser true, the strip goes back to Main, clears the speaker selection and shows the
    // studio's first description page.
    s.studioChanged (&larkroom, true);
    EXPECT_EQ (s.selectedTab, 0);
    EXPECT_TRUE (s.mainTab.isVisible());
    EXPECT_FALSE (s.mainTab.speakerButtons[4]->isSelected());
    EXPECT_EQ (s.descriptionPanel.textPanel.getText(), larkroom.descriptionPages.front()->text);

    // A null studio empties the description panel and stops the room picture from being drawn.
    s.studioChanged (nullptr, false);
    EXPECT_EQ (s.descriptionPanel.currentStudio, nullptr);
    EXPECT_FALSE (near (probe (s, 295.0f, 100.0f, 1.0f), juce::Colours::red)) << "no studio, no room picture";
}

TEST_F (StripFixture, LayoutsPickTheRoomPictureAndReachTheListAndInputs)
{
    auto& s = *strip;
    auto& box = s.mainTab.layoutComboBox;
    // Whatever the item, the inputs tab receives this option unchanged.
    processor->inputLayoutOption = 16;
    // The studio is disabled first, so each selection can be seen to enable it again.
    larkroom.setEnabled (false);

    // Item, room picture index, value passed to the inputs tab, and custom flag. Item 5 picks
    // picture 7 but still passes 5. The last item, 15, passes 14 with the custom flag set.
    const struct { int item; int picture; int reordered; bool custom; } cases[] = {
        { 0, 0, 0, false }, { 3, 3, 3, false }, { 5, 7, 5, false }, { 9, 11, 9, false },
        { 12, 13, 12, false }, { 14, 14, 14, false }, { 15, 14, 14, true },
    };

    for (const auto& c : cases)
    {
        box.setSelectedItemIndex (c.item, juce::sendNotificationSync);
        EXPECT_EQ (s.roomPictureIndex, c.picture) << c.item;
        EXPECT_EQ (s.inputsTab.layoutOption, 16);
        EXPECT_EQ (s.inputsTab.lastLayoutValue, c.reordered) << c.item;
        EXPECT_EQ (s.inputsTab.lastCustom, c.custom);
        EXPECT_TRUE (larkroom.isEnabled());
    }

    // The studio change applies the new room picture's layout to the loudspeaker picture.
    box.setSelectedItemIndex (3, juce::sendNotificationSync);
    s.studioChanged (&larkroom, false);
    auto& picture = *larkroom.speakerPages.front();
    EXPECT_FALSE (picture.speakers[5]->inactive);
    EXPECT_TRUE (picture.speakers[6]->inactive);
}

TEST_F (StripFixture, AHeadphoneWithoutPresetsGreysTheEqAmountAfterReloadingItsEq)
{
    auto& s = *strip;
    auto& tab = s.headphonesTab;

    // Loading headset 3 leaves the processor running afterwards. For this model, the preset amount
    // slider becomes disabled, loses single-click editing and takes the grey text colour.
    s.headsetChanged (3);
    EXPECT_FALSE (processor->isSuspended()) << "processing resumes after the load";
    EXPECT_TRUE (tab.presetAmountSlider.disabled);
    EXPECT_FALSE (tab.presetAmountSlider.valueLabel.isEditableOnSingleClick());
    EXPECT_EQ (tab.presetAmountSlider.valueLabel.findColour (juce::Label::textColourId), juce::Colour (0xff3d3d3d));
    EXPECT_FALSE (tab.downloadNotice.isVisible()) << "no download runs for it";

    // A model with presets reverses all three.
    tab.setPresetsSupported (true);
    EXPECT_FALSE (tab.presetAmountSlider.disabled);
    EXPECT_TRUE (tab.presetAmountSlider.valueLabel.isEditableOnSingleClick());
    EXPECT_FALSE (tab.presetAmountSlider.valueLabel.isEditableOnDoubleClick());
    EXPECT_EQ (tab.presetAmountSlider.valueLabel.findColour (juce::Label::textColourId), juce::Colours::white);
    EXPECT_FALSE (tab.downloadNotice.isVisible());
}

TEST_F (StripFixture, TheLimiterToggleGreysTheLimiterAndTheMeterKnowsIt)
{
    auto& s = *strip;

    // A limiter report from the meter marks the limiter tab as engaged.
    s.outputMeter.limiterCallback (true);
    EXPECT_TRUE (s.limiterTab.engaged);

    // Bypass through the tab bar's toggle greys the limiter sliders and tells the meter, but the
    // engaged flag keeps its value until the meter reports again.
    s.tabBar.toggleButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (s.outputMeter.limiterBypassed);
    EXPECT_TRUE (s.limiterTab.limiterThresholdSlider.disabled);
    EXPECT_TRUE (s.limiterTab.engaged) << "unchanged until the meter's next change";

    s.outputMeter.limiterCallback (true);
    EXPECT_FALSE (s.limiterTab.engaged) << "never engaged while bypassed";

    // Clearing the bypass re-enables the sliders and clears the meter's flag.
    s.tabBar.toggleButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (s.limiterTab.limiterReleaseSlider.disabled);
    EXPECT_FALSE (s.outputMeter.limiterBypassed);
}

TEST_F (StripFixture, TheMainTabPairsItsButtonsWithThePictureWhileItLives)
{
    auto& picture = *larkroom.speakerPages.front();
    // Each overlay in the studio's speaker picture points at the main tab's button with the same
    // index.
    EXPECT_EQ (picture.speakers[7]->button, strip->mainTab.speakerButtons[7].get());
    EXPECT_EQ (strip->mainTab.speakerButtons[2]->getBounds(), juce::Rectangle<int> (152, 110, 24, 16));
    EXPECT_EQ (strip->mainTab.speakerButtons[15]->soloToggle.getPosition(), juce::Point<int> (271, 64));
    EXPECT_FALSE (strip->mainTab.speakerButtons[15]->soloToggle.isVisible());

    // The button reads the processor's exclusiveSolo flag when asked, so no update call is needed.
    processor->exclusiveSolo = true;
    EXPECT_TRUE (strip->mainTab.speakerButtons[0]->isExclusiveSoloChosen());

    // The studio outlives the strip inside the processor. Destroying the strip must therefore
    // clear every overlay's button pointer, the studio's click handler and its scroll bar pointer.
    strip.reset();
    for (auto& overlay : picture.speakers)
        EXPECT_EQ (overlay->button, nullptr);
    EXPECT_FALSE ((bool) larkroom.onClick);
    EXPECT_EQ (larkroom.scrollBar, nullptr);
}

TEST_F (StripFixture, OnlyTheChosenLayoutsRoomPictureIsDecodedAndKept)
{
    // Built on the built asset library, so the room pictures can actually be decoded.
    StudioMenu s (*processor, builtAssets(), processor->studios, pageControl);
    s.studioList.setNormalizedValue (0.0f, false);
    const auto decoded = [&s]
    {
        std::vector<int> indexes;
        for (size_t i = 0; i < s.roomPictures.size(); ++i)
            if (s.roomPictures[i].isDecoded())
                indexes.push_back ((int) i);
        return indexes;
    };

    // Construction alone decodes no room picture.
    EXPECT_TRUE (decoded().empty()) << "nothing before the strip is drawn";

    // Painting the strip decodes only the picture for the current layout.
    s.createComponentSnapshot (s.getLocalBounds());
    const auto first = s.roomPictureIndex;
    EXPECT_EQ (decoded(), std::vector<int> { first });

    // A layout of another group: its picture is drawn, the previous one let go.
    for (int item = 0; item < s.mainTab.layoutComboBox.getNumItems(); ++item)
    {
        // Steps through the layout items until one maps to a different room picture.
        s.mainTab.layoutComboBox.setSelectedItemIndex (item, juce::sendNotificationSync);

        if (s.roomPictureIndex != first)
            break;
    }

    // The checks below only mean something if some item reaches another picture.
    ASSERT_NE (s.roomPictureIndex, first);
    s.createComponentSnapshot (s.getLocalBounds());
    // After the next paint, only the new picture is decoded and the earlier one has been released.
    EXPECT_EQ (decoded(), std::vector<int> { s.roomPictureIndex });
    EXPECT_TRUE (s.roomPictures[(size_t) s.roomPictureIndex].get().isValid());
}
