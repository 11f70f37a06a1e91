/*
 * Builds one row of the headphone menu: both constructors load the glow image, choose a picture
 * and size the row to 287 x 92. The built-in constructor looks up its name by index and delegates
 * with an empty library name, so its picture always comes from the image asset id.
 */
#include "ui/catalogue/HeadsetInfo.h"

#include "service/BuiltInHeadphoneNames.h"
#include "ui/catalogue/CatalogueAssets.h"

namespace
{
    constexpr int headphoneGlowImageId = 124;

    juce::String builtInName (int modelIndex)
    {
        jassert (juce::isPositiveAndBelow (modelIndex, numBuiltInHeadphoneModels));

        // In release builds, where the jassert does nothing, an index outside 0 to
        // numBuiltInHeadphoneModels - 1 yields an empty name instead of reading past the name
        // table.
        return juce::isPositiveAndBelow (modelIndex, numBuiltInHeadphoneModels)
                   ? juce::String (BuiltInHeadphoneNames[(size_t) modelIndex])
                   : juce::String();
    }
}

HeadsetInfo::HeadsetInfo (int builtInModelIndex,
                          const AssetsLoader& loader,
                          int imageAssetId,
                          const juce::String& modelType,
                          const juce::String& modelBrand,
                          const juce::String& modelDescription)
    : HeadsetInfo (builtInName (builtInModelIndex), builtInModelIndex, loader, imageAssetId,
                   modelType, modelBrand, modelDescription, {})
{
}

// A non-empty library name takes precedence over imageAssetId: the picture is then that library's
// image 0, and the asset id is ignored.
HeadsetInfo::HeadsetInfo (const juce::String& modelName,
                          int headphoneModelIndex,
                          const AssetsLoader& loader,
                          int imageAssetId,
                          const juce::String& modelType,
                          const juce::String& modelBrand,
                          const juce::String& modelDescription,
                          const juce::String& eqLibraryName)
    : glowImage (CatalogueAssets::loadImage (loader, headphoneGlowImageId)),
      modelIndex (headphoneModelIndex),
      picture (eqLibraryName.isNotEmpty() ? CatalogueAssets::loadLibraryImage (loader, eqLibraryName, 0)
                                          : CatalogueAssets::loadImage (loader, imageAssetId)),
      type (modelType),
      name (modelName),
      brand (modelBrand),
      description (modelDescription),
      libraryName (eqLibraryName)
{
    setSize (287, 92);
}

HeadsetInfo::~HeadsetInfo() = default;
