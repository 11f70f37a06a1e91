/*
 * Performs partitioned convolution without added latency. A head level of power-of-two blocks
 * covers the first taps and is transformed on every call. Longer levels, each four times the size
 * of the one before, cover the later taps and spread their transforms and multiply-adds over many
 * head blocks. A FilterSet holds one built group of filters as spectra in a single allocation.
 * Sets pass from the building thread to the audio thread through the pending slot, fade in as
 * incoming once their longer levels are warm, and return through retired for the loader thread to
 * free. ConvolutionMix lets many convolvers share one inverse per output and level,
 * ConvolutionLoader decodes and rebuilds on its own thread, and StereoConvolver combines these for
 * one two-channel response.
 */
#include "engine/PartitionedConvolver.h"

#include "engine/StereoSource.h"
#include "engine/detail/ComplexMultiplyAdd.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <fftw3.h>
#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace
{
    // FFTW's planner keeps global state and is not thread-safe; only execution is.
    std::mutex& plannerLock()
    {
        // A function-local static, built on first use and shared by every planner call here:
        // convolver levels, mixes and convolveResponses.
        static std::mutex lock;
        return lock;
    }

    // Upper bound on outputs per convolver; it sizes the stack arrays of per-output pointers in
    // process, processChunk and ConvolutionMix::process.
    constexpr int maxOutputs = 8;
    // Start value and cap for silentRun. It is a quarter of the int64 range, so adding a chunk
    // length never overflows. It also exceeds any silenceNeeded result, so a freshly reset
    // convolver counts as rung out.
    constexpr std::int64_t alwaysSilent = std::numeric_limits<std::int64_t>::max() / 4;

    // Spectra start on 64-byte boundaries, so every sub-array has the alignment the plans
    // were made with.
    int spectrumFloats (int size) noexcept { return (2 * (size + 1) + 15) & ~15; }

    // Owning, zero-filled, move-only float buffer from fftwf_malloc, freed with fftwf_free. Every
    // buffer gets the same alignment, so a plan made on one buffer can run on another.
    struct AlignedFloats
    {
        AlignedFloats() = default;

        // At least one float is allocated, so data is non-null even for a count of zero, e.g. a
        // set with no filters. A failed allocation throws std::bad_alloc.
        explicit AlignedFloats (size_t count)
            : data (static_cast<float*> (fftwf_malloc (juce::jmax ((size_t) 1, count) * sizeof (float))))
        {
            if (data == nullptr)
                throw std::bad_alloc();

            std::memset (data, 0, juce::jmax ((size_t) 1, count) * sizeof (float));
        }

        AlignedFloats (AlignedFloats&& other) noexcept : data (std::exchange (other.data, nullptr)) {}
        // Swapping hands the old buffer to the moved-from object, whose destructor frees it, as
        // when prepare assigns a temporary to a member.
        AlignedFloats& operator= (AlignedFloats&& other) noexcept { std::swap (data, other.data); return *this; }
        AlignedFloats (const AlignedFloats&) = delete;
        AlignedFloats& operator= (const AlignedFloats&) = delete;
        ~AlignedFloats() { if (data != nullptr) fftwf_free (data); }

        float* data = nullptr;
    };

    // fftwf_complex is an array of two floats, so an interleaved real/imaginary float buffer is
    // read as complex bins without copying.
    fftwf_complex* asComplex (float* data) noexcept { return reinterpret_cast<fftwf_complex*> (data); }

    // The input history is a ring of a power-of-two length: copies in at most two pieces.
    void copyIntoRing (float* ring, int mask, std::int64_t at, const float* source, int count) noexcept
    {
        // Worked case: mask 1023, at 1000 and count 64 give start 1000. The first 24 floats go to
        // the end of the ring and the other 40 to its front. When the data fits, the second copy
        // has size zero. count must not exceed mask + 1.
        const auto start = (int) (at & mask);
        const int first = std::min (count, mask + 1 - start);
        std::memcpy (ring + start, source, (size_t) first * sizeof (float));
        std::memcpy (ring, source + first, (size_t) (count - first) * sizeof (float));
    }

    void copyFromRing (float* target, const float* ring, int mask, std::int64_t at, int count) noexcept
    {
        // Mirror of copyIntoRing: reads count floats from ring index at, wrapping at most once.
        const auto start = (int) (at & mask);
        const int first = std::min (count, mask + 1 - start);
        std::memcpy (target, ring + start, (size_t) first * sizeof (float));
        std::memcpy (target + first, ring, (size_t) (count - first) * sizeof (float));
    }

    void clearFloats (float* data, int count) noexcept { std::memset (data, 0, (size_t) count * sizeof (float)); }
}

//==================================================================================================
struct PartitionedConvolver::Level
{
    int size = 0;      // partition length
    int offset = 0;    // first tap it covers
    int ringSize = 1;  // spectra in its delay line: the most partitions a filter has here
    int steps = 1;     // head blocks per period
    int shift = 0;     // samples by which this convolver's periods lead the head blocks' count
    // Stride of one spectrum in delayLine, from spectrumFloats (size); e.g. size 64 gives 130
    // floats rounded up to 144.
    int floats = 0;
    bool transforming = true; // false while no set uses the level: its delay line is stale
    // Holds ringSize spectra of past input blocks (head) or periods (longer levels), reached
    // through spectrum().
    AlignedFloats delayLine;
    // Planned for 2 * size real samples and size + 1 bins, but executed on other buffers of the
    // same alignment through FFTW's new-array calls.
    fftwf_plan forward = nullptr, inverse = nullptr;

    float* spectrum (std::int64_t index) const noexcept
    {
        // A positive modulo, so negative indices wrap too: with ringSize 8, index -3 gives slot 5.
        // Early blocks read such slots, which hold zeros after a reset.
        const auto slot = (int) (((index % ringSize) + ringSize) % ringSize);
        return delayLine.data + (size_t) slot * (size_t) floats;
    }
};

struct PartitionedConvolver::Buffers
{
    // Scratch shared by all levels and sets of one convolver. frame is the head's two-block
    // overlap-save window. history is a ring of raw input for the longer levels. The rest are
    // transform workspaces sized for the largest level.
    AlignedFloats frame, history, transformInput, transformOutput, spectrumA, spectrumB, mix;
};

struct PartitionedConvolver::FilterSet
{
    // One partition's filter spectrum and the bus whose sum it feeds.
    struct Task
    {
        int bus = 0;        // output * 2, plus 1 for a send
        // Index within its level: the task multiplies the input spectrum this many blocks (head)
        // or periods (longer levels) back.
        int partition = 0;
        // Points into the set's memory.
        const float* spectrum = nullptr;
    };

    struct LevelState
    {
        std::vector<Task> tasks;      // head: partitions 1 and up; longer levels: all
        std::vector<Task> headTasks;  // head: partition 0
        // Per bus, a spectrum-sized sum, or null where makeFilterSet found no use for one.
        std::vector<float*> accumulators;
        std::vector<float*> outputs;  // longer levels: two blocks of the level's size per output
        // Per output: some filter has partitions at this level.
        std::vector<char> outputUsed;
        // Some filter of the set has partitions at this level. Unused levels are skipped, and may
        // stop transforming while no set needs them.
        bool used = false;
        bool ownBlock[2] {};          // longer levels: each block of `outputs` holds a result (not in a mix)
    };

    // One entry per convolver level, in the same order.
    std::vector<LevelState> levels;
    // Per bus (2 * output, plus 1 for a send): some filter aims at it, even one with no taps.
    std::vector<char> busUsed;
    // One allocation holding all sums, output blocks and partition spectra, laid out by
    // makeFilterSet.
    AlignedFloats memory;
    // Size of memory in floats, as reported by getFilterBytes.
    size_t floats = 0;
    // Caller-supplied values, copied into the convolver's atomic tags when this set becomes
    // audible.
    int tags[maxTags] {};
    // Longest filter in taps after clipping to capacity; used by silenceNeeded.
    int longest = 0;
    // Highest level index holding any partition; it bounds the warm-up wait in takePending.
    int deepestLevel = 0;
    int numOutputs = 0;
};

// Defined here, where FilterSet is a complete type, so delete runs its destructor and frees its
// memory.
void PartitionedConvolver::FilterSetDeleter::operator() (FilterSet* set) const noexcept { delete set; }

//==================================================================================================
PartitionedConvolver::PartitionedConvolver() = default;

// Frees every set still owned, including those waiting in the atomic slots. Plans are then
// destroyed under the planner lock, since destroying a plan is a planner call too.
PartitionedConvolver::~PartitionedConvolver()
{
    for (auto* set : { current, incoming, pending.exchange (nullptr), retired.exchange (nullptr) })
        delete set;

    const std::lock_guard<std::mutex> guard (plannerLock());

    for (auto& level : levels)
    {
        if (level->forward != nullptr) fftwf_destroy_plan (level->forward);
        if (level->inverse != nullptr) fftwf_destroy_plan (level->inverse);
    }
}

// Rebuilds everything for a new rate, block size, output count and tap capacity. Old sets are
// deleted because their spectra match the old level layout. Levels are then laid out and planned,
// and buffers allocated. Finally an identity set is installed so the convolver has a current set
// from the start. stagger offsets the longer levels' periods.
void PartitionedConvolver::prepare (double sampleRate, int maximumBlockSize, int outputs, int newCapacity, int stagger)
{
    for (auto* set : { current, incoming, pending.exchange (nullptr), retired.exchange (nullptr) })
        delete set;

    current = incoming = nullptr;

    {
        const std::lock_guard<std::mutex> guard (plannerLock());

        for (auto& level : levels)
        {
            if (level->forward != nullptr) fftwf_destroy_plan (level->forward);
            if (level->inverse != nullptr) fftwf_destroy_plan (level->inverse);
        }
    }

    levels.clear();
    maximumBlock = juce::jmax (1, maximumBlockSize);
    numOutputs = juce::jlimit (1, maxOutputs, outputs);
    capacity = juce::jmax (1, newCapacity);
    // The head block is a power of two of at least 32 samples and no shorter than the largest host
    // block: a block size of 480 gives 512.
    headSize = juce::jmax (32, juce::nextPowerOfTwo (maximumBlock));
    // Fades between sets last 50 ms, at least one sample: 2400 samples at 48 kHz.
    crossfadeLength = juce::jmax (1, (int) (0.05 * sampleRate));

    // Each longer level is four times the previous one and starts at twice its own size, so its
    // output is due one full period after its input block completes.
    for (int size = headSize, offset = 0;;)
    {
        // Worked case with headSize 64: the head has size 64 at offset 0, the next level size 256
        // from tap 512, and the next size 1024 from tap 2048. The loop stops before a level larger
        // than largestPartition, or one whose start 2 * next would reach capacity.
        auto level = std::make_unique<Level>();
        level->size = size;
        level->offset = offset;
        // Head blocks in one period of this level, e.g. 256 / 64 = 4.
        level->steps = size / headSize;
        levels.push_back (std::move (level));

        const int next = size * 4;

        if (next > largestPartition || 2 * next >= capacity)
            break;

        size = next;
        offset = 2 * next;
    }

    for (size_t k = 0; k < levels.size(); ++k)
    {
        auto& level = *levels[k];
        // A level ends where the next begins. The last one ends at capacity, or one partition past
        // its offset when capacity falls short of that.
        const int end = k + 1 < levels.size() ? levels[k + 1]->offset : juce::jmax (capacity, level.offset + level.size);
        // Partitions needed to reach end, rounded up: with headSize 64 and the next level at 512,
        // the head needs 8. It is also the number of past spectra the delay line keeps.
        level.ringSize = juce::jmax (1, (end - level.offset + level.size - 1) / level.size);
        level.floats = spectrumFloats (level.size);
        level.delayLine = AlignedFloats ((size_t) level.ringSize * (size_t) level.floats);

        if (k > 0)
        {
            // Each convolver's periods start at a head block of their own, so the transforms
            // that open and close a period fall in different blocks for different convolvers.
            const int phase = level.steps <= 16 ? stagger % level.steps
                                                : (stagger % 16) * (level.steps / 16);
            // phase picks one of the level's head blocks: stagger modulo steps for up to 16 steps,
            // else one of 16 evenly spaced blocks. With stagger 13, steps 4 give phase 1 and steps
            // 64 give 13 * 4 = 52.
            level.shift = phase * headSize;
        }
    }

    const int largest = levels.back()->size;
    buffers = std::make_unique<Buffers>();
    buffers->frame = AlignedFloats ((size_t) (2 * headSize));
    // The longer levels read the last 2 * size input samples. A power-of-two length of at least 4
    // * largest lets historyMask wrap any position by and-ing.
    const int historyLength = juce::nextPowerOfTwo (4 * largest);
    buffers->history = AlignedFloats ((size_t) historyLength);
    historyMask = historyLength - 1;
    // One buffer serves as forward input and inverse output of 2 * size samples for every level,
    // so it is sized for the largest.
    buffers->transformInput = AlignedFloats ((size_t) (2 * largest));
    buffers->transformOutput = AlignedFloats ((size_t) spectrumFloats (largest));
    buffers->spectrumA = AlignedFloats ((size_t) spectrumFloats (largest));
    buffers->spectrumB = AlignedFloats ((size_t) spectrumFloats (largest));
    // One head block per output, where an incoming set's output is made before it is faded in.
    buffers->mix = AlignedFloats ((size_t) (numOutputs * headSize));
    // Raw pointers to the buffers, cached for the audio thread.
    frame = buffers->frame.data;
    history = buffers->history.data;
    transformInput = buffers->transformInput.data;
    transformOutput = buffers->transformOutput.data;
    spectrumA = buffers->spectrumA.data;
    spectrumB = buffers->spectrumB.data;
    mixBuffer = buffers->mix.data;

    {
        const std::lock_guard<std::mutex> guard (plannerLock());

        for (auto& level : levels)
        {
            // Each level transforms 2 * size real samples into size + 1 bins. The plans are built
            // on transformInput and spectrumA but run on other buffers, which is why every
            // spectrum and sample buffer keeps the same 64-byte alignment. FFTW_ESTIMATE plans
            // without trial transforms over the arrays.
            const int n = 2 * level->size;
            level->forward = fftwf_plan_dft_r2c_1d (n, transformInput, asComplex (transformOutput), FFTW_ESTIMATE);
            level->inverse = fftwf_plan_dft_c2r_1d (n, asComplex (spectrumA), transformInput, FFTW_ESTIMATE);
        }
    }

    // Picks the complex multiply-accumulate routine for the SIMD level detected at run time; its
    // count argument is in complex bins.
    multiplyAdd = sonoveil::convolution::getComplexMultiplyAdd (sonoveil::convolution::detectSimdLevel());

    // Identity filters: output o gets one tap of 1 on its direct bus, so until a real set arrives
    // each output copies the input.
    std::vector<Filter> identity ((size_t) numOutputs);

    for (int o = 0; o < numOutputs; ++o)
    {
        identity[(size_t) o].output = o;
        identity[(size_t) o].taps = { 1.0f };
    }

    // install makes the set current at once, with no fade. reset then clears input memory and the
    // counters.
    install (makeFilterSet (identity, { 1, 1, 1, 1 }));
    reset();
}

// Clears all input memory and every held set's sums and output blocks, and restarts the sample
// count. silentRun starts at alwaysSilent, so a reset convolver counts as rung out at once.
void PartitionedConvolver::reset() noexcept
{
    if (! isPrepared())
        return;

    clearFloats (frame, 2 * headSize);
    clearFloats (history, historyMask + 1);

    for (auto& level : levels)
        clearFloats (level->delayLine.data, level->ringSize * level->floats);

    for (auto* set : { current, incoming })
        if (set != nullptr)
            clearState (*set);

    position = 0;
    silentRun = alwaysSilent;
}

// Zeroes a set's per-level sums and output blocks and marks no block as holding a result, so
// nothing from an earlier run is played.
void PartitionedConvolver::clearState (FilterSet& set) noexcept
{
    for (size_t k = 0; k < set.levels.size(); ++k)
    {
        auto& state = set.levels[k];
        state.ownBlock[0] = state.ownBlock[1] = false;

        for (auto* accumulator : state.accumulators)
            if (accumulator != nullptr)
                clearFloats (accumulator, levels[k]->floats);

        for (auto* output : state.outputs)
            if (output != nullptr)
                clearFloats (output, 2 * levels[k]->size);
    }
}

//==================================================================================================
PartitionedConvolver::FilterSetPtr PartitionedConvolver::makeFilterSet (const std::vector<Filter>& filters,
                                                                        std::initializer_list<int> newTags) const
{
    // The method is const and only reads the layout fixed by prepare, and FFTW plan execution is
    // thread-safe. So the loader thread can build sets while the audio thread processes. Returns
    // null before prepare.
    if (! isPrepared())
        return {};

    FilterSetPtr set (new FilterSet());
    set->numOutputs = numOutputs;
    set->levels.resize (levels.size());
    set->busUsed.assign ((size_t) (2 * numOutputs), 0);

    {
        // At most maxTags tags are kept; any others are dropped and unset ones stay zero.
        int t = 0;
        for (const int tag : newTags)
            if (t < maxTags)
                set->tags[t++] = tag;
    }

    // Partition counts per filter and level, then one block of memory for everything.
    const auto numLevels = levels.size();
    const auto numBuses = (size_t) (2 * numOutputs);
    std::vector<std::vector<int>> counts (filters.size(), std::vector<int> (numLevels, 0));
    std::vector<std::vector<char>> levelBuses (numLevels, std::vector<char> (numBuses, 0));
    size_t total = 0;

    for (size_t f = 0; f < filters.size(); ++f)
    {
        const auto& filter = filters[f];

        // Filters aimed at a missing output are ignored: their counts stay zero, so the second
        // pass adds no tasks for them.
        if (filter.output < 0 || filter.output >= numOutputs)
            continue;

        // Taps past capacity are dropped, which keeps every partition within the levels' delay
        // lines.
        const int length = juce::jmin ((int) filter.taps.size(), capacity);
        set->longest = juce::jmax (set->longest, length);

        for (size_t k = 0; k < numLevels; ++k)
        {
            const auto& level = *levels[k];
            // At level k a filter's taps run from the level's offset to the next level's offset or
            // the filter's end, whichever comes first.
            const int end = juce::jmin (length, k + 1 < numLevels ? levels[k + 1]->offset : length);

            if (end > level.offset)
            {
                // Example with headSize 64 and 300 taps: the head gets (300 + 63) / 64 = 5
                // partitions. The level from 512 gets none, as end 300 does not pass its offset.
                // The cap at ringSize keeps tasks within what the delay line holds.
                counts[f][k] = juce::jmin (level.ringSize, (end - level.offset + level.size - 1) / level.size);
                total += (size_t) counts[f][k] * (size_t) level.floats;
                set->levels[k].used = true;
                set->deepestLevel = juce::jmax (set->deepestLevel, (int) k);
                levelBuses[k][(size_t) (2 * filter.output + (filter.send ? 1 : 0))] = 1;
            }
        }

        // Set for every filter with a valid output, even one with no taps, so it still gets a head
        // sum.
        set->busUsed[(size_t) (2 * filter.output + (filter.send ? 1 : 0))] = 1;
    }

    // Sums and output blocks only where a filter reaches: the head partition sums every bus in
    // use; a longer one the buses with partitions there, and a direct sum for each output it
    // finishes (a send is added into it). Most sets are short or leave outputs out of the
    // longer partitions, and each strip of a renderer holds one or two sets.
    const auto hasSum = [&] (size_t k, size_t bus)
    {
        if (k == 0)
            return set->busUsed[bus] != 0;

        // A direct bus also gets a sum at a level where only its send has partitions, because
        // tailStep adds the send into the direct sum before the inverse.
        return levelBuses[k][bus] != 0 || ((bus & 1) == 0 && levelBuses[k][bus + 1] != 0);
    };
    const auto hasOutput = [&] (size_t k, size_t o)
    {
        // The head writes straight to the caller's outputs, so only longer levels need output
        // blocks: two per output, one playing while the other is filled.
        return k > 0 && (levelBuses[k][2 * o] != 0 || levelBuses[k][2 * o + 1] != 0);
    };

    for (size_t k = 0; k < numLevels; ++k)
    {
        for (size_t bus = 0; bus < numBuses; ++bus)
            if (hasSum (k, bus))
                total += (size_t) levels[k]->floats;

        for (size_t o = 0; o < (size_t) numOutputs; ++o)
            if (hasOutput (k, o))
                total += (size_t) (2 * levels[k]->size);
    }

    // Layout: per level the sums, then the output blocks; after all levels, the partition spectra
    // in filter order. The cursor walks the memory in the same order the sizes were counted.
    set->memory = AlignedFloats (total);
    set->floats = total;
    float* cursor = set->memory.data;

    for (size_t k = 0; k < numLevels; ++k)
    {
        auto& state = set->levels[k];
        state.accumulators.assign (numBuses, nullptr);
        state.outputs.assign ((size_t) numOutputs, nullptr);
        state.outputUsed.assign ((size_t) numOutputs, 0);

        for (size_t bus = 0; bus < numBuses; ++bus)
        {
            if (hasSum (k, bus))
            {
                state.accumulators[bus] = cursor;
                cursor += levels[k]->floats;
            }
        }

        for (size_t o = 0; o < (size_t) numOutputs; ++o)
        {
            if (hasOutput (k, o))
            {
                state.outputs[o] = cursor;
                cursor += 2 * levels[k]->size;
            }
        }
    }

    // Holds one partition's taps, zero-padded to 2 * size; sized for the largest level.
    AlignedFloats scratch ((size_t) (2 * levels.back()->size));

    for (size_t f = 0; f < filters.size(); ++f)
    {
        const auto& filter = filters[f];
        const int length = juce::jmin ((int) filter.taps.size(), capacity);
        const int bus = 2 * filter.output + (filter.send ? 1 : 0);

        for (size_t k = 0; k < numLevels; ++k)
        {
            const auto& level = *levels[k];
            const float scale = 1.0f / (float) (2 * level.size); // FFTW's inverse is unscaled

            for (int p = 0; p < counts[f][k]; ++p)
            {
                // Partition p covers taps from start to start + size. The last one may be short
                // and is zero-padded, e.g. taps 256 to 299 of a 300-tap filter in the head's fifth
                // partition.
                const int start = level.offset + p * level.size;
                const int count = juce::jmin (level.size, length - start);
                clearFloats (scratch.data, 2 * level.size);

                for (int i = 0; i < count; ++i)
                    scratch.data[i] = filter.taps[(size_t) (start + i)] * scale;

                // Each partition spectrum is transformed straight into its place in memory.
                fftwf_execute_dft_r2c (level.forward, scratch.data, asComplex (cursor));

                FilterSet::Task task { bus, p, cursor };

                // The head's partition 0 is kept apart: on every call it multiplies the spectrum
                // of the block still being filled. The others are summed once per block from
                // complete past blocks.
                if (k == 0 && p == 0)
                    set->levels[k].headTasks.push_back (task);
                else
                    set->levels[k].tasks.push_back (task);

                set->levels[k].outputUsed[(size_t) filter.output] = 1;
                cursor += level.floats;
            }
        }
    }

    return set;
}

// Replaces whatever waited in pending; a set that waited unseen is deleted here. Any retired set
// is freed first.
void PartitionedConvolver::publish (FilterSetPtr set)
{
    collectGarbage();
    delete pending.exchange (set.release());
}

// Makes set current at once, with no fade, deleting every other set held, including those in the
// atomic slots. A null set leaves everything as it was.
void PartitionedConvolver::install (FilterSetPtr set)
{
    if (set == nullptr)
        return;

    for (auto* old : { current, incoming, pending.exchange (nullptr), retired.exchange (nullptr) })
        delete old;

    current = set.release();
    incoming = nullptr;
    ownMode = false;
    clearState (*current);
    // Levels that went idle under the previous set start again from a cleared delay line if this
    // set uses them.
    restartIdleLevels (*current);

    for (int t = 0; t < maxTags; ++t)
        tags[t].store (current->tags[t], std::memory_order_relaxed);
}

// Frees the set the audio thread retired after a switch. useIncoming leaves at most one there, and
// takePending starts no new switch until this has emptied the slot.
void PartitionedConvolver::collectGarbage()
{
    delete retired.exchange (nullptr);
}

// Counts the filter memory of the current, incoming and pending sets; a retired set is not
// counted.
size_t PartitionedConvolver::getFilterBytes() const noexcept
{
    size_t bytes = 0;

    for (const auto* set : { current, incoming, pending.load() })
        if (set != nullptr)
            bytes += set->floats * sizeof (float);

    return bytes;
}

int PartitionedConvolver::getTag (int index) const noexcept
{
    return index >= 0 && index < maxTags ? tags[index].load (std::memory_order_relaxed) : 0;
}

// True while a set waits in pending or is fading in.
bool PartitionedConvolver::isInTransition() const noexcept
{
    return incoming != nullptr || pending.load() != nullptr;
}

// True when no set is current, or when no switch is under way and the input has been silent for at
// least silenceNeeded samples.
bool PartitionedConvolver::hasRungOut() const noexcept
{
    return current == nullptr
        || (incoming == nullptr && pending.load (std::memory_order_relaxed) == nullptr && silentRun >= silenceNeeded (*current));
}

std::int64_t PartitionedConvolver::silenceNeeded (const FilterSet& set) const noexcept
{
    // Silence taken as enough for the current set's output to have died away: the longest filter,
    // plus three periods of the largest level, plus one head block. With 1000 taps, largest size
    // 256 and headSize 64: 1000 + 768 + 64 = 1832 samples.
    return (std::int64_t) set.longest + 3 * (std::int64_t) levels.back()->size + headSize;
}

//==================================================================================================
void PartitionedConvolver::process (const float* input, float* const* outputs, int numSamples, float sendGain,
                                    bool sendOn) noexcept
{
    // Splits the call into chunks that never cross a head block boundary, so processChunk meets
    // each block start and end at most once. Example: headSize 64, position 50 and 100 samples
    // give chunks of 14, 64 and 22.
    if (numSamples <= 0)
        return;

    if (! isPrepared() || current == nullptr)
    {
        // Not ready: outputs are zeroed, except one that is the input buffer itself, which is left
        // as it is.
        for (int o = 0; o < numOutputs; ++o)
            if (outputs[o] != input)
                clearFloats (outputs[o], numSamples);
        return;
    }

    float* offsetOutputs[maxOutputs] {};

    for (int done = 0; done < numSamples;)
    {
        // position counts samples since reset; its low bits give the place within the head block.
        const int pos = (int) (position & (headSize - 1));
        const int n = juce::jmin (numSamples - done, headSize - pos);

        for (int o = 0; o < numOutputs; ++o)
            offsetOutputs[o] = outputs[o] + done;

        processChunk (input + done, offsetOutputs, n, sendGain, sendOn);
        done += n;
    }
}

// Handles part of one head block. At the block start it rebuilds the head sums and may take a
// pending set. It records the input and transforms the partial block, then writes the current
// set's output and, during a switch, fades to the incoming set's. At the block end it advances the
// longer levels. Returns whether outputs were written, which in a mix is false when all output
// went into the mix's sums.
bool PartitionedConvolver::processChunk (const float* input, float* const* outputs, int n, float sendGain,
                                         bool sendOn) noexcept
{
    const int pos = (int) (position & (headSize - 1));

    // At a block start the sums of partitions 1 and up are made from complete past blocks. Both
    // sets need them; a set taken just below builds its own.
    if (pos == 0)
        for (auto* set : { current, incoming })
            if (set != nullptr)
                accumulateHeadHistory (*set, sendOn);

    takePending (sendOn);

    bool silent = true;
    // silentRun counts consecutive zero samples. Any nonzero sample resets it to zero, and it
    // saturates at alwaysSilent.
    for (int i = 0; i < n && silent; ++i)
        silent = input[i] == 0.0f;

    silentRun = silent ? std::min (silentRun + n, alwaysSilent) : 0;

    // The input is taken before any output is written, so a call may run in place.
    std::memcpy (frame + headSize + pos, input, (size_t) n * sizeof (float));

    // The raw input also goes into the history ring, from which the longer levels read whole
    // periods later.
    copyIntoRing (history, historyMask, position, input, n);

    auto& head = *levels[0];
    // The frame is transformed on every call, with zeros standing for the block's samples still to
    // come. The call at the block's end leaves in this slot the spectrum of the complete block,
    // which later blocks' sums read.
    fftwf_execute_dft_r2c (head.forward, frame, asComplex (head.spectrum (position / headSize)));

    // The current set writes to the outputs directly, or into the mix's sums when in a mix and not
    // in own mode.
    bool written = computeHead (*current, pos, n, outputs, sendGain, sendOn, mixTarget != nullptr && ! ownMode);

    // The incoming set's sums and longer levels run all along. Its head output is made and faded
    // in only once position reaches warmUntil.
    if (incoming != nullptr && position >= warmUntil)
    {
        // In a mix, the warm-up moved the current set onto outputs of its own.
        if (! written)
            for (int o = 0; o < numOutputs; ++o)
                clearFloats (outputs[o], n);

        written = true;

        // Tags switch to the incoming set's as soon as it starts being heard.
        if (crossfadePosition == 0)
            for (int t = 0; t < maxTags; ++t)
                tags[t].store (incoming->tags[t], std::memory_order_relaxed);

        float* mix[maxOutputs] {};

        for (int o = 0; o < numOutputs; ++o)
            mix[o] = mixBuffer + o * headSize;

        computeHead (*incoming, pos, n, mix, sendGain, sendOn, false);

        const float step = 1.0f / (float) crossfadeLength;

        for (int o = 0; o < numOutputs; ++o)
        {
            for (int i = 0; i < n; ++i)
            {
                // Linear fade: w rises by 1 / crossfadeLength per sample and then stays at 1. With
                // a 2400-sample fade, the 1200th faded sample has w = 0.5.
                const float w = juce::jmin (1.0f, (float) (crossfadePosition + i + 1) * step);
                // In place: the output becomes (1 - w) * old + w * new.
                outputs[o][i] += w * (mix[o][i] - outputs[o][i]);
            }
        }

        crossfadePosition += n;

        if (crossfadePosition >= crossfadeLength)
            useIncoming();
    }

    position += n;

    // A head block has just completed: shift the frame and advance the longer levels.
    if ((position & (headSize - 1)) == 0)
        finishHeadBlock (sendGain, sendOn);

    return written;
}

// Switches to a pending set at once, with no fade. It does so only when a set is current, no
// switch is under way and the retired slot is free for the old current set.
void PartitionedConvolver::takeWaitingSetWhileNotRunning() noexcept
{
    if (current == nullptr || incoming != nullptr || retired.load() != nullptr
        || pending.load (std::memory_order_relaxed) == nullptr)
        return;

    incoming = pending.exchange (nullptr);

    if (incoming == nullptr)
        return;

    clearState (*incoming);
    restartIdleLevels (*incoming);
    useIncoming();
}

// A level stops transforming once neither set uses it, so its delay line goes stale. Before a set
// that uses it is heard, the line is zeroed and transforms resume. The loop starts at 1 because
// the head always transforms.
void PartitionedConvolver::restartIdleLevels (const FilterSet& set) noexcept
{
    for (size_t k = 1; k < levels.size(); ++k)
    {
        if (! levels[k]->transforming && set.levels[k].used)
        {
            clearFloats (levels[k]->delayLine.data, levels[k]->ringSize * levels[k]->floats);
            levels[k]->transforming = true;
        }
    }
}

void PartitionedConvolver::useIncoming() noexcept
{
    // Only taken while nothing waits to be freed, so the slot is empty.
    retired.store (current);
    current = incoming;
    incoming = nullptr;
    ownMode = false;

    // Wakes the registered collector (the loader, for StereoConvolver), whose round frees the
    // retired set through collectGarbage.
    if (garbageCollector != nullptr)
        garbageCollector->wake();

    for (int t = 0; t < maxTags; ++t)
        tags[t].store (current->tags[t], std::memory_order_relaxed);
}

// Starts a switch when a set waits, none is fading in and the retired slot is empty, so the
// current set has somewhere to go when the fade ends. warmUntil becomes the first position at
// which every longer level of the incoming set has output from its own input.
void PartitionedConvolver::takePending (bool sendOn) noexcept
{
    if (incoming == nullptr && retired.load() == nullptr && pending.load (std::memory_order_relaxed) != nullptr)
    {
        incoming = pending.exchange (nullptr);

        if (incoming != nullptr)
        {
            clearState (*incoming);
            crossfadePosition = 0;

            // Each longer level produces output only after one full period of its own.
            warmUntil = position;

            // In a mix, the current set's longer levels move onto outputs of their own as their
            // periods end, so the fade starts only once every level of both sets has.
            if (mixTarget != nullptr)
                ownMode = true;

            // In a mix, the current set's deeper levels must also leave the mix's sums for outputs
            // of their own before the fade. So the wait covers the deeper of the two sets.
            const int deepest = mixTarget != nullptr ? std::max (incoming->deepestLevel, current->deepestLevel)
                                               : incoming->deepestLevel;

            for (int k = 1; k <= deepest; ++k)
            {
                auto& level = *levels[(size_t) k];
                const auto size = (std::int64_t) level.size;
                const auto shift = (std::int64_t) level.shift;
                auto periods = (std::int64_t) 2;

                // A level whose transforms were skipped starts again from silence, and the new
                // set is heard once its delay line holds only transforms made from now on.
                if (! level.transforming && incoming->levels[(size_t) k].used)
                {
                    clearFloats (level.delayLine.data, level.ringSize * level.floats);
                    level.transforming = true;
                    // The delay line was just cleared, so every slot a task reads must be
                    // refilled, which takes ringSize periods plus the one in progress.
                    periods = level.ringSize + 1;
                }

                // The level's next period boundary after now, plus the needed periods, converted
                // back to the unshifted clock. Example: size 256, shift 64 and position 1000 give
                // (1064 / 256 + 2) * 256 - 64 = 1472.
                warmUntil = std::max (warmUntil, ((position + shift) / size + periods) * size - shift);
            }

            // The sums of the earlier blocks were made before this set arrived, at a block's
            // start as well as within one.
            accumulateHeadHistory (*incoming, sendOn);
        }
    }

    // After a long enough silence both sets would give silence: no need to fade.
    if (incoming != nullptr && silentRun >= silenceNeeded (*incoming) && silentRun >= silenceNeeded (*current))
        useIncoming();
}

// Rebuilds the head's per-bus sums from earlier blocks: partition p multiplies the spectrum p
// blocks back, leaving only partition 0 for the block in progress. Send buses are skipped while
// the send is off, so their sums stay zero.
void PartitionedConvolver::accumulateHeadHistory (FilterSet& set, bool sendOn) noexcept
{
    auto& state = set.levels[0];
    const auto& head = *levels[0];
    const auto block = position / headSize;

    // busUsed marks exactly the buses that have a head sum, so only these are cleared.
    for (int bus = 0; bus < 2 * numOutputs; ++bus)
        if (set.busUsed[(size_t) bus])
            clearFloats (state.accumulators[(size_t) bus], head.floats);

    for (const auto& task : state.tasks)
    {
        if ((task.bus & 1) != 0 && ! sendOn)
            continue;

        multiplyAdd (state.accumulators[(size_t) task.bus], head.spectrum (block - task.partition), task.spectrum,
                     head.size + 1);
    }
}

// Writes one chunk of a set's output. For each output it combines the head's direct sum, partition
// 0 against the current spectrum, and the send sum scaled by sendGain. It then runs one inverse
// and adds the longer levels' ready blocks. With toMix the head spectrum goes into the mix
// instead, and outputs are touched only when a longer level plays a block of its own.
bool PartitionedConvolver::computeHead (FilterSet& set, int pos, int n, float* const* outputs, float sendGain,
                                        bool sendOn, bool toMix) noexcept
{
    auto& state = set.levels[0];
    const auto& head = *levels[0];
    const float* spectrum = head.spectrum (position / headSize);
    const int floats = head.floats;
    bool written = ! toMix;

    for (int o = 0; o < numOutputs; ++o)
    {
        float* out = outputs[o];
        const bool direct = set.busUsed[(size_t) (2 * o)] != 0;
        const bool send = sendOn && set.busUsed[(size_t) (2 * o + 1)] != 0;

        if (! direct && ! send)
        {
            if (! toMix)
                clearFloats (out, n);
        }
        else
        {
            // Into the mix's sum (it runs one inverse for all of its convolvers), or here.
            float* sum = toMix ? mixTarget->headSum (o) : spectrumA;

            // With toMix the direct sum is added to the mix's. Otherwise it is copied into
            // spectrumA, the inverse's input, which keeps the accumulator intact for the block's
            // later calls.
            if (toMix)
            {
                if (direct)
                    juce::FloatVectorOperations::add (sum, state.accumulators[(size_t) (2 * o)], floats);
            }
            else if (direct)
                std::memcpy (sum, state.accumulators[(size_t) (2 * o)], (size_t) floats * sizeof (float));
            else
                clearFloats (sum, floats);

            // The send is gathered apart in spectrumB, so sendGain scales only the send's
            // partitions.
            if (send)
                std::memcpy (spectrumB, state.accumulators[(size_t) (2 * o + 1)], (size_t) floats * sizeof (float));

            for (const auto& task : state.headTasks)
            {
                if (task.bus == 2 * o)
                    multiplyAdd (sum, spectrum, task.spectrum, head.size + 1);
                else if (send && task.bus == 2 * o + 1)
                    multiplyAdd (spectrumB, spectrum, task.spectrum, head.size + 1);
            }

            // 2 * (size + 1) floats: the real and imaginary parts of every bin.
            if (send)
                juce::FloatVectorOperations::addWithMultiply (sum, spectrumB, sendGain, 2 * (head.size + 1));

            if (! toMix)
            {
                // Overlap-save: the second half of the circular result lines up with the current
                // block, and the chunk is read at its place in it.
                fftwf_execute_dft_c2r (head.inverse, asComplex (spectrumA), transformInput);
                std::memcpy (out, transformInput + headSize + pos, (size_t) n * sizeof (float));
            }
        }

        for (size_t k = 1; k < levels.size(); ++k)
        {
            const auto size = (std::int64_t) levels[k]->size;
            const auto shifted = position + levels[k]->shift;
            // The level's two output blocks alternate each period. Example: shifted 600 with size
            // 256 is period 2, so block 0 plays from sample 88.
            const auto playing = (int) ((shifted / size) & 1);

            // Skipped when this set has no filter at the level for this output, or when the
            // block's result went into a mix.
            if (! set.levels[k].outputUsed[(size_t) o] || ! set.levels[k].ownBlock[playing])
                continue;

            // In a mix the outputs were not yet cleared, so all of them are cleared once before
            // the first own block is added.
            if (! written)
            {
                for (int c = 0; c < numOutputs; ++c)
                    clearFloats (outputs[c], n);

                written = true;
            }

            const float* block = set.levels[k].outputs[(size_t) o] + playing * size;
            juce::FloatVectorOperations::add (out, block + (shifted % size), n);
        }
    }

    return written;
}

// Runs after each head block. It moves the frame's second half to the front as the next block's
// overlap. Then each longer level does that head block's share of work for the current and
// incoming sets.
void PartitionedConvolver::finishHeadBlock (float sendGain, bool sendOn) noexcept
{
    std::memcpy (frame, frame + headSize, (size_t) headSize * sizeof (float));
    clearFloats (frame + headSize, headSize);

    for (size_t k = 1; k < levels.size(); ++k)
    {
        auto& level = *levels[k];
        const auto shifted = position + level.shift;
        // step counts head blocks within the level's period on the shifted clock. Example: size
        // 256, headSize 64, shift 64 and position 448 give shifted 512, step 0, period 2.
        const int step = (int) ((shifted / headSize) % level.steps);
        const auto period = shifted / level.size;

        // No filter of either set reaches this partition size: its input needs no transform.
        const bool needed = current->levels[k].used || (incoming != nullptr && incoming->levels[k].used);
        // Once false it stays false until restartIdleLevels or takePending clears the delay line
        // and sets it again.
        level.transforming = level.transforming && needed;

        if (step == 0 && level.transforming)
        {
            // The two blocks that ended at the start of this period.
            const auto start = (period - 2) * (std::int64_t) level.size - level.shift;

            // Reads the 2 * size samples that end at position. In the example they run from -64 to
            // 447, the negative part wrapping to the cleared end of the ring. The spectrum goes to
            // slot period - 1.
            copyFromRing (transformInput, history, historyMask, start, 2 * level.size);

            fftwf_execute_dft_r2c (level.forward, transformInput, asComplex (level.spectrum (period - 1)));
        }

        // The current set goes to the mix under the same rule as in processChunk; the incoming set
        // always keeps its own output blocks.
        tailStep (*current, (int) k, step, period, sendGain, sendOn, mixTarget != nullptr && ! ownMode);

        if (incoming != nullptr)
            tailStep (*incoming, (int) k, step, period, sendGain, sendOn, false);
    }
}

// One head block's share of a set's work at one level. It clears the sums at the period's start
// and does a slice of the multiply-adds. At the period's last block it finishes each output: adds
// the send, then hands the sum to the mix or runs the inverse into the block played next period.
void PartitionedConvolver::tailStep (FilterSet& set, int levelIndex, int step, std::int64_t period, float sendGain,
                                     bool sendOn, bool toMix) noexcept
{
    auto& state = set.levels[(size_t) levelIndex];
    const auto& level = *levels[(size_t) levelIndex];

    if (! state.used)
        return;

    if (step == 0)
        for (auto* accumulator : state.accumulators)
            if (accumulator != nullptr)
                clearFloats (accumulator, level.floats);

    // The period's multiply-adds, spread evenly over all of its head blocks: the spectrum they
    // need was transformed in the first, and the output is due when the next period starts.
    const auto numTasks = (std::int64_t) state.tasks.size();
    // Integer division splits the tasks evenly: 6 tasks over 4 steps give slices 0–1, 1–3, 3–4 and
    // 4–6, of 1, 2, 1 and 2 tasks.
    const auto first = (std::int64_t) step * numTasks / level.steps;
    const auto last = (std::int64_t) (step + 1) * numTasks / level.steps;

    for (auto j = first; j < last; ++j)
    {
        const auto& task = state.tasks[(size_t) j];

        if ((task.bus & 1) != 0 && ! sendOn)
            continue;

        // Slot period - 1 was transformed at this period's start, so partition p reads the
        // spectrum p periods before it.
        multiplyAdd (state.accumulators[(size_t) task.bus], level.spectrum (period - 1 - task.partition),
                     task.spectrum, level.size + 1);
    }

    if (step != level.steps - 1)
        return;

    for (int o = 0; o < numOutputs; ++o)
    {
        if (! state.outputUsed[(size_t) o])
            continue;

        float* sum = state.accumulators[(size_t) (2 * o)];

        if (! set.busUsed[(size_t) (2 * o)])
            clearFloats (sum, level.floats);

        // A send with no partitions at this size adds nothing here and has no sum.
        if (sendOn && state.accumulators[(size_t) (2 * o + 1)] != nullptr)
            juce::FloatVectorOperations::addWithMultiply (sum, state.accumulators[(size_t) (2 * o + 1)], sendGain,
                                                          2 * (level.size + 1));

        if (toMix)
        {
            mixTarget->addToLevel (levelIndex, o, sum);
            continue;
        }

        // The accumulator is cleared before it is used again, so the inverse may destroy it.
        fftwf_execute_dft_c2r (level.inverse, asComplex (sum), transformInput);
        // The second half of the inverse is the valid overlap-save part. It goes to the block for
        // period + 1, since the other block is the one playing now.
        float* block = state.outputs[(size_t) o] + ((period + 1) & 1) * level.size;
        std::memcpy (block, transformInput + level.size, (size_t) level.size * sizeof (float));
    }

    // Records whether that block holds this set's own result; if the sum went to the mix,
    // computeHead skips the block.
    state.ownBlock[(period + 1) & 1] = ! toMix;
}

//==================================================================================================
struct ConvolutionMix::State
{
    // Mirrors one convolver level, shared by every convolver feeding the mix: per-output sums they
    // add into, and the blocks made from them.
    struct Level
    {
        int size = 0, steps = 1, floats = 0;
        std::vector<float*> sums, outputs;  // per output: a spectrum; two blocks of the level's size
        std::vector<char> touched;          // per output: a convolver added to the sum
        std::vector<char> playing[2];       // per output and block: the block holds a result
        fftwf_plan inverse = nullptr;
    };

    int headSize = 0, numOutputs = 0;
    std::vector<Level> levels;
    // Alias of levels[0].sums: the head sums that convolvers add their spectra into during a
    // chunk.
    std::vector<float*> headSums;
    // Some convolver wrote to headSums this chunk, so the head inverses are needed.
    bool headTouched = false;
    // memory holds every sum and block; own is one scratch head block per output for output a
    // convolver writes itself.
    AlignedFloats memory, transformInput, own;
    // The mix's own sample clock. Every convolver is set to it before processing, so all share
    // block and period boundaries.
    std::int64_t position = 0;

    // Plans are destroyed under the planner lock; the member destructors free the buffers
    // afterwards.
    ~State()
    {
        const std::lock_guard<std::mutex> guard (plannerLock());

        for (auto& level : levels)
            if (level.inverse != nullptr)
                fftwf_destroy_plan (level.inverse);
    }
};

ConvolutionMix::ConvolutionMix() = default;
ConvolutionMix::~ConvolutionMix() = default;

// Copies the level layout of a prepared convolver, allocates a sum and two blocks per level and
// output, and plans one inverse per level. Convolvers fed into it need the same layout, since
// their sums are added bin by bin. If like is not prepared, the mix stays empty and process does
// nothing.
void ConvolutionMix::prepare (const PartitionedConvolver& like)
{
    state.reset();

    if (! like.isPrepared())
        return;

    auto next = std::make_unique<State>();
    next->headSize = like.headSize;
    next->numOutputs = like.numOutputs;
    size_t total = 0;

    for (const auto& level : like.levels)
    {
        State::Level mixLevel;
        mixLevel.size = level->size;
        mixLevel.steps = level->steps;
        mixLevel.floats = level->floats;
        next->levels.push_back (std::move (mixLevel));
        // Per output: one spectrum plus two output blocks of the level's size.
        total += (size_t) like.numOutputs * (size_t) (level->floats + 2 * level->size);
    }

    next->memory = AlignedFloats (total);
    next->transformInput = AlignedFloats ((size_t) (2 * like.levels.back()->size));
    next->own = AlignedFloats ((size_t) (like.numOutputs * like.headSize));
    float* cursor = next->memory.data;

    for (auto& level : next->levels)
    {
        for (int o = 0; o < like.numOutputs; ++o)
        {
            level.sums.push_back (cursor);
            cursor += level.floats;
            level.outputs.push_back (cursor);
            cursor += 2 * level.size;
        }

        level.touched.assign ((size_t) like.numOutputs, 0);
        level.playing[0].assign ((size_t) like.numOutputs, 0);
        level.playing[1].assign ((size_t) like.numOutputs, 0);
    }

    // The head level's sums double as the head sums.
    next->headSums = next->levels[0].sums;

    {
        const std::lock_guard<std::mutex> guard (plannerLock());

        // Planned on output 0's sum and executed on every output's, all with the same alignment.
        for (auto& level : next->levels)
            level.inverse = fftwf_plan_dft_c2r_1d (2 * level.size, asComplex (level.sums[0]), next->transformInput.data,
                                                   FFTW_ESTIMATE);
    }

    state = std::move (next);
    reset();
}

void ConvolutionMix::reset() noexcept
{
    if (state == nullptr)
        return;

    for (auto& level : state->levels)
    {
        for (int o = 0; o < state->numOutputs; ++o)
        {
            clearFloats (level.sums[(size_t) o], level.floats);
            clearFloats (level.outputs[(size_t) o], 2 * level.size);
        }

        std::fill (level.touched.begin(), level.touched.end(), 0);
        std::fill (level.playing[0].begin(), level.playing[0].end(), 0);
        std::fill (level.playing[1].begin(), level.playing[1].end(), 0);
    }

    state->position = 0;
}

// Hands a convolver the head sum for output to add into, and marks the chunk as needing the head
// inverse.
float* ConvolutionMix::headSum (int output) noexcept
{
    state->headTouched = true;
    return state->headSums[(size_t) output];
}

// Adds a convolver's finished level sum, send included, into the mix's sum for that output, and
// marks it for the inverse at the period's end.
void ConvolutionMix::addToLevel (int levelIndex, int output, const float* spectrum) noexcept
{
    auto& level = state->levels[(size_t) levelIndex];
    juce::FloatVectorOperations::add (level.sums[(size_t) output], spectrum, 2 * (level.size + 1));
    level.touched[(size_t) output] = 1;
}

// Runs count convolvers, each with its own input, into shared outputs. For each chunk within a
// head block, every convolver processes into the own scratch, with its head spectra summed here.
// Then one head inverse per output runs, and the mix's ready level blocks are added. Null inputs
// or convolvers, and convolvers with no current set, are skipped.
void ConvolutionMix::process (PartitionedConvolver* const* convolvers, const float* const* inputs, int count,
                              float* const* outputs, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    if (state == nullptr)
        return;

    auto& s = *state;
    const int headSize = s.headSize;
    auto& head = s.levels[0];
    float* own[maxOutputs] {};

    for (int o = 0; o < s.numOutputs; ++o)
        own[o] = s.own.data + o * headSize;

    for (int done = 0; done < numSamples;)
    {
        const int pos = (int) (s.position & (headSize - 1));
        const int n = juce::jmin (numSamples - done, headSize - pos);

        for (int o = 0; o < s.numOutputs; ++o)
        {
            // Outputs are cleared first, because convolvers' own output and the mix's inverses are
            // all added to them.
            clearFloats (s.headSums[(size_t) o], head.floats);
            clearFloats (outputs[o] + done, n);
        }

        s.headTouched = false;

        for (int c = 0; c < count; ++c)
        {
            auto* convolver = convolvers[c];

            if (inputs[c] == nullptr || convolver == nullptr || convolver->current == nullptr)
                continue;

            // While mixTarget is set, processChunk routes head and level sums here; its position
            // is forced to the mix's clock.
            convolver->mixTarget = this;
            convolver->position = s.position;

            // The send is always on at unit gain here. Output a convolver wrote itself, in own
            // mode or during a switch, is added to the outputs.
            if (convolver->processChunk (inputs[c] + done, own, n, 1.0f, true))
                for (int o = 0; o < s.numOutputs; ++o)
                    juce::FloatVectorOperations::add (outputs[o] + done, own[o], n);

            convolver->mixTarget = nullptr;
        }

        if (s.headTouched)
        {
            for (int o = 0; o < s.numOutputs; ++o)
            {
                // One head inverse per output for all convolvers together; the chunk is read from
                // the second half, as in computeHead.
                fftwf_execute_dft_c2r (head.inverse, asComplex (s.headSums[(size_t) o]), s.transformInput.data);
                juce::FloatVectorOperations::add (outputs[o] + done, s.transformInput.data + headSize + pos, n);
            }
        }

        for (size_t k = 1; k < s.levels.size(); ++k)
        {
            const auto& level = s.levels[k];
            // Same alternation as computeHead, on the mix's unshifted clock.
            const auto block = (int) ((s.position / level.size) & 1);

            for (int o = 0; o < s.numOutputs; ++o)
                if (level.playing[block][(size_t) o])
                    juce::FloatVectorOperations::add (outputs[o] + done,
                                                      level.outputs[(size_t) o] + block * level.size
                                                          + (int) (s.position % level.size), n);
        }

        s.position += n;
        done += n;

        if ((s.position & (headSize - 1)) != 0)
            continue;

        // The convolvers finished their periods' sums in this block's last piece.
        for (size_t k = 1; k < s.levels.size(); ++k)
        {
            auto& level = s.levels[k];

            // Only levels whose period ends with this head block have complete sums. With steps 4
            // and headSize 64, the block ending at 192 qualifies since (192 / 64) % 4 = 3. Its
            // result goes to block (0 + 1) & 1 = 1, played from 256 on.
            if ((s.position / headSize) % level.steps != level.steps - 1)
                continue;

            const auto block = (int) (((s.position / level.size) + 1) & 1);

            for (int o = 0; o < s.numOutputs; ++o)
            {
                // A block with no contribution this period is marked as not playing, so its old
                // contents are not heard.
                level.playing[block][(size_t) o] = level.touched[(size_t) o];

                if (! level.touched[(size_t) o])
                    continue;

                // The sum is cleared before it is used again, so the inverse may destroy it.
                fftwf_execute_dft_c2r (level.inverse, asComplex (level.sums[(size_t) o]), s.transformInput.data);
                std::memcpy (level.outputs[(size_t) o] + block * level.size, s.transformInput.data + level.size,
                             (size_t) level.size * sizeof (float));
                // Cleared for the next period's contributions.
                clearFloats (level.sums[(size_t) o], level.floats);
                level.touched[(size_t) o] = 0;
            }
        }
    }
}

//==================================================================================================
ConvolutionLoader::ConvolutionLoader (int capacity)
    : fifo (juce::jmax (2, capacity)), entries ((size_t) juce::jmax (2, capacity))
{
    // An unnamed semaphore shared only between this process's threads, starting at zero. The
    // worker starts in the body, after every member it uses exists.
    sem_init (&signal, 0, 0);
    thread = std::thread ([this] { run(); });
}

// stopping is set before the post, so the woken worker sees it and leaves its loop before the
// join.
ConvolutionLoader::~ConvolutionLoader()
{
    stopping = true;
    sem_post (&signal);
    thread.join();
    sem_destroy (&signal);
}

void ConvolutionLoader::wake() noexcept
{
    // One post per sleep is enough: the round it starts sees everything queued before it.
    if (! woken.exchange (true))
        sem_post (&signal);
}

// Writes one entry and wakes the worker. When the FIFO is full it returns false before fill runs,
// so a caller's buffer is not moved from.
template <typename Fill>
bool ConvolutionLoader::enqueue (Client& client, int slot, Fill&& fill) noexcept
{
    if (fifo.getFreeSpace() == 0)
        return false;

    {
        // The entry becomes readable when the writer goes out of scope, before the wake-up.
        const auto writer = fifo.write (1);
        // A one-item write lands in either the first or the second block of the ring.
        auto& entry = entries[(size_t) (writer.blockSize1 > 0 ? writer.startIndex1 : writer.startIndex2)];
        entry.client = &client;
        entry.load.slot = slot;
        fill (entry.load);
    }

    wake();
    return true;
}

// A decoded buffer, resampled from sampleRate during the round when that rate is positive.
bool ConvolutionLoader::push (Client& client, int slot, juce::AudioBuffer<float>&& buffer, double sampleRate) noexcept
{
    return enqueue (client, slot, [&] (Load& load)
    {
        // The entry's buffer was emptied when it was taken, so the caller gets nothing to free.
        load.buffer = std::move (buffer);
        // A null image marks a ready buffer for readResponse.
        load.image = nullptr;
        load.imageBytes = 0;
        load.length = 0;
        load.sampleRate = sampleRate;
        load.padded = false;
    });
}

// An encoded audio file in memory; a length of 0 reads the whole file.
bool ConvolutionLoader::push (Client& client, int slot, const void* image, size_t imageBytes, int length) noexcept
{
    return pushImage (client, slot, image, imageBytes, length, false, false, 1.0f);
}

// Marked padded, so readResponse builds the response through StereoSource and then applies gain.
bool ConvolutionLoader::pushPadded (Client& client, int slot, const void* image, size_t imageBytes, int length,
                                    bool stereo, float gain) noexcept
{
    return pushImage (client, slot, image, imageBytes, length, true, stereo, gain);
}

bool ConvolutionLoader::pushImage (Client& client, int slot, const void* image, size_t imageBytes, int length,
                                   bool padded, bool stereo, float gain) noexcept
{
    return enqueue (client, slot, [&] (Load& load)
    {
        load.image = image;
        load.imageBytes = imageBytes;
        load.length = length;
        // No rate here: readResponse takes it from the decoded file, and padded images are used as
        // they are.
        load.sampleRate = 0.0;
        load.padded = padded;
        load.stereo = stereo;
        load.gain = gain;
    });
}

// Processes queued loads on the calling thread. It holds the recursive lock so it cannot overlap
// the worker's round, and StereoConvolver::prepare calls it while already holding that lock.
void ConvolutionLoader::runPending()
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    runPendingLocked();
}

void ConvolutionLoader::runPendingLocked()
{
    // busy keeps isIdle false from before the first entry is taken until after the rebuilds.
    ++busy;

    while (fifo.getNumReady() > 0)
    {
        Entry entry;

        {
            const auto reader = fifo.read (1);
            auto& queued = entries[(size_t) (reader.blockSize1 > 0 ? reader.startIndex1 : reader.startIndex2)];
            // The load is moved out inside the reader's scope, so once the scope ends the producer
            // may reuse the slot.
            entry.client = std::exchange (queued.client, nullptr);
            entry.load = std::move (queued.load);
        }

        // Entries whose client was removed are skipped. A client is listed once, however many
        // loads it accepted.
        if (entry.client != nullptr && entry.client->takeLoad (entry.load)
            && std::find (dirty.begin(), dirty.end(), entry.client) == dirty.end())
            dirty.push_back (entry.client);
    }

    // One rebuild per client for a whole batch of loads, in the order the loads came.
    for (auto* client : dirty)
        client->rebuild();

    // Building filters takes far more memory than they keep; give what was freed back to the
    // system instead of keeping it in the allocator's arenas.
    if (! dirty.empty())
        malloc_trim (0);

    dirty.clear();
    --busy;
}

// True when nothing is queued and no round is running.
bool ConvolutionLoader::isIdle() const noexcept
{
    return fifo.getNumReady() == 0 && busy.load() == 0;
}

void ConvolutionLoader::addClient (Client& client)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    clients.push_back (&client);
}

// Runs under the lock, so no round runs meanwhile. Entries still queued for the client keep their
// place but lose their client, and runPendingLocked skips them when read.
void ConvolutionLoader::removeClient (Client& client)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    clients.erase (std::remove (clients.begin(), clients.end(), &client), clients.end());
    dirty.erase (std::remove (dirty.begin(), dirty.end(), &client), dirty.end());

    int start1, size1, start2, size2;
    // prepareToRead only locates the ready range; without finishedRead nothing is consumed.
    fifo.prepareToRead (fifo.getNumReady(), start1, size1, start2, size2);

    for (int i = 0; i < size1; ++i)
        if (entries[(size_t) (start1 + i)].client == &client)
            entries[(size_t) (start1 + i)].client = nullptr;

    for (int i = 0; i < size2; ++i)
        if (entries[(size_t) (start2 + i)].client == &client)
            entries[(size_t) (start2 + i)].client = nullptr;
}

// The task runs once per worker round, before the loads, under its own lock.
void ConvolutionLoader::setBackgroundTask (std::function<void()> task)
{
    const std::lock_guard<std::mutex> guard (taskLock);
    backgroundTask = std::move (task);
}

void ConvolutionLoader::run()
{
    for (;;)
    {
        // Retries a wait cut short by a signal.
        while (sem_wait (&signal) != 0 && errno == EINTR) {}

        if (stopping.load())
            break;

        // Cleared before the round's work, so a wake() during the round posts again and starts
        // another round.
        woken.store (false);

        {
            const std::lock_guard<std::mutex> guard (taskLock);

            if (backgroundTask)
                backgroundTask();
        }

        {
            const std::lock_guard<std::recursive_mutex> guard (lock);
            runPendingLocked();

            // Each client frees the sets its convolvers retired.
            for (auto* client : clients)
                client->collectGarbage();
        }

        // The sets just freed are large; the thread runs only when woken, so this is rare.
        malloc_trim (0);
    }
}

//==================================================================================================
namespace
{
    // Converts a response to targetRate with JUCE's resampler. It is returned unchanged if either
    // rate is unknown, the rates match or it is empty. Example: 1000 taps at 44100 Hz into 48000
    // Hz give ratio 0.91875 and round(1000 / 0.91875) = 1088 taps. Each tap is scaled by 0.91875,
    // so the sum of the taps stays about the same.
    juce::AudioBuffer<float> resampleResponse (const juce::AudioBuffer<float>& buffer, double sourceRate, double targetRate)
    {
        if (sourceRate <= 0.0 || targetRate <= 0.0 || sourceRate == targetRate || buffer.getNumSamples() == 0)
            return buffer;

        const auto ratio = sourceRate / targetRate;
        // The memory source reads from this copy.
        juce::AudioBuffer<float> original (buffer);
        juce::MemoryAudioSource memory (original, false);
        juce::ResamplingAudioSource resampler (&memory, false, buffer.getNumChannels());
        const auto length = juce::roundToInt (juce::jmax (1.0, buffer.getNumSamples() / ratio));
        resampler.setResamplingRatio (ratio);
        resampler.prepareToPlay (length, sourceRate);

        juce::AudioBuffer<float> result (buffer.getNumChannels(), length);
        resampler.getNextAudioBlock ({ &result, 0, length });
        result.applyGain ((float) ratio);
        return result;
    }
}

// Turns a queued load into a response of one or two channels at sampleRate, or an empty buffer
// when nothing usable came. A padded image goes through StereoSource with gain. A ready buffer is
// trimmed to two channels and resampled when its rate is known. An encoded file is decoded in
// memory and resampled from the file's rate.
juce::AudioBuffer<float> readResponse (ConvolutionLoader::Load& load, double sampleRate)
{
    if (load.padded)
    {
        juce::AudioBuffer<float> response (StereoSource (static_cast<const char*> (load.image), (int) load.imageBytes,
                                                         load.length, load.stereo));

        // Gain 0 clears the response; gain 1 leaves it untouched.
        if (load.gain == 0.0f)
            response.clear();
        else if (load.gain != 1.0f)
            response.applyGain (load.gain);

        return response;
    }

    if (load.image == nullptr)
    {
        auto buffer = std::move (load.buffer);

        // Channels past the second are dropped, keeping the first two.
        if (buffer.getNumChannels() > 2)
            buffer.setSize (2, buffer.getNumSamples(), true);

        return load.sampleRate > 0.0 ? resampleResponse (buffer, load.sampleRate, sampleRate) : buffer;
    }

    if (load.imageBytes == 0)
        return {};

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (
        std::make_unique<juce::MemoryInputStream> (load.image, load.imageBytes, false)));

    if (reader == nullptr || reader->numChannels < 1 || reader->lengthInSamples <= 0)
        return {};

    // The file length is clipped to int range, and to load.length when that is positive.
    const auto fileLength = (int) std::min<juce::int64> (reader->lengthInSamples, (juce::int64) std::numeric_limits<int>::max());
    const int length = load.length > 0 ? juce::jmin (load.length, fileLength) : fileLength;
    juce::AudioBuffer<float> buffer (juce::jlimit (1, 2, (int) reader->numChannels), length);

    if (! reader->read (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), 0, length))
        return {};

    return resampleResponse (buffer, reader->sampleRate, sampleRate);
}

// Full linear convolution of two responses scaled by gain, na + nb - 1 samples long, or empty if
// either is empty. Short inputs use direct summation in double; longer ones use one zero-padded
// FFT of a power-of-two size.
std::vector<float> convolveResponses (const float* a, int na, const float* b, int nb, double gain)
{
    if (na <= 0 || nb <= 0)
        return {};

    const int length = na + nb - 1;
    std::vector<float> result ((size_t) length, 0.0f);

    if (juce::jmin (na, nb) <= 64)
    {
        // The longer input runs in the inner loop, so the outer loop has at most 64 steps.
        if (na < nb)
        {
            std::swap (a, b);
            std::swap (na, nb);
        }

        std::vector<double> sum ((size_t) length, 0.0);

        for (int j = 0; j < nb; ++j)
        {
            const double tap = (double) b[j] * gain;

            // Zero taps add nothing and are skipped.
            if (tap != 0.0)
                for (int i = 0; i < na; ++i)
                    sum[(size_t) (i + j)] += tap * (double) a[i];
        }

        std::transform (sum.begin(), sum.end(), result.begin(), [] (double x) { return (float) x; });
        return result;
    }

    // The transform is at least as long as the result, so the circular product has no wrap-around.
    // Example: na 100 and nb 200 give length 299, size 512 and 257 bins.
    const int size = juce::nextPowerOfTwo (length);
    const int bins = size / 2 + 1;
    auto* timeA = fftw_alloc_real ((size_t) size);
    auto* timeB = fftw_alloc_real ((size_t) size);
    auto* spectrumOfA = fftw_alloc_complex ((size_t) bins);
    auto* spectrumOfB = fftw_alloc_complex ((size_t) bins);
    fftw_plan forwardA, forwardB, inverse;

    {
        const std::lock_guard<std::mutex> guard (plannerLock());
        forwardA = fftw_plan_dft_r2c_1d (size, timeA, spectrumOfA, FFTW_ESTIMATE);
        forwardB = fftw_plan_dft_r2c_1d (size, timeB, spectrumOfB, FFTW_ESTIMATE);
        inverse = fftw_plan_dft_c2r_1d (size, spectrumOfA, timeA, FFTW_ESTIMATE);
    }

    std::fill (timeA, timeA + size, 0.0);
    std::fill (timeB, timeB + size, 0.0);
    std::copy (a, a + na, timeA);
    std::copy (b, b + nb, timeB);
    fftw_execute (forwardA);
    fftw_execute (forwardB);

    // Bin-by-bin complex product written into A's spectrum, which the inverse plan reads.
    for (int k = 0; k < bins; ++k)
    {
        const double re = spectrumOfA[k][0] * spectrumOfB[k][0] - spectrumOfA[k][1] * spectrumOfB[k][1];
        const double im = spectrumOfA[k][0] * spectrumOfB[k][1] + spectrumOfA[k][1] * spectrumOfB[k][0];
        spectrumOfA[k][0] = re;
        spectrumOfA[k][1] = im;
    }

    fftw_execute (inverse);
    // The inverse leaves a factor of size, undone together with gain in one scale.
    const double scale = gain / (double) size;

    for (int i = 0; i < length; ++i)
        result[(size_t) i] = (float) (timeA[i] * scale);

    {
        // Plan destruction also goes through the planner lock.
        const std::lock_guard<std::mutex> guard (plannerLock());
        fftw_destroy_plan (forwardA);
        fftw_destroy_plan (forwardB);
        fftw_destroy_plan (inverse);
    }

    fftw_free (timeA);
    fftw_free (timeB);
    fftw_free (spectrumOfA);
    fftw_free (spectrumOfB);
    return result;
}

//==================================================================================================
StereoConvolver::StereoConvolver (ConvolutionLoader& sharedLoader)
    : loader (sharedLoader), response (1, 1)
{
    // The response starts as a single unit tap, so until a load arrives each channel passes its
    // input through.
    response.setSample (0, 0, 1.0f);
    loader.addClient (*this);

    // Sets retired by both channels are freed on the loader's thread.
    for (auto& channel : channels)
        channel.setGarbageCollector (&loader);
}

StereoConvolver::~StereoConvolver()
{
    // Unregisters from the loader, so no queued load or round reaches this object after it is
    // gone.
    loader.removeClient (*this);
}

void StereoConvolver::prepare (const juce::dsp::ProcessSpec& spec)
{
    // Holding the loader lock, loads already queued are applied first. Capacity and filters then
    // reflect the newest response, and no round can rebuild during prepare.
    const std::lock_guard<std::recursive_mutex> guard (loader.getLock());
    loader.runPending();
    sampleRate = spec.sampleRate;

    // Room for any response of up to 0.75 s, more when a longer one is held.
    const int capacity = juce::jmax (response.getNumSamples(), (int) (0.75 * spec.sampleRate));

    // One single-output convolver per channel, with staggers 13 and 14, so the two channels' long
    // transforms fall in different head blocks.
    for (int c = 0; c < 2; ++c)
        channels[c].prepare (spec.sampleRate, (int) spec.maximumBlockSize, 1, capacity, 13 + c);

    // Installed at once, since after prepare there is nothing to fade from.
    build (true);
}

void StereoConvolver::reset() noexcept
{
    for (auto& channel : channels)
        channel.reset();
}

// Up to two channels are convolved in place, each by its own convolver with the send off; any
// further channel is left as it is.
void StereoConvolver::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const auto n = (int) block.getNumSamples();

    for (size_t c = 0; c < juce::jmin ((size_t) 2, block.getNumChannels()); ++c)
    {
        float* samples = block.getChannelPointer (c);
        float* const outputs[] = { samples };
        channels[c].process (samples, outputs, n, 0.0f, false);
    }
}

void StereoConvolver::loadResponse (juce::AudioBuffer<float>&& newResponse, double rate) noexcept
{
    // Queued for the loader thread; if the queue is full, the response is dropped.
    loader.push (*this, 0, std::move (newResponse), rate);
}

void StereoConvolver::loadImage (const void* image, size_t bytes, int length, bool stereo) noexcept
{
    loader.pushPadded (*this, 0, image, bytes, length, stereo, 1.0f);
}

// Called during a loader round. It decodes the load at the current rate and keeps it only if it
// holds samples, returning whether a rebuild is needed.
bool StereoConvolver::takeLoad (ConvolutionLoader::Load& load)
{
    auto loaded = readResponse (load, sampleRate);

    if (loaded.getNumChannels() == 0 || loaded.getNumSamples() == 0)
        return false;

    response = std::move (loaded);
    return true;
}

// Publishes new sets, so each channel fades to its new set once it is warm.
void StereoConvolver::rebuild()
{
    build (false);
}

void StereoConvolver::collectGarbage()
{
    for (auto& channel : channels)
        channel.collectGarbage();
}

// Makes one filter set per prepared channel from the response. The response length becomes the
// set's first tag, which getTag reports once the set is heard.
void StereoConvolver::build (bool installNow)
{
    const int length = response.getNumSamples();

    for (int c = 0; c < 2; ++c)
    {
        if (! channels[c].isPrepared())
            continue;

        // For a mono response, jmin picks channel 0 for both channels.
        const float* taps = response.getReadPointer (juce::jmin (c, response.getNumChannels() - 1));
        std::vector<PartitionedConvolver::Filter> filters (1);
        filters[0].taps.assign (taps, taps + length);
        auto set = channels[c].makeFilterSet (filters, { length });

        if (installNow)
            channels[c].install (std::move (set));
        else
            channels[c].publish (std::move (set));
    }
}
