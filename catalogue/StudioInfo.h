#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "catalogue/CatalogueAssets.h"
#include "catalogue/StudioPage.h"
#include "catalogue/SurroundSpeakerInfo.h"

#include <functional>
#include <vector>

class AssetsLoader;

/** One captured mix room: the record of everything the interface shows about it, and its
    287 x 58 tile in the studio list. The pages it points to belong to the studio catalogue and
    are never freed here. Built with the processor; otherwise message thread. */
class StudioInfo : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    /** Stores the texts and values; the thumbnail and one image per id of `pageImageIds` are
        the asset library's images of those ids (empty below id 1 or without the library). The
        page lists start empty and the first room value at 0. `drawWideThumbnail` draws the
        thumbnail 127 pixels wide instead of 54. */
    StudioInfo (int studioIndex,
                const juce::String& studioLocation,
                const juce::String& studioCategory,
                const juce::String& web,
                const juce::String& instagram,
                const juce::String& spotify,
                const juce::String& facebook,
                const AssetsLoader& loader,
                int thumbnailImageId,
                const std::vector<int>& pageImageIds,
                const juce::String& studioLayoutName,
                float defaultLfeCutoffHz,
                bool drawWideThumbnail = false);

    ~StudioInfo() override;

    // Pages that select a "room" value besides the speaker pages.
    std::vector<juce::Component*> furtherPages;
    std::vector<SurroundSpeakerInfo*> speakerPages;
    std::vector<StudioPage*> descriptionPages;
    int index;
    juce::String location;
    juce::String category;
    juce::String webLink;
    juce::String instagramLink;
    juce::String spotifyLink;
    juce::String facebookLink;
    juce::String layoutName;
    float defaultLfeCutoff;   // Hz
    // Decoded when first drawn: the records are built with the processor, shown only by an editor.
    CatalogueAssets::LazyImage thumbnail;
    std::vector<CatalogueAssets::LazyImage> pageImages;   // shown with the third and fourth description pages
    int firstRoomValue = 0;                // the "room" value of the studio's first page
    bool wideThumbnail;

    // Tile of the studio list. The list sets the pointers and functions and takes them back
    // when it goes: the record outlives every editor.
    enum TileState : int { tileSelected = 0, tileHovered = 1, tilePressed = 2, tileNormal = 3 };
    int tileState = tileNormal;
    juce::Component* scrollBar = nullptr;        // the list's vertical scroll bar, not owned
    std::function<void (int)> onClick;           // receives the studio index
    std::function<juce::Font (float)> regularFont;   // the interface's Regular face at a height

    void setTileState (int newState);

    /** A selected tile ignores the mouse; a release calls the click function. */
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StudioInfo)
};
