#pragma once

#include <juce_graphics/juce_graphics.h>

class AssetsLoader;

/** The catalogues' and their records' only contact with the asset loader: every picture they
    show comes through here. A missing asset library, entry point or downloaded library gives
    null bytes or an empty image, never an error. */
namespace CatalogueAssets
{
    /** Stored bytes of one asset-library resource. The bytes belong to the library and stay
        valid while it is open. */
    struct Bytes
    {
        const void* data = nullptr;
        int size = 0;

        bool isEmpty() const noexcept { return data == nullptr || size <= 0; }
    };

    /** The stored PNG (or vector path) of an `ImageAssetId`; empty below id 1 or when the asset
        library or its image entry point is missing. */
    Bytes getImageBytes (const AssetsLoader& loader, int imageAssetId);

    /** The decoded image of an `ImageAssetId`, empty whenever `getImageBytes` is. */
    juce::Image loadImage (const AssetsLoader& loader, int imageAssetId);

    /** The vector path stored as an `ImageAssetId`, empty whenever `getImageBytes` is. */
    juce::Path loadPath (const AssetsLoader& loader, int imageAssetId);

    /** An image of a downloaded EQ library (index 0: the model's picture, -1: its brand's logo),
        opening the library first when it is not open; empty when the name is empty, the library
        cannot be opened with all its entry points, or it returns no data. */
    juce::Image loadLibraryImage (const AssetsLoader& loader, const juce::String& libraryName, int index);

    /** Decodes stored image bytes; empty bytes give an empty image. */
    juce::Image decode (Bytes bytes);
}
