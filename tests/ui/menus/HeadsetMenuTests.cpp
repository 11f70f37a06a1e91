/*
 * Checks the headset drop-down menu: its geometry when open and closed, how a row click travels to
 * the listeners and then to the parameter and host, how closing clears the search, the bypass
 * badge, and how the header copes with lists that drop or repeat rows. The fixture joins the
 * menu's list to the headphoneModel parameter through a ComponentAttachment and registers a
 * recorder as menu listener, so each selection is seen from both sides. The last test builds a
 * whole audio processor instead, so a click can be followed into the renderer's equaliser.
 */
#include "ui/menus/HeadsetMenu.h"

#include "engine/SonoveilAudioProcessor.h"
#include "catalogue/HeadsetCollections.h"
#include "ui/toolkit/ComponentAttachment.h"

#include "CatalogueTestAssets.h"
#include "HeadphoneListBuilder.h"
#include "MenuTestSupport.h"
#include "ParameterFixture.h"
#include "UiTestSupport.h"

#include <TestFolders.h>

#include <gtest/gtest.h>

using namespace sonoveil::test;

namespace
{
    /** Records every model the menu hands on, with the parameter's value at that moment. */
    struct ModelRecorder : public HeadsetMenu::Listener
    {
        explicit ModelRecorder (juce::AudioProcessorValueTreeState& s) : state (s) {}

        // Saves the parameter's value at the moment of the call, which shows whether listeners are
        // told before or after the parameter is written.
        void headsetChanged (int modelIndex) override
        {
            models.push_back (modelIndex);
            parameterWhenTold.push_back (*state.getRawParameterValue ("headphoneModel"));

            // then lets a test chain its own action to each notification.
            if (then)
                then (modelIndex);
        }

        // Referenced, not owned: the state must outlive the recorder.
        juce::AudioProcessorValueTreeState& state;
        std::vector<int> models;
        std::vector<float> parameterWhenTold;
        std::function<void (int)> then;
    };

    struct MenuTest : public ::testing::Test
    {
        ScopedLibraryFolder folder;
        MenuAssetsLoader loader { folder.getPath() };
        BrellicHeadsets catalogue { loader };
        ParameterFixture fixture;
        // The last argument is the tallest height the menu may open to, which the geometry cases
        // vary.
        HeadsetMenu menu { loader, catalogue, 480 };
        // Keeps the headphoneModel parameter and the menu's list in step in both directions.
        ComponentAttachment attachment { fixture.state, "headphoneModel", menu.list };
        ModelRecorder recorder { fixture.state };

        // The destructor body runs before any member is destroyed, so the listener is removed
        // while both menu and recorder are still alive.
        MenuTest() { menu.addListener (&recorder); }
        ~MenuTest() override { menu.removeListener (&recorder); }

        void update (const HeadphoneListBuilder& list)
        {
            // Passing the search bar lets update add new search terms to it, which the
            // repeated-name test reads back.
            menu.list.update (list.resource, menu.searchBar);
        }
    };
}

TEST_F (MenuTest, OpensAndClosesToItsGeometry)
{
    // Closed, the menu is just its 63-pixel header, with the list and search bar hidden.
    EXPECT_EQ (menu.getBounds(), juce::Rectangle<int> (0, 0, 287, 63));
    EXPECT_FALSE (menu.list.viewport.isVisible());
    EXPECT_FALSE (menu.searchBar.isVisible());

    // Seven brand groups, 52 pixels each when collapsed, give 364.
    const auto listHeight = 7 * 52;

    struct Case
    {
        const char* what;
        int maximumOpen, heightLimit;
        bool controlsShown, studioShown;
        int height;
    };

    // Open height is the list plus 88 for header and search bar, within the limits: 364 + 88 = 452
    // fits 480; a maximum of 356 caps it at 356; with the studio hidden, a height limit of 422
    // caps it at 422; with controls hidden the 356 maximum is not applied and 452 shows.
    const Case cases[] = {
        { "everything shown, full studio", 480, 480, true, true, listHeight + 88 },
        { "everything shown, short studio", 356, 480, true, true, 356 },
        { "studio hidden", 480, 422, true, false, 422 },
        { "controls hidden", 356, 480, false, true, listHeight + 88 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HeadsetMenu m { loader, catalogue, c.maximumOpen };
        m.heightLimit = c.heightLimit;
        m.controlsShown = c.controlsShown;
        m.studioShown = c.studioShown;
        m.setSelected (true);

        EXPECT_EQ (m.getBounds(), juce::Rectangle<int> (0, 0, 287, c.height));
        // The viewport begins below the 63-pixel header and the 25-pixel search bar placed at 63,
        // so at 88, and takes the rest of the height.
        EXPECT_EQ (m.list.viewport.getBounds(), juce::Rectangle<int> (0, 88, 287, c.height - 88));
        EXPECT_EQ (m.searchBar.getPosition(), juce::Point<int> (0, 63));
        EXPECT_TRUE (m.list.viewport.isVisible());
        EXPECT_TRUE (m.searchBar.isVisible());

        m.setSelected (false);
        EXPECT_EQ (m.getBounds(), juce::Rectangle<int> (0, 0, 287, 63));
        EXPECT_FALSE (m.list.viewport.isVisible());
    }

    // A press on the header toggles; a press below it (the search field, the list) does not.
    click (menu, { 150.0f, 30.0f });
    EXPECT_TRUE (menu.open);
    click (menu, { 150.0f, 70.0f });
    EXPECT_TRUE (menu.open);
    click (menu, { 150.0f, 63.0f });
    EXPECT_FALSE (menu.open);
}

TEST_F (MenuTest, ARowClickClosesTheMenuTellsTheListenersOnceThenWritesTheParameter)
{
    // Records start empty so that only this click's notifications are counted.
    recorder.models.clear();
    recorder.parameterWhenTold.clear();
    // Collects the begin, value and end events the host receives for parameters.
    HostRecorder host (fixture.processor);

    menu.setSelected (true);
    // A search result naming that model makes its row visible so it can be clicked.
    menu.searchProducedResults ({ "HD 650" }, false);
    auto* hd650 = menu.list.getRow (29);
    ASSERT_TRUE (hd650->isVisible());

    click (*hd650);

    EXPECT_FALSE (menu.open);
    EXPECT_EQ (menu.getHeight(), 63);
    EXPECT_EQ (menu.chosenRow, hd650);
    EXPECT_EQ (recorder.models, std::vector<int> { 29 });
    // The listener was told while the parameter still held its earlier plain value of 2; the write
    // to 29 came afterwards.
    EXPECT_EQ (recorder.parameterWhenTold, std::vector<float> { 2.0f });
    EXPECT_EQ (*fixture.state.getRawParameterValue ("headphoneModel"), 29.0f);
    // One gesture reaches the host: begin, the value 29/127 to four places, end.
    EXPECT_EQ (host.events, (std::vector<juce::String> { "b:headphoneModel", headphoneModelEvent (29), "e:headphoneModel" }));

    // Closing took the filter away and collapsed every group.
    EXPECT_FALSE (menu.filterActive);
    // Closing rebuilds the full seven groups, none of them expanded.
    EXPECT_EQ (menu.list.groups.size(), 7u);

    for (auto& group : menu.list.groups)
        EXPECT_FALSE (group->expanded);

    // The parameter's own changes select too, and tell the listeners without writing back.
    fixture.setPlain ("headphoneModel", 31.0f);
    EXPECT_EQ (recorder.models.back(), 31);
    EXPECT_EQ (menu.chosenRow, menu.list.getRow (31));
    EXPECT_EQ (host.count ('b'), 1);
}

TEST_F (MenuTest, ClosingClearsTheSearchAndTellsNobody)
{
    menu.setSelected (true);
    // Typing notifies, and the search reports through the message loop, so the test pumps until
    // the filter is on.
    menu.searchBar.searchField.setText ("senn", true);
    pumpUntil ([this] { return menu.filterActive; });

    ASSERT_TRUE (menu.filterActive);
    ASSERT_EQ (menu.list.groups.size(), 1u);
    EXPECT_EQ (menu.list.groups[0]->brandName, "Sennheiser");
    EXPECT_TRUE (menu.list.groups[0]->expanded);
    // One expanded group 332 pixels tall, plus 88 for header and search bar.
    EXPECT_EQ (menu.getHeight(), 332 + 88);

    const auto told = recorder.models.size();
    menu.setSelected (false);
    // Pumping lets any deferred search result arrive before the check that no listener was told.
    pumpMessages (50);

    EXPECT_TRUE (menu.searchBar.searchField.isEmpty());
    EXPECT_FALSE (menu.filterActive);
    EXPECT_EQ (menu.list.groups.size(), 7u);
    EXPECT_EQ (recorder.models.size(), told);

    menu.setSelected (true);
    // After the reset the open height is back to seven collapsed groups.
    EXPECT_EQ (menu.getHeight(), 7 * 52 + 88);
}

TEST_F (MenuTest, TheBypassBadgeShowsInOrangeAndTellsNobody)
{
    const juce::Colour orange { 0xffff9500 };
    // At value 0 the badge area near the header's left, at x 64 and 115 on y 13, is not orange.
    EXPECT_FALSE (near (probe (menu, 64.0f, 13.0f), orange));

    // A normalized value of 1 colours the badge; x 60 and the lower point at y 22 stay outside it.
    menu.setNormalizedValue (1.0f, true);
    EXPECT_EQ (menu.getNormalizedValue(), 1.0f);
    EXPECT_TRUE (near (probe (menu, 64.0f, 13.0f), orange));
    EXPECT_TRUE (near (probe (menu, 115.0f, 13.0f), orange));
    EXPECT_FALSE (near (probe (menu, 60.0f, 13.0f), orange));
    EXPECT_FALSE (near (probe (menu, 90.0f, 22.0f), orange));
    // Setting the value directly does not notify the menu's listeners.
    EXPECT_TRUE (recorder.models.empty());

    menu.setNormalizedValue (0.0f, false);
    EXPECT_EQ (menu.getNormalizedValue(), 0.0f);
    EXPECT_FALSE (near (probe (menu, 64.0f, 13.0f), orange));
}

TEST_F (MenuTest, ListsThatRepeatANameOrDropTheChosenRowLeaveTheHeaderPainting)
{
    HeadphoneListBuilder first;
    first.add ("Acme One", "Acme", 0);
    // The lower-case repeat at 1 is skipped; the default names the first entry, which becomes the
    // chosen row.
    first.add ("acme one", "Acme", 1);
    first.add ("Acme Two", "Acme", 2);
    first.resource.model_default = "Acme One";
    update (first);

    ASSERT_NE (menu.chosenRow, nullptr);
    EXPECT_EQ (menu.chosenRow->name, "Acme One");
    EXPECT_EQ (menu.list.getRow (1), nullptr);
    // The list's new names reach the search bar's terms once each.
    EXPECT_TRUE (menu.searchBar.searchTerms.count ("Acme Two") == 1);

    auto* acmeOne = menu.chosenRow;

    // The chosen row leaves the list and nothing takes its place; later it comes back as a new
    // row. The header keeps showing the row it chose.
    HeadphoneListBuilder second;
    second.add ("Acme Two", "Acme", 0);
    // This list drops the chosen row and names no default, so the header keeps the old row, which
    // stays alive.
    update (second);
    EXPECT_EQ (menu.chosenRow, acmeOne);

    HeadphoneListBuilder third;
    third.add ("Acme One", "Acme", 5);
    third.add ("ACME ONE", "Acme", 6);
    // The name returns as a new row at 5, while the header still points at the original object.
    update (third);
    EXPECT_NE (menu.list.getRow (5), acmeOne);
    EXPECT_EQ (menu.chosenRow, acmeOne);

    menu.setSelected (true);
    // Painting the open menu with a chosen row no longer in the list still gives a valid image.
    const auto snapshot = menu.createComponentSnapshot (menu.getLocalBounds());
    EXPECT_TRUE (snapshot.isValid());
    EXPECT_EQ (menu.chosenRow->name, "Acme One");
    menu.setSelected (false);
}

TEST(HeadsetMenuEngine, AClickOnAModelAfterAGapLoadsThatModelsEqualiser)
{
    ScopedProgramFolder programFolder;
    // A full processor, so the menu and the renderer share one asset loader and one parameter set.
    SonoveilAudioProcessor processor (16);
    BrellicHeadsets catalogue { processor.renderer.assetsLoader };
    HeadsetMenu menu { processor.renderer.assetsLoader, catalogue, 480 };
    ComponentAttachment attachment { processor.parameters, "headphoneModel", menu.list };

    ModelRecorder recorder { processor.parameters };
    // Each notification makes the processor load the equaliser for that model index.
    recorder.then = [&] (int model) { processor.setHeadphoneEQ (model); };
    menu.addListener (&recorder);

    HeadphoneListBuilder list;
    list.add ("Acme Zero", "Acme", 0);
    list.add ("Acme One", "Acme", 1);
    list.add ("Acme Three", "Acme", 3);
    // Renderer and menu get the same list, which has no entry at index 2.
    processor.renderer.update (list.resource);
    menu.list.update (list.resource, {});

    ASSERT_EQ (menu.list.getRows().size(), 3u);
    auto* three = menu.list.getRow (3);
    ASSERT_NE (three, nullptr);
    EXPECT_EQ (three->name, "Acme Three");

    menu.setSelected (true);
    menu.searchProducedResults ({ "Acme" }, false);
    click (*three);

    // The click reaches listeners, parameter and renderer as index 3; the gap at 2 shifted
    // nothing.
    EXPECT_EQ (recorder.models.back(), 3);
    EXPECT_EQ (*processor.parameters.getRawParameterValue ("headphoneModel"), 3.0f);
    EXPECT_EQ (processor.renderer.headphoneModel.load(), 3);
    EXPECT_EQ (processor.renderer.getModel (3).name, "Acme Three");

    menu.removeListener (&recorder);
}
