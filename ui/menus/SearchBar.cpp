/*
 * Builds a tab strip whose tab extents are fixed once from the text widths and, when search terms
 * are given, a search icon and a hidden query field over them. A click picks the tab whose extent
 * contains its x and goes through selectTab, which records the previous tab and tells the
 * listener. The icon toggles search mode, in which tab clicks are ignored and the field shows, and
 * each edit filters the terms by case-insensitive substring and reports the matches. paint draws
 * either the search underline alone or the tabs, the selection underline and the settings icon.
 */
#include "ui/menus/SearchBar.h"

#include "catalogue/CatalogueAssets.h"
#include "ui/toolkit/Fonts.h"

namespace
{
    constexpr int settingsIconAssetId = 128;
    constexpr int searchIconAssetId = 131;

    const juce::Colour accent { 0xff0270ff };

    // The field and its underline share the extent of the tab row after the search icon.
    const juce::Rectangle<int> searchFieldBounds { 35, 2, 228, 17 };
    const juce::Rectangle<int> searchUnderline { 35, 19, 228, 2 };
    const juce::Rectangle<int> searchIconBounds { 14, 4, 17, 17 };
    constexpr int tabTextHeight = 17;
    constexpr int selectionUnderlineY = 23, selectionUnderlineHeight = 2;
}

// withSearch and noTabs are set before init, which reads withSearch for the width and the first
// tab's x; the other constructor leaves both false.
SearchBar::SearchBar (juce::StringArray tabTexts, juce::StringArray terms, const AssetsLoader& loader, int height)
    : withSearch (! terms.isEmpty()),
      noTabs (tabTexts.isEmpty())
{
    init (tabTexts, loader, height, false);

    if (withSearch)
        setUpSearch (terms, loader);
}

SearchBar::SearchBar (juce::StringArray tabTexts, const AssetsLoader& loader, int height, bool withToggleButton,
                      bool withSettingsTab)
    : settingsTab (withSettingsTab)
{
    init (tabTexts, loader, height, withToggleButton);
}

SearchBar::~SearchBar()
{
    searchField.setLookAndFeel (nullptr);
    toggleButton.setLookAndFeel (nullptr);
}

void SearchBar::init (const juce::StringArray& tabTexts, const AssetsLoader& loader, int height, bool withToggleButton)
{
    setSize (withSearch ? searchWidth : (settingsTab ? settingsWidth : plainWidth), height);

    const auto gap = withSearch ? searchGap : plainGap;
    // With search, tabs 10 and 20 pixels wide start at 35 and at 80 (35 + 10 + 35).
    auto x = withSearch ? searchFirstTabX : 0;
    const auto font = Corvex::getRegular (tabFontHeight);

    for (const auto& text : tabTexts)
    {
        const auto width = font.getStringWidth (text);
        tabs.push_back ({ text, x, width });
        x += gap + width;
    }

    if (settingsTab)
    {
        settingsIcon = CatalogueAssets::loadPath (loader, settingsIconAssetId);

        // Fixed at the right end, whatever the widths of the text tabs.
        tabs.push_back ({ {}, settingsTabX, settingsTabWidth });
    }

    if (withToggleButton && numTextTabs() > 0)
    {
        // The toggle belongs after the fourth tab; a shorter row puts it after its last one.
        const auto anchor = juce::jmin (3, numTextTabs() - 1);
        const auto& before = tabs[(size_t) anchor];

        toggleButton.setComponentID ("searchBarToggle");
        toggleButton.setBounds (before.x + before.width + toggleGap, 0, toggleSize, toggleSize);
        toggleButton.setLookAndFeel (&toggleLookAndFeel);
        toggleButton.setClickingTogglesState (true);
        addAndMakeVisible (toggleButton);

        for (auto i = anchor + 1; i < numTextTabs(); ++i)
            tabs[(size_t) i].x += tabsAfterToggleShift;
    }
}

void SearchBar::setUpSearch (const juce::StringArray& terms, const AssetsLoader& loader)
{
    // The set drops duplicate terms.
    for (const auto& term : terms)
        searchTerms.insert (term);

    searchIcon = CatalogueAssets::loadImage (loader, searchIconAssetId);

    // The icon is used as a mask: only its shape shows, in white.
    const auto white = juce::Colours::white;
    // Normal and hover show it white, while pressed it dims to 75% on a bar with tabs and stays
    // fully white on a search-only bar.
    searchIconButton.setImages (false, true, true,
                                searchIcon, 0.0f, white,
                                searchIcon, 0.0f, white,
                                searchIcon, 0.0f, white.withAlpha (noTabs ? 1.0f : 0.75f));
    searchIconButton.setComponentID ("searchIconButton");
    searchIconButton.setBounds (searchIconBounds);
    searchIconButton.onClick = [this] { searchIconClicked(); };
    addAndMakeVisible (searchIconButton);

    searchFieldLookAndFeel.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xff006fff));
    searchField.setComponentID ("searchField");
    searchField.setBounds (searchFieldBounds);
    searchField.setIndents (0, 0);
    searchField.setLookAndFeel (&searchFieldLookAndFeel);
    searchField.addListener (this);
    searchField.setFont (Corvex::getRegular (tabFontHeight));
    searchField.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    searchField.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    searchField.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff006fff).withAlpha (0.75f));
    searchField.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    searchField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    searchField.setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    searchField.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    // Added hidden, it shows only in search mode or on a bar without tabs.
    addChildComponent (searchField);
}

void SearchBar::searchIconClicked()
{
    // Without tabs the field is always shown, so the icon does nothing.
    if (noTabs)
        return;

    searchMode = ! searchMode;
    searchField.clear();
    searchField.setVisible (searchMode || noTabs);
    repaint();
}

void SearchBar::mouseDown (const juce::MouseEvent& e)
{
    const auto x = e.getPosition().x;

    // Clicks in search mode, on a search-only bar or left of the first tab (the icon's area)
    // choose nothing.
    if (searchMode || noTabs || x < (withSearch ? searchFirstTabX : 0))
        return;

    auto choice = -1;

    for (size_t i = 0; i < tabs.size(); ++i)
    {
        // Extents are inclusive, so on a shared edge the earlier tab wins, and a click in a gap
        // finds no tab.
        if (tabs[i].x <= x && x <= tabs[i].x + tabs[i].width)
        {
            choice = (int) i;
            break;
        }
    }

    if (choice < 0)
        return;

    if (choice == selectedTab)
    {
        // The settings tab toggles: a second click returns to the tab shown before it.
        if (! (settingsTab && choice == (int) tabs.size() - 1))
            return;

        // For example, with the settings tab at 4, one click from tab 2 selects 4 and records 2,
        // and a second click selects 2 again.
        choice = previousTab;
    }

    selectTab (choice);
}

void SearchBar::selectTab (int index)
{
    previousTab = selectedTab;
    selectedTab = index;
    repaint();

    // The listener is told even when the index equals the current tab.
    if (listener != nullptr)
        listener->tabSelectionChanged (index, this);
}

void SearchBar::resetSearch()
{
    searchMode = false;
    searchField.clear();
    searchField.setVisible (searchMode || noTabs);
    repaint();
}

void SearchBar::textEditorTextChanged (juce::TextEditor& editor)
{
    // Only leading blanks go: a trailing blank narrows the search.
    const auto query = editor.getText().trimCharactersAtStart (" ");
    juce::StringArray matches;

    if (query.isNotEmpty())
        for (const auto& term : searchTerms)
            if (term.containsIgnoreCase (query))
                matches.add (term);

    if (listener != nullptr)
        listener->searchProducedResults (matches, query.isEmpty());
}

void SearchBar::paint (juce::Graphics& g)
{
    if (searchMode || noTabs)
    {
        g.setColour (accent);
        g.fillRect (searchUnderline);
        return;
    }

    g.setColour (juce::Colours::white);
    g.setFont (Corvex::getRegular (tabFontHeight));

    for (const auto& tab : tabs)
        g.drawText (tab.text, tab.x, 0, tab.width, tabTextHeight, juce::Justification::centredLeft, true);

    // The underline needs at least two tabs and an index inside the row.
    if (tabs.size() >= 2 && juce::isPositiveAndBelow (selectedTab, (int) tabs.size()))
    {
        const auto& selected = tabs[(size_t) selectedTab];
        g.setColour (accent);
        g.fillRect (selected.x, selectionUnderlineY, selected.width, selectionUnderlineHeight);
    }

    if (settingsTab && ! settingsIcon.isEmpty())
    {
        const auto& last = tabs.back();
        // The icon is fitted into a square as wide as the last tab, 18 pixels at x 299.
        const auto area = juce::Rectangle<int> (last.x, 0, last.width, last.width).toFloat();
        g.setColour (juce::Colours::white);
        g.fillPath (settingsIcon, settingsIcon.getTransformToScaleToFit (area, true, juce::Justification::centred));
    }
}
