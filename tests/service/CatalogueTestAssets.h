#pragma once

#include <juce_graphics/juce_graphics.h>

#include "storage/AssetsLoader.h"

namespace sonoveil::test
{
    /** Stands in for the asset library's image entry point: every `ImageAssetId` that names a
        file (18 to 190 but 151-154 and 175-178) is a PNG as many pixels wide as its id and one
        high, so a decoded image tells which id it came from. The bytes live for the whole run,
        as the asset library's do while it is open. */
    const void* fakeExternalAssetWithSize (int imageAssetId, int* numBytes);

    /** A loader whose asset library is the stand-in above, from construction on. */
    class FakeAssetsLoader : public AssetsLoader
    {
    public:
        explicit FakeAssetsLoader (const juce::String& programFolder) : AssetsLoader (programFolder)
        {
            getExternalAssetWithSize = &fakeExternalAssetWithSize;
        }
    };

    /** The id a picture of the stand-in came from; 0 for an empty image. */
    int imageIdOf (const juce::Image& image);

    /** Same for stored bytes, decoded; 0 for none. */
    int imageIdOf (const void* data, int numBytes);

    /** A fresh program folder for the loader's downloaded libraries, removed at the end. */
    class ScopedLibraryFolder
    {
    public:
        ScopedLibraryFolder();
        ~ScopedLibraryFolder();

        /** The folder as the loader takes it: ending with a separator. */
        juce::String getPath() const;

        /** Copies the test EQ library (brand logo 7 x 3, picture 5 x 4) in under `fileName`. */
        void installTestLibrary (const juce::String& fileName) const;

    private:
        juce::File folder;
    };
}
