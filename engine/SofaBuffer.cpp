#include "engine/SofaBuffer.h"
#include "storage/SofaProbe.h"

#include <cmath>

#include "identity/EncipheredFile.h"

#include <mysofa.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>

namespace
{
constexpr int initialMeasurements = 11;
constexpr int initialTaps = 200;
constexpr int initialReceivers = 2;
constexpr int initialClearFieldVariants = 4;

// Twice 720 squared: farther than any two directions in degrees can be.
constexpr float farthestDistance = 1036800.0f;

struct HrtfDeleter
{
    void operator() (MYSOFA_HRTF* hrtf) const noexcept { mysofa_free (hrtf); }
};

using HrtfPtr = std::unique_ptr<MYSOFA_HRTF, HrtfDeleter>;

uint64_t readLittleEndian (const uint8_t* bytes, size_t numBytes) noexcept
{
    uint64_t value = 0;

    for (size_t i = numBytes; i > 0; --i)
        value = (value << 8) | bytes[i - 1];

    return value;
}

/* The SOFA reader's in-memory source follows addresses past the end of a truncated buffer and
   then copies with a negative length, so the bytes must hold the whole HDF5 file that the
   superblock announces before the reader sees them. */
bool holdsWholeHdf5File (const uint8_t* bytes, size_t numBytes) noexcept
{
    static constexpr uint8_t signature[] = { 0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n' };

    if (numBytes <= sizeof (signature) || std::memcmp (bytes, signature, sizeof (signature)) != 0)
        return false;

    size_t offsetSizeAt = 0;
    size_t addressesAt = 0;

    switch (bytes[8]) // superblock version
    {
        case 0: offsetSizeAt = 13; addressesAt = 24; break;
        case 1: offsetSizeAt = 13; addressesAt = 28; break;
        case 2:
        case 3: offsetSizeAt = 9; addressesAt = 12; break;
        default: return false;
    }

    if (numBytes <= offsetSizeAt)
        return false;

    const size_t offsetSize = bytes[offsetSizeAt];

    if (offsetSize != 2 && offsetSize != 4 && offsetSize != 8)
        return false;

    // Base address, then the free-space (v0, v1) or extension (v2, v3) address, then the end.
    const auto endAt = addressesAt + 2 * offsetSize;

    if (numBytes < endAt + offsetSize)
        return false;

    const auto base = readLittleEndian (bytes + addressesAt, offsetSize);
    const auto end = readLittleEndian (bytes + endAt, offsetSize);
    return base <= numBytes && end <= numBytes - base;
}

const MYSOFA_ARRAY* findVariable (const MYSOFA_HRTF& hrtf, const char* name) noexcept
{
    for (auto* variable = hrtf.variables; variable != nullptr; variable = variable->next)
        if (variable->name != nullptr && std::strcmp (variable->name, name) == 0)
            return variable->value;

    return nullptr;
}

/** The array's values when it holds exactly `expected` of them. */
std::optional<std::vector<float>> copyArray (const MYSOFA_ARRAY* array, uint64_t expected)
{
    if (array == nullptr || array->elements != expected || (expected > 0 && array->values == nullptr))
        return std::nullopt;

    return std::vector<float> (array->values, array->values + array->elements);
}

/** A whole set as read from one file, before it replaces the store's. */
struct ParsedSet
{
    int measurements = 0;
    int taps = 0;
    int receivers = 0;
    std::vector<float> plainHrirs, minimumPhaseHrirs, sourcePositions;
    std::vector<float> clearFieldHrirs, minimumPhaseClearFieldHrirs, clearFieldList;
    bool clearField = false;
    bool minimumPhase = false;
};

/* Every array must have the size its dimensions give: a file that disagrees with itself is
   rejected whole, since reading it by the dimensions would pick the wrong responses or read past
   its arrays. Two receivers at least: the renderer always takes a left and a right ear. */
std::optional<ParsedSet> parseSet (const MYSOFA_HRTF& hrtf)
{
    constexpr auto maxDimension = static_cast<unsigned> (std::numeric_limits<int>::max());

    if (hrtf.M < 1 || hrtf.N < 1 || hrtf.R < 2 || hrtf.M > maxDimension || hrtf.N > maxDimension || hrtf.R > maxDimension)
        return std::nullopt;

    ParsedSet set;
    set.measurements = static_cast<int> (hrtf.M);
    set.taps = static_cast<int> (hrtf.N);
    set.receivers = static_cast<int> (hrtf.R);

    // Each factor fits in 31 bits, so none of these products can overflow 64 bits.
    const auto perSet = uint64_t { hrtf.M } * hrtf.R * hrtf.N;

    auto plain = copyArray (&hrtf.DataIR, perSet);
    auto positions = copyArray (&hrtf.SourcePosition, uint64_t { hrtf.M } * 3);

    if (! plain || ! positions)
        return std::nullopt;

    set.plainHrirs = std::move (*plain);
    set.sourcePositions = std::move (*positions);

    const auto* clearFieldIrs = findVariable (hrtf, "Data.CFIR");
    const auto* clearFieldList = findVariable (hrtf, "Data.CFlist");
    uint64_t variants = 0;

    if (clearFieldIrs != nullptr && clearFieldList != nullptr)
    {
        variants = clearFieldList->elements;
        auto irs = copyArray (clearFieldIrs, variants * perSet);
        auto list = copyArray (clearFieldList, variants);

        if (! irs || ! list)
            return std::nullopt;

        set.clearFieldHrirs = std::move (*irs);
        set.clearFieldList = std::move (*list);
        set.clearField = true;
    }

    const auto* minimumPhaseIrs = findVariable (hrtf, "Data.MPIR");
    const auto* minimumPhaseClearFieldIrs = findVariable (hrtf, "Data.MPCFIR");

    if (minimumPhaseIrs != nullptr && minimumPhaseClearFieldIrs != nullptr)
    {
        // Without clear-field data the variant count is unknown, but the array is never read
        // then; it must still be made of whole sets.
        const auto clearFieldValues = set.clearField ? variants * perSet
                                                     : minimumPhaseClearFieldIrs->elements - minimumPhaseClearFieldIrs->elements % perSet;
        auto irs = copyArray (minimumPhaseIrs, perSet);
        auto clearFieldIrsCopy = copyArray (minimumPhaseClearFieldIrs, clearFieldValues);

        if (! irs || ! clearFieldIrsCopy)
            return std::nullopt;

        set.minimumPhaseHrirs = std::move (*irs);
        set.minimumPhaseClearFieldHrirs = std::move (*clearFieldIrsCopy);
        set.minimumPhase = true;
    }

    return set;
}
}

SofaBuffer::SofaBuffer (int numChannels)
    : plainHrirs (static_cast<size_t> (initialMeasurements * initialReceivers * initialTaps)),
      minimumPhaseHrirs (plainHrirs.size()),
      sourcePositions (static_cast<size_t> (initialMeasurements * 3)),
      clearFieldHrirs (static_cast<size_t> (initialClearFieldVariants) * plainHrirs.size()),
      minimumPhaseClearFieldHrirs (clearFieldHrirs.size()),
      clearFieldList (static_cast<size_t> (initialClearFieldVariants))
{
    // One pair per speaker strip: every channel but the LFE.
    const auto numBuffers = numChannels < 3 ? 2 : numChannels - 1;

    for (int i = 0; i < numBuffers; ++i)
    {
        loadBuffers.emplace_back (2, initialTaps);
        loadBuffers.back().clear();
    }
}

bool SofaBuffer::loadSofaFile (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return false;

    const juce::File file (path);
    juce::MemoryBlock content;

    if (! file.existsAsFile() || ! file.loadFileAsData (content))
        return false;

    return loadSofaData (content.getData(), content.getSize());
}

bool SofaBuffer::loadEncipheredSofaFile (const juce::File& file, const juce::BlowFish& key)
{
    if (! file.existsAsFile() || file.getSize() <= 0)
        return false;

    const auto plain = sonoveil::cipher::readFile (file, key);

    if (! plain)
        return false;

    return loadSofaData (plain->getData(), plain->getSize());
}

bool SofaBuffer::loadSofaData (const void* data, size_t numBytes)
{
    if (data == nullptr || ! holdsWholeHdf5File (static_cast<const uint8_t*> (data), numBytes))
        return false;

    // Damaged data can crash or hang the SOFA library: it reads here only what a child read.
    if (! sonoveil::isSofaDataSafeToRead (data, numBytes))
        return false;

    try
    {
        int error = 0;
        const HrtfPtr hrtf (mysofa_load_data (static_cast<const char*> (data), numBytes, &error));

        if (hrtf == nullptr || error != MYSOFA_OK)
            return false;

        auto set = parseSet (*hrtf);

        if (! set)
            return false;

        // Sized before the swap so that a failed allocation leaves everything as it was.
        std::vector<juce::AudioBuffer<float>> freshBuffers;
        freshBuffers.reserve (loadBuffers.size());

        for (size_t i = 0; i < loadBuffers.size(); ++i)
        {
            freshBuffers.emplace_back (2, set->taps);
            freshBuffers.back().clear();
        }

        measurements = set->measurements;
        taps = set->taps;
        receivers = set->receivers;
        plainHrirs = std::move (set->plainHrirs);
        minimumPhaseHrirs = std::move (set->minimumPhaseHrirs);
        sourcePositions = std::move (set->sourcePositions);
        clearFieldHrirs = std::move (set->clearFieldHrirs);
        minimumPhaseClearFieldHrirs = std::move (set->minimumPhaseClearFieldHrirs);
        clearFieldList = std::move (set->clearFieldList);
        clearField = set->clearField;
        minimumPhaseData = set->minimumPhase;
        // The previous set's pairs go with it; the caller selects afresh.
        loadBuffers = std::move (freshBuffers);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

int SofaBuffer::getNumClearFieldVariants() const noexcept
{
    return clearField ? static_cast<int> (clearFieldList.size()) : 0;
}

void SofaBuffer::setPosition (const std::vector<Position>& positions, int clearFieldOption, bool minimumPhase)
{
    const auto count = std::min (positions.size(), loadBuffers.size());
    const auto useClearField = clearFieldOption > 0 && clearField
                               && clearFieldList.size() >= static_cast<size_t> (clearFieldOption);

    for (size_t j = 0; j < count; ++j)
    {
        const auto& position = positions[j];

        if (useClearField)
            fillLoadBufferWithDataCFIR (loadBuffers[j], position.azimuth, position.elevation, clearFieldOption - 1, minimumPhase);
        else
            fillLoadBufferWithDataIR (loadBuffers[j], position.azimuth, position.elevation, minimumPhase);
    }
}

void SofaBuffer::fillLoadBufferWithDataIR (juce::AudioBuffer<float>& buffer, float azimuth, float elevation,
                                           bool minimumPhase) const
{
    const auto measurement = static_cast<size_t> (findNearestMeasurement (azimuth, elevation));
    const auto offset = static_cast<size_t> (receivers) * measurement * static_cast<size_t> (taps);
    fillFrom (buffer, minimumPhase && minimumPhaseData ? minimumPhaseHrirs : plainHrirs, offset);
}

void SofaBuffer::fillLoadBufferWithDataCFIR (juce::AudioBuffer<float>& buffer, float azimuth, float elevation,
                                             int variant, bool minimumPhase) const
{
    if (variant < 0)
        return;

    const auto measurement = static_cast<size_t> (findNearestMeasurement (azimuth, elevation));
    const auto offset = static_cast<size_t> (taps)
                        * (measurement + static_cast<size_t> (variant) * static_cast<size_t> (measurements))
                        * static_cast<size_t> (receivers);
    fillFrom (buffer, minimumPhase && minimumPhaseData ? minimumPhaseClearFieldHrirs : clearFieldHrirs, offset);
}

void SofaBuffer::fillFrom (juce::AudioBuffer<float>& buffer, const std::vector<float>& source, size_t offset) const
{
    const auto length = static_cast<size_t> (taps);

    if (offset > source.size() || source.size() - offset < 2 * length)
        return;

    if (buffer.getNumChannels() != 2 || buffer.getNumSamples() != taps)
        buffer.setSize (2, taps);

    buffer.copyFrom (0, 0, source.data() + offset, taps);
    buffer.copyFrom (1, 0, source.data() + offset + length, taps);
}

int SofaBuffer::findNearestMeasurement (float azimuth, float elevation) const noexcept
{
    if (measurements < 1 || sourcePositions.size() < 3 * static_cast<size_t> (measurements))
        return 0;

    // Only azimuths above 180 wrap, so -150 and 210 meet while -180 and 180 stay apart.
    const auto wrap = [] (float degrees) { return degrees > 180.0f ? degrees - 360.0f : degrees; };
    const auto soughtAzimuth = wrap (azimuth);

    auto best = farthestDistance;
    auto nearest = 0;

    for (int m = 0; m < measurements; ++m)
    {
        const auto* position = sourcePositions.data() + 3 * static_cast<size_t> (m);
        const auto azimuthDifference = wrap (position[0]) - soughtAzimuth;
        const auto elevationDifference = position[1] - elevation;
        const auto distance = azimuthDifference * azimuthDifference + elevationDifference * elevationDifference;

        // Of equally near measurements the one nearer the median plane wins, so that mirrored
        // loudspeakers get mirrored measurements on a symmetric set ("first in the file" gave
        // +42 on the left and -48 on the right of a +-45 pair); then the first in the file.
        const bool tieNearerTheMedianPlane = distance == best
            && std::abs (wrap (position[0])) < std::abs (wrap (sourcePositions[3 * static_cast<size_t> (nearest)]));

        if (distance < best || tieNearerTheMedianPlane)
        {
            best = distance;
            nearest = m;
        }
    }

    return nearest;
}
