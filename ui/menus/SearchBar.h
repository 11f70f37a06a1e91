#pragma once

#include "ui/toolkit/SearchEditorLookAndFeel.h"
#include "ui/toolkit/ToggleLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>
#include <vector>

class AssetsLoader;

/** The strip at the top of a side menu or of the studio menu: a row of text tabs (optionally
    ending in a settings icon tab, optionally with an on/off toggle after the fourth tab) and,
    when it has search terms, an incremental search field over them. It owns no data of the
    system and reports a tab choice or a search result to its one listener, its owner. A missing
    icon asset leaves that icon blank; the tab or button still reacts. Message thread only. */
class SearchBar : public juce::Component,
                  public juce::TextEditor::Listener
{
public:
    /** The owner's side of the bar. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A tab was chosen by a click or by `selectTab`. */
        virtual void tabSelectionChanged (int tabIndex, const SearchBar* bar) = 0;

        /** The terms that contain the query (in the term set's order); an empty query gives an
            empty list with `queryIsEmpty` set, which ends the filtering. */
        virtual void searchProducedResults (const juce::StringArray& matches, bool queryIsEmpty) = 0;
    };

    /** One tab: its text (empty for the settings icon) and horizontal extent, fixed at
        construction. */
    struct FittedLabel
    {
        juce::String text;
        int x = 0;
        int width = 0;
    };

    /** A bar with search when `searchTerms` is not empty (the headphone menu's); without tabs it
        is a search field alone. No toggle and no settings tab. */
    SearchBar (juce::StringArray tabs, juce::StringArray searchTerms, const AssetsLoader& loader, int height);

    /** A tab bar without search (the studio menu's), with the toggle after its fourth tab and
        the settings icon as its last tab when asked for. */
    SearchBar (juce::StringArray tabs, const AssetsLoader& loader, int height, bool withToggleButton,
               bool withSettingsTab);

    ~SearchBar() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void textEditorTextChanged (juce::TextEditor&) override;

    /** Chooses a tab as a click would, without the click's re-click rule; the caller passes an
        index below the number of tabs. */
    void selectTab (int index);

    /** Leaves search mode and clears the query without telling the listener (the owner tells
        its list itself). */
    void resetSearch();

    const std::vector<FittedLabel>& getTabs() const noexcept { return tabs; }
    bool hasSettingsTab() const noexcept { return settingsTab; }
    bool hasSearch() const noexcept { return withSearch; }
    bool hasNoTabs() const noexcept { return noTabs; }

    /** Geometry of the layout, in pixels. */
    static constexpr int searchWidth = 330, settingsWidth = 317, plainWidth = 230;
    static constexpr int searchGap = 35, plainGap = 20, searchFirstTabX = 35;
    static constexpr int settingsTabX = 299, settingsTabWidth = 18;
    static constexpr int toggleSize = 17, toggleGap = 8, tabsAfterToggleShift = 25;
    static constexpr float tabFontHeight = 15.0f;

private:
    void init (const juce::StringArray& tabTexts, const AssetsLoader& loader, int height, bool withToggleButton);
    void setUpSearch (const juce::StringArray& terms, const AssetsLoader& loader);
    void searchIconClicked();
    int numTextTabs() const noexcept { return (int) tabs.size() - (settingsTab ? 1 : 0); }

    std::vector<FittedLabel> tabs;

public:
    int selectedTab = 0;
    int previousTab = 0;

private:
    bool settingsTab = false;
    juce::Path settingsIcon;
    BypassButtonLookAndFeel toggleLookAndFeel;

public:
    /** Shown only on bars built with it; the owner installs its `onClick`. */
    juce::TextButton toggleButton;

private:
    juce::Image searchIcon;
    juce::ImageButton searchIconButton;

public:
    /** Ordered by code point, case-sensitive; the owner may add terms later. */
    std::set<juce::String> searchTerms;

private:
    bool withSearch = false;
    SearchEditorLookAndFeel searchFieldLookAndFeel;

public:
    juce::TextEditor searchField;
    bool searchMode = false;

private:
    bool noTabs = false;

public:
    /** The single receiver; set by the owner after construction and cleared before it goes. */
    Listener* listener = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchBar)
};
