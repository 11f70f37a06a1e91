/*
 * Builds the two-tile solo-behaviour chooser: one tile per entry of `names`, laid in a row to the
 * right of the caption, with tile 0 chosen at the start. A tile's click goes through `select`,
 * which updates the tile states and then calls `onSelectionChanged`. `setSelectedIndex` sets the
 * states silently, for callers that set the option from outside.
 */
#include "ui/studio/SoloBehaviorInfoPanel.h"

#include "ui/toolkit/Fonts.h"

namespace
{
    constexpr int panelWidth = 174, panelHeight = 50;
    constexpr int firstTileX = 72, tileGap = 10;
}

SoloBehaviorInfoPanel::SoloBehaviorInfoPanel()
{
    setComponentID ("soloBehaviorPanel");
    setSize (panelWidth, panelHeight);

    Corvex::configureLabel (caption, 12.0f);
    caption.setText ("Solo Behavior", juce::dontSendNotification);
    caption.setBounds (0, 6, 63, 12);
    addAndMakeVisible (caption);

    for (int k = 0; k < names.size(); ++k)
    {
        auto tile = std::make_unique<SoloBehaviorInfo> (k, names[k]);
        tile->onChosen = [this] (int index) { select (index); };
        addAndMakeVisible (*tile);
        tiles.push_back (std::move (tile));
    }

    // Every tile steps by the first tile's width, as the chooser has always been laid out.
    const auto step = tiles.front()->getWidth() + tileGap;

    // Tile k starts at x = 72 + k·step, so a first tile 40 px wide puts the tiles at x 72 and 122.
    for (size_t k = 0; k < tiles.size(); ++k)
        tiles[k]->setTopLeftPosition (firstTileX + (int) k * step, 0);

    setSelectedIndex (0);
}

void SoloBehaviorInfoPanel::setSelectedIndex (int index)
{
    selectedIndex = index;

    for (auto& tile : tiles)
        tile->setState (tile->index == index ? SoloBehaviorInfo::selected : SoloBehaviorInfo::normal);
}

void SoloBehaviorInfoPanel::select (int index)
{
    setSelectedIndex (index);

    if (onSelectionChanged)
        onSelectionChanged();
}
