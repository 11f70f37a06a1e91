#pragma once

#include "engine/EngineEvents.h"
#include "engine/FactoryPresets.h"
#include "engine/ProcessingSuspender.h"
#include "engine/SonoveilDSP.h"
#include "engine/SonoveilLayouts.h"
#include "engine/SonoveilParameters.h"

#include "service/ApiHelper.h"
#include "catalogue/CorvexStudios.h"
#include "limiter/PKL_Library.h"
#include "storage/PersistenceManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <set>
#include <vector>

/** The plug-in processor: owns the parameter tree, the binaural renderer, the factory presets,
    the service client and the studio catalogue, and carries the options the interface sets.

    Threads: construction, destruction, state, layouts and the options run on the message thread;
    `processBlock` on the audio thread; parameter reactions on the thread that changed the value.
    Options and meters shared with the audio thread are atomics; the channel order is changed
    only with processing suspended and handed to the audio thread through atomics as well.
    Nothing here reports failures by exception: a bad state or layout keeps the previous one.

    The interface reaches the engine through these doors only:
    - `parameters`, bound by the ids of `sonoveil::paramIds` (see the member's note);
    - the meters: `outputLevels`, `momentaryLoudness`, the input levels and
      `getLimiterGainReductionDb`, each readable on any thread while audio runs;
    - the renderer's last headphone-EQ arguments (`renderer.headphoneModel`,
      `headphoneAmountIndex`, `headphoneStereo`), relaxed atomics;
    - the structural commands `recallProfile`, `setHeadphoneEQ` and `setSolosAndMutesOrder`,
      which suspend processing around the change (message thread);
    - `events`, the engine's events on the message thread;
    - the account store `renderer.userBank`, through its locked operations only. */
class SonoveilAudioProcessor : public juce::AudioProcessor,
                               public juce::AudioProcessorValueTreeState::Listener,
                               public PersistenceManager::Listener,
                               private juce::AsyncUpdater
{
public:
    /** Told at the end of every bus-layout change (message thread). */
    class InputLayoutListener
    {
    public:
        virtual ~InputLayoutListener() = default;
        virtual void inputLayoutChanged() = 0;
    };

    /** The limiter calls the processor makes; tests put spies in their place. */
    struct LimiterCalls
    {
        void (*setLimiterParam) (PKL_Limiter*, PKL_Limiter_Param, double) = PKL_Limiter_setParamValue;
        void (*setOutputLimiterParam) (PKL_OutputLimiter*, PKL_OutputLimiter_Param, double) = PKL_OutputLimiter_setParamValue;
    };

    explicit SonoveilAudioProcessor (int channelCount = sonoveil::maxChannels);
    ~SonoveilAudioProcessor() override;

    //==============================================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void processorLayoutsChanged() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterId, float newValue) override;
    void presetsSaved (bool fileWritten) override;

    /** Keeps "hrtfBankSlot" on its user when a merge with another process's bank moves it: the
        value moves at once, and the host and the interface hear of it on the message thread. */
    void recordsMoved (const std::vector<int>& newIndexes) override;

    //==============================================================================================
    // Structural commands of the interface: each suspends processing around the change (the
    // suspension nests, so a caller may hold its own). Message thread.

    /** Applies a custom channel order (entries are the inputs tab's label indexes) and switches
        "surroundLayout" to "Custom", then raises `customOrderChanged`. Also the processor's own
        reaction to layout changes made on the message thread; one made on another thread (host
        automation on the audio thread) is deferred to the message thread by `events`. */
    void setSolosAndMutesOrder (const std::vector<int>& order);

    /** Recalls the profile of the account-store user at `bankSlot`; on failure the previous
        profile stays loaded. Sets the recall gate (`profileRecallFailed`) from the result, as
        every recall does, and returns the result. */
    bool recallProfile (int bankSlot);

    /** Loads the headphone EQ of `model` (a "headphoneModel" value) with the renderer's last
        amount index and stereo flag, forced; a failed load keeps the previous EQ. */
    void setHeadphoneEQ (int model);

    /** The limiter's metered gain reduction in dB: 0 or negative, never below -200; 0 without a
        limiter. Any thread, while audio runs: the one limiter call that may overlap processing,
        and the handle is fixed for the renderer's life. */
    double getLimiterGainReductionDb() const noexcept;

    //==============================================================================================
    /** Applies the current layout's order (or the custom order) to the renderer. */
    void updateSolosAndMutesOrder (bool reapply);

    /** Reports the limiters' latency while the limiter is on: the renderer itself adds none. */
    void updateLatencies();

    /** The input stage of a block alone: gain ramps, solo and mute, input meters (audio thread). */
    void applyInputStage (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

    /** One block's step of the overload protection, given the momentary loudness in LUFS and the
        host block's length (audio thread). */
    void updateOverloadProtection (float momentary, int numSamples) noexcept;

    /** Studio index of a "room" value: the last studio whose first room value is at most it. */
    int getStudioIndex (int roomValue) const;

    using BlockSettings = SonoveilDSPBase::BlockSettings;

    /** The renderer's settings from the parameters and options of the moment, as `processBlock`
        and the offline render pass them. Reads atomics only: any thread, no allocation. */
    BlockSettings getBlockSettings() const noexcept;

    //==============================================================================================
    // Members, in construction order.

    const bool isStandalone;

    /** The parameter tree (no undo manager), by the ids of `sonoveil::paramIds`. Listeners added
        with `addParameterListener` (message thread) are called on the thread that changed the
        value: the message thread for the interface, presets and state restore; any host thread,
        the audio thread included, for automation. `getRawParameterValue` gives an atomic that
        any thread may read. */
    juce::AudioProcessorValueTreeState parameters;
    SonoveilDSP renderer;
    FactoryPresets factoryPresets;
    std::atomic<bool> presetsNotSaved { false };
    /** The recall gate: nothing is rendered while it is up. Every profile recall sets it, the
        editor's, a new "hrtfBankSlot" and the one of a prepare alike: up after a failed recall,
        down after a successful one. */
    std::atomic<bool> profileRecallFailed { false };
    sonoveil::CachedParameters params;
    float secondsSinceOverload = 15.0f;              // audio thread only
    std::atomic<float> releaseBeforeProtection { 50.0f };

    /** The engine's events for the interface, delivered on the message thread. Declared before
        the service client, whose worker raises events until the client is destroyed. */
    sonoveil::EngineEvents events;

    corvex::ApiHelper apiHelper;
    CorvexStudios studios;

    std::atomic<bool> studioLockOn { false };
    std::atomic<bool> groupSoloIsOn { false };
    juce::String lastSoloedState;                    // message thread only; round-tripped by the state
    std::atomic<bool> headphoneBypass { false };
    std::atomic<bool> speakerDelayBypass { true };

    /** Input meters: peak and RMS (linear) of each host channel's last block after gains, solo
        and mute. The audio thread stores each entry of the active channels once per block,
        relaxed; any thread loads them (the interface from a timer). Entries are independent, so
        a reader may see channels of two neighbouring blocks; the others keep their last values. */
    std::array<std::atomic<float>, sonoveil::maxChannels> inputPeakLevels {}, inputRmsLevels {};

    std::vector<float> lfeCutoffDictionary;
    std::vector<float> lastChannelGains;

    /** Peak left, RMS left, peak right, RMS right of the last processed block (linear). Written
        once per block by the audio thread (0 for a bypassed block); any thread may read them. */
    std::array<std::atomic<float>, 4> outputLevels {};
    std::atomic<float>& outputPeakLeft = outputLevels[0];
    std::atomic<float>& outputRmsLeft = outputLevels[1];
    std::atomic<float>& outputPeakRight = outputLevels[2];
    std::atomic<float>& outputRmsRight = outputLevels[3];

    /** Momentary loudness (LUFS) of the last processed block; written once per block, read on
        any thread. */
    std::atomic<float> momentaryLoudness { 0.0f };
    int preparedBlockSize = 0, preparedSampleRate = 0;
    std::vector<float> ambienceDictionary;
    std::vector<int> hrtfIntensityDictionary;
    std::vector<StudioInfo*> studioList;
    const int channelCount;
    std::atomic<int> inputLayoutOption { sonoveil::layoutSixteenChannels };
    std::atomic<int> activeInputChannels { 16 };
    const std::array<int, 16> meridelGainIndex = sonoveil::meridelGainIndex;
    std::vector<int> customOrder;
    std::vector<int> channelOrder;
    std::vector<int> soloMuteIndex;

    /** The interface's names for the current order and the solo/mute ranks. */
    std::vector<int>& currentChannelOrder = channelOrder;
    std::vector<int>& speakerRanks = soloMuteIndex;

    std::set<InputLayoutListener*> inputLayoutListeners;
    std::atomic<bool> exclusiveSolo { false };

    /** Raised by the first editor of this processor (atomic exchange); never cleared. */
    std::atomic<bool> editorOpened { false };

    /** The interface's name for the recall gate: a recall that failed in the editor is
        lifted by any later recall that succeeds, and the other way round. */
    std::atomic<bool>& hrtfMissing = profileRecallFailed;

    LimiterCalls limiterCalls;

private:
    void handleAsyncUpdate() override;
    void registerParameterListeners (bool add);
    void applyGain (juce::AudioBuffer<float>& buffer, int channel, int gainIndex, float gainDb, int numSamples) noexcept;
    void updateOutputMeters (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void reactToRoom();
    void configureLimiters();
    void publishChannelOrder() noexcept;
    bool restoreState (const juce::XmlElement& xml);
    void applyRequestedCustomOrder();
    void takeCustomOrderForAudio() noexcept;

    /** The channel order as the audio thread reads it, one atomic entry per host channel. */
    std::array<std::atomic<int>, 16> audioChannelOrder {};

    /** Raised when "surroundLayout" turns "Custom" off the message thread. The audio thread
        takes the custom order for solo, mute and rendering from the next block on; the message
        thread completes the switch (the interface's copies, the event) at its next poll. */
    std::atomic<bool> customOrderRequested { false };

    /** The renderer's ranks of the custom order, made by the audio thread in place. */
    std::vector<int> audioCustomRanks = sonoveil::makeIdentityOrder();

    std::vector<juce::String> listenedIds;
    sonoveil::ProcessingSuspender suspender { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SonoveilAudioProcessor)
};
