/*
 * Builds a brand entry whose logo comes from either a built-in asset id or a downloaded EQ
 * library.
 */
#include "catalogue/HeadsetBrand.h"

#include "catalogue/CatalogueAssets.h"

HeadsetBrand::HeadsetBrand (int brandIndex, juce::String brandName, const AssetsLoader& loader, int logoImageAssetId)
    : index (brandIndex),
      name (std::move (brandName)),
      logo (CatalogueAssets::loadImage (loader, logoImageAssetId))
{
}

// Index -1 asks the library for its brand logo.
HeadsetBrand::HeadsetBrand (int brandIndex, juce::String brandName, const AssetsLoader& loader, const juce::String& libraryName)
    : index (brandIndex),
      name (std::move (brandName)),
      logo (CatalogueAssets::loadLibraryImage (loader, libraryName, -1))
{
}
