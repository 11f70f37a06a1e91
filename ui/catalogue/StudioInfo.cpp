/*
 * Builds one studio row of the studio menu. It copies the texts and links, loads the thumbnail,
 * then loads one image for each page id in the given order, and sizes the row to 287 x 58.
 */
#include "ui/catalogue/StudioInfo.h"

#include "ui/catalogue/CatalogueAssets.h"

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
      thumbnail (CatalogueAssets::loadImage (loader, thumbnailImageId)),
      wideThumbnail (drawWideThumbnail)
{
    // Reserving first keeps push_back from reallocating. pageImages ends with exactly as many
    // images as there are ids, and an empty id list gives none.
    pageImages.reserve (pageImageIds.size());

    for (const auto id : pageImageIds)
        pageImages.push_back (CatalogueAssets::loadImage (loader, id));

    setSize (287, 58);
}

// The pages belong to the catalogue; only the lists pointing to them go.
StudioInfo::~StudioInfo() = default;
