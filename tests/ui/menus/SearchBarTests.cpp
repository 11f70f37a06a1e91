/*
 * Checks the search bar, which serves both as a tab strip and as a search field: its layout for
 * each constructor, how presses choose tabs and notify the listener, how text queries match terms,
 * how the search icon switches between tabs and field, and how a missing icon is drawn. One
 * constructor takes tab texts, an asset loader, a height and two flags which, both set, add a
 * settings tab and a toggle button; the other also takes search terms and, when they are not
 * empty, adds an icon and a field. A Recorder set as listener captures tab changes and search
 * results. Results and mode switches arrive through the message loop, so tests pump messages until
 * they show up.
 */
#include "ui/menus/SearchBar.h"

#include "storage/AssetsLoader.h"
#include "ui/toolkit/Fonts.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace sonoveil::test;

namespace
{
    // The accent colour the bar uses for its underlines.
    const juce::Colour accent { 0xff0270ff };

    /** No asset library in this folder: every icon is missing. */
    const AssetsLoader& noAssets()
    {
        // A folder path that holds no asset library, so every icon lookup fails; one static loader
        // serves every bar.
        static const AssetsLoader loader { "/nonexistent-program-folder/" };
        return loader;
    }


    // Listener that stores each tab index, and each search result with its empty flag, in arrival
    // order.
    struct Recorder : public SearchBar::Listener
    {
        void tabSelectionChanged (int index, const SearchBar*) override { tabs.push_back (index); }
        void searchProducedResults (const juce::StringArray& matches, bool empty) override { results.push_back ({ matches, empty }); }

        std::vector<int> tabs;
        std::vector<std::pair<juce::StringArray, bool>> results;
    };

    // Sends only a mouse down, which is what the bar's tab choice reacts to; y 10 lies inside a
    // 25-pixel bar.
    void pressAt (SearchBar& bar, int x, int y = 10)
    {
        const juce::Point<float> p ((float) x, (float) y);
        const auto now = juce::Time::getCurrentTime();
        bar.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {},
                                         juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                         &bar, &bar, now, p, now, 1, false));
    }

    // Tab widths in the layout match the regular font at 15 points.
    int textWidth (const juce::String& text) { return Corvex::getRegular (15.0f).getStringWidth (text); }

    const juce::StringArray studioTabs { "Main", "Inputs", "Headphones", "Limiter" };

    /** Leftmost x of every tab the layout gives from a first x and a gap. */
    std::vector<int> expectedXs (const juce::StringArray& texts, int firstX, int gap)
    {
        std::vector<int> xs;
        auto x = firstX;
        for (const auto& t : texts)
        {
            xs.push_back (x);
            // Each tab begins where the previous text ends plus the gap.
            x += textWidth (t) + gap;
        }
        return xs;
    }

    juce::Button* iconButtonOf (SearchBar& bar)
    {
        // The search icon is looked up by component ID; null means the bar has no search.
        return dynamic_cast<juce::Button*> (bar.findChildWithID ("searchIconButton"));
    }

    /** Whether any pixel of the area is nearly opaque white. */
    bool hasWhiteIn (juce::Component& c, juce::Rectangle<int> area)
    {
        // Rendered at scale 1, so image pixels match component coordinates.
        const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        for (auto y = area.getY(); y < area.getBottom(); ++y)
            for (auto x = area.getX(); x < area.getRight(); ++x)
                if (near (image.getPixelAt (x, y), juce::Colours::white, 40))
                    return true;
        return false;
    }
}

TEST (SearchBar, LaysOutEachKindOfBar)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<SearchBar>()> make;
        juce::StringArray texts;
        int width, height, firstX, gap;
        bool settings, toggle, search;
    };

    const juce::StringArray terms { "Sennheiser", "AKG" };

    // With a non-empty term list, tabs start at 35 with 35-pixel gaps, leaving room for the icon,
    // and the bar is 330 wide. Otherwise tabs start at 0 with 20-pixel gaps, and the bar is 317
    // wide with the settings tab and 230 without. An empty term list builds a plain tab bar with
    // no icon or field.
    const Case cases[] = {
        { "studio tab bar", [&] { return std::make_unique<SearchBar> (studioTabs, noAssets(), 25, true, true); },
          studioTabs, 317, 25, 0, 20, true, true, false },
        { "studios bar", [&] { return std::make_unique<SearchBar> (juce::StringArray { "Studios" }, noAssets(), 32, false, false); },
          { "Studios" }, 230, 32, 0, 20, false, false, false },
        { "tabs with search", [&] { return std::make_unique<SearchBar> (juce::StringArray { "Brands", "Models" }, terms, noAssets(), 25); },
          { "Brands", "Models" }, 330, 25, 35, 35, false, false, true },
        { "search field alone", [&] { return std::make_unique<SearchBar> (juce::StringArray(), terms, noAssets(), 25); },
          {}, 330, 25, 35, 35, false, false, true },
        { "tabs with an empty term list", [&] { return std::make_unique<SearchBar> (juce::StringArray { "Brands" }, juce::StringArray(), noAssets(), 25); },
          { "Brands" }, 230, 25, 0, 20, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto bar = c.make();
        EXPECT_EQ (bar->getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height));

        const auto xs = expectedXs (c.texts, c.firstX, c.gap);
        const auto& tabs = bar->getTabs();
        // The settings tab, when present, follows the text tabs in getTabs.
        ASSERT_EQ (tabs.size(), (size_t) c.texts.size() + (c.settings ? 1 : 0));

        for (size_t i = 0; i < xs.size(); ++i)
        {
            EXPECT_EQ (tabs[i].text, c.texts[(int) i]);
            EXPECT_EQ (tabs[i].x, xs[i]);
            EXPECT_EQ (tabs[i].width, textWidth (c.texts[(int) i]));
            EXPECT_GT (tabs[i].width, 0);
        }

        if (c.settings)
        {
            // The settings tab has no text, starts at 299 and is 18 wide, so it ends at the bar's
            // width of 317.
            EXPECT_TRUE (tabs.back().text.isEmpty());
            EXPECT_EQ (tabs.back().x, 299);
            EXPECT_EQ (tabs.back().width, 18);
        }

        EXPECT_EQ (bar->toggleButton.isVisible() && bar->toggleButton.getParentComponent() == bar.get(), c.toggle);
        if (c.toggle)
        {
            // The toggle is 17 pixels square and sits 8 pixels after the fourth tab's text.
            EXPECT_EQ (bar->toggleButton.getBounds(), juce::Rectangle<int> (tabs[3].x + tabs[3].width + 8, 0, 17, 17));
        }

        auto* icon = iconButtonOf (*bar);
        EXPECT_EQ (icon != nullptr, c.search);
        if (c.search)
        {
            EXPECT_EQ (icon->getBounds(), juce::Rectangle<int> (14, 4, 17, 17));
            EXPECT_EQ (bar->searchField.getBounds(), juce::Rectangle<int> (35, 2, 228, 17));
            // The field is placed but hidden until search mode.
            EXPECT_FALSE (bar->searchField.isVisible());
            EXPECT_EQ (bar->searchField.getParentComponent(), bar.get());
        }
    }
}

TEST (SearchBar, TheToggleMovesTheTabsAfterTheFourthButNotTheSettingsTab)
{
    const juce::StringArray five { "Main", "Inputs", "Headphones", "Limiter", "More" };
    SearchBar bar (five, noAssets(), 25, true, true);

    const auto& tabs = bar.getTabs();
    ASSERT_EQ (tabs.size(), 6u);
    // The fifth tab moves right by 25, the toggle's 8-pixel offset plus its width of 17, on top of
    // the usual 20 gap; the settings tab stays at 299.
    EXPECT_EQ (tabs[4].x, tabs[3].x + tabs[3].width + 20 + 25);
    EXPECT_EQ (tabs[5].x, 299);
    EXPECT_EQ (bar.toggleButton.getX(), tabs[3].x + tabs[3].width + 8);

    // Clicking the toggle flips its state; the owner installs what it does.
    EXPECT_TRUE (bar.toggleButton.getClickingTogglesState());
}

TEST (SearchBar, ClicksChooseTabsWithTheReClickAndSettingsRules)
{
    SearchBar bar (studioTabs, noAssets(), 25, true, true);
    Recorder recorder;
    bar.listener = &recorder;
    const auto& t = bar.getTabs();

    struct Step
    {
        const char* what;
        int x;
        std::vector<int> told;   // notifications this press adds
        int selected;
    };

    // A tab's hit area includes its right edge (x plus width) but not the gap after it. Pressing
    // the selected text tab again does nothing, while pressing the selected settings tab returns
    // to the tab chosen before it, here 3. A press at x 298, just before the settings tab, hits
    // nothing.
    const Step steps[] = {
        { "left edge of the second tab", t[1].x, { 1 }, 1 },
        { "right edge of the selected text tab: nothing", t[1].x + t[1].width, {}, 1 },
        { "the gap after the second tab: nothing", t[1].x + t[1].width + 10, {}, 1 },
        { "right edge of the fourth tab", t[3].x + t[3].width, { 3 }, 3 },
        { "settings tab", 300, { 4 }, 4 },
        { "settings tab again returns to the tab before it", 317, { 3 }, 3 },
        { "first tab at x 0", 0, { 0 }, 0 },
        { "first tab again: nothing", 5, {}, 0 },
        { "beyond every tab: nothing", 298, {}, 0 },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        recorder.tabs.clear();
        pressAt (bar, s.x);
        EXPECT_EQ (recorder.tabs, s.told);
        EXPECT_EQ (bar.selectedTab, s.selected);
    }

    recorder.tabs.clear();
    // selectTab remembers the tab it left as previousTab, here 0.
    bar.selectTab (2);
    EXPECT_EQ (recorder.tabs, std::vector<int> { 2 });
    EXPECT_EQ (bar.previousTab, 0);
    bar.selectTab (2);
    EXPECT_EQ (recorder.tabs, (std::vector<int> { 2, 2 })) << "a programmatic choice is always told";
    // The recorder is declared after the bar and so destroyed first; clearing the pointer leaves
    // the bar no reference to it.
    bar.listener = nullptr;
}

TEST (SearchBar, SearchFindsTermsContainingTheQueryInAnyCase)
{
    const juce::StringArray terms { "Sennheiser", "AKG", "Open back", "Sony", "essential sen", "Audio-Technica",
                                    "Beyerdynamic", "Headphone", "AKG" };
    SearchBar bar ({}, terms, noAssets(), 25);
    Recorder recorder;
    bar.listener = &recorder;

    // Terms are kept once each, so the repeated entry leaves 8.
    EXPECT_EQ (bar.searchTerms.size(), 8u) << "duplicates collapse";
    EXPECT_FALSE (bar.searchField.isVisible());
    bar.resetSearch();
    EXPECT_TRUE (bar.searchField.isVisible()) << "a bar without tabs shows its field from the first reset on";
    EXPECT_TRUE (recorder.results.empty()) << "a reset tells nothing";

    struct Query
    {
        const char* text;
        juce::StringArray matches;
        bool empty;
    };

    // Leading spaces are dropped but trailing ones kept: the first query matches like a bare
    // "sen", while "en " matches only the term that contains that space. Case is ignored when
    // matching. Results come in the terms' stored order, capitalised terms before lower-case ones.
    // A query of only spaces, or none at all, reports no matches with the empty flag set; one that
    // simply finds nothing reports false.
    const Query queries[] = {
        { "  sen", { "Sennheiser", "essential sen" }, false },
        { "  SEN", { "Sennheiser", "essential sen" }, false },
        { "o", { "Audio-Technica", "Headphone", "Open back", "Sony" }, false },
        { "en ", { "Open back" }, false },
        { "hei", { "Sennheiser" }, false },
        { "zzz", {}, false },
        { "   ", {}, true },
        { "", {}, true },
    };

    for (const auto& q : queries)
    {
        SCOPED_TRACE (q.text);
        bar.searchField.setText ("#", false);   // a different text, so that each query is a change
        recorder.results.clear();
        bar.searchField.setText (q.text, true);
        // The result comes through the message loop, so the test waits for the first one.
        ASSERT_TRUE (pumpUntil ([&] { return ! recorder.results.empty(); }));
        // Extra pumping lets any later result land, so the last one recorded is the final answer.
        pumpMessages (20);
        EXPECT_EQ (recorder.results.back().first, q.matches);
        EXPECT_EQ (recorder.results.back().second, q.empty);
    }

    // Typing one letter and deleting it again.
    bar.searchField.setText ("s", true);
    ASSERT_TRUE (pumpUntil ([&] { return ! recorder.results.empty() && recorder.results.back().first.size() == 3; }));
    bar.searchField.moveCaretToEnd();
    bar.searchField.deleteBackwards (false);
    ASSERT_TRUE (pumpUntil ([&] { return recorder.results.back().second; }));
    EXPECT_TRUE (recorder.results.back().first.isEmpty());

    // Terms the owner adds later are found too.
    bar.searchTerms.insert ("Grado");
    bar.searchField.setText ("rad", true);
    ASSERT_TRUE (pumpUntil ([&] { return recorder.results.back().first == juce::StringArray { "Grado" }; }));
    bar.listener = nullptr;
}

TEST (SearchBar, TheSearchIconSwitchesBetweenTabsAndTheField)
{
    SearchBar bar ({ "Brands", "Models" }, { "Sennheiser" }, noAssets(), 25);
    Recorder recorder;
    bar.listener = &recorder;
    auto* icon = iconButtonOf (bar);
    ASSERT_NE (icon, nullptr);
    const auto& t = bar.getTabs();

    // Tabs: the selection underline below the first tab, nothing at the field's underline.
    EXPECT_TRUE (near (probe (bar, (float) t[0].x + 2.0f, 24.0f), accent));
    EXPECT_FALSE (near (probe (bar, (float) t[1].x + 2.0f, 24.0f), accent));
    EXPECT_FALSE (near (probe (bar, 150.0f, 20.0f), accent));

    // x 20 lies in the icon's room, left of the first tab at 35.
    pressAt (bar, 20);
    EXPECT_TRUE (recorder.tabs.empty()) << "the search icon's room is not a tab";

    // The switch into search mode happens through the message loop.
    icon->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return bar.searchMode; }));
    EXPECT_TRUE (bar.searchField.isVisible());
    EXPECT_TRUE (near (probe (bar, 150.0f, 20.0f), accent)) << "the field's underline";
    EXPECT_FALSE (near (probe (bar, (float) t[0].x + 2.0f, 24.0f), accent)) << "no tab underline in search mode";

    pressAt (bar, t[1].x + 1);
    EXPECT_TRUE (recorder.tabs.empty()) << "tabs ignore presses in search mode";

    // The text is set without notifying; leaving search mode then empties the field and still
    // reports no result.
    bar.searchField.setText ("sen", false);
    icon->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! bar.searchMode; }));
    pumpMessages (20);
    EXPECT_FALSE (bar.searchField.isVisible());
    EXPECT_TRUE (bar.searchField.isEmpty());
    EXPECT_TRUE (recorder.results.empty()) << "leaving search mode tells nothing";

    icon->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return bar.searchMode; }));
    // On a bar with tabs, resetSearch leaves search mode at once and hides the field, without
    // telling the listener.
    bar.resetSearch();
    EXPECT_FALSE (bar.searchMode);
    EXPECT_FALSE (bar.searchField.isVisible());
    pumpMessages (20);
    EXPECT_TRUE (recorder.results.empty());
    bar.listener = nullptr;
}

TEST (SearchBar, IconsComeFromTheAssetLibraryAndAMissingOneLeavesABlank)
{
    const juce::Rectangle<int> settingsArea (299, 0, 18, 18), searchIconArea (14, 4, 17, 17);

    // builtAssets provides the icons, which draw white in the settings and search icon areas.
    SearchBar withIcons (studioTabs, builtAssets(), 25, true, true);
    SearchBar search ({ "Brands" }, { "AKG" }, builtAssets(), 25);
    EXPECT_TRUE (hasWhiteIn (withIcons, settingsArea));
    EXPECT_TRUE (hasWhiteIn (search, searchIconArea));

    SearchBar blank (studioTabs, noAssets(), 25, true, true);
    SearchBar blankSearch ({ "Brands" }, { "AKG" }, noAssets(), 25);
    // Without the library those areas hold no white.
    EXPECT_FALSE (hasWhiteIn (blank, settingsArea));
    EXPECT_FALSE (hasWhiteIn (blankSearch, searchIconArea));

    // Still a tab and a button.
    Recorder recorder;
    blank.listener = &recorder;
    // x 305 lies inside the settings tab (299 to 317), which still selects index 4 though its icon
    // is missing.
    pressAt (blank, 305);
    EXPECT_EQ (recorder.tabs, std::vector<int> { 4 });
    blank.listener = nullptr;
    EXPECT_NE (iconButtonOf (blankSearch), nullptr);
}
