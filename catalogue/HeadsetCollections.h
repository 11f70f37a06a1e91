#pragma once

#include "service/BuiltInHeadphoneNames.h"
#include "catalogue/HeadsetInfo.h"
#include "catalogue/ProductCollection.h"

#include <array>

class AssetsLoader;

/** The 36 built-in headphone rows, one per built-in model index, with their pictures, types,
    brands and descriptions. Abstract: a concrete catalogue decides what it lists. */
class MasterHeadsetCollection : public ProductCollection<HeadsetInfo>
{
public:
    explicit MasterHeadsetCollection (const AssetsLoader& loader);
    ~MasterHeadsetCollection() override;

protected:
    const AssetsLoader& assetsLoader;
    std::array<HeadsetInfo, numBuiltInHeadphoneModels> builtInRows;   // by model index

private:
    JUCE_DECLARE_NON_COPYABLE (MasterHeadsetCollection)
};

/** The headphone catalogue of the editor: every built-in row, in model index order, so a row's
    position in the list equals its model index. Message thread; lives as long as the editor. */
class BrellicHeadsets : public MasterHeadsetCollection
{
public:
    explicit BrellicHeadsets (const AssetsLoader& loader);

    std::vector<HeadsetInfo*> getCollection() override;
    juce::StringArray getProductNames() override;
};
