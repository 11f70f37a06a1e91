/*
 * Hosts one audio processor as a standalone application. The constructor adds the hooks' device
 * types, creates the processor through the factory, registers itself as the device callback and
 * only then opens the device, so audioDeviceAboutToStart prepares the processor. Each device block
 * is copied into a work buffer of workChannels channels, processed in place and written to the
 * first two outputs. The processor pointer is shared with the device thread under the holder lock,
 * and createPlugin swaps it under that lock after preparing the new one outside it. Processor
 * state is kept in the settings as base64 text, the device set-up as XML, and file dialogs run
 * asynchronously through one member chooser.
 */
#include "standalone/StandalonePluginHolder.h"

#include "identity/platform/DataFolder.h"

namespace
{
    // The processor always sees this many channels, whatever the device delivers; device inputs
    // beyond it are dropped and only channels 0 and 1 reach the outputs.
    constexpr int workChannels = 16;
    // Floors for preparation: a device reporting fewer samples per block or a lower rate (for
    // example 16 samples at 48000 Hz, or 256 samples at 22050 Hz) leaves the processor as it was
    // prepared before.
    constexpr int minimumBlockSize = 32;
    constexpr double minimumSampleRate = 44100.0;

    // Settings key of the processor state, stored as base64 text; resetProcessorToDefaultState
    // removes this key and no other.
    const juce::Identifier filterStateKey ("filterState");

    // The same rule the device manager applies at start-up: keep the current type while it
    // offers devices, else take the first type that does.
    juce::AudioIODeviceType* typeThatWillOpen (juce::AudioDeviceManager& manager)
    {
        // A type counts when it lists at least one input device name or one output device name.
        const auto hasDevices = [] (juce::AudioIODeviceType* type)
        {
            return ! type->getDeviceNames (true).isEmpty() || ! type->getDeviceNames (false).isEmpty();
        };

        // The current type comes first, so a type that was chosen explicitly is kept while it
        // still lists devices.
        if (auto* current = manager.getCurrentDeviceTypeObject(); current != nullptr && hasDevices (current))
            return current;

        // Otherwise the first type, in the manager's order, that lists any device.
        for (auto* type : manager.getAvailableDeviceTypes())
            if (hasDevices (type))
                return type;

        // Null when no type lists devices; the caller then treats the preferred input as
        // unavailable.
        return nullptr;
    }
}

juce::AudioDeviceManager::AudioDeviceSetup StandalonePluginHolder::getDefaultSetup()
{
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    // An empty output name leaves the choice of output to the device manager.
    setup.outputDeviceName = {};
    setup.inputDeviceName = defaultInputDeviceName;
    setup.sampleRate = 48000.0;
    setup.bufferSize = 512;
    setup.useDefaultInputChannels = true;
    setup.useDefaultOutputChannels = true;
    return setup;
}

StandalonePluginHolder::StandalonePluginHolder (juce::PropertySet* settingsToUse, bool takeOwnershipOfSettings,
                                                const juce::String& preferredDefaultDeviceName,
                                                const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                                const juce::Array<PluginInOuts>& channels, bool autoOpenMidi,
                                                Hooks hooksToUse)
    : settings (settingsToUse, takeOwnershipOfSettings),
      channelConfiguration (channels),
      autoOpenMidiDevices (autoOpenMidi),
      hooks (std::move (hooksToUse))
{
    // createPlugin calls the factory without checking it, so a factory is required.
    jassert (hooks.createProcessor != nullptr);

    // The default alert; tests can replace the member after construction.
    showAlert = [] (const juce::String& title, const juce::String& message)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
    };

    // The device types are added before the device opens below, so initialise can choose among
    // them.
    if (hooks.addDeviceTypes != nullptr)
        hooks.addDeviceTypes (deviceManager);

    // Registered first so that inputMuted, which the device thread reads, follows each later
    // change of the shared value, including the one restored from the settings.
    shouldMuteInput.addListener (this);
    shouldMuteInput = false;

    // The processor must exist before the channel counts and the device set-up below are derived
    // from it; no device is open yet, so it is not prepared here.
    createPlugin();

    // The first channel configuration wins over the processor's main bus; for example a
    // configuration of {0, 2} opens the device without input even for a processor with a stereo
    // input.
    const int inputChannelsNeeded = channelConfiguration.isEmpty()
                                        ? (processor != nullptr ? processor->getMainBusNumInputChannels() : 0)
                                        : channelConfiguration.getReference (0).numIns;

    // Without a set-up from the caller, the default set-up is used.
    preferredSetup = std::make_unique<juce::AudioDeviceManager::AudioDeviceSetup> (
        preferredSetupOptions != nullptr ? *preferredSetupOptions : getDefaultSetup());

    // No platform here asks for an audio-input permission, so the start completes at once. The
    // callback is registered before the device opens, so the first start prepares the processor.
    deviceManager.addAudioCallback (this);
    // Input is enabled only when at least one input channel is needed.
    reloadAudioDeviceState (inputChannelsNeeded > 0, preferredDefaultDeviceName, preferredSetup.get());
    // Applies the stored state to the processor that was just created.
    reloadPluginState();

    // MIDI polling runs only on request; each tick enables newly attached inputs and disables
    // vanished ones.
    if (autoOpenMidiDevices)
        startTimer (500);
}

StandalonePluginHolder::~StandalonePluginHolder()
{
    // The timer stops first, so no MIDI poll touches the device manager while the holder is torn
    // down.
    stopTimer();
    deletePlugin();
    // Saved while the device is still open, so the stored XML reflects the set-up in use.
    saveAudioDeviceState();
    // The callback is removed before the device closes, so the device thread stops calling into
    // this object before its members are destroyed.
    deviceManager.removeAudioCallback (this);
    deviceManager.closeAudioDevice();
    shouldMuteInput.removeListener (this);
}

//==================================================================================================
void StandalonePluginHolder::createPlugin()
{
    // The wrapper type is set only around the factory call, so only this processor is created as
    // standalone.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto newProcessor = hooks.createProcessor();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    // A factory that returns null leaves the current processor in place.
    if (newProcessor == nullptr)
        return;

    // Only the main buses stay enabled, matching the single buffer the device callback hands over.
    newProcessor->disableNonMainBuses();
    // Gives the new processor a rate and a block size before any device prepares it.
    newProcessor->setRateAndBufferSizeDetails (44100.0, 512);

    // The device thread cannot reach the new processor yet, so it is prepared without holding
    // the lock; the old one keeps playing meanwhile.
    if (auto* device = deviceManager.getCurrentAudioDevice(); device != nullptr && device->isPlaying())
        prepareProcessor (*newProcessor, *device);

    // Receives the old processor in the swap so that it is destroyed after the lock is released.
    std::unique_ptr<juce::AudioProcessor> previous;

    {
        // The swap is the only step the device thread can observe, and holding the lock keeps a
        // block from running while the pointer changes.
        const juce::ScopedLock sl (lock);
        previous = std::move (processor);
        processor = std::move (newProcessor);
    }

    previous.reset(); // destroyed outside the lock: the device thread never runs it again
}

void StandalonePluginHolder::resetProcessorToDefaultState()
{
    // Runs before the settings key is removed and the replacement is created; in this class it
    // does nothing.
    deletePlugin(); // the old processor lives until it is replaced

    if (settings != nullptr)
        settings->removeValue (filterStateKey.toString());

    // The new processor keeps its own defaults; no stored state is applied to it here.
    createPlugin();
}

void StandalonePluginHolder::reloadPluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    juce::MemoryBlock data;

    // State is applied only when the stored text decodes to a non-empty block; text that fails to
    // decode leaves the processor's defaults.
    if (data.fromBase64Encoding (settings->getValue (filterStateKey.toString())) && data.getSize() > 0)
        processor->setStateInformation (data.getData(), (int) data.getSize());
}

void StandalonePluginHolder::savePluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    juce::MemoryBlock data;
    // Stored as base64 text so that the binary state fits in the text-based property set.
    processor->getStateInformation (data);
    settings->setValue (filterStateKey.toString(), data.toBase64Encoding());
}

void StandalonePluginHolder::reloadAudioDeviceState (bool enableAudioInput, const juce::String& preferredDefaultDeviceName,
                                                     const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions)
{
    // Null when no set-up was saved; initialise then works from the preferred set-up.
    std::unique_ptr<juce::XmlElement> savedState;

    if (settings != nullptr)
    {
        savedState = settings->getXmlValue ("audioSetup");
        // Restores the mute flag, which reaches inputMuted through valueChanged.
        shouldMuteInput.setValue (settings->getBoolValue ("shouldMuteInput", false));
    }

    // Channel counts come from the processor's main buses unless a channel configuration was
    // given; then its first entry wins.
    int totalInChannels = processor != nullptr ? processor->getMainBusNumInputChannels() : 0;
    int totalOutChannels = processor != nullptr ? processor->getMainBusNumOutputChannels() : 0;

    if (! channelConfiguration.isEmpty())
    {
        totalInChannels = channelConfiguration.getReference (0).numIns;
        totalOutChannels = channelConfiguration.getReference (0).numOuts;
    }

    // Without the loop-back device the system's default input stands in for it.
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    // By default the caller's set-up is passed through unchanged.
    const juce::AudioDeviceManager::AudioDeviceSetup* setupToUse = preferredSetupOptions;

    // Only a named input is checked against the available devices.
    if (preferredSetupOptions != nullptr && preferredSetupOptions->inputDeviceName.isNotEmpty())
    {
        // Checked against the type that will actually open, since the device manager has not
        // chosen one yet; a preferred input missing from that type's input list yields a copy with
        // an empty input name, which leaves the input to the device manager.
        if (auto* type = typeThatWillOpen (deviceManager);
            type == nullptr || ! type->getDeviceNames (true).contains (preferredSetupOptions->inputDeviceName))
        {
            setup = *preferredSetupOptions;
            setup.inputDeviceName = {};
            setupToUse = &setup;
        }
    }

    // The error text is not shown: a set-up that cannot be restored falls back to the default.
    deviceManager.initialise (enableAudioInput ? totalInChannels : 0, totalOutChannels, savedState.get(), true,
                              preferredDefaultDeviceName, setupToUse);
}

void StandalonePluginHolder::saveAudioDeviceState()
{
    if (settings == nullptr)
        return;

    const auto state = deviceManager.createStateXml(); // null while no set-up was chosen explicitly
    settings->setValue ("audioSetup", state.get());
    // The mute flag is stored beside the set-up and read back by reloadAudioDeviceState.
    settings->setValue ("shouldMuteInput", (bool) shouldMuteInput.getValue());
}

//==================================================================================================
void StandalonePluginHolder::prepareProcessor (juce::AudioProcessor& target, juce::AudioIODevice& device)
{
    // The same floors as audioDeviceAboutToStart, so preparing here matches what a device start
    // would do.
    const int blockSize = device.getCurrentBufferSizeSamples();
    const double sampleRate = device.getCurrentSampleRate();

    if (blockSize < minimumBlockSize || sampleRate < minimumSampleRate)
        return;

    target.prepareToPlay (sampleRate, blockSize);
}

void StandalonePluginHolder::prepareProcessorForCurrentDevice()
{
    // Held for the whole preparation, so the device thread cannot process a block during
    // prepareToPlay.
    const juce::ScopedLock sl (lock);

    if (auto* device = deviceManager.getCurrentAudioDevice(); device != nullptr && processor != nullptr)
        prepareProcessor (*processor, *device);
}

void StandalonePluginHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // Runs when the device starts; the work buffer is sized here before the lock is taken.
    const int blockSize = device->getCurrentBufferSizeSamples();
    const double sampleRate = device->getCurrentSampleRate();

    // Below the floors the processor keeps its previous preparation.
    if (blockSize < minimumBlockSize || sampleRate < minimumSampleRate)
        return;

    // Reallocated only when the block size changed, for example from 512 to 256 samples; the
    // channel count is fixed at workChannels.
    if (workBuffer.getNumSamples() != blockSize || workBuffer.getNumChannels() != workChannels)
        workBuffer.setSize (workChannels, blockSize);

    // Cleared so that no samples from an earlier run reach the first block.
    workBuffer.clear();

    // Taken only around prepareToPlay, so preparation never overlaps a block on the device thread.
    const juce::ScopedLock sl (lock);

    if (processor != nullptr)
        processor->prepareToPlay (sampleRate, blockSize);
}

void StandalonePluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                               float* const* outputChannelData, int numOutputChannels,
                                                               int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    // Fewer than two inputs or outputs, or a block longer than the prepared buffer (1024 samples
    // against 512, say), gives silence instead of processing.
    if (numInputChannels < 2 || numOutputChannels < 2 || numSamples > workBuffer.getNumSamples())
    {
        for (int ch = 0; ch < numOutputChannels; ++ch)
            if (outputChannelData[ch] != nullptr)
                juce::FloatVectorOperations::clear (outputChannelData[ch], numSamples);

        return;
    }

    workBuffer.clear(); // skipped when the buffer is known to be clear

    // While muted, the work buffer stays cleared, so the processor runs on silence; a relaxed load
    // suffices because the flag guards no other data.
    if (! inputMuted.load (std::memory_order_relaxed))
        for (int ch = 0; ch < juce::jmin (numInputChannels, workChannels); ++ch)
            if (inputChannelData[ch] != nullptr)
                workBuffer.copyFrom (ch, 0, inputChannelData[ch], numSamples);

    {
        const juce::ScopedLock sl (lock);

        if (processor != nullptr)
        {
            // Taken inside the holder lock, in the order the class requires, so a caller holding
            // the processor's callback lock keeps this block out.
            const juce::ScopedLock callbackLock (processor->getCallbackLock());

            if (! processor->isSuspended())
            {
                // Exactly the delivered samples: a full-length block would move the engine's
                // timeline (ramps, meters, limiter, convolution) ahead of what is played.
                juce::AudioBuffer<float> block (workBuffer.getArrayOfWritePointers(), workChannels, numSamples);
                // The processor receives no MIDI events from this callback.
                juce::MidiBuffer midi;
                processor->processBlock (block, midi);
            }
        }
    }

    // The first two work channels go to the first two outputs, further outputs are silenced, and
    // null output pointers are skipped.
    for (int ch = 0; ch < numOutputChannels; ++ch)
    {
        if (outputChannelData[ch] == nullptr)
            continue;

        if (ch < 2)
            juce::FloatVectorOperations::copy (outputChannelData[ch], workBuffer.getReadPointer (ch), numSamples);
        else
            juce::FloatVectorOperations::clear (outputChannelData[ch], numSamples);
    }
}

// Copies the shared Value into an atomic, because the device thread reads only the atomic.
void StandalonePluginHolder::valueChanged (juce::Value& value)
{
    inputMuted.store ((bool) value.getValue());
}

void StandalonePluginHolder::timerCallback()
{
    // The whole list is compared, so any difference, even a reordering, runs both passes below.
    const auto newDevices = juce::MidiInput::getAvailableDevices();

    if (newDevices == lastMidiDevices)
        return;

    // Vanished devices are disabled first, then each newly seen device is enabled; devices present
    // both times keep whatever state they had.
    for (const auto& old : lastMidiDevices)
        if (! newDevices.contains (old))
            deviceManager.setMidiInputDeviceEnabled (old.identifier, false);

    for (const auto& added : newDevices)
        if (! lastMidiDevices.contains (added))
            deviceManager.setMidiInputDeviceEnabled (added.identifier, true);

    lastMidiDevices = newDevices;
}

//==================================================================================================
void StandalonePluginHolder::showAudioSettingsDialog()
{
    // Limits for the device selector: the first channel configuration gives a starting value, and
    // the processor's bus default layouts override it.
    int maxNumInputs = 0, maxNumOutputs = 0;

    if (! channelConfiguration.isEmpty())
    {
        // jmax keeps negative counts from the short fields away from the selector.
        maxNumInputs = juce::jmax (0, (int) channelConfiguration.getReference (0).numIns);
        maxNumOutputs = juce::jmax (0, (int) channelConfiguration.getReference (0).numOuts);
    }

    if (processor != nullptr)
    {
        // An existing bus wins over the configuration; for example a configuration of {1, 1} with
        // a stereo input bus allows 2 inputs.
        if (auto* bus = processor->getBus (true, 0))
            maxNumInputs = bus->getDefaultLayout().size();

        if (auto* bus = processor->getBus (false, 0))
            maxNumOutputs = bus->getDefaultLayout().size();
    }

    // The background colour is read from the content before setOwned hands the content to the
    // dialog.
    auto content = std::make_unique<SettingsComponent> (*this, deviceManager, maxNumInputs, maxNumOutputs);
    juce::DialogWindow::LaunchOptions options;
    options.dialogBackgroundColour = content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.content.setOwned (content.release());
    options.dialogTitle = TRANS ("Audio/MIDI Settings");
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    // Returns at once; the dialog owns its content and runs without blocking the caller.
    options.launchAsync();
}

// The selector asks for at least one input channel and two output channels, shows channels as
// stereo pairs and offers no MIDI selectors.
StandalonePluginHolder::SettingsComponent::SettingsComponent (StandalonePluginHolder& holder,
                                                              juce::AudioDeviceManager& manager,
                                                              int maxAudioInputChannels, int maxAudioOutputChannels)
    : deviceSelector (manager, 1, maxAudioInputChannels, 2, maxAudioOutputChannels, false, false, true, false),
      shouldMuteLabel ("Feedback loop:", TRANS ("Feedback loop:")),
      shouldMuteButton (TRANS ("Mute audio input"))
{
    setSize (500, 550);
    setOpaque (true);

    shouldMuteButton.setClickingTogglesState (true);
    // referTo shares the holder's Value, so the toggle, the window's notice and inputMuted change
    // together.
    shouldMuteButton.getToggleStateValue().referTo (holder.shouldMuteInput);

    addAndMakeVisible (deviceSelector);
    addAndMakeVisible (shouldMuteButton);
    addAndMakeVisible (shouldMuteLabel);
    // Attached on the left of the toggle.
    shouldMuteLabel.attachToComponent (&shouldMuteButton, true);

    lookAndFeel.setColour (juce::ListBox::outlineColourId, juce::Colours::white.withAlpha (0.2f));
    lookAndFeel.setColour (juce::ListBox::backgroundColourId, juce::Colours::black);
    lookAndFeel.setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xff1a1a1a));
    // While the dialog exists every component without its own look-and-feel draws with it.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    // Bounds follow the 500-pixel width: the toggle starts at x 175 and is 300 wide, and the
    // selector spans the full width below it.
    const int width = getWidth();
    shouldMuteButton.setBounds ((int) (0.35 * width), 12, (int) (0.6 * width), 24);
    deviceSelector.setBounds (0, 36, width, 500);
}

StandalonePluginHolder::SettingsComponent::~SettingsComponent()
{
    // Clears the global default set in the constructor, so no component keeps drawing with this
    // dialog's look-and-feel once it is gone.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void StandalonePluginHolder::SettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

//==================================================================================================
juce::String StandalonePluginHolder::getFilePatterns (const juce::String& fileSuffix)
{
    if (fileSuffix.isEmpty())
        return {};

    return (fileSuffix.startsWith (".") ? "*" : "*.") + fileSuffix;
}

juce::File StandalonePluginHolder::getLastFile() const
{
    if (settings != nullptr)
    {
        const auto path = settings->getValue ("lastStateFile");

        // Only an absolute stored path is used; anything else falls back to the documents folder.
        if (juce::File::isAbsolutePath (path))
            return juce::File (path);
    }

    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

void StandalonePluginHolder::setLastFile (const juce::File& file)
{
    if (settings != nullptr)
        settings->setValue ("lastStateFile", file.getFullPathName());
}

void StandalonePluginHolder::setLastFile (const juce::FileChooser& fileChooser)
{
    // Records the chosen result; launchChooser calls back only when a file was chosen.
    setLastFile (fileChooser.getResult());
}

bool StandalonePluginHolder::saveStateToFile (const juce::File& file)
{
    // Without a processor nothing is written and false is returned.
    if (processor == nullptr)
        return false;

    juce::MemoryBlock data;
    processor->getStateInformation (data);

    // Written beside the file and moved over it once complete; that also clears what a killed
    // save left, and only that: the folder is the user's.
    return sonoveil::platform::replaceFileAtomically (file, data.getData(), data.getSize());
}

bool StandalonePluginHolder::loadStateFromFile (const juce::File& file)
{
    juce::MemoryBlock data;

    // An unreadable file returns false and leaves the processor untouched.
    if (! file.loadFileAsData (data))
        return false;

    // Returns true even without a processor, since the file itself was read.
    if (processor != nullptr)
        processor->setStateInformation (data.getData(), (int) data.getSize());

    return true;
}

void StandalonePluginHolder::launchChooser (const juce::String& title, const juce::File& start,
                                            const juce::String& patterns, int flags,
                                            std::function<void (const juce::FileChooser&)> whenChosen)
{
    // Asynchronous: the message loop keeps running while the dialog is open.
    chooser = std::make_unique<juce::FileChooser> (title, start, patterns);
    // The chooser is a member so that it lives until its callback runs, and launching another
    // replaces it; cancelling leaves the state and the remembered file alone.
    chooser->launchAsync (flags, [whenChosen = std::move (whenChosen)] (const juce::FileChooser& fc)
    {
        if (fc.getResult() != juce::File())
            whenChosen (fc);
    });
}

void StandalonePluginHolder::askUserToSaveState (const juce::String& fileSuffix)
{
    launchChooser (TRANS ("Save current state"), getLastFile(), getFilePatterns (fileSuffix),
                   juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting,
                   [this] (const juce::FileChooser& fc)
                   {
                       // The folder is remembered before the save, so it is kept even when writing
                       // fails.
                       setLastFile (fc);

                       if (! saveStateToFile (fc.getResult()))
                           showAlert (TRANS ("Error while saving"), TRANS ("Couldn't write to the specified file!"));
                   });
}

void StandalonePluginHolder::askUserToLoadState (const juce::String& fileSuffix)
{
    launchChooser (TRANS ("Load a saved state"), getLastFile(), getFilePatterns (fileSuffix),
                   juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                   [this] (const juce::FileChooser& fc)
                   {
                       // Remembered before loading, so a failed load still keeps the chosen
                       // folder.
                       setLastFile (fc);

                       if (! loadStateFromFile (fc.getResult()))
                           showAlert (TRANS ("Error while loading"), TRANS ("Couldn't read from the specified file!"));
                   });
}

void StandalonePluginHolder::askUserToRenderAudioFile()
{
    // The input and output dialogs share these patterns.
    const juce::String patterns ("*.wav;*.wave;*.aif;*.aiff");

    launchChooser (TRANS ("Select an audio file to load"), getLastFile(), patterns,
                   juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                   [this, patterns] (const juce::FileChooser& inputChooser)
                   {
                       // Only the input choice updates the remembered file.
                       setLastFile (inputChooser);
                       const auto input = inputChooser.getResult();

                       // The output choice is not remembered. The next dialog opens once this
                       // one's callback has returned and its chooser may be replaced.
                       juce::MessageManager::callAsync ([weakThis = juce::WeakReference<StandalonePluginHolder> (this),
                                                         input, patterns]
                       {
                           // The holder may be destroyed between the two dialogs; then nothing
                           // more happens.
                           auto* self = weakThis.get();

                           if (self == nullptr)
                               return;

                           self->launchChooser (TRANS ("Select an audio file to save"), self->getLastFile(), patterns,
                                          juce::FileBrowserComponent::saveMode
                                              | juce::FileBrowserComponent::canSelectFiles
                                              | juce::FileBrowserComponent::warnAboutOverwriting,
                                          [self, input] (const juce::FileChooser& outputChooser)
                                          {
                                              // Nothing is rendered unless the application
                                              // installed renderAudioFile.
                                              if (self->renderAudioFile != nullptr)
                                                  self->renderAudioFile (input, outputChooser.getResult());
                                          });
                       });
                   });
}

bool StandalonePluginHolder::renderAudioFileThrough (OfflineRenderer::Target& target, const juce::File& input,
                                                     const juce::File& output)
{
    // A new renderer for each call; its errorMessage explains a failure in the alert.
    OfflineRenderer renderer;

    if (renderer.render (input.getFullPathName(), output.getFullPathName(), target))
        return true;

    showAlert (TRANS ("Error while rendering audio file"), renderer.errorMessage);
    return false;
}
