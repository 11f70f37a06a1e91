#include "catalogue/CatalogueAssets.h"

#include "storage/AssetsLoader.h"

namespace CatalogueAssets
{
    Bytes getImageBytes (const AssetsLoader& loader, int imageAssetId)
    {
        if (imageAssetId < 1)
            return {};

        int numBytes = 0;
        const auto* data = loader.getImageAsset (imageAssetId, numBytes);

        if (data == nullptr || numBytes <= 0)
            return {};

        return { data, numBytes };
    }

    juce::Image decode (Bytes bytes)
    {
        if (bytes.isEmpty())
            return {};

        // Decoded directly and kept by the caller: JUCE's image cache keys on the address and its
        // timer would be destroyed off the message thread when a host releases the plug-in.
        return juce::ImageFileFormat::loadFrom (bytes.data, (size_t) bytes.size);
    }

    juce::Image loadImage (const AssetsLoader& loader, int imageAssetId)
    {
        return decode (getImageBytes (loader, imageAssetId));
    }

    LazyImage loadImageWhenShown (const AssetsLoader& loader, int imageAssetId)
    {
        return LazyImage (getImageBytes (loader, imageAssetId));
    }

    juce::Path loadPath (const AssetsLoader& loader, int imageAssetId)
    {
        juce::Path path;

        if (const auto bytes = getImageBytes (loader, imageAssetId); ! bytes.isEmpty())
            path.loadPathFromData (bytes.data, (size_t) bytes.size);

        return path;
    }

    juce::Image loadLibraryImage (const AssetsLoader& loader, const juce::String& libraryName, int index)
    {
        if (libraryName.isEmpty())
            return {};

        const auto image = loader.getHeadphoneLibraryImage (libraryName, index);

        if (image.isEmpty())
            return {};

        // A private copy of the library's bytes, freed right after decoding.
        return juce::ImageFileFormat::loadFrom (image.getData(), image.getSize());
    }
}
