#include "standalone/EngineRender.h"

#include "engine/SonoveilAudioProcessor.h"
#include "limiter/PKL_Library.h"
#include "standalone/StandalonePluginHolder.h"

ProcessorRenderTarget::ProcessorRenderTarget (const juce::MemoryBlock& stateToRender)
    : state (stateToRender),
      processor (std::make_unique<SonoveilAudioProcessor> (16))
{
}

ProcessorRenderTarget::~ProcessorRenderTarget() = default;

void ProcessorRenderTarget::initialize (int blockSize, int sampleRate, int numChannels)
{
    // The file's channels arrive on a bus of their own width, as a host would hand them to the
    // processor; a width no bus of the processor takes keeps its sixteen channels.
    if (numChannels != processor->getTotalNumInputChannels())
    {
        const auto set = juce::AudioChannelSet::canonicalChannelSet (numChannels);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);

        if (processor->checkBusesLayoutSupported (layout))
            processor->setBusesLayout (layout);
    }

    // Prepared before the state loads anything: the profile, room and headphone EQ are then
    // made at the file's rate alone, never at a default rate first. The restore ends with the processor's reset, which loads
    // them with the state's HRTF variant, channel order and limiter settings.
    processor->renderer.initialize (blockSize, sampleRate);
    processor->setStateInformation (state.getData(), (int) state.getSize());

    // The state configured the limiters after the preparation had reset them: they start from
    // rest in that configuration, as those of a processor that has been playing run, rather
    // than fading over from the output limiter's plain clipping during the file's start.
    auto& renderer = processor->renderer;

    if (renderer.limiter != nullptr)
        PKL_Limiter_reset (renderer.limiter);

    if (renderer.outputLimiter != nullptr)
        PKL_OutputLimiter_reset (renderer.outputLimiter);

    // Loads queued so far come before the marker.
    watcher = std::make_unique<OfflineRenderer::ConvolutionQueueWatcher> (renderer.convolutionQueue, (double) sampleRate);
}

bool ProcessorRenderTarget::responsesLoaded()
{
    return watcher == nullptr || watcher->isDrained();
}

bool ProcessorRenderTarget::isLimiterBypassed()
{
    return processor->getBlockSettings().limiterBypassed;
}

float ProcessorRenderTarget::getLimiterInputGainDb()
{
    return processor->getBlockSettings().limiterInputGainDb;
}

void ProcessorRenderTarget::processBlock (juce::AudioBuffer<float>& buffer, int numSamples, bool limiterBypassed,
                                          float limiterInputGainDb)
{
    // The limiter keeps what the render read at its start; the rest follows the processor,
    // except the master gain: a listening level, not part of the rendered file.
    auto settings = processor->getBlockSettings();
    settings.limiterBypassed = limiterBypassed;
    settings.limiterInputGainDb = limiterInputGainDb;
    settings.masterGainBypassed = true;
    processor->renderer.processBlock (buffer, numSamples, settings);
}

void renderWithSecondProcessor (StandalonePluginHolder& holder, const juce::File& input, const juce::File& output)
{
    auto* running = holder.getProcessor();

    if (running == nullptr)
        return;

    juce::MemoryBlock state;
    running->getStateInformation (state);

    ProcessorRenderTarget target (state);
    holder.renderAudioFileThrough (target, input, output);
}
