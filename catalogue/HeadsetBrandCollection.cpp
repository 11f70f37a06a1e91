/*
 * Keeps headphone brands in a map keyed by name, seeded from the built-in table and extended by
 * addBrandIfNew. Each brand carries an index, and getCollection sorts the map's brands by it.
 * setPromos rewrites those indexes from a downloaded brand list while storing the promotion texts.
 * A brand's name and logo are fixed once it exists, so later only indexes and promotions change.
 */
#include "catalogue/HeadsetBrandCollection.h"

#include "service/HeadphoneResource.h"

#include <algorithm>

namespace
{
    struct BuiltInBrand
    {
        const char* name;
        int logoImageAssetId;
    };

    // In brand order; a downloaded list may re-order them.
    constexpr BuiltInBrand builtInBrands[] {
        { "AKG", 116 },
        { "Audeze", 117 },
        { "Corvex", 119 },
        { "beyerdynamic", 122 },
        { "Sennheiser", 120 },
        { "Sony", 121 },
        { "Other Headphones", 123 },
    };
}

HeadsetBrandCollection::HeadsetBrandCollection (const AssetsLoader& loader)
    : assetsLoader (loader)
{
    int index = 0;

    // Indexes follow the table, 0 to 6, so before any downloaded list the order is the table's.
    for (const auto& brand : builtInBrands)
        brands.emplace (brand.name, std::make_unique<HeadsetBrand> (index++, brand.name, loader, brand.logoImageAssetId));
}

HeadsetBrandCollection::~HeadsetBrandCollection() = default;

std::vector<HeadsetBrand*> HeadsetBrandCollection::getCollection()
{
    std::vector<HeadsetBrand*> collection;
    collection.reserve (brands.size());

    for (auto& entry : brands)
        collection.push_back (entry.second.get());

    // Stable, so that brands whose indexes tie stay in name order.
    std::stable_sort (collection.begin(), collection.end(), sort);
    return collection;
}

juce::StringArray HeadsetBrandCollection::getProductNames()
{
    juce::StringArray names;

    for (auto* brand : getCollection())
        if (brand != nullptr)
            names.add (brand->name);

    return names;
}

juce::StringArray HeadsetBrandCollection::getProductTypes()
{
    return { "Open-Back", "Closed-Back", "In-Ear" };
}

void HeadsetBrandCollection::update (const HeadphoneModel& model)
{
    addBrandIfNew (model.brand, model.getLibraryName());
}

void HeadsetBrandCollection::addBrandIfNew (const std::string& brandName, const juce::String& libraryName)
{
    if (brands.find (brandName) != brands.end())
        return;

    // The size before insertion puts a new brand after the built-ins: with seven of them, the
    // first one added gets 7. An index set by setPromos may equal it.
    const auto index = (int) brands.size();
    brands.emplace (brandName, std::make_unique<HeadsetBrand> (index, juce::String::fromUTF8 (brandName.c_str()),
                                                               assetsLoader, libraryName));
}

void HeadsetBrandCollection::setPromos (const std::vector<std::string>& brandNames,
                                        const std::vector<std::string>& promoTexts)
{
    const auto numPromos = std::min (brandNames.size(), promoTexts.size());

    for (size_t i = 0; i < numPromos; ++i)
        promotions[brandNames[i]] = promoTexts[i];

    // Runs over every named brand, not just those with a promotion, so a brand list longer than
    // its promotions still sets every position.
    for (size_t j = 0; j < brandNames.size(); ++j)
    {
        const auto known = brands.find (brandNames[j]);

        if (known != brands.end() && known->second != nullptr)
            known->second->index = (int) j;
    }
}

bool HeadsetBrandCollection::sort (HeadsetBrand* a, HeadsetBrand* b)
{
    return a != nullptr && b != nullptr && a->index < b->index;
}
