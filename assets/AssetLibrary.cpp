/*
 * Implements the three exported lookups over the generated tables. Each returns null for a number
 * outside its table's range. Otherwise the headphone and impulse-response lookups call a per-set
 * getter that picks the copy for the rate, and the image lookup hands out one slot, which is null
 * for ids that have no image.
 */
#include "assets/AssetLibrary.h"
#include "assets/AssetStore.h"

#include <SonoveilImages.h>
#include <SonoveilResponses.h>

#include <iterator>

#define SONOVEIL_ASSETS_EXPORT __attribute__ ((visibility ("default")))

SONOVEIL_ASSETS_EXPORT const void* getMinimumHeadphoneResource (int modelIndex, int sampleRate, int* numBytes)
{
    using namespace sonoveil::assets;

    if (modelIndex < 0 || modelIndex >= static_cast<int> (std::size (headphoneModelGetters)))
        return nullptr;

    return headphoneModelGetters[modelIndex] (sampleRate, numBytes);
}

SONOVEIL_ASSETS_EXPORT const void* getExternalAsset (int impulseResponseAssetId, int sampleRate, int* numBytes)
{
    using namespace sonoveil::assets;

    if (impulseResponseAssetId < 1 || impulseResponseAssetId > static_cast<int> (std::size (impulseResponseGetters)))
        return nullptr;

    // Ids start at 1, so id 1 reads slot 0.
    return impulseResponseGetters[impulseResponseAssetId - 1] (sampleRate, numBytes);
}

SONOVEIL_ASSETS_EXPORT const void* getExternalAssetWithSize (int imageAssetId, int* numBytes)
{
    using namespace sonoveil::assets;

    if (imageAssetId < firstImageAssetId || imageAssetId > lastImageAssetId)
        return nullptr;

    return handOut (imageFiles[imageAssetId - firstImageAssetId], numBytes);
}
