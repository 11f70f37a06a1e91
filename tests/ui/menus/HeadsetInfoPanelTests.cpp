/*
 * Tests the headset info panel over a brand catalogue in a scratch library folder, with a
 * parameter fixture behind it. The panel groups rows by brand, follows the headphoneModel
 * parameter through a component attachment, filters by search terms and rebuilds from a downloaded
 * list. The fixture records each selection the panel reports and counts its resizes. A
 * HostRecorder on the fixture's processor captures host notifications, so tests can check which
 * gestures and values reached the host and in what order.
 */
#include "ui/menus/HeadsetInfoPanel.h"

#include "catalogue/HeadsetCollections.h"
#include "ui/toolkit/ComponentAttachment.h"

#include "CatalogueTestAssets.h"
#include "HeadphoneListBuilder.h"
#include "MenuTestSupport.h"
#include "ParameterFixture.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

using namespace sonoveil::test;

namespace
{
    // Members build in declaration order: the panel needs the catalogue and loader, which need the
    // folder, so those come first.
    struct PanelTest : public ::testing::Test
    {
        ScopedLibraryFolder folder;
        MenuAssetsLoader loader { folder.getPath() };
        BrellicHeadsets catalogue { loader };
        ParameterFixture fixture;
        HeadsetInfoPanel panel { catalogue, loader };
        std::vector<HeadsetInfo*> chosen;
        int resizes = 0;

        PanelTest()
        {
            panel.onSelection = [this] (HeadsetInfo* row) { chosen.push_back (row); };
            panel.onResize = [this] { ++resizes; };
        }

        // Returns the first group whose brand name matches exactly, or null.
        HeadsetInfoGroup* group (const juce::String& brand) const
        {
            for (auto& g : panel.groups)
                if (g->brandName == brand)
                    return g.get();

            return nullptr;
        }

        juce::StringArray shownBrands() const
        {
            juce::StringArray brands;

            for (auto& g : panel.groups)
                brands.add (g->brandName);

            return brands;
        }
    };

    const juce::Colour selectedBlue { 0xff0270ff }, headerGrey { 0xff282828 };
}

// Parameter value 2 selects the catalogue's row at index 2, reported as 2 / 127 normalised, and
// marks the collapsed Audeze group.
TEST_F (PanelTest, TheParameterSelectsByModelIndexAndMarksTheCollapsedBrand)
{
    // Set before the attachment exists, so the panel starts from 5 and the move to 2 is a change.
    fixture.setPlain ("headphoneModel", 5.0f);
    ComponentAttachment attachment (fixture.state, "headphoneModel", panel);
    HostRecorder host (fixture.processor);

    fixture.setPlain ("headphoneModel", 2.0f);

    ASSERT_FALSE (chosen.empty());
    EXPECT_EQ (chosen.back(), catalogue.getCollection()[2]);
    EXPECT_EQ (chosen.back()->state, HeadsetInfo::selected);
    EXPECT_EQ (catalogue.getCollection()[5]->state, HeadsetInfo::normal);
    // 2 / 127 is about 0.01575.
    EXPECT_FLOAT_EQ (panel.getNormalizedValue(), 2.0f / 127.0f);

    // The Audeze header turns blue while collapsed; the others stay grey.
    auto* audeze = group ("Audeze");
    ASSERT_NE (audeze, nullptr);
    EXPECT_TRUE (audeze->holdsSelection);
    EXPECT_TRUE (near (probe (*audeze, 150.0f, 45.0f), selectedBlue));
    EXPECT_TRUE (near (probe (*group ("AKG"), 150.0f, 45.0f), headerGrey));

    // A value without a row is stored and changes nothing else; only the host's own change
    // reached the host.
    const auto selections = chosen.size();
    fixture.setPlain ("headphoneModel", 100.0f);
    EXPECT_EQ (chosen.size(), selections);
    EXPECT_FLOAT_EQ (panel.getNormalizedValue(), 100.0f / 127.0f);
    EXPECT_EQ (catalogue.getCollection()[2]->state, HeadsetInfo::selected);
    // 'b' matches gesture-opening events such as "b:headphoneModel"; changes made through the
    // fixture open none.
    EXPECT_EQ (host.count ('b'), 0);
}

// Collapsed groups are 50 high at 52-pixel steps; an open group is 50 plus 94 per row.
TEST_F (PanelTest, GroupsStackAt52PixelStepsAndOpenOneAtATime)
{
    EXPECT_EQ (shownBrands(), (juce::StringArray { "AKG", "Audeze", "Corvex", "beyerdynamic", "Sennheiser", "Sony", "Other Headphones" }));

    for (size_t i = 0; i < panel.groups.size(); ++i)
    {
        EXPECT_EQ (panel.groups[i]->getBounds(), juce::Rectangle<int> (0, 52 * (int) i, 287, 50));
        EXPECT_FALSE (panel.groups[i]->expanded);
    }

    // 7 × 52 = 364, so the gap after the last group is counted too.
    EXPECT_EQ (panel.getHeight(), 52 * 7);

    // The viewport is the menu's list area.
    panel.viewport.setSize (287, 200);

    auto* sennheiser = group ("Sennheiser");
    click (*sennheiser, { 100.0f, 20.0f });

    EXPECT_TRUE (sennheiser->expanded);
    // 332 = 50 for the header + 3 rows × 94.
    EXPECT_EQ (sennheiser->getHeight(), 332);
    EXPECT_EQ (sennheiser->getY(), 4 * 52);
    EXPECT_EQ (group ("Sony")->getY(), 4 * 52 + 332);
    // 6 collapsed groups × 52 + 332 = 644.
    EXPECT_EQ (panel.getHeight(), 6 * 52 + 332);
    // The viewport scrolls so the opened header, at 4 × 52 = 208, sits at the top.
    EXPECT_EQ (panel.viewport.getViewPositionY(), 4 * 52);
    EXPECT_GE (resizes, 1);

    for (auto* row : sennheiser->rows)
        EXPECT_TRUE (row->isVisible());

    // Row 2 sits at 50 + 2 × 94 = 238 and is 92 high, leaving a 2-pixel gap.
    EXPECT_EQ (sennheiser->rows[2]->getBounds(), juce::Rectangle<int> (0, 50 + 2 * 94, 287, 92));

    // Opening another closes this one; a click on the open one closes all.
    auto* sony = group ("Sony");
    click (*sony, { 100.0f, 20.0f });
    EXPECT_FALSE (sennheiser->expanded);
    EXPECT_FALSE (sennheiser->rows[0]->isVisible());
    EXPECT_TRUE (sony->expanded);

    click (*sony, { 100.0f, 20.0f });
    EXPECT_FALSE (sony->expanded);
    EXPECT_EQ (panel.getHeight(), 52 * 7);
}

// In search mode every shown group is open and stacked with no gap, and the panel height is the
// sum of their heights.
TEST_F (PanelTest, SearchResultsOpenTheirGroupsAndNoMatchShowsTheGenericModels)
{
    struct Case
    {
        const char* what;
        juce::StringArray terms;
        juce::StringArray brands;
        int rowsShown;
    };

    // With no match, or with no terms at all, only Other Headphones shows, with its 4 rows.
    const Case cases[] = {
        { "a brand", { "Sennheiser" }, { "Sennheiser" }, 3 },
        { "a model and a type", { "HD 650", "In-Ear" }, { "Audeze", "beyerdynamic", "Sennheiser", "Other Headphones" }, 4 },
        { "nothing matches", { "Zzz" }, { "Other Headphones" }, 4 },
        { "no terms", {}, { "Other Headphones" }, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        panel.filterSearchResults (c.terms, false);
        EXPECT_EQ (shownBrands(), c.brands);

        int rows = 0, y = 0;

        for (auto& g : panel.groups)
        {
            EXPECT_TRUE (g->expanded);
            EXPECT_EQ (g->getY(), y);
            EXPECT_EQ (g->getHeight(), 50 + 94 * (int) g->rows.size());
            y += g->getHeight();
            rows += (int) g->rows.size();
        }

        EXPECT_EQ (rows, c.rowsShown);
        EXPECT_EQ (panel.getHeight(), y);
    }

    // With no terms and true the panel returns to 7 collapsed groups at 52-pixel steps.
    panel.filterSearchResults ({}, true);
    EXPECT_EQ (panel.groups.size(), 7u);
    EXPECT_EQ (panel.getHeight(), 52 * 7);
}

// Model indexes are 0, 1 and 3, so getRow (3) finds the third model by its index, not by its
// position.
TEST_F (PanelTest, ARowClickWritesItsModelIndexAsOneGestureAfterTheSelection)
{
    HeadphoneListBuilder list;
    list.add ("Acme Zero", "Acme", 0);
    list.add ("Acme One", "Acme", 1);
    list.add ("Acme Three", "Acme", 3);
    list.resource.model_default = "Acme Zero";

    ComponentAttachment attachment (fixture.state, "headphoneModel", panel);
    panel.update (list.resource, {});
    ASSERT_NE (panel.getRow (3), nullptr);
    // The default, "Acme Zero", has index 0, so the parameter becomes 0.
    EXPECT_EQ (fixture.state.getParameter ("headphoneModel")->getValue(), 0.0f) << "the default was taken";

    // Filtering on "Acme" opens its group, so the row can take a click.
    panel.filterSearchResults ({ "Acme" }, false);
    auto* three = panel.getRow (3);
    ASSERT_TRUE (three->isShowing() || three->isVisible());

    HostRecorder host (fixture.processor);
    float parameterAtSelection = -1.0f;
    panel.onSelection = [&] (HeadsetInfo* row)
    {
        chosen.push_back (row);
        parameterAtSelection = fixture.state.getParameter ("headphoneModel")->getValue();
    };

    click (*three);

    ASSERT_FALSE (chosen.empty());
    EXPECT_EQ (chosen.back(), three);
    EXPECT_EQ (chosen.back()->modelIndex, 3);
    EXPECT_FLOAT_EQ (parameterAtSelection, 0.0f) << "the menu hears of the choice before the parameter changes";
    // One gesture: begin, the value for index 3, then end.
    EXPECT_EQ (host.events, (std::vector<juce::String> { "b:headphoneModel", headphoneModelEvent (3), "e:headphoneModel" }));
    EXPECT_EQ (*fixture.state.getRawParameterValue ("headphoneModel"), 3.0f);
    EXPECT_EQ (three->state, HeadsetInfo::selected);

    // The selected row ignores further clicks.
    click (*three);
    // Still three events: the second click on the selected row sent nothing.
    EXPECT_EQ (host.events.size(), 3u);
}

// The parameter starts at 28; the first list has HD 600 at index 7, so the name carries over and 7
// is written.
TEST_F (PanelTest, ANewListKeepsTheModelByNameOrTakesTheDefaultAndWritesTheParameter)
{
    fixture.setPlain ("headphoneModel", 28.0f);   // HD 600
    ComponentAttachment attachment (fixture.state, "headphoneModel", panel);
    juce::StringArray terms;

    HeadphoneListBuilder first;
    first.add ("Acme One", "Acme", 0);
    first.add ("HD 600", "Sennheiser", 7);
    first.add ("Generic Model X", "Other Headphones", 9);
    first.resource.model_default = "Generic Model X";

    chosen.clear();
    // From the check below, the callback is given "Acme One" and "Acme", the first model's name
    // and brand.
    panel.update (first.resource, [&] (const juce::String& term) { terms.add (term); });

    EXPECT_EQ (*fixture.state.getRawParameterValue ("headphoneModel"), 7.0f);
    ASSERT_EQ (chosen.size(), 1u);
    EXPECT_EQ (chosen[0]->name, "HD 600");
    EXPECT_EQ (terms, (juce::StringArray { "Acme One", "Acme" }));
    // Brands keep the builder's order and skip brands with no model.
    EXPECT_EQ (shownBrands(), (juce::StringArray { "Sennheiser", "Other Headphones", "Acme" }));

    HeadphoneListBuilder second;
    second.add ("Acme One", "Acme", 2);
    second.add ("Generic Model X", "Other Headphones", 4);
    second.resource.model_default = "Generic Model X";

    // The second list has no HD 600, so the default, Generic Model X at index 4, is taken and
    // written.
    panel.update (second.resource, {});
    EXPECT_EQ (*fixture.state.getRawParameterValue ("headphoneModel"), 4.0f);
    EXPECT_EQ (chosen.back()->name, "Generic Model X");
    EXPECT_EQ (chosen.back()->state, HeadsetInfo::selected);
}
