#include "standalone/EngineRender.h"

#include "engine/SonoveilAudioProcessor.h"
#include "standalone/StandalonePluginHolder.h"

ProcessorRenderTarget::ProcessorRenderTarget (SonoveilAudioProcessor& processorToRender)
    : processor (processorToRender)
{
}

ProcessorRenderTarget::~ProcessorRenderTarget() = default;

void ProcessorRenderTarget::initialize (int blockSize, int sampleRate)
{
    processor.renderer.initialize (blockSize, sampleRate);

    // Loads queued so far, by the state restore or by the preparation, come before the marker.
    watcher = std::make_unique<OfflineRenderer::ConvolutionQueueWatcher> (processor.renderer.convolutionQueue,
                                                                          (double) sampleRate);
}

bool ProcessorRenderTarget::responsesLoaded()
{
    return watcher == nullptr || watcher->isDrained();
}

bool ProcessorRenderTarget::isLimiterBypassed()
{
    return processor.getBlockSettings().limiterBypassed;
}

float ProcessorRenderTarget::getLimiterInputGainDb()
{
    return processor.getBlockSettings().limiterInputGainDb;
}

void ProcessorRenderTarget::processBlock (juce::AudioBuffer<float>& buffer, int numSamples, bool limiterBypassed,
                                          float limiterInputGainDb)
{
    // The limiter keeps what the render read at its start; the rest follows the processor.
    auto settings = processor.getBlockSettings();
    settings.limiterBypassed = limiterBypassed;
    settings.limiterInputGainDb = limiterInputGainDb;
    processor.renderer.processBlock (buffer, numSamples, settings);
}

void renderWithSecondProcessor (StandalonePluginHolder& holder, const juce::File& input, const juce::File& output)
{
    auto* running = holder.getProcessor();

    if (running == nullptr)
        return;

    juce::MemoryBlock state;
    running->getStateInformation (state);

    // Applies the state's profile, room, channel order, headphone EQ and limiter settings.
    SonoveilAudioProcessor second (16);
    second.setStateInformation (state.getData(), (int) state.getSize());

    ProcessorRenderTarget target (second);
    holder.renderAudioFileThrough (target, input, output);
}
