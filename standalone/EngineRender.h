#pragma once

#include "standalone/OfflineRenderer.h"

class SonoveilAudioProcessor;
class StandalonePluginHolder;

/** Drives the renderer of a second processor, built from a copy of the running processor's
    state, with that state's settings as the processor's own block processing passes them; the
    steps around that call (gates, input gains, solo and mute, master gain, meters) do not run.

    `initialize` gives the second processor a bus of the file's channels (the layout real time
    takes on that bus), prepares its renderer at the file's rate and only then restores the
    state, so that every response is made at that rate alone, with the state's HRTF variant.
    Message thread. */
class ProcessorRenderTarget final : public OfflineRenderer::Target
{
public:
    explicit ProcessorRenderTarget (const juce::MemoryBlock& state);
    ~ProcessorRenderTarget() override;

    void initialize (int blockSize, int sampleRate, int numChannels) override;
    bool responsesLoaded() override;
    bool isLimiterBypassed() override;
    float getLimiterInputGainDb() override;
    void processBlock (juce::AudioBuffer<float>& buffer, int numSamples, bool limiterBypassed,
                       float limiterInputGainDb) override;

private:
    const juce::MemoryBlock state;
    std::unique_ptr<SonoveilAudioProcessor> processor;
    std::unique_ptr<OfflineRenderer::ConvolutionQueueWatcher> watcher;
};

/** Renders `input` to `output` through a second processor built from the running one's state;
    the running processor keeps serving the device meanwhile. Shows the holder's alert on
    failure. */
void renderWithSecondProcessor (StandalonePluginHolder& holder, const juce::File& input, const juce::File& output);
