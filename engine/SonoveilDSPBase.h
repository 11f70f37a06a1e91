#pragma once

#include "storage/AssetsLoader.h"
#include "engine/Ebu128LoudnessMeter.h"
#include "engine/LinearRamp.h"
#include "engine/SofaBuffer.h"
#include "engine/SonoveilLayouts.h"
#include "engine/platform/HrirResampler.h"

#include "service/ApiHelper.h"
#include "service/ComboBoxPersistenceManager.h"
#include "limiter/PKL_Library.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

/** Frames of the asset library's responses at a rate (`perRate`), or the fixed 32768. */
int getIrLength (int sampleRate, bool perRate) noexcept;

/** Gain that keeps an HRIR's frequency response when it is resampled from 44.1 kHz: 44100 / rate
    at the rates the system knows, 1 at any other. */
float getAttenuationFactor (int sampleRate) noexcept;

/** Latency the processor reports: with type 0 (the only one used) the limiter latency while the
    limiter is on, else 0. */
int getHeadsetLatencySamples (int type, int limiterLatency, bool limiterOn, bool) noexcept;

/** The binaural renderer as the processor sees it: a block of up to sixteen input channels in,
    the binaural pair out in the block's first two channels.

    The base owns what the rendering needs besides the loudspeaker strips (asset loader, user
    bank, channel order, HRIR resampler, loudness meter, both limiters) and fixes the order of
    a block: the balance gains of the block, the concrete rendering (which applies them), loudness
    metering of the binaural pair, the limiter stage with its one-block bypass crossfade, then the
    master gain. The limiter's input gain and the master gain (and its bypass) move over
    `sonoveil::switchRampSeconds`, taken at once in the first block after `initialize` and while
    everything is silent. The rendering itself is behind the pure virtual hooks that `SonoveilDSP`
    implements.

    Threads: `initialize` runs where the host prepares, never during `processBlock`, which runs on
    the audio thread. The loading operations run with processing suspended, or on the loader
    thread beside the audio thread: the processor's per-block parameters (room, HRTF intensity,
    minimum phase, automated headphone model) reach the renderer through `requestLoads`, which
    keeps on the audio thread only what the block itself reads and leaves the reading,
    selecting and resampling of responses to `runRequestedLoads`. Every loading operation holds
    `loadLock` while it works. Failures leave the previous content loaded. */
class SonoveilDSPBase : public corvex::ApiHelper::HeadphoneResourceListener
{
public:
    /** The record by which an impulse response reaches the concrete renderer. `data` is a whole
        WAV image owned by the library that handed it out (null: no response); `length` is the
        number of frames it is taken to hold; `gainDb` 0 leaves it unchanged; `delaySeconds` 0 or
        less means no loudspeaker delay. */
    struct Asset
    {
        const char* data = nullptr;
        int bytes = 0;
        int length = 0;
        bool stereo = false;
        float gainDb = 0.0f;
        float delaySeconds = 0.0f;
    };

    /** What one block of rendering takes besides the audio: the processor reads it from its
        parameters and options once per block (`SonoveilAudioProcessor::getBlockSettings`).
        The defaults are those of the parameters. */
    struct BlockSettings
    {
        float ambience = 0.4f;             // the room responses' share, 0 to 1
        bool ambienceBypassed = false;
        bool headphoneEqBypassed = false;
        float balanceDb = 0.0f;            // left -balance, right +balance
        bool balanceBypassed = false;
        bool limiterBypassed = false;
        float limiterInputGainDb = 0.0f;
        bool speakerDelaysBypassed = true;
        float masterGainDb = 0.0f;         // on the limited pair, last
        bool masterGainBypassed = false;
    };

    /** A model of the downloaded headphone list as the renderer keeps it. */
    struct Model
    {
        juce::String name;
        juce::String libraryName;
        int builtInIndex = -1;
    };

    /** `numChannels` sizes the strips, the HRIR load buffers and the input (the processor passes
        16). Binds the asset library, reads the user bank and creates both limiters. */
    explicit SonoveilDSPBase (int numChannels);
    ~SonoveilDSPBase() override;

    //==============================================================================================
    void update (const HeadphoneResource& resource) override;

    /** Prepares every stage for a block size and rate. Allocates; loaded responses stay. */
    void initialize (int blockSize, int sampleRate);

    /** Renders one block in place (audio thread), with no delay: any length up to the prepared
        size, longer ones in pieces of that size. */
    void processBlock (juce::AudioBuffer<float>& buffer, int numSamples, const BlockSettings& settings);

    //==============================================================================================
    // Room and layout.

    /** Loads room `room` (0 is the captured room; other indices load nothing) unless it is already
        loaded and `force` is false. Re-applies the HRIRs and the layout. Always true. */
    bool loadReverbSurround (int room, bool force);

    /** Takes a new input bus: its option and channel count, and the count of rendered
        loudspeakers that follows from them, as a room load sets it. The caller re-applies the
        layout next (with processing suspended), which leaves the renderer as a fresh prepare
        with that bus does. */
    void setInputBus (int inputOption, int activeChannels) noexcept;

    //==============================================================================================
    // Loads asked for by a block's parameters.

    /** The audio thread's per-block call: takes the values the block reads (room, speaker count,
        layout, HRTF variant, headphone-EQ arguments) at once and, for those that changed, asks
        the loader thread for the loads `loadReverbSurround`, `setClearFieldOption`,
        `setMinimumPhase` and `setHeadphoneEQ` would make. Allocates, locks and waits for nothing;
        the convolvers swap the new responses in when they are built. */
    void requestLoads (int room, int headphoneModel, int amountIndex, bool stereo, int clearFieldOption,
                       bool minimumPhase) noexcept;

    /** Makes the loads asked for since the last call (the loader thread; any thread but the
        audio thread). */
    void runRequestedLoads();

    /** True while asked-for loads wait for `runRequestedLoads`. */
    bool hasRequestedLoads() const noexcept { return requestedLoads.load() != 0; }

    /** Fetches the responses at the current rate and hands them to the concrete renderer. Gains
        and delays are read at the index of their loudspeaker id. */
    void loadRoomSurround (const int& overallEqId, const std::vector<int>& speakerIds,
                           const std::vector<float>& speakerGainsDb, const std::vector<float>& delaysSeconds,
                           const std::vector<int>& roomIds, bool stereo);

    //==============================================================================================
    // HRTF profiles. Loading runs with processing suspended; the variant setters run on the
    // audio thread and re-select and reload the HRIRs only when their value changes.

    /** Loads the enciphered profile of user `userIndex` of the user bank (deciphered in memory)
        and reloads every strip's HRIRs. Unforced, the profile already loaded is not read again.
        False, with the previous HRIRs kept, for a missing, unreadable or foreign file; the path
        is recorded only after a successful load, so a failed profile is retried and fails again. */
    bool recallProfile (int userIndex, bool force);

    /** Loads a plain SOFA file (absolute path) and reloads every strip's HRIRs; false, with
        nothing changed, when it cannot be read. */
    bool loadHRTFFile (const juce::String& path);

    /** 0 the plain HRIRs, c >= 1 clear-field variant c (plain when the set lacks it). */
    void setClearFieldOption (int option);
    void setMinimumPhase (bool shouldUseMinimumPhase);

    //==============================================================================================
    // Headphone EQ.

    using ModelMap = std::map<int, Model>;

    /** Loads the EQ response of `model` (a "headphoneModel" value) unless the arguments are those
        of the last applied call and `force` is false. Unforced calls never wait for a downloaded
        library: when it is busy the call is skipped and the next one tries again. A failed load
        keeps the previous response. Not for the audio thread (it uses `requestLoads`). */
    void setHeadphoneEQ (int model, int amountIndex, bool stereo, bool force);

    /** Loads the response of the model's downloaded EQ library for the amount index (waits for
        the library lock; not for the audio thread). Nothing when the library or its data is
        missing. */
    void loadHeadphoneEQFromDownloadedLibrary (const Model& model, int amountIndex);

    /** The model has a downloaded library whose EQ depends on the amount. */
    bool selectedHeadphoneSupportsPresets (int model);

    /** The entry of the model map for an index (empty names when the list does not know it),
        and a copy of the whole map. Not for the audio thread. */
    Model getModel (int index) const;
    ModelMap getModelMap() const;

protected:
    /** Held by every loading operation, so that loads on the loader thread and those made with
        processing suspended take turns. */
    std::recursive_mutex loadLock;

    /** True while `runRequestedLoads` works, i.e. beside a running audio thread: what the audio
        thread reads must then change only by the hand-overs made for that. */
    bool loadingBesideAudio = false;

    /** The balance gains of the block being rendered, sample by sample: left and right, 1 where
        the balance is bypassed. A change moves over `sonoveil::switchRampSeconds`; the first
        block after `initialize` takes the settings at once. `balanceIsSteady` is true when every
        sample of the block has the same pair, `steadyBalance`. */
    const float* getBalanceGains (int channel) const noexcept { return balanceGains.getReadPointer (channel); }
    bool balanceIsSteady = true;
    float steadyBalance[2] { 1.0f, 1.0f };

    /** True when a change of the settings cannot step, as while everything is silent: the block
        then takes them at once. */
    virtual bool changesApplyAtOnce() const noexcept { return false; }

    /** Wakes the thread that calls `runRequestedLoads` (audio thread: wait- and lock-free). */
    virtual void wakeLoader() noexcept {}

    //==============================================================================================
    virtual void loadRoomSurroundImplementation (const Asset& overallEq, const std::vector<Asset>& speakers,
                                                 const std::vector<Asset>& rooms) = 0;
    virtual void loadRoomAmbisonicImplementation (const std::vector<const double*>& responses) = 0;
    virtual void setHRTFSurroundImplementation() = 0;
    virtual void initializeImplementation (const juce::dsp::ProcessSpec& spec) = 0;
    virtual void processBlockImplementation (juce::AudioBuffer<float>& buffer, int numSamples,
                                             const BlockSettings& settings) = 0;
    virtual void setHeadphoneEQImplementation (const Asset& response) = 0;

public:
    /** Records the layout, its speaker count and the channel order; nothing in the base. For
        "Custom" without re-applying, the channel order becomes `customOrder` (the processor's
        solo/mute ranks of the user's order); every other case takes the layout's own table.
        This is the one writer of `channelOrder`. */
    virtual void setSurroundLayout (int layout, bool reapply, const std::vector<int>& customOrder);

    /** The same, keeping the current order for "Custom" without re-applying. */
    void setSurroundLayout (int newLayout, bool reapply) { setSurroundLayout (newLayout, reapply, channelOrder); }

    /** The HRIR pair the SOFA store selected for strip `strip`, or null before the first set
        was loaded (the strips then keep what they hold) and for a strip without a pair. */
    const juce::AudioBuffer<float>* getHrirPair (int strip) const noexcept;

    //==============================================================================================
    // Members, in construction order. The interface reads the asset loader, the user bank, the
    // model map, the headphone-EQ arguments, the limiter handles and the loudness meter directly.

    AssetsLoader assetsLoader;
    const int channelCount;
    float attenuation = 1.0f;
    juce::String lastProfilePath;
    int room = -1;
    int speakerCount = 2;
    int layoutSpeakerCount = 2;
    int inputChannelCount = 16;
    int inputLayoutOption = sonoveil::layoutSixteenChannels;
    int clearFieldOption = -1;
    bool minimumPhase = false;
    /** The arguments of the last applied headphone EQ (-1: none yet). Written by
        `setHeadphoneEQ` (the audio thread's per-block call, or a forced call with processing
        suspended); the interface reads them on the message thread. Each is a relaxed atomic:
        a reader sees a whole value, not necessarily the three of one call. */
    std::atomic<int> headphoneModel { -1 };
    std::atomic<int> headphoneAmountIndex { -1 };
    std::atomic<bool> headphoneStereo { false };
    int layout = -1;
    SofaBuffer sofaStore;
    double sampleRate = 44100.0;
    int resampledHrirLength = 200;
    std::unique_ptr<sonoveil::platform::HrirResampler> hrirResampler;
    Ebu128LoudnessMeter loudnessMeter;
    PKL_Limiter* limiter = nullptr;
    PKL_OutputLimiter* outputLimiter = nullptr;

    /** Off in use. On, the blocks run the convolutions and their mixing alone (the strips, the
        ambience, the overall room EQ and the headphone EQ) and leave out the LFE, the loudness
        meter and the limiters: what the benchmarks compare with other convolution engines. Set
        before processing starts. */
    bool convolutionsOnly = false;

private:
    int preparedBlockSize = 0;

    // A bypass change crossfades between the limited and the unlimited pair over one block.
    enum class LimiterState { fadingIn, on, fadingOut, off };

    sonoveil::LinearRamp balanceRamps[2];
    juce::AudioBuffer<float> balanceGains { 2, 512 };
    bool snapBalance = true;

    void prepareBalanceGains (const BlockSettings& settings, int numSamples) noexcept;

    // The limiter's input gain and the master gain; the gains of a ramping block are written out
    // sample by sample (channel 0 input gain, channel 1 master gain).
    sonoveil::LinearRamp limiterInputGain, masterGain;
    juce::AudioBuffer<float> gainRamps { 2, 512 };
    bool snapGains = true, firstBlock = true;

    /** The gain of each sample of the block from `ramp` (null when it stands still, at its
        current value). */
    const float* rampGains (sonoveil::LinearRamp& ramp, int channel, int numSamples) noexcept;
    void processLimiters (juce::AudioBuffer<float>& buffer, int numSamples, const BlockSettings& settings) noexcept;
    void applyMasterGain (juce::AudioBuffer<float>& buffer, int numSamples, const BlockSettings& settings) noexcept;

    LimiterState limiterState = LimiterState::on;
    bool limiterBypassed = false;
    juce::AudioBuffer<float> limiterBuffer { 2, 512 };

    // The last rendered pair of the blocks the limiters sat out, to refill their look-ahead
    // before a fade-in.
    juce::AudioBuffer<float> limiterHistory;
    int historyWritePosition = 0, historyFill = 0;

    bool hrtfSetLoaded = false;

    void applyLoadedHrtfSet();
    void selectHrirs();
    void selectHrirs (int forRoom, int clearField, bool useMinimumPhase);
    void loadCapturedRoom();
    void loadHeadphoneEQ (int model, int amountIndex, bool stereo, bool waitForLock, bool storeArguments);

    enum RequestedLoad { roomLoad = 1, hrirLoad = 2, headphoneEqLoad = 4 };
    std::atomic<int> requestedLoads { 0 };
    std::atomic<int> requestedRoom { -1 }, requestedClearField { -1 };
    std::atomic<bool> requestedMinimumPhase { false };
    void loadBuiltInHeadphoneEQ (int builtInIndex, bool stereo);
    AssetsLoader::HeadphoneEQLookup readDownloadedHeadphoneEQ (const Model& model, int amountIndex, bool waitForLock);

    void rememberUnlimited (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void primeLimitersForFadeIn (float inputGain) noexcept;

public:
    std::map<juce::String, int> builtInModelIndex;

private:
    // The model map is read on the audio thread while a service worker replaces it. A new map is
    // built aside and published whole through `currentModelMap`; readers register in
    // `modelMapReaders` around every use, and a replaced map is freed only by a writer that sees
    // no reader, so the audio thread neither waits nor frees. `modelMaps` owns every map not yet
    // freed, the current one last.
    class ModelMapReader;
    std::atomic<const ModelMap*> currentModelMap { nullptr };
    mutable std::atomic<int> modelMapReaders { 0 };
    std::mutex modelMapWriteLock;
    std::vector<std::unique_ptr<const ModelMap>> modelMaps;

public:
    std::vector<int> channelOrder; // host channel -> renderer slot; written by setSurroundLayout only
    // Shared with every other renderer of this process on the same bank file.
    std::shared_ptr<corvex::ComboBoxPersistenceManager> sharedUserBank;
    corvex::ComboBoxPersistenceManager& userBank;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SonoveilDSPBase)
};
