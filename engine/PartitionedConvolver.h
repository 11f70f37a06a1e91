#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <semaphore.h>
#include <vector>

//==================================================================================================
/** One background thread that turns loaded responses into convolution filters, in the order the
    loads were queued, for every convolver of a renderer. The thread sleeps until it is woken: by
    a load, by `wake`, or by a convolver that retired a set for it to free.

    `push` is wait-free and allocates nothing, so the audio thread may queue a load; it may be
    called from one thread at a time (the audio thread, or another thread while processing is
    stopped). Everything else runs on the loader thread or under its lock: `runPending` applies
    the queued loads on the calling thread, as preparation needs. */
class ConvolutionLoader
{
public:
    /** A load: either a buffer of frames (channels up to 2) at `sampleRate`, or a whole WAV
        image in memory (not owned; it must outlive the load) read up to `length` frames. A
        `padded` image is read as the asset library's responses are: exactly `length` frames
        (silence past the image's end or for an unreadable image), its first channel in both
        unless `stereo`, scaled by `gain`. */
    struct Load
    {
        int slot = 0;
        juce::AudioBuffer<float> buffer;
        const void* image = nullptr;
        size_t imageBytes = 0;
        int length = 0;
        double sampleRate = 0.0;
        bool padded = false, stereo = false;
        float gain = 1.0f;
    };

    /** Something that holds responses: it takes loads and rebuilds its filters from them, both
        on the loader thread (or under its lock). */
    class Client
    {
    public:
        virtual ~Client() = default;

        /** Takes one load; returns true when the filters must be rebuilt. */
        virtual bool takeLoad (Load& load) = 0;

        /** Rebuilds the filters from the responses held, after a batch of loads. */
        virtual void rebuild() = 0;

        /** Frees whatever the audio thread has finished with. */
        virtual void collectGarbage() = 0;
    };

    explicit ConvolutionLoader (int capacity = 512);
    ~ConvolutionLoader();

    /** Queues a load for `client`. False, with nothing queued, when the queue is full. */
    bool push (Client& client, int slot, juce::AudioBuffer<float>&& buffer, double sampleRate) noexcept;
    bool push (Client& client, int slot, const void* image, size_t imageBytes, int length) noexcept;
    bool pushPadded (Client& client, int slot, const void* image, size_t imageBytes, int length, bool stereo,
                     float gain) noexcept;

    /** Applies every queued load and rebuilds on the calling thread (not the audio thread). */
    void runPending();

    /** True when no load is queued or being applied. */
    bool isIdle() const noexcept;

    /** Asks the loader thread for a round (e.g. for a background task's new work). Wait-free and
        lock-free, for any thread including the audio thread. */
    void wake() noexcept;

    /** The lock under which loads are applied; hold it to change a client's layout. */
    std::recursive_mutex& getLock() noexcept { return lock; }

    void addClient (Client& client);
    void removeClient (Client& client);

    /** Work the loader thread does on each of its rounds before it applies the queued loads,
        outside the loader's lock (e.g. a renderer's loads that a parameter change asks for, which
        then calls `wake`).
        Setting a new one (or none) waits until a round running the old one is over. */
    void setBackgroundTask (std::function<void()> task);

private:
    struct Entry
    {
        Client* client = nullptr;
        Load load;
    };

    void run();
    void runPendingLocked();

    template <typename Fill>
    bool enqueue (Client& client, int slot, Fill&& fill) noexcept;
    bool pushImage (Client& client, int slot, const void* image, size_t imageBytes, int length, bool padded,
                    bool stereo, float gain) noexcept;

    juce::AbstractFifo fifo;
    std::vector<Entry> entries;
    std::vector<Client*> clients, dirty;
    std::recursive_mutex lock;
    std::mutex taskLock;
    std::function<void()> backgroundTask;
    std::atomic<int> busy { 0 };
    std::atomic<bool> stopping { false };
    std::atomic<bool> woken { false };
    sem_t signal {};
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (ConvolutionLoader)
};

class ConvolutionMix;

//==================================================================================================
/** Zero-latency, non-uniformly partitioned convolution of one input signal with any number of
    filters, summed into a few outputs.

    The input is transformed once per partition size, and every filter reads the same
    frequency-domain delay lines. The head partition is the prepared block size rounded up to a
    power of two and is computed in every call, so the output has no latency for any call length;
    longer partitions (four times the previous, up to 8192) start at twice their size into the
    response, which leaves one period of their size to compute them: their transforms and
    multiply-adds are spread over the head blocks of that period, and convolvers given different
    `stagger` values place their large transforms in different blocks.

    A filter may be a "send": its contribution to an output is scaled by the gain passed to
    `process` (tails that were computed ahead use the gain of the block that finished them).

    Filters are built off the audio thread (`makeFilterSet`) and handed over with `publish`; the
    audio thread runs the new set alongside the old one until its longest partitions have a full
    history, then crossfades over 50 ms and retires the old set, which `collectGarbage` frees. A
    set that arrives while the input has been silent for longer than both sets replaces the old
    one at once.

    Threads: `prepare` allocates and plans FFTW (message thread, with processing stopped);
    `process` and `reset` run on the audio thread and never allocate, lock or wait;
    `makeFilterSet`, `publish` and `collectGarbage` on any other thread, one at a time. */
class PartitionedConvolver
{
public:
    struct Filter
    {
        int output = 0;
        bool send = false;
        std::vector<float> taps;
    };

    struct FilterSet;
    struct FilterSetDeleter { void operator() (FilterSet*) const noexcept; };
    using FilterSetPtr = std::unique_ptr<FilterSet, FilterSetDeleter>;

    static constexpr int maxTags = 4;
    static constexpr int largestPartition = 8192;

    PartitionedConvolver();
    ~PartitionedConvolver();

    /** Sizes everything for calls of up to `maximumBlockSize` samples (longer calls are cut into
        pieces), `numOutputs` outputs and filters of up to `capacity` taps (longer ones are cut).
        Installs an identity filter per output. */
    void prepare (double sampleRate, int maximumBlockSize, int numOutputs, int capacity, int stagger = 0);

    /** Clears the signal history (the filters stay). */
    void reset() noexcept;

    /** Convolves `numSamples` of `input` into each of the outputs (overwritten). In place is
        allowed for any one output. */
    void process (const float* input, float* const* outputs, int numSamples, float sendGain, bool sendOn) noexcept;

    /** Builds filters for the prepared layout; `tags` are reported by `getTag` once the set is in
        use (e.g. the lengths of the responses it came from). Null before `prepare`. */
    FilterSetPtr makeFilterSet (const std::vector<Filter>& filters, std::initializer_list<int> tags = {}) const;

    /** Hands a set to the audio thread; a set published earlier and not yet taken is freed. */
    void publish (FilterSetPtr set);

    /** Uses a set at once, dropping any set in transition (processing stopped). */
    void install (FilterSetPtr set);

    /** Frees a set the audio thread has retired. */
    void collectGarbage();

    /** For a convolver the audio thread does not run for now and resets before it runs again: a
        waiting set replaces the one in use at once (as it would in the first block after the
        reset), so that the old one is freed instead of being held beside it. Audio thread; no
        allocation, lock or wait. */
    void takeWaitingSetWhileNotRunning() noexcept;

    /** The loader whose thread frees this convolver's retired sets: the audio thread wakes it
        when it retires one (null: `collectGarbage` is called some other way). */
    void setGarbageCollector (ConvolutionLoader* loader) noexcept { garbageCollector = loader; }

    /** A tag of the set in use (0 for a tag it was not given). */
    int getTag (int index) const noexcept;

    /** Bytes held by the filter sets in use, fading in or waiting (not the retired one). Any
        thread while the sets do not change. */
    size_t getFilterBytes() const noexcept;

    bool isPrepared() const noexcept { return headSize > 0; }
    int getHeadSize() const noexcept { return headSize; }
    int getCapacity() const noexcept { return capacity; }

    /** True while a published set is waiting, warming up or crossfading. */
    bool isInTransition() const noexcept;

    /** True when the input has been silent for long enough that the output is silent too, and no
        set waits (audio thread). */
    bool hasRungOut() const noexcept;

private:
    struct Level;
    struct Buffers;

    friend class ConvolutionMix;

    /** One piece within a head block. Standalone it writes every output; in a mix it adds what it
        can to the mix's sums and writes the outputs only for what it runs on its own (during a
        swap), returning whether it did. */
    bool processChunk (const float* input, float* const* outputs, int n, float sendGain, bool sendOn) noexcept;
    void takePending (bool sendOn) noexcept;
    void accumulateHeadHistory (FilterSet& set, bool sendOn) noexcept;
    void finishHeadBlock (float sendGain, bool sendOn) noexcept;
    bool computeHead (FilterSet& set, int pos, int n, float* const* outputs, float sendGain, bool sendOn,
                      bool toMix) noexcept;
    void useIncoming() noexcept;
    void tailStep (FilterSet& set, int level, int step, std::int64_t period, float sendGain, bool sendOn,
                   bool toMix) noexcept;
    void clearState (FilterSet& set) noexcept;

    /** Restarts, from silence, the transforms of each longer partition size that `set` uses and
        the set before it left idle (their delay lines are stale). */
    void restartIdleLevels (const FilterSet& set) noexcept;
    std::int64_t silenceNeeded (const FilterSet& set) const noexcept;

    int headSize = 0, maximumBlock = 0, numOutputs = 0, capacity = 0, crossfadeLength = 0;
    std::vector<std::unique_ptr<Level>> levels;
    std::unique_ptr<Buffers> buffers;

    // Signal state, audio thread only.
    float* frame = nullptr;          // head frame: previous block, then the current one
    float* history = nullptr;        // ring of the input for the longer partitions
    int historyMask = 0;
    float* transformInput = nullptr; // 2 x largest partition
    float* transformOutput = nullptr;
    float* spectrumA = nullptr;      // direct and send sums of one output
    float* spectrumB = nullptr;
    float* mixBuffer = nullptr;      // outputs of the incoming set during a transition
    std::int64_t position = 0;       // samples since reset
    std::int64_t silentRun = 0;      // trailing input samples that were zero

    FilterSet* current = nullptr;
    FilterSet* incoming = nullptr;
    std::int64_t warmUntil = 0;
    int crossfadePosition = 0;
    std::atomic<FilterSet*> pending { nullptr };
    std::atomic<FilterSet*> retired { nullptr };
    std::atomic<int> tags[maxTags] {};
    ConvolutionLoader* garbageCollector = nullptr;

    // The mix this convolver adds into while `ConvolutionMix::process` runs it (null standalone),
    // and whether its current set runs on outputs of its own instead (during a swap).
    ConvolutionMix* mixTarget = nullptr;
    bool ownMode = false;

    void (*multiplyAdd) (float*, const float*, const float*, int) noexcept = nullptr;

    JUCE_DECLARE_NON_COPYABLE (PartitionedConvolver)
};

//==================================================================================================
/** Several convolvers' outputs summed in the frequency domain: each output of the mix runs one
    inverse transform per partition size for all of its convolvers, where each convolver on its
    own runs one per output. The convolvers keep their own inputs, filters and swaps; while one
    fades between two sets, it runs them on outputs of its own, which are added to the mix's.

    The convolvers must be prepared alike (block size, outputs and capacity) with stagger 0, and
    run only through `process` from then on, every one from the same `reset` (a convolver skipped
    for a while must be reset before it runs again). Threads as for `PartitionedConvolver`. */
class ConvolutionMix
{
public:
    ConvolutionMix();
    ~ConvolutionMix();

    /** Sizes the sums for convolvers prepared as `like` (message thread, processing stopped). */
    void prepare (const PartitionedConvolver& like);

    /** Clears the sums and starts the count of samples that every convolver follows. */
    void reset() noexcept;

    /** Convolves each convolver's input (null: not run in this call) and writes the sum of their
        outputs into `outputs` (overwritten; not in place). Sends are on at unit gain. */
    void process (PartitionedConvolver* const* convolvers, const float* const* inputs, int count,
                  float* const* outputs, int numSamples) noexcept;

private:
    friend class PartitionedConvolver;
    struct State;

    float* headSum (int output) noexcept;
    void addToLevel (int level, int output, const float* spectrum) noexcept;

    std::unique_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (ConvolutionMix)
};

//==================================================================================================
/** A stereo convolver over the shared loader: channel c of the input through channel c of the
    response (a mono response serves both), zero latency, for the bus EQ stages.

    `loadResponse` and `loadImage` queue the load (allocation-free, any one thread at a time);
    `prepare` applies what is queued and allocates; `process` is for the audio thread. Until a
    response is loaded the convolver passes its input unchanged. */
class StereoConvolver : private ConvolutionLoader::Client
{
public:
    explicit StereoConvolver (ConvolutionLoader& loader);
    ~StereoConvolver() override;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    void loadResponse (juce::AudioBuffer<float>&& response, double sampleRate) noexcept;

    /** Queues a response read on the loader thread from a WAV image of the asset library (not
        copied: it must outlive the load), as a padded load of `length` frames. */
    void loadImage (const void* image, size_t bytes, int length, bool stereo) noexcept;

    /** Frames of the response in use (1 for the identity). */
    int getCurrentIRSize() const noexcept { return channels[0].getTag (0); }

private:
    bool takeLoad (ConvolutionLoader::Load& load) override;
    void rebuild() override;
    void collectGarbage() override;
    void build (bool installNow);

    ConvolutionLoader& loader;
    double sampleRate = 44100.0;
    juce::AudioBuffer<float> response;
    PartitionedConvolver channels[2];

    JUCE_DECLARE_NON_COPYABLE (StereoConvolver)
};

/** Reads a response for a convolver: `load.buffer` as it is, or the WAV image read up to
    `load.length` frames and resampled to `sampleRate` when its rate differs (scaled by the rate
    ratio, as a rate change scales a response's gain). Channels beyond two are dropped. Empty
    when the image cannot be read. Allocates. */
juce::AudioBuffer<float> readResponse (ConvolutionLoader::Load& load, double sampleRate);

/** The linear convolution of two responses (lengths na + nb - 1), computed in double precision.
    Allocates. */
std::vector<float> convolveResponses (const float* a, int na, const float* b, int nb, double gain);
