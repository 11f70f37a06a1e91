#include "standalone/EngineRender.h"

#include "engine/SonoveilAudioProcessor.h"
#include "standalone/StandalonePluginHolder.h"

ProcessorRenderTarget::ProcessorRenderTarget (SonoveilAudioProcessor& processorToRender)
    : processor (processorToRender)
{
}

ProcessorRenderTarget::~ProcessorRenderTarget() = default;

float ProcessorRenderTarget::valueOf (const char* parameterId, float whenMissing) const
{
    if (auto* value = processor.parameters.getRawParameterValue (parameterId))
        return value->load();

    return whenMissing;
}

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
    return valueOf ("pklLimiterBypass", 1.0f) >= 0.5f;
}

float ProcessorRenderTarget::getLimiterInputGainDb()
{
    return valueOf ("pklLimiterInputGain", 0.0f);
}

void ProcessorRenderTarget::processBlock (juce::AudioBuffer<float>& buffer, int numSamples, bool limiterBypassed,
                                          float limiterInputGainDb)
{
    processor.renderer.processBlock (buffer, numSamples,
                                     valueOf ("ambience", 0.0f) / 100.0f,
                                     valueOf ("ambienceBypass", 0.0f) >= 0.5f,
                                     processor.headphoneBypass.load(),
                                     2.0f * valueOf ("lrBalance", 0.0f),
                                     valueOf ("lrBalanceBypass", 0.0f) >= 0.5f,
                                     limiterBypassed, limiterInputGainDb,
                                     processor.speakerDelayBypass.load());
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
