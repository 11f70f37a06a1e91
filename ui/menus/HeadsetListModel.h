#pragma once

#include "catalogue/HeadsetBrandCollection.h"
#include "catalogue/HeadsetInfo.h"
#include "catalogue/ProductCollection.h"

#include <array>
#include <memory>
#include <vector>

class AssetsLoader;
class HeadphoneModel;
class HeadphoneResource;

/** What the headphone list shows, apart from how it shows it: a table of 128 slots, one per
    "headphoneModel" value, each holding the row of that model index or nothing, and the brand
    catalogue the rows are grouped by. It starts with the built-in rows at their indexes 0 to 35
    and is rebuilt from every downloaded headphone list.

    Rows are found by model index, never by their place in the list, because a downloaded list
    may leave indexes out. Every downloaded row it makes lives as long as the model, so a row that
    a group or the menu still shows is never destroyed under it; built-in rows belong to the
    catalogue, which outlives the model. Message thread. */
class HeadsetListModel
{
public:
    static constexpr int numSlots = 128;

    HeadsetListModel (ProductCollection<HeadsetInfo>& builtInCatalogue, const AssetsLoader& loader);
    ~HeadsetListModel();

    /** The listed rows in model index order. */
    const std::vector<HeadsetInfo*>& getRows() const noexcept { return rows; }

    /** The row listed at a model index; null outside 0 to 127 and for an index without a row. */
    HeadsetInfo* getRow (int modelIndex) const noexcept;

    /** The model index of a normalised "headphoneModel" value: value x 127, rounded to the
        nearest integer with halves away from zero. */
    static int indexForValue (float normalisedValue) noexcept;

    /** The normalised "headphoneModel" value of a model index. */
    static float valueForIndex (int modelIndex) noexcept { return (float) modelIndex / 127.0f; }

    /** What an update changed beyond the rows. */
    struct Update
    {
        bool changed = false;                      // false for a list without models
        std::vector<HeadsetInfo*> createdRows;     // rows made for models no listed row named
        juce::StringArray newSearchTerms;          // the model and brand names of those rows
        HeadsetInfo* reselect = nullptr;           // the row to select afresh, or null
    };

    /** Rebuilds the table from a downloaded list. `selectedValue` is the normalised value
        selected before: its row's model stays selected when the new list still names it
        exactly, else the list's "model_default" is chosen.

        A model with an empty name, an index outside 0 to 127, or a name an earlier model of the
        list already has (ignoring case) is skipped. A listed row whose name the model has
        (ignoring case) is reused and takes the model's index; otherwise a new row is made. Built-in
        rows that the list does not name drop out. A list without models changes nothing. */
    Update update (const HeadphoneResource& list, float selectedValue);

    /** A new row for a downloaded model, its picture from the model's EQ library (opened here
        when it is not yet open). */
    std::unique_ptr<HeadsetInfo> createHeadsetInfo (const HeadphoneModel& model, const juce::String& libraryName) const;

    /** The brand catalogue, with the brands the downloaded lists brought. */
    HeadsetBrandCollection brands;

    /** The type names a "harman" tag stands for. */
    static juce::StringArray typeNames() { return { "Open-Back", "Closed-Back", "In-Ear" }; }

private:
    const AssetsLoader& assetsLoader;
    std::array<HeadsetInfo*, numSlots> slots {};
    std::vector<HeadsetInfo*> rows;

    // Every downloaded row made so far, those a later list left out included: a row leaves
    // only with the model, after every group and menu that showed it.
    std::vector<std::unique_ptr<HeadsetInfo>> downloadedRows;

    JUCE_DECLARE_NON_COPYABLE (HeadsetListModel)
};
