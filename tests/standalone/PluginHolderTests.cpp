/*
 * Checks StandalonePluginHolder against a null audio device type and a fake processor, both
 * injected through the holder's hooks. The areas covered are default device choice, the audio
 * callback's routing and silence rules, the preparation floors, settings persistence, resetting to
 * the default state, state files and the last-used file. Audio is driven by calling deliverBlock
 * on the current null device, which runs the callback at once, and results are read from the
 * device's output buffer and the processor's counters. The holder keeps the fixture's settings
 * object and stores the audio set-up when it is destroyed, so TearDown destroys the holder before
 * the settings.
 */
#include "FakeProcessor.h"
#include "NullAudioDevice.h"
#include "standalone/StandaloneFilterApp.h"
#include "standalone/StandalonePluginHolder.h"
#include <TestFolders.h>

#include <gtest/gtest.h>

namespace
{
    class PluginHolderTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            folder = sonoveil::test::makeTemporaryFolder ("sonoveil-holder");
            ASSERT_TRUE (folder.isDirectory());
            settings = std::make_unique<juce::PropertiesFile> (folder.getChildFile ("test.settings"),
                                                               juce::PropertiesFile::Options());
        }

        void TearDown() override
        {
            // The holder goes first because its destruction still writes into settings.
            holder = nullptr;
            settings = nullptr;
            folder.deleteRecursively();
        }

        // offerLoopBack = false makes the device type leave out the loop-back input; withSettings
        // = false gives the holder no settings object at all.
        void makeHolder (bool offerLoopBack = true, bool withSettings = true)
        {
            StandalonePluginHolder::Hooks hooks;
            hooks.createProcessor = [] { return std::make_unique<FakeProcessor>(); };
            hooks.addDeviceTypes = [offerLoopBack] (juce::AudioDeviceManager& manager)
            {
                manager.addAudioDeviceType (std::make_unique<NullAudioDeviceType> (offerLoopBack));
            };
            holder = std::make_unique<StandalonePluginHolder> (withSettings ? settings.get() : nullptr, false,
                                                               juce::String(), nullptr,
                                                               juce::Array<StandalonePluginHolder::PluginInOuts>(),
                                                               false, std::move (hooks));
            holder->showAlert = [this] (const juce::String& title, const juce::String& message)
            {
                alerts.add (title + ": " + message);
            };
        }

        // Returns the device the manager currently has open. It must be fetched again after each
        // set-up change because reopening replaces the device.
        NullAudioDevice& device()
        {
            auto* d = dynamic_cast<NullAudioDevice*> (holder->getDeviceManager().getCurrentAudioDevice());
            EXPECT_NE (d, nullptr);
            return *d;
        }

        // The processor is fetched again on every call because resetProcessorToDefaultState
        // replaces it.
        FakeProcessor& processor() { return *dynamic_cast<FakeProcessor*> (holder->getProcessor()); }

        void useDevices (const juce::String& input, const juce::String& output, int bufferSize = 512,
                         double rate = 48000.0)
        {
            auto setup = holder->getDeviceManager().getAudioDeviceSetup();
            setup.inputDeviceName = input;
            setup.outputDeviceName = output;
            setup.bufferSize = bufferSize;
            setup.sampleRate = rate;
            setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
            ASSERT_TRUE (holder->getDeviceManager().setAudioDeviceSetup (setup, true).isEmpty());
        }

        // The input mute reaches the device thread through the value's change message, which
        // is normally posted to the message loop; the tests deliver it at once.
        void runMessages()
        {
            // Passing true delivers the change synchronously, so the mute is in effect before the
            // next deliverBlock.
            holder->shouldMuteInput.getValueSource().sendChangeMessage (true);
        }

        // Each channel and sample gets a distinct value, so any routing mistake changes the
        // output. For example, channel 0, sample 10 gives 0.01 + 0.001 = 0.011.
        static float input (int channel, int sample) { return 0.01f * (float) (channel + 1) + 0.0001f * (float) sample; }

        juce::File folder;
        std::unique_ptr<juce::PropertiesFile> settings;
        std::unique_ptr<StandalonePluginHolder> holder;
        juce::StringArray alerts;
    };
}

TEST_F (PluginHolderTest, OpensLoopBackInputAndDefaultOutputAt48kWithoutStoredSetup)
{
    makeHolder();
    const auto setup = holder->getDeviceManager().getAudioDeviceSetup();
    EXPECT_EQ (setup.inputDeviceName, "Halvern Audio Bridge");
    EXPECT_EQ (setup.outputDeviceName, "Null Output");
    EXPECT_EQ (setup.sampleRate, 48000.0);
    EXPECT_EQ (setup.bufferSize, 512);

    // The first device start prepared the processor made for the standalone wrapper.
    EXPECT_EQ (processor().preparedRate, 48000.0);
    EXPECT_EQ (processor().preparedBlockSize, 512);
    EXPECT_EQ (processor().wrapperAtConstruction, juce::AudioProcessor::wrapperType_Standalone);
}

TEST_F (PluginHolderTest, FallsBackToTheDefaultInputWithoutTheLoopBackDevice)
{
    makeHolder (false);
    const auto setup = holder->getDeviceManager().getAudioDeviceSetup();
    EXPECT_EQ (setup.inputDeviceName, "Other Input");
    // The fallback input opens with all 16 of its default channels active.
    EXPECT_EQ (device().getActiveInputChannels().countNumberOfSetBits(), 16);
}

TEST_F (PluginHolderTest, CallbackMatrix)
{
    makeHolder();

    struct Case
    {
        const char* name;
        juce::String input, output;
        bool muted, suspended;
        int blockSize;
        bool expectProcessed, expectSilence;
    };

    // Silence is expected with fewer than two inputs or outputs, with a block larger than the
    // device buffer, or with a muted input. A suspended processor passes the input straight
    // through unless it is muted. A muted input is still processed, but as silence.
    const Case cases[] = {
        { "stereo pair processed",          "Halvern Audio Bridge", "Null Output", false, false, 512, true,  false },
        { "one input gives silence",        "Mono Input",           "Null Output", false, false, 512, false, true },
        { "one output gives silence",       "Halvern Audio Bridge", "Mono Output", false, false, 512, false, true },
        { "muted input reaches as silence", "Halvern Audio Bridge", "Null Output", true,  false, 512, true,  true },
        { "suspended passes the input",     "Halvern Audio Bridge", "Null Output", false, true,  512, false, false },
        { "suspended and muted is silent",  "Halvern Audio Bridge", "Null Output", true,  true,  512, false, true },
        { "block above the buffer silent",  "Halvern Audio Bridge", "Null Output", false, false, 600, false, true },
        { "short block processed",          "Halvern Audio Bridge", "Null Output", false, false, 100, true,  false },
        { "24 inputs, 4 outputs",           "Wide Input",           "Wide Output", false, false, 512, true,  false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case reopens the devices and then applies the mute and the suspension before
        // delivering its block.
        useDevices (c.input, c.output);
        holder->shouldMuteInput = c.muted;
        runMessages();
        processor().suspendProcessing (c.suspended);

        // samplesProcessed accumulates across cases, so only the difference for this block is
        // compared.
        const auto before = processor().samplesProcessed.load();
        auto& d = device();
        d.deliverBlock (c.blockSize, input);
        const auto processedSamples = processor().samplesProcessed.load() - before;

        EXPECT_EQ (processedSamples, c.expectProcessed ? c.blockSize : 0);

        for (int ch = 0; ch < d.outputs.getNumChannels(); ++ch)
        {
            // Every 37th sample is checked, which spreads the checks across the block at low cost.
            for (int i = 0; i < c.blockSize; i += 37)
            {
                const float out = d.outputs.getSample (ch, i);
                float expected = 0.0f;

                // Outputs beyond the first two are always expected to be silent.
                if (ch < 2 && ! c.expectSilence)
                {
                    if (c.expectProcessed)
                        expected = ch == 0 ? 0.5f * input (0, i) : 0.5f * input (1, i) + input (2, i);
                    else
                        expected = input (ch, i);
                }

                ASSERT_NEAR (out, expected, 1.0e-6f) << "channel " << ch << " sample " << i;
            }
        }

        if (c.expectProcessed)
        {
            // The processor always sees sixteen channels, exactly the delivered samples, no MIDI.
            EXPECT_EQ (processor().lastChannels.load(), 16);
            EXPECT_EQ (processor().lastBlockSize.load(), c.blockSize);
            EXPECT_EQ (processor().lastMidiEvents.load(), 0);
        }

        // Clears the suspension so the next case starts unsuspended.
        processor().suspendProcessing (false);
    }
}

TEST_F (PluginHolderTest, ShortBlocksAdvanceTheProcessorOnlyByWhatIsPlayed)
{
    makeHolder();
    auto& d = device();
    const int blocks[] = { 512, 100, 1, 511, 256 };
    juce::int64 delivered = 0;

    for (int n : blocks)
    {
        d.deliverBlock (n, input);
        delivered += n;
        EXPECT_EQ (processor().lastBlockSize.load(), n);
    }

    // The total is 512 + 100 + 1 + 511 + 256 = 1380, which shows that no block was padded to the
    // buffer size.
    EXPECT_EQ (processor().samplesProcessed.load(), delivered);
}

TEST_F (PluginHolderTest, OnlyTheFirstSixteenInputsReachTheProcessor)
{
    makeHolder();
    auto setup = holder->getDeviceManager().getAudioDeviceSetup();
    setup.inputDeviceName = "Wide Input";
    setup.useDefaultInputChannels = false;
    setup.inputChannels.setRange (0, 24, true);
    ASSERT_TRUE (holder->getDeviceManager().setAudioDeviceSetup (setup, true).isEmpty());
    ASSERT_EQ (device().getActiveInputChannels().countNumberOfSetBits(), 24);

    // Channels 16 to 23 carry a huge value; the processor must not see them.
    device().deliverBlock (512, [] (int ch, int) { return ch >= 16 ? 1000.0f : 0.01f * (float) (ch + 1); });
    // Channel 15 carries 0.01 · 16 = 0.16, so it arrives intact while the wider channels are
    // dropped.
    EXPECT_NEAR (processor().lastChannel15Peak.load(), 0.16f, 1.0e-6f);
    // A single channel at 1000 would push this sum far beyond 2.
    EXPECT_LT (processor().lastInputMagnitudeSum.load(), 2.0f);
}

TEST_F (PluginHolderTest, DeviceBelowTheFloorsKeepsThePreviousPreparation)
{
    makeHolder();
    // A 22050 Hz rate is below the floor, so the processor keeps its 48 kHz preparation.
    useDevices ("Halvern Audio Bridge", "Null Output", 512, 22050.0);
    EXPECT_EQ (processor().preparedRate, 48000.0);

    // The work buffer kept its length, so blocks up to it are still processed.
    const auto before = processor().samplesProcessed.load();
    device().deliverBlock (512, input);
    EXPECT_EQ (processor().samplesProcessed.load() - before, 512);

    // A 16-sample buffer is likewise below the floor, and the 512-sample preparation stays.
    useDevices ("Halvern Audio Bridge", "Null Output", 16, 48000.0);
    EXPECT_EQ (processor().preparedBlockSize, 512);

    // A set-up of 256 samples at 44.1 kHz is accepted and triggers a fresh preparation.
    useDevices ("Halvern Audio Bridge", "Null Output", 256, 44100.0);
    EXPECT_EQ (processor().preparedRate, 44100.0);
    EXPECT_EQ (processor().preparedBlockSize, 256);
    device().deliverBlock (512, input); // longer than the new buffer: silent, not processed
    EXPECT_EQ (device().outputs.getMagnitude (0, 0, 512), 0.0f);
}

TEST_F (PluginHolderTest, SettingsKeysRoundTrip)
{
    makeHolder();
    processor().stateValue = 42;
    holder->shouldMuteInput = true;
    holder->savePluginState();
    // Destroying the holder writes the set-up before the keys are read back.
    holder = nullptr;

    // The default set-up is stored as empty text, the mute flag as a bool.
    EXPECT_TRUE (settings->containsKey ("audioSetup"));
    EXPECT_EQ (settings->getValue ("audioSetup"), "");
    EXPECT_TRUE (settings->getBoolValue ("shouldMuteInput"));
    juce::MemoryBlock decoded;
    ASSERT_TRUE (decoded.fromBase64Encoding (settings->getValue ("filterState")));
    // The stored state takes the form "<byte count>.<base64>", and the prefix must equal the
    // decoded size.
    EXPECT_TRUE (settings->getValue ("filterState").startsWith (juce::String ((int) decoded.getSize()) + "."));

    makeHolder();
    EXPECT_EQ (processor().stateValue, 42);
    EXPECT_TRUE ((bool) holder->shouldMuteInput.getValue());
    // Delivers the restored mute to the device thread before the block runs.
    runMessages();
    device().deliverBlock (64, input);
    EXPECT_EQ (processor().lastInputMagnitudeSum.load(), 0.0f); // muted after the restart

    // An explicitly chosen set-up is stored and restored.
    useDevices ("Other Input", "Wide Output", 256, 44100.0);
    // The set-up chosen above is written on destruction, this time as XML.
    holder = nullptr;
    ASSERT_NE (settings->getXmlValue ("audioSetup"), nullptr);

    makeHolder();
    const auto setup = holder->getDeviceManager().getAudioDeviceSetup();
    EXPECT_EQ (setup.inputDeviceName, "Other Input");
    EXPECT_EQ (setup.outputDeviceName, "Wide Output");
    EXPECT_EQ (setup.bufferSize, 256);
    EXPECT_EQ (setup.sampleRate, 44100.0);
}

TEST_F (PluginHolderTest, UnreadableStoredStateLeavesDefaults)
{
    // The values cover empty text, text with no size prefix, a zero size, and a size followed by
    // characters that are not base64. The audio set-up is unparsable in every case, so the default
    // loop-back input must be chosen.
    for (const char* stored : { "", "garbage", "0.", "12.%%%%" })
    {
        SCOPED_TRACE (stored);
        settings->setValue ("filterState", stored);
        settings->setValue ("audioSetup", "<not xml");
        makeHolder();
        EXPECT_EQ (processor().stateValue, 0);
        EXPECT_EQ (holder->getDeviceManager().getAudioDeviceSetup().inputDeviceName, "Halvern Audio Bridge");
        holder = nullptr;
    }
}

TEST_F (PluginHolderTest, WithoutSettingsNothingIsStored)
{
    makeHolder (true, false);
    holder->savePluginState();
    EXPECT_EQ (holder->getDeviceManager().getAudioDeviceSetup().inputDeviceName, "Halvern Audio Bridge");
    holder = nullptr;
    // This is checked after destruction, because destruction is also a point where the holder
    // stores values.
    EXPECT_TRUE (settings->getAllProperties().size() == 0);
}

TEST_F (PluginHolderTest, ResetToDefaultStateRemovesOnlyFilterStateAndKeepsAudioRunning)
{
    makeHolder();
    processor().stateValue = 7;
    holder->savePluginState();
    settings->setValue ("lastStateFile", folder.getChildFile ("x").getFullPathName());
    settings->setValue ("windowX", 10);
    settings->setValue ("windowY", 20);
    settings->setValue ("audioSetup", "");
    settings->setValue ("shouldMuteInput", false);
    // These keys are recorded so the test can prove afterwards that only filterState was removed.
    const auto keysBefore = settings->getAllProperties().getAllKeys();
    const auto* oldProcessor = holder->getProcessor();

    holder->resetProcessorToDefaultState();

    EXPECT_FALSE (settings->containsKey ("filterState"));
    for (const auto& key : keysBefore)
    {
        if (key != "filterState")
        {
            EXPECT_TRUE (settings->containsKey (key)) << key;
        }
    }

    EXPECT_NE (holder->getProcessor(), oldProcessor);
    // Exactly one instance exists, so the old processor was destroyed rather than kept alongside
    // the new one.
    EXPECT_EQ (FakeProcessor::instances, 1);
    EXPECT_EQ (processor().stateValue, 0);
    // The new processor is prepared at the running device's rate without the device being
    // reopened.
    EXPECT_EQ (processor().preparedRate, 48000.0);

    // The device never stopped: the next block runs through the new processor.
    device().deliverBlock (512, input);
    EXPECT_EQ (processor().samplesProcessed.load(), 512);
    EXPECT_NEAR (device().outputs.getSample (0, 10), 0.5f * input (0, 10), 1.0e-6f);
}

TEST_F (PluginHolderTest, StateFilesRoundTripAndReportFailures)
{
    makeHolder();
    processor().stateValue = 5;
    const auto file = folder.getChildFile ("state.bin");
    ASSERT_TRUE (holder->saveStateToFile (file));

    juce::MemoryBlock expected;
    processor().getStateInformation (expected);
    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    // The file holds exactly the processor's raw state bytes.
    EXPECT_EQ (written, expected);

    processor().stateValue = 0;
    EXPECT_TRUE (holder->loadStateFromFile (file));
    EXPECT_EQ (processor().stateValue, 5);

    // A failed load returns false and leaves the current state as it was.
    EXPECT_FALSE (holder->loadStateFromFile (folder.getChildFile ("missing.bin")));
    EXPECT_EQ (processor().stateValue, 5);

    const auto notAFolder = folder.getChildFile ("plain");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));
    // The parent of this path is a file, so the save cannot succeed and must report failure.
    EXPECT_FALSE (holder->saveStateToFile (notAFolder.getChildFile ("state.bin")));
}

// A state file saved in a music folder sits among the user's own files, some named like
// temporary files: neither a save there nor the next start touches any of them.
TEST_F (PluginHolderTest, SavesAndStartsLeaveTheUsersLookAlikeFilesAlone)
{
    const auto music = folder.getChildFile ("music");
    ASSERT_TRUE (music.createDirectory());
    const auto state = music.getChildFile ("mix.wav");
    juce::Array<juce::File> usersOwn;

    // The names look like temporary or backup files. Their 30-day-old modification time means an
    // age-based cleanup would see them as stale.
    for (const auto* name : { "mix.wav.backup", "mix.wav.take02", "mix_temp1.wav", ".mix_temp1.wav", "mix.wav.Zz09yX" })
    {
        const auto file = music.getChildFile (name);
        ASSERT_TRUE (file.replaceWithText ("the user's"));
        file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (30));
        usersOwn.add (file);
    }

    makeHolder();
    ASSERT_TRUE (holder->saveStateToFile (state));
    holder->setLastFile (state);
    // Runs the cleanup as the next start would, with the state file recorded as the last file.
    StandaloneFilterApp::removeKilledSaves (*settings);

    for (const auto& file : usersOwn)
        EXPECT_TRUE (file.existsAsFile()) << file.getFileName();

    // The count is the user's five files plus the saved state, so no temporary file is left and
    // none of the user's files is gone.
    EXPECT_EQ (music.getNumberOfChildFiles (juce::File::findFiles), usersOwn.size() + 1);
}

TEST_F (PluginHolderTest, LastFileStartsInDocumentsAndFollowsChoices)
{
    makeHolder();
    EXPECT_EQ (holder->getLastFile(), juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));

    // A relative stored path is ignored, and the Documents folder is returned instead.
    settings->setValue ("lastStateFile", "relative/path");
    EXPECT_EQ (holder->getLastFile(), juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));

    const auto chosen = folder.getChildFile ("mix.wav");
    holder->setLastFile (chosen);
    EXPECT_EQ (settings->getValue ("lastStateFile"), chosen.getFullPathName());
    EXPECT_EQ (holder->getLastFile(), chosen);

    // An empty suffix gives an empty pattern; a suffix with or without a leading dot gives the
    // same "*.state".
    const std::pair<const char*, const char*> patterns[] = { { "", "" }, { ".state", "*.state" }, { "state", "*.state" } };
    for (const auto& [suffix, pattern] : patterns)
        EXPECT_EQ (StandalonePluginHolder::getFilePatterns (suffix), pattern);
}
