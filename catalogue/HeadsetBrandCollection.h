#pragma once

#include "catalogue/HeadsetBrand.h"
#include "catalogue/ProductCollection.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class AssetsLoader;
class HeadphoneModel;

/** The headphone brands by which the headphone menu groups its rows: seven built in, more
    added from each downloaded headphone list and re-ordered by its brand list. Brands are never
    removed. Owned by the headphone panel; message thread. */
class HeadsetBrandCollection : public ProductCollection<HeadsetBrand>
{
public:
    explicit HeadsetBrandCollection (const AssetsLoader& loader);
    ~HeadsetBrandCollection() override;

    /** Every brand, ordered by index; brands of equal index keep their order by name. */
    std::vector<HeadsetBrand*> getCollection() override;

    /** The names of `getCollection()`, in that order. */
    juce::StringArray getProductNames() override;

    /** "Open-Back", "Closed-Back", "In-Ear". */
    juce::StringArray getProductTypes() override;

    /** Adds a downloaded model's brand when no brand has that name yet, at the end of the
        order, with the logo of the model's EQ library (empty when it cannot be opened). A known
        brand is left as it is, logo included. */
    void update (const HeadphoneModel& model);

    /** The same for a brand name and the EQ library that carries its logo. */
    void addBrandIfNew (const std::string& brandName, const juce::String& libraryName);

    /** Takes a headphone list's "brands" and "brandsalespromo": the i-th brand gets the i-th
        promotion text, for i below the shorter list; then every known brand named in `brands`
        takes its position there as its index. Brands not named keep their index, so indexes
        may tie. */
    void setPromos (const std::vector<std::string>& brands, const std::vector<std::string>& promos);

    /** Brand order: true when both are present and a's index is below b's. */
    static bool sort (HeadsetBrand* a, HeadsetBrand* b);

private:
    const AssetsLoader& assetsLoader;
    std::map<std::string, std::unique_ptr<HeadsetBrand>> brands;   // by brand name

public:
    /** Promotion text by brand name, read by the headphone panel for its brand headers. */
    std::map<std::string, std::string> promotions;

private:
    JUCE_DECLARE_NON_COPYABLE (HeadsetBrandCollection)
};
