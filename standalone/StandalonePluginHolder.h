#pragma once

#include "standalone/HostLookAndFeels.h"
#include "standalone/OfflineRenderer.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <functional>
#include <memory>

/** Owns the processor and the audio device of the standalone application.

    It creates the processor through the plug-in factory, opens the audio device with the stored
    or the default set-up, feeds every device block through the processor itself, mutes the
    device input on request, keeps the processor state and the device set-up in the settings
    file and shows the audio settings dialog.

    Threads: everything but the device callbacks runs on the message thread. The device thread
    takes the holder lock, then the processor's callback lock, and never enters a suspended
    processor. Failures are shown as asynchronous warning alerts; nothing throws. */
class StandalonePluginHolder : private juce::AudioIODeviceCallback,
                               private juce::Timer,
                               private juce::Value::Listener
{
public:
    /** A channel configuration: inputs, then outputs. */
    struct PluginInOuts
    {
        short numIns, numOuts;
    };

    /** What the holder needs from its surroundings besides the settings: the factory of the
        processor (the application passes the plug-in factory), and optionally the device types
        to offer in place of the system's (tests install a device of their own). */
    struct Hooks
    {
        std::function<std::unique_ptr<juce::AudioProcessor>()> createProcessor;
        std::function<void (juce::AudioDeviceManager&)> addDeviceTypes;
    };

    /** The name of the loop-back device that is the default input. */
    static constexpr const char* defaultInputDeviceName = "Halvern Audio Bridge";

    /** The set-up opened while none was chosen explicitly: the loop-back input, the system's
        default output, 48000 Hz, 512 samples. */
    static juce::AudioDeviceManager::AudioDeviceSetup getDefaultSetup();

    StandalonePluginHolder (juce::PropertySet* settingsToUse, bool takeOwnershipOfSettings,
                            const juce::String& preferredDefaultDeviceName,
                            const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                            const juce::Array<PluginInOuts>& channels, bool autoOpenMidiDevices,
                            Hooks hooks);
    ~StandalonePluginHolder() override;

    //==============================================================================================
    /** Creates a processor through the factory and installs it; the previous one is detached
        under the holder lock and destroyed after it. While a device runs, the new processor is
        prepared for it before the device thread can reach it. */
    virtual void createPlugin();
    virtual void deletePlugin() {}

    void reloadPluginState();
    void savePluginState();

    void reloadAudioDeviceState (bool enableAudioInput, const juce::String& preferredDefaultDeviceName,
                                 const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions);
    void saveAudioDeviceState();

    void showAudioSettingsDialog();

    //==============================================================================================
    // State files and the remembered folder.

    void askUserToSaveState (const juce::String& fileSuffix);
    void askUserToLoadState (const juce::String& fileSuffix);
    void askUserToRenderAudioFile();

    /** Renders the input to the output through `target`; on failure shows the alert "Error while
        rendering audio file" with the reason, and nothing is written. */
    bool renderAudioFileThrough (OfflineRenderer::Target& target, const juce::File& input, const juce::File& output);

    /** The holder's part of the reset to the default state: removes "filterState" (and no other
        key) and replaces the processor by a new one with its defaults, prepared for a running
        device. */
    void resetProcessorToDefaultState();

    /** Writes the processor state as the whole file (owner-only, through a temporary file of the
        program's own prefix beside it); false when it cannot be written. */
    bool saveStateToFile (const juce::File& file);
    /** Hands the whole file to the processor; false when it cannot be read. */
    bool loadStateFromFile (const juce::File& file);

    juce::File getLastFile() const;
    void setLastFile (const juce::FileChooser& chooser);
    void setLastFile (const juce::File& file);

    /** "" gives no pattern, ".x" gives "*.x", "x" gives "*.x". */
    static juce::String getFilePatterns (const juce::String& fileSuffix);

    //==============================================================================================
    juce::AudioProcessor* getProcessor() const noexcept { return processor.get(); }
    juce::AudioDeviceManager& getDeviceManager() noexcept { return deviceManager; }
    juce::PropertySet* getSettings() const noexcept { return settings.get(); }
    juce::CriticalSection& getLock() noexcept { return lock; }

    /** Prepares the processor for the running device as a device start does (nothing below 32
        samples or 44100 Hz, or without a device). Runs under the holder lock. */
    void prepareProcessorForCurrentDevice();

    /** Shows a warning alert without waiting; replaceable so that tests can watch it. */
    std::function<void (const juce::String& title, const juce::String& message)> showAlert;

    /** Renders the input file to the output file with a processor built from the running one's
        state; shows the alert on failure. The application sets it (it needs the engine). */
    std::function<void (const juce::File& input, const juce::File& output)> renderAudioFile;

    //==============================================================================================
    /** The value that the settings dialog's toggle, the window's notice and "shouldMuteInput"
        are tied to. */
    juce::Value shouldMuteInput;

    /** The settings dialog's content. */
    class SettingsComponent : public juce::Component
    {
    public:
        SettingsComponent (StandalonePluginHolder& holder, juce::AudioDeviceManager& deviceManager,
                           int maxAudioInputChannels, int maxAudioOutputChannels);
        ~SettingsComponent() override;

        void paint (juce::Graphics& g) override;

    private:
        juce::AudioDeviceSelectorComponent deviceSelector;
        juce::Label shouldMuteLabel;
        juce::ToggleButton shouldMuteButton;
        AudioMidiSettingsLookAndFeel lookAndFeel;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
    };

private:
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}
    void valueChanged (juce::Value& value) override;
    void timerCallback() override;

    void prepareProcessor (juce::AudioProcessor& target, juce::AudioIODevice& device);
    void launchChooser (const juce::String& title, const juce::File& start, const juce::String& patterns,
                        int flags, std::function<void (const juce::FileChooser&)> whenChosen);

    juce::OptionalScopedPointer<juce::PropertySet> settings;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::CriticalSection lock;
    juce::AudioDeviceManager deviceManager;
    juce::Array<PluginInOuts> channelConfiguration;
    std::atomic<bool> inputMuted { false };
    juce::AudioBuffer<float> workBuffer;
    bool autoOpenMidiDevices;
    std::unique_ptr<juce::AudioDeviceManager::AudioDeviceSetup> preferredSetup;
    juce::Array<juce::MidiDeviceInfo> lastMidiDevices;
    Hooks hooks;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StandalonePluginHolder)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandalonePluginHolder)
};
