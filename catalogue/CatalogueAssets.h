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

    /** A stored picture decoded the first time it is asked for, so that a catalogue built with
        the processor holds only the library's bytes until an editor shows the picture. Message
        thread; the asset library must stay open while it lives (it does, for the loader's life). */
    class LazyImage
    {
    public:
        LazyImage() = default;
        explicit LazyImage (Bytes stored) noexcept : bytes (stored) {}

        /** A picture decoded already (or made in memory). */
        LazyImage (juce::Image decodedImage) : image (std::move (decodedImage)), decoded (true) {}

        const juce::Image& get() const
        {
            if (! decoded)
            {
                image = decode (bytes);
                decoded = true;
            }

            return image;
        }

        bool isDecoded() const noexcept { return decoded; }

        /** Frees the decoded picture, to be decoded again when next asked for; a picture that
            was handed over decoded has no stored bytes to come back from and is kept. */
        void release() noexcept
        {
            if (bytes.isEmpty())
                return;

            image = {};
            decoded = false;
        }
        bool isValid() const { return get().isValid(); }
        operator const juce::Image&() const { return get(); }

    private:
        Bytes bytes;
        mutable juce::Image image;
        mutable bool decoded = false;
    };

    /** The picture of an `ImageAssetId`, decoded when first shown. */
    LazyImage loadImageWhenShown (const AssetsLoader& loader, int imageAssetId);
}
