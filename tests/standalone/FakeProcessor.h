/*
 * A sixteen-channel test processor that records what each call hands it, so a test can check what
 * the hosting code passed in. prepareToPlay and processBlock store the rate, block size, channel
 * count, MIDI event count and input levels in public fields that the test reads afterwards. A
 * static count of live instances shows when one is created or destroyed. The state round-trips
 * through a tagged string.
 */
#pragma once

#include <BareProcessor.h>

#include <atomic>

/** A processor of sixteen channels in and out that the holder can run without the engine: it
    halves channels 0 and 1 and adds channel 2 to channel 1, so processed output is told apart
    from the unprocessed input. Its state is one number. */
class FakeProcessor final : public sonoveil::test::BareProcessor
{
public:
    FakeProcessor()
        : BareProcessor (BusesProperties()
                             .withInput ("Input", juce::AudioChannelSet::discreteChannels (16), true)
                             .withOutput ("Output", juce::AudioChannelSet::discreteChannels (16), true))
    {
        ++instances;
    }

    ~FakeProcessor() override { --instances; }

    const juce::String getName() const override { return "Fake"; }
    void prepareToPlay (double rate, int samplesPerBlock) override
    {
        preparedRate = rate;
        preparedBlockSize = samplesPerBlock;
        ++prepareCount;
    }
    using juce::AudioProcessor::processBlock;

    /* Input levels are measured before the gains, so they show what arrived. Example: ch0 = 1.0,
       ch1 = 1.0 and ch2 = 0.25 give ch0 0.5 and ch1 0.5 + 0.25 = 0.75, while ch2 and the rest pass
       through unchanged. samplesProcessed adds up across calls; the other fields hold only the
       last block. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        lastChannels = buffer.getNumChannels();
        lastBlockSize = buffer.getNumSamples();
        samplesProcessed += buffer.getNumSamples();
        lastMidiEvents = midi.getNumEvents();

        float inputSum = 0.0f;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            inputSum += buffer.getMagnitude (ch, 0, buffer.getNumSamples());

        lastInputMagnitudeSum = inputSum;
        /* This is zero when the block has fewer than sixteen channels, so a test can tell whether
           the sixteenth channel reached the processor. */
        lastChannel15Peak = buffer.getNumChannels() > 15 ? buffer.getMagnitude (15, 0, buffer.getNumSamples()) : 0.0f;

        buffer.applyGain (0, 0, buffer.getNumSamples(), 0.5f);
        buffer.applyGain (1, 0, buffer.getNumSamples(), 0.5f);
        buffer.addFrom (1, 0, buffer, 2, 0, buffer.getNumSamples());
    }

    void getStateInformation (juce::MemoryBlock& data) override
    {
        /* Example: a stateValue of 7 is written as the string "fake:7". */
        juce::MemoryOutputStream (data, false).writeString ("fake:" + juce::String (stateValue));
    }

    void setStateInformation (const void* data, int size) override
    {
        const auto text = juce::MemoryInputStream (data, (size_t) size, false).readString();

        /* Data without the prefix leaves stateValue unchanged. */
        if (text.startsWith ("fake:"))
            stateValue = text.fromFirstOccurrenceOf ("fake:", false, false).getIntValue();
    }

    int stateValue = 0;
    double preparedRate = 0.0;
    int preparedBlockSize = 0, prepareCount = 0;
    /* These are atomic, so a test can read them on another thread while blocks are processed; the
       fields set in prepareToPlay are plain. */
    std::atomic<int> lastChannels { 0 }, lastBlockSize { 0 }, lastMidiEvents { 0 };
    std::atomic<juce::int64> samplesProcessed { 0 };
    std::atomic<float> lastInputMagnitudeSum { 0.0f }, lastChannel15Peak { 0.0f };
    /* It is initialised after the base class, so it keeps the wrapper type the base held while
       this object was being built. */
    juce::AudioProcessor::WrapperType wrapperAtConstruction = wrapperType;

    /* It counts live objects across every test in the process: construction adds one and
       destruction takes one away. */
    static inline int instances = 0;
};
