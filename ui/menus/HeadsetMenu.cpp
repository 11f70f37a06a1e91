/*
 * The headphone menu: a closed header showing the chosen row's picture, name and chevron, which
 * opens on a header click to reveal a search bar and the list's viewport below it. The list's
 * `onSelection` feeds `rowChosen`, which closes the menu and tells its listeners; `onResize` and
 * search or tab results call `relayout`, which derives the menu's and viewport's heights from the
 * list's height. Its own normalised value is a bypass flag that dims the header and shows a badge.
 */
#include "ui/menus/HeadsetMenu.h"
#include "ui/menus/MenuLook.h"

#include "catalogue/CatalogueAssets.h"
#include "ui/toolkit/Fonts.h"

#include <algorithm>

namespace
{
    constexpr int glowAssetId = 124;
    // The list's viewport starts below both the header and the search bar.
    constexpr int listTop = HeadsetMenu::closedHeight + HeadsetMenu::searchBarHeight;
    const juce::Colour badgeColour { 0xffff9500 };
}

HeadsetMenu::HeadsetMenu (const AssetsLoader& loader, ProductCollection<HeadsetInfo>& builtInCatalogue, int maximumOpen)
    : glowImage (CatalogueAssets::loadImage (loader, glowAssetId)),
      chevron (CatalogueAssets::loadPath (loader, menuLook::chevronAssetId)),
      searchBar ({}, builtInCatalogue.getProductNames(), loader, searchBarHeight),
      list (builtInCatalogue, loader),
      maximumOpenHeight (maximumOpen)
{
    setComponentID ("headsetMenu");

    searchBar.setTopLeftPosition (0, closedHeight);
    // Added hidden; `setSelected` shows it only while the menu is open.
    addChildComponent (searchBar);
    searchBar.listener = this;

    // Brand and type names join the product names as searchable terms.
    for (const auto& brand : list.model.brands.getProductNames())
        searchBar.searchTerms.insert (brand);

    for (const auto& type : HeadsetListModel::typeNames())
        searchBar.searchTerms.insert (type);

    list.viewport.setTopLeftPosition (0, listTop);
    // The menu shows the list's viewport, which the list owns.
    addChildComponent (list.viewport);

    list.onSelection = [this] (HeadsetInfo* row) { rowChosen (row); };
    list.onResize = [this] { relayout(); };

    // Closed, with the bar's field shown for the first opening (a bar without tabs shows it
    // from its first reset on).
    setSelected (false);
}

HeadsetMenu::~HeadsetMenu()
{
    // Unhooks the callbacks into this menu before its members are destroyed.
    searchBar.listener = nullptr;
    list.onSelection = nullptr;
    list.onResize = nullptr;
}

void HeadsetMenu::relayout()
{
    listHeight = list.getHeight();
    const auto wanted = listHeight + listTop;
    // The full open height is capped at `maximumOpenHeight`.
    openHeight = std::min (maximumOpenHeight, wanted);

    auto height = closedHeight;

    if (open)
        height = controlsShown && studioShown ? openHeight : std::min (heightLimit, wanted);

    setSize (width, height);
    // The viewport gets whatever lies below `listTop`, clamped to 0 when the menu is shorter than
    // that.
    list.viewport.setSize (width, std::max (height - listTop, 0));
}

void HeadsetMenu::setSelected (bool shouldBeOpen)
{
    open = shouldBeOpen;
    relayout();
    list.viewport.setVisible (open);
    searchBar.setVisible (open);

    if (! open)
    {
        // Closing clears the search, and if a filter was active the full list comes back.
        searchBar.resetSearch();
        searchBar.repaint();

        if (filterActive)
            searchProducedResults ({}, true);
    }

    // Every group collapses on both opening and closing, and the null group re-marks the brand
    // holding the selection.
    list.selectionGroupChanged (nullptr, true);
    repaint();
}

void HeadsetMenu::rowChosen (HeadsetInfo* row)
{
    chosenRow = row;
    setSelected (false);

    // A copy: a listener may leave the set while it is told.
    const auto toTell = modelListeners;

    for (auto* listener : toTell)
        if (modelListeners.count (listener) != 0)
            listener->headsetChanged (row->modelIndex);
}

void HeadsetMenu::mouseDown (const juce::MouseEvent& e)
{
    // Only presses on the header toggle the menu.
    if (e.y <= closedHeight)
        setSelected (! open);
}

void HeadsetMenu::setNormalizedValue (float value, bool)
{
    // Any non-zero value counts as bypassed; the notify flag is ignored.
    bypassed = value != 0.0f;
    repaint();
}

void HeadsetMenu::tabSelectionChanged (int tabIndex, const SearchBar* bar)
{
    // A missing bar or an out-of-range tab changes nothing.
    if (bar == nullptr || ! juce::isPositiveAndBelow (tabIndex, (int) bar->getTabs().size()))
        return;

    filterActive = true;
    // The tab's text becomes a single search term, and its results show with groups open.
    list.filterSearchResults ({ bar->getTabs()[(size_t) tabIndex].text }, false);
    relayout();
}

void HeadsetMenu::searchProducedResults (const juce::StringArray& results, bool empty)
{
    // An empty search turns the filter off, so closing will not refilter.
    filterActive = ! empty;
    list.filterSearchResults (results, empty);
    relayout();
}

void HeadsetMenu::paint (juce::Graphics& g)
{
    if (open)
        g.fillAll (juce::Colour::fromRGB (26, 26, 26).withAlpha (0.8f));

    g.setColour (juce::Colours::white);
    // Without a chosen row the chevron sits at x = 102; with one, the name starts at 95 and the
    // chevron follows 7 pixels after its end.
    auto chevronX = 102.0f;

    if (chosenRow != nullptr)
    {
        const auto font = Corvex::getRegular (16.0f);
        const auto nameWidth = font.getStringWidthFloat (chosenRow->name);

        g.setFont (font);
        g.drawText (chosenRow->name, juce::Rectangle<float> (95.0f, 23.0f, nameWidth, 17.0f), juce::Justification::centredLeft, true);

        if (glowImage.isValid())
        {
            // When bypassed, the glow is drawn at 0.7 opacity and the picture at 0.4.
            g.setOpacity (bypassed ? 0.7f : 1.0f);
            g.drawImage (glowImage, juce::Rectangle<float> (17.0f, 3.0f, 57.0f, 57.0f));
        }

        if (chosenRow->picture.isValid())
        {
            g.setOpacity (bypassed ? 0.4f : 1.0f);
            g.drawImage (chosenRow->picture, juce::Rectangle<float> (15.0f, 2.0f, 61.0f, 61.0f));
        }

        chevronX = 102.0f + nameWidth;
    }

    if (! chevron.isEmpty())
    {
        auto transform = chevron.getTransformToScaleToFit (juce::Rectangle<float> (chevronX, 28.5f, 6.0f, 6.0f), true);

        // Rotates about the chevron box's centre, (chevronX + 3, 31.5).
        if (open)
            transform = transform.rotated (juce::MathConstants<float>::pi, chevronX + 3.0f, 31.5f);

        g.setColour (juce::Colours::white);
        g.fillPath (chevron, transform);
    }

    if (bypassed)
    {
        g.setColour (badgeColour);
        g.fillRoundedRectangle (62.0f, 6.0f, 56.0f, 14.0f, 7.0f);
        g.setColour (juce::Colours::black);
        g.setFont (Corvex::getRegular (8.0f));
        g.drawSingleLineText ("EQ Bypassed", 68, 16);
    }
}
