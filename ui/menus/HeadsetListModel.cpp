/*
 * Keeps the headphone list's table of 128 slots, each holding the row at that model index or null,
 * plus the ordered list of the rows present. The constructor fills the table from the catalogue by
 * position. `indexForValue` and `getRow` turn a normalised parameter value into a row. `update`
 * rebuilds the table from a downloaded list: it reuses listed rows by name, makes and keeps new
 * ones, refreshes the brand promotions, and picks the row to reselect.
 */
#include "ui/menus/HeadsetListModel.h"

#include "storage/AssetsLoader.h"
#include "service/HeadphoneResource.h"

#include <cmath>
#include <set>

namespace
{
    juce::String fromList (const std::string& text)
    {
        // The list's strings are decoded as UTF-8 with their explicit byte length.
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    }
}

HeadsetListModel::HeadsetListModel (ProductCollection<HeadsetInfo>& builtInCatalogue, const AssetsLoader& loader)
    : brands (loader),
      assetsLoader (loader)
{
    // The catalogue lists its rows in model index order. An earlier list of an earlier editor may
    // have renumbered them, so each takes its own index back.
    int index = 0;

    // `index` counts every catalogue entry, nulls included, so each row gets its position as its
    // index; a null entry leaves its slot empty, and entries past 127 are dropped.
    for (auto* row : builtInCatalogue.getCollection())
    {
        if (row != nullptr && index < numSlots)
        {
            row->modelIndex = index;
            slots[(size_t) index] = row;
            rows.push_back (row);
        }

        ++index;
    }
}

HeadsetListModel::~HeadsetListModel() = default;

HeadsetInfo* HeadsetListModel::getRow (int modelIndex) const noexcept
{
    // Any index outside 0 to 127 gives null without touching the table.
    return juce::isPositiveAndBelow (modelIndex, numSlots) ? slots[(size_t) modelIndex] : nullptr;
}

int HeadsetListModel::indexForValue (float normalisedValue) noexcept
{
    // For example 0.5 × 127 = 63.5 rounds to 64, and 5 / 127 × 127 rounds back to 5.
    const auto scaled = std::round ((double) normalisedValue * 127.0);   // halves away from zero

    // A non-finite result, or one below -1 or above 128, gives -1; -1 and 128 themselves pass
    // through here and `getRow` turns them into null.
    if (! std::isfinite (scaled) || scaled < -1.0 || scaled > (double) numSlots)
        return -1;

    return (int) scaled;
}

std::unique_ptr<HeadsetInfo> HeadsetListModel::createHeadsetInfo (const HeadphoneModel& model,
                                                                  const juce::String& libraryName) const
{
    // The library is opened only when the model names one.
    if (libraryName.isNotEmpty())
        assetsLoader.loadHeadphoneLibraryIfNeeded (libraryName);

    return std::make_unique<HeadsetInfo> (fromList (model.name), model.position, assetsLoader, 0, fromList (model.type),
                                          fromList (model.brand), fromList (model.detail), libraryName);
}

HeadsetListModel::Update HeadsetListModel::update (const HeadphoneResource& list, float selectedValue)
{
    Update result;

    // An empty list leaves `changed` false and the table as it was.
    if (list.models.empty())
        return result;

    result.changed = true;

    // The previous selection's name is captured before the table is replaced.
    const auto* previous = getRow (indexForValue (selectedValue));
    const auto previousName = previous != nullptr ? previous->name : juce::String();

    // A fresh table: every index the list does not fill ends up empty.
    std::array<HeadsetInfo*, numSlots> nextSlots {};
    // Stored in lower case, so two spellings of one name that differ only in case count once.
    std::set<juce::String> namesSeen;   // lower case
    const auto types = typeNames();

    for (const auto& model : list.models)
    {
        const auto name = fromList (model.name);
        const auto index = model.position;

        // One row per name: a repeated name would otherwise hand one row two indexes, or make a
        // second row under a name whose first row is still listed.
        if (name.isEmpty() || ! juce::isPositiveAndBelow (index, numSlots)
            || ! namesSeen.insert (name.toLowerCase()).second)
            continue;

        HeadsetInfo* row = nullptr;

        // Only rows listed before this update can be reused; a built-in row an earlier list
        // dropped is no longer found.
        for (auto* listed : rows)
        {
            if (listed->name.equalsIgnoreCase (name))
            {
                row = listed;
                break;
            }
        }

        if (row != nullptr)
        {
            row->modelIndex = index;
        }
        else
        {
            // The new row is kept in `downloadedRows` even if a later list leaves it out.
            auto made = createHeadsetInfo (model, model.getLibraryName());
            row = made.get();
            downloadedRows.push_back (std::move (made));

            // Only models that needed a new row are passed to the brand catalogue.
            brands.update (model);
            result.createdRows.push_back (row);
            result.newSearchTerms.addIfNotAlreadyThere (name);
            result.newSearchTerms.addIfNotAlreadyThere (fromList (model.brand));
        }

        row->update (model, types);
        // If two models share an index, the later one's row takes the slot.
        nextSlots[(size_t) index] = row;
    }

    slots = nextSlots;
    rows.clear();

    // Walking the slots in order rebuilds `rows` sorted by model index.
    for (auto* row : slots)
        if (row != nullptr)
            rows.push_back (row);

    brands.setPromos (list.brands, list.brandsalespromo);

    const auto defaultName = fromList (list.model_default);

    // The previous name is tried first, then the list's default; both are compared exactly, case
    // included.
    for (const auto& wanted : { previousName, defaultName })
    {
        // Once one name has found its row, the other is not looked for.
        if (wanted.isEmpty() || result.reselect != nullptr)
            continue;

        for (auto* row : rows)
        {
            if (row->name == wanted)
            {
                result.reselect = row;
                break;
            }
        }
    }

    return result;
}
