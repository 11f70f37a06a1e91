// The offline render through a real processor, against the real-time output of the processor
// whose state it renders: the file carries what the user hears, less the master gain.

#include "standalone/EngineRender.h"
#include "engine/SonoveilAudioProcessor.h"

#include "identity/EncipheredFile.h"
#include "identity/SabrelAPI.h"
#include "identity/platform/DataFolder.h"

#include <RendererSettling.h>
#include <TestFolders.h>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
using sonoveil::test::ScopedProgramFolder;

constexpr int hostBlockSize = 512;
constexpr float masterGainDb = -6.0f;
constexpr int intensity = 3;          // a clear-field variant of the profile, not its plain set

/** A program folder with the generated asset library and one user whose enciphered profile is
    a small SOFA set with every clear-field variant. */
struct ProgramWithProfile
{
    ScopedProgramFolder folder;

    ProgramWithProfile()
    {
        const juce::File program (getPresetsFolderPath());
        sonoveil::platform::createPrivateFolder (program);
        juce::File (SONOVEIL_RENDERER_ASSET_LIBRARY).copyFileTo (program.getChildFile (getAssetsFileName()));

        juce::MemoryBlock profile;
        EXPECT_TRUE (juce::File (SONOVEIL_SOFA_FIXTURE_DIR).getChildFile ("clicks_full.sofa").loadFileAsData (profile));
        EXPECT_TRUE (sonoveil::cipher::writeFile (program.getChildFile ("ann-profile"), getEncryptionKeyData(),
                                                  profile.getData(), profile.getSize()));
    }

    static void addUser (PersistenceManager& bank)
    {
        juce::ValueTree user ("preset");
        user.setProperty ("profileName", "ann@example.com", nullptr);
        user.setProperty ("isGenericMode", false, nullptr);
        user.setProperty ("hrtf_id", "ann-profile", nullptr);
        bank.bank.appendChild (user, nullptr);
    }
};

void setPlain (SonoveilAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

juce::AudioBuffer<float> makeNoise (int channels, int length, float amplitude)
{
    juce::Random random (2024);
    juce::AudioBuffer<float> buffer (channels, length);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

    return buffer;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples, int rate)
{
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) samples.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    juce::AudioBuffer<float> samples;

    if (reader != nullptr)
    {
        samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
    }

    return samples;
}

/** The input through the processor as a host plays it, in blocks of 512 (the last one shorter):
    the output pair, and the deepest gain reduction the limiter showed meanwhile. */
juce::AudioBuffer<float> play (SonoveilAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                               double& deepestReductionDb)
{
    const int channels = input.getNumChannels();
    juce::AudioBuffer<float> block (juce::jlimit (1, 16, channels), hostBlockSize);
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    juce::MidiBuffer midi;
    deepestReductionDb = 0.0;

    for (int position = 0; position < input.getNumSamples(); position += hostBlockSize)
    {
        const int n = juce::jmin (hostBlockSize, input.getNumSamples() - position);
        juce::AudioBuffer<float> piece (block.getArrayOfWritePointers(), channels, n);

        for (int ch = 0; ch < channels; ++ch)
            piece.copyFrom (ch, 0, input, ch, position, n);

        processor.processBlock (piece, midi);
        deepestReductionDb = juce::jmin (deepestReductionDb, processor.getLimiterGainReductionDb());

        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, position, piece, ch, 0, n);
    }

    return output;
}

float peakDb (const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = juce::jmax (peak, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));

    return juce::Decibels::gainToDecibels (peak, -400.0f);
}

struct Bus
{
    const char* name;
    juce::AudioChannelSet set;
};
}

// Three rates by three buses: the file rendered offline equals, with the master gain taken out,
// what the processor whose state it was given plays in real time, within -90 dBFS.
TEST (EngineRender, TheRenderWritesWhatRealTimePlays)
{
    ProgramWithProfile program;
    const juce::File folder (getPresetsFolderPath());

    const Bus buses[] = { { "stereo", juce::AudioChannelSet::stereo() },
                          { "5.1", juce::AudioChannelSet::create5point1() },
                          { "7.1.4", juce::AudioChannelSet::create7point1point4() } };

    for (const int rate : { 44100, 48000, 96000 })
    {
        for (const auto& bus : buses)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + bus.name);

            // The user's processor, playing on a bus of the file's layout with a profile that has
            // clear-field variants; then the user picks an intensity that selects one, turns the
            // master gain down and sets the limiter to work on this signal.
            SonoveilAudioProcessor live (16);
            ProgramWithProfile::addUser (live.renderer.userBank);
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (bus.set);
            layout.outputBuses.add (bus.set);
            ASSERT_TRUE (live.setBusesLayout (layout));

            live.prepareToPlay (rate, hostBlockSize);
            live.apiHelper.noUserStored = false;
            live.presetsNotSaved = false;
            ASSERT_FALSE (live.profileRecallFailed.load());

            setPlain (live, sonoveil::paramIds::hrtfIntensity, (float) intensity);
            setPlain (live, sonoveil::paramIds::masterGain, masterGainDb);
            setPlain (live, sonoveil::paramIds::pklLimiterBypass, 0.0f);
            setPlain (live, sonoveil::paramIds::pklLimiterThreshold, -12.0f);
            ASSERT_TRUE (sonoveil::test::settleRenderer (live, bus.set.size(), hostBlockSize));

            const auto input = makeNoise (bus.set.size(), rate / 4 + 100, 0.8f);
            const auto name = juce::String (rate) + "-" + juce::String (bus.set.size());
            const auto inputFile = folder.getChildFile ("in-" + name + ".wav");
            const auto outputFile = folder.getChildFile ("out-" + name + ".wav");
            writeWav (inputFile, input, rate);

            // "Render audio file..." with the running processor's state.
            {
                juce::MemoryBlock state;
                live.getStateInformation (state);
                ProcessorRenderTarget target (state);
                OfflineRenderer renderer;
                ASSERT_TRUE (renderer.render (inputFile.getFullPathName(), outputFile.getFullPathName(), target))
                    << renderer.errorMessage;
            }

            double deepestReductionDb = 0.0;
            auto heard = play (live, input, deepestReductionDb);
            heard.applyGain (juce::Decibels::decibelsToGain (-masterGainDb));
            EXPECT_LT (deepestReductionDb, -1.0) << "the limiter did not work";
            EXPECT_GT (peakDb (heard), -30.0f);

            const auto rendered = readWav (outputFile);
            ASSERT_EQ (rendered.getNumChannels(), 2);
            ASSERT_EQ (rendered.getNumSamples(), heard.getNumSamples());

            auto difference = rendered;

            for (int ch = 0; ch < 2; ++ch)
                difference.addFrom (ch, 0, heard, ch, 0, heard.getNumSamples(), -1.0f);

            EXPECT_LT (peakDb (difference), -90.0f);
        }
    }
}
