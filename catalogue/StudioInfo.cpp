/*
 * Builds a studio's record and draws its tile in the studio list. The constructor copies the texts
 * and values and wraps the thumbnail and each page image id in a lazily loaded image. The mouse
 * handlers move an unselected tile between hovered, pressed and normal, and a release calls the
 * click function with the studio index. Painting reads the tile state for fill and outline, and
 * the scroll bar pointer, font function and description pages that are set from outside.
 */
#include "catalogue/StudioInfo.h"

#include "catalogue/CatalogueAssets.h"

StudioInfo::StudioInfo (int studioIndex,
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
                        bool drawWideThumbnail)
    : index (studioIndex),
      location (studioLocation),
      category (studioCategory),
      webLink (web),
      instagramLink (instagram),
      spotifyLink (spotify),
      facebookLink (facebook),
      layoutName (studioLayoutName),
      defaultLfeCutoff (defaultLfeCutoffHz),
      thumbnail (CatalogueAssets::loadImageWhenShown (loader, thumbnailImageId)),
      wideThumbnail (drawWideThumbnail)
{
    // One lazy image per id, in the same order, so pageImages[j] belongs to pageImageIds[j]; an
    // empty id list leaves the vector empty.
    pageImages.reserve (pageImageIds.size());

    for (const auto id : pageImageIds)
        pageImages.push_back (CatalogueAssets::loadImageWhenShown (loader, id));

    // The paint coordinates assume this size: the 54-pixel thumbnail at y 2 ends at 56, inside the
    // 58-pixel height.
    setSize (287, 58);
}

// The pages belong to the catalogue; only the lists pointing to them go.
StudioInfo::~StudioInfo() = default;

void StudioInfo::setTileState (int newState)
{
    // The state is a plain int, so any value is stored; a value outside the four states paints
    // like tileNormal.
    tileState = newState;
    // Repaints even when the state is unchanged.
    repaint();
}

void StudioInfo::mouseEnter (const juce::MouseEvent&)
{
    // None of the mouse handlers leave tileSelected, so only a caller of setTileState can take a
    // tile out of it.
    if (tileState != tileSelected)
        setTileState (tileHovered);
}

void StudioInfo::mouseExit (const juce::MouseEvent&)
{
    if (tileState != tileSelected)
        setTileState (tileNormal);
}

void StudioInfo::mouseDown (const juce::MouseEvent&)
{
    if (tileState != tileSelected)
        setTileState (tilePressed);
}

void StudioInfo::mouseUp (const juce::MouseEvent&)
{
    // The release changes no state here; the tile stays pressed until another call sets its state.
    if (tileState != tileSelected && onClick)
        onClick (index);
}

void StudioInfo::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    switch (tileState)
    {
        case tileSelected: g.fillAll (juce::Colour (0xff0270ff)); break;
        case tileHovered:  g.fillAll (juce::Colour::fromRGB (2, 112, 255).withAlpha (0.5f)); break;
        // A pressed tile gets no fill, only the white outline below.
        case tilePressed:  break;
        default:           g.fillAll (juce::Colour (0xff282828)); break;
    }

    // The outline leaves room for the list's scroll bar while it shows.
    const auto scrollBarWidth = scrollBar != nullptr && scrollBar->isVisible() ? 5.0f : 0.0f;
    const auto outline = tileState == tileSelected ? juce::Colour (0xff0270ff)
                       : tileState == tileHovered  ? juce::Colour (0xff9a9a9b)
                       : tileState == tilePressed  ? juce::Colours::white
                                                   : juce::Colours::transparentBlack;
    g.setColour (outline);
    // The outline is narrowed by the scroll bar: a 287-pixel tile with a visible bar gets a
    // 282-pixel outline.
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, w - scrollBarWidth, h), 1.0f);

    // Images take the opacity of the current colour, which the outline may have left transparent.
    g.setOpacity (1.0f);

    // stretchToFit ignores the picture's aspect ratio, so it fills exactly 54 or 127 by 54 pixels.
    if (const auto& image = thumbnail.get(); image.isValid())
        g.drawImage (image, { 3.0f, 2.0f, wideThumbnail ? 127.0f : 54.0f, 54.0f }, juce::RectanglePlacement::stretchToFit);

    // Without a font function, a default juce::Font of the same height is used.
    const auto font = [this] (float height) { return regularFont ? regularFont (height) : juce::Font (height); };
    g.setColour (juce::Colours::white);

    // The title comes from the first description page; a studio without pages shows only the
    // second line.
    if (! descriptionPages.empty())
    {
        g.setFont (font (18.0f));
        g.drawText (descriptionPages.front()->title, 64, 13, 220, 20, juce::Justification::centredLeft, true);
    }

    g.setFont (font (10.0f));
    // The layout name and category share one line, joined by a separator string, and are clipped
    // to 200 pixels.
    g.drawText (layoutName + juce::String::fromUTF8 (" \xe2\x80\xa2 ") + category, 64, 35, 200, 11,
                juce::Justification::centredLeft, true);
}
