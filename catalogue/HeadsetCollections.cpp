/*
 * Builds the fixed set of built-in headphone rows and hands them to the interface as a catalogue.
 * A constant table indexed by built-in model index supplies each row's picture id, type, brand and
 * description. The base collection turns every table entry into a HeadsetInfo component in its own
 * member array when it is constructed. Each row takes its name from the shared built-in name list
 * at the same index. BrellicHeadsets then lists pointers into that array in index order and reads
 * the names back from those rows, so both lists line up with model indices.
 */
#include "catalogue/HeadsetCollections.h"

#include <utility>

namespace
{
    // One table entry. The texts are string literals with static storage, so the pointers stay
    // valid for the whole program; HeadsetInfo turns them into juce::String. An empty type marks
    // the generic entry that has no back style. The table needs exactly one entry per model index,
    // and an extra initialiser would not compile.
    struct BuiltInHeadphoneRow
    {
        int imageAssetId;
        const char* type;
        const char* brand;
        const char* description;
    };

    // By built-in model index; the names are BuiltInHeadphoneNames at the same index. Two
    // pictures serve two models each (163, 164): the 2021 revisions look like the originals.
    constexpr BuiltInHeadphoneRow builtInHeadphoneRows[numBuiltInHeadphoneModels] {
        { 144, "Open-Back", "AKG", "Open-back dynamic headphones provide an outstanding accurate sound and excellent imaging." },
        { 145, "Open-Back", "AKG", "The producer-endorsed edition of the K701, with a spacious, dramatic soundstage." },
        { 163, "Open-Back", "Audeze", "Dynamic and accurate becoming an ideal tool for recording engineers, musicians and audiophiles." },
        { 155, "Open-Back", "Audeze", "Delivers masterfully tuned audio in a travel-friendly package perfect for audiophiles." },
        { 157, "Open-Back", "Audeze", "Known for its musically rich presentation communicating the warmth, power and glory of music." },
        { 158, "Open-Back", "Audeze", "Features a lightweight suspension headband, composite rings, and the signature LCD2 sound." },
        { 156, "Closed-Back", "Audeze", "A pure, authentic listening experience with increased isolation and reduced ambient noise." },
        { 159, "Open-Back", "Audeze", "Delivers spacious sound with powerful bass, a rich and engaging midrange, and top-end." },
        { 160, "Open-Back", "Audeze", "Reference headphone with unique Double Fluxor magnet arrays for the most powerful magnetic flux." },
        { 161, "Open-Back", "Audeze", "Engineered with a new magnesium housing to provide a light-weight, visually appealing headphone." },
        { 174, "Open-Back", "Audeze", "Transparent new planar driver and magnet structure extends the frequency response while reducing weight." },
        { 164, "Closed-Back", "Audeze", "This closed-back delivers an excellent sound isolation and reduced ambient noise." },
        { 162, "Open-Back", "Audeze", "LCD-MX4 marries the flagship LCD4 and the Pro Audio favorite LCD-X headphones." },
        { 173, "In-Ear", "Audeze", "A soundstage and dynamic range so robust you'll forget you're listening to a closed-back in-ear." },
        { 163, "Open-Back", "Audeze", "Dynamic and accurate becoming an ideal tool for recording engineers, musicians and audiophiles." },
        { 164, "Closed-Back", "Audeze", "This closed-back delivers an excellent sound isolation and reduced ambient noise." },
        { 179, "Closed-Back", "Corvex", "Closed-back studio headphones for tracking and mixing, with strong isolation from the room." },
        { 181, "Open-Back", "Corvex", "Open-back studio headphones for mixing and mastering, with a natural and open sound." },
        { 180, "Closed-Back", "Corvex", "Closed-back studio headphones for mixing and monitoring, with detailed sound and good isolation." },
        { 182, "Closed-Back", "Corvex", "Compact closed-back headphones for tracking, monitoring and listening on the go." },
        { 183, "Closed-Back", "beyerdynamic", "A benchmark-setting headphones that boast extremely detailed resolution and transparent sound." },
        { 184, "Open-Back", "beyerdynamic", "Perfect fit for studio applications that is transparent, spacious, with strong bass and treble." },
        { 185, "Closed-Back", "beyerdynamic", "Closed-back headphones with Tesla drivers delivering high resolution and balanced sound." },
        { 186, "Open-Back", "beyerdynamic", "Benchmark-setting open-back studio headphones for sophisticated listening, mixing and mastering." },
        { 187, "In-Ear", "beyerdynamic", "Dynamic hi-fi in-ears with Tesla drivers delivers an authentic and sublime musical experience." },
        { 188, "Closed-Back", "beyerdynamic", "Dynamic closed-back headphone delivers an authentic and sublime musical experience." },
        { 189, "Open-Back", "beyerdynamic", "Dynamic open-back headphone delivers an authentic and sublime musical experience." },
        { 190, "Closed-Back", "beyerdynamic", "Powerful transducers to suit any studio and mobile application in a compact design." },
        { 141, "Open-Back", "Sennheiser", "Open circumaural design engineered for an audiophile providing a clean, and crisp stereo sound." },
        { 142, "Open-Back", "Sennheiser", "Reference headphones for audiophiles to experience a truly unique natural sound." },
        { 143, "Closed-Back", "Sennheiser", "Eloquent lows, a distinct midrange and clear-cut highs, making them ideal for recording and mixing." },
        { 150, "Closed-Back", "Sony", "Closed-back design and low impedance, cuts down background noise, and ideal for studio applications." },
        { 146, "", "Other Headphones", "Select this model if your headphones are not on the list and follow the Harman Curve." },
        { 147, "Closed-Back", "Other Headphones", "Select this model if your Closed-Back headphones are not on the list." },
        { 148, "Open-Back", "Other Headphones", "Select this model if your Open-Back headphones are not on the list." },
        { 149, "In-Ear", "Other Headphones", "Select this model if your In-Ear Monitors are not on the list." },
    };

    // Builds the row for one model index. Indices come only from the index sequence below, so they
    // always lie in 0 to numBuiltInHeadphoneModels - 1 and need no bounds check here. The same
    // index serves as the row's modelIndex and as the index for its name lookup.
    HeadsetInfo makeBuiltInRow (int modelIndex, const AssetsLoader& loader)
    {
        // A reference into the constant table; nothing is copied.
        const auto& row = builtInHeadphoneRows[modelIndex];
        // Returned as a prvalue, so C++17's guaranteed copy elision lets a non-copyable component
        // be returned by value. For example, index 1 gives picture 145, type "Open-Back" and the
        // name at entry 1 of the name list.
        return HeadsetInfo (modelIndex, loader, row.imageAssetId, row.type, row.brand, row.description);
    }

    // Rows are components (neither copied nor moved), so the array is built in place.
    template <size_t... modelIndex>
    std::array<HeadsetInfo, sizeof... (modelIndex)> makeBuiltInRows (const AssetsLoader& loader,
                                                                     std::index_sequence<modelIndex...>)
    {
        // The pack expands to one call per index, in order: for three models it reads {
        // makeBuiltInRow (0), makeBuiltInRow (1), makeBuiltInRow (2) }. The outer braces belong to
        // std::array and the inner ones to its built-in array member. The braced list is evaluated
        // left to right, so the rows load their images in index order.
        return { { makeBuiltInRow ((int) modelIndex, loader)... } };
    }
}

// The loader is kept by reference and must outlive the collection. Building the rows loads every
// row's picture and glow image here, on the constructing thread.
MasterHeadsetCollection::MasterHeadsetCollection (const AssetsLoader& loader)
    : assetsLoader (loader),
      builtInRows (makeBuiltInRows (loader, std::make_index_sequence<numBuiltInHeadphoneModels>()))
{
}

// The rows are destroyed with the array member, in reverse index order.
MasterHeadsetCollection::~MasterHeadsetCollection() = default;

// Adds nothing to construction; the rows already exist once the base constructor returns.
BrellicHeadsets::BrellicHeadsets (const AssetsLoader& loader)
    : MasterHeadsetCollection (loader)
{
}

// Returns a new vector of non-owning pointers on every call. The rows live in a fixed-size member
// array that never reallocates, so the pointers stay valid as long as the collection does.
std::vector<HeadsetInfo*> BrellicHeadsets::getCollection()
{
    // Model index order: the headphone menu places each row at its position in this list.
    std::vector<HeadsetInfo*> rows;
    // The size is known exactly, so the vector allocates once.
    rows.reserve (builtInRows.size());

    // Iterates by reference so that each pointer addresses the stored row itself; HeadsetInfo is
    // non-copyable, so a by-value loop would not compile.
    for (auto& row : builtInRows)
        rows.push_back (&row);

    return rows;
}

// Goes through the virtual getCollection, so names[i] is always the name of the i-th listed row,
// and an override of getCollection changes this list too.
juce::StringArray BrellicHeadsets::getProductNames()
{
    juce::StringArray names;

    for (auto* row : getCollection())
        names.add (row->name);

    return names;
}
