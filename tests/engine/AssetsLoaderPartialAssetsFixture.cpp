// An asset library that lacks "getExternalAsset", for the loader's tests: the other two entry
// points must stay usable.

#include "assets/AssetLibrary.h"

#define FIXTURE_EXPORT extern "C" __attribute__ ((visibility ("default")))

namespace
{
    const unsigned char headphoneImage[] = { 'R', 'I', 'F', 'F' };
    const unsigned char pictureImage[] = { 0x89, 'P', 'N', 'G' };
}

FIXTURE_EXPORT const void* getMinimumHeadphoneResource (int modelIndex, int, int* numBytes)
{
    if (modelIndex != 0)
        return nullptr;

    *numBytes = static_cast<int> (sizeof (headphoneImage));
    return headphoneImage;
}

FIXTURE_EXPORT const void* getExternalAssetWithSize (int imageAssetId, int* numBytes)
{
    if (imageAssetId != 18)
        return nullptr;

    *numBytes = static_cast<int> (sizeof (pictureImage));
    return pictureImage;
}
