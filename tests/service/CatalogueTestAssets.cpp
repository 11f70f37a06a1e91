/*
 * Supplies the catalogue tests' fake assets and their temporary library folder. Each served asset
 * id maps to a transparent PNG that is that many pixels wide and one pixel high, so decoding any
 * picture and reading its width gives back the id. The PNGs are made once, on first use, and kept
 * for the rest of the process. A folder object creates a temporary directory when it is
 * constructed and deletes it, with everything inside, when it is destroyed. It can also copy the
 * test EQ library into that directory under any file name.
 */
#include "CatalogueTestAssets.h"

#include <TestFolders.h>

#include <map>

namespace sonoveil::test
{
    namespace
    {
        // An id outside this set has no asset, so a picture that asks for it comes out invalid.
        bool namesAFile (int id)
        {
            return id >= 18 && id <= 190 && ! (id >= 151 && id <= 154) && ! (id >= 175 && id <= 178);
        }

        const std::map<int, juce::MemoryBlock>& fakeImages()
        {
            // A function-local static is built once, on the first call, even when tests run on
            // several threads, and the returned reference stays valid for the whole run.
            static const std::map<int, juce::MemoryBlock> images = []
            {
                std::map<int, juce::MemoryBlock> made;

                for (int id = 18; id <= 190; ++id)
                {
                    if (! namesAFile (id))
                        continue;

                    juce::Image image (juce::Image::ARGB, id, 1, true);
                    // made[id] creates the empty block, and the stream writes the PNG straight
                    // into it.
                    juce::MemoryOutputStream stream (made[id], false);
                    juce::PNGImageFormat().writeImageToStream (image, stream);
                }

                return made;
            }();

            return images;
        }
    }

    // For an id with no asset this returns null and leaves numBytes as it was. Otherwise the
    // pointer refers into the static map.
    const void* fakeExternalAssetWithSize (int imageAssetId, int* numBytes)
    {
        const auto& images = fakeImages();
        const auto found = images.find (imageAssetId);

        if (found == images.end())
            return nullptr;

        *numBytes = (int) found->second.getSize();
        return found->second.getData();
    }

    int imageIdOf (const juce::Image& image)
    {
        // An invalid image reads as 0, which no served asset id equals.
        return image.isValid() ? image.getWidth() : 0;
    }

    int imageIdOf (const void* data, int numBytes)
    {
        if (data == nullptr || numBytes <= 0)
            return 0;

        return imageIdOf (juce::ImageFileFormat::loadFrom (data, (size_t) numBytes));
    }

    ScopedLibraryFolder::ScopedLibraryFolder()
        : folder (makeTemporaryFolder ("catalogue_tests"))
    {
    }

    ScopedLibraryFolder::~ScopedLibraryFolder()
    {
        folder.deleteRecursively();
    }

    juce::String ScopedLibraryFolder::getPath() const
    {
        // The path ends with a separator, so a file name can be appended to it directly.
        return folder.getFullPathName() + juce::File::getSeparatorString();
    }

    void ScopedLibraryFolder::installTestLibrary (const juce::String& fileName) const
    {
        juce::File (CATALOGUE_TEST_EQ_LIBRARY).copyFileTo (folder.getChildFile (fileName));
    }
}
