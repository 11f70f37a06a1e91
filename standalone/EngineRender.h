#pragma once

#include "standalone/OfflineRenderer.h"

class SonoveilAudioProcessor;
class StandalonePluginHolder;

/** Drives a processor's renderer for the offline render with the processor's settings of the
    moment, as its own block processing passes them; the steps around that call (gates, input
    gains, solo and mute, master gain, meters) do not run. Message thread. */
class ProcessorRenderTarget final : public OfflineRenderer::Target
{
public:
    explicit ProcessorRenderTarget (SonoveilAudioProcessor& processorToRender);
    ~ProcessorRenderTarget() override;

    void initialize (int blockSize, int sampleRate) override;
    bool responsesLoaded() override;
    bool isLimiterBypassed() override;
    float getLimiterInputGainDb() override;
    void processBlock (juce::AudioBuffer<float>& buffer, int numSamples, bool limiterBypassed,
                       float limiterInputGainDb) override;

private:
    SonoveilAudioProcessor& processor;
    std::unique_ptr<OfflineRenderer::ConvolutionQueueWatcher> watcher;
};

/** Renders `input` to `output` through a second processor built from the running one's state
    (with 16 channels); the running processor keeps serving the device meanwhile. Shows the
    holder's alert on failure. */
void renderWithSecondProcessor (StandalonePluginHolder& holder, const juce::File& input, const juce::File& output);
