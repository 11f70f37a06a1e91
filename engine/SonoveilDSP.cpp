#include "engine/SonoveilDSP.h"

#include "engine/Levels.h"
#include "engine/RendererTables.h"
#include "engine/StereoSource.h"

#include <utility>

namespace
{
    constexpr float minus3dB = 0.70710677f;
    constexpr float lfeGain = 1.9952623f;         // +6 dB
    constexpr float capturedRoomLfeGain = 1.1885022f; // +1.5 dB more in room 0
    constexpr float defaultLfeCutoffHz = 120.0f;
    constexpr int lfeOrder = 12;
    constexpr int shortResponseAboveHighRates = 8192;  // loudspeaker and overall EQ above 96 kHz
    constexpr int headphoneEqLengthAboveHighRates = 4096;

    juce::dsp::AudioBlock<float> pairBlock (juce::AudioBuffer<float>& buffer, int numSamples)
    {
        return juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, 2).getSubBlock (0, (size_t) numSamples);
    }
}

//==================================================================================================
SonoveilDSP::SonoveilDSP (int numChannels)
    : SonoveilDSPBase (numChannels)
{
    const int numStrips = juce::jmax (numChannels, 3) - 1;

    for (int k = 0; k < numStrips; ++k)
        strips.push_back (std::make_unique<ChannelManager> (convolutionQueue, k));

    lfeBuffer.clear();
    convolutionQueue.setBackgroundTask ([this] { runRequestedLoads(); });
}

SonoveilDSP::~SonoveilDSP()
{
    convolutionQueue.setBackgroundTask ({});

    while (! strips.empty())
        strips.pop_back();
}

//==================================================================================================
void SonoveilDSP::initializeImplementation (const juce::dsp::ProcessSpec& spec)
{
    for (auto* convolver : { &overallEqConvolver, &headphoneEqConvolver })
    {
        convolver->prepare (spec);
        convolver->reset();
    }

    sumBuffer.setSize (2, (int) spec.maximumBlockSize);
    sumBuffer.clear();

    for (auto& strip : strips)
        strip->initialize (spec, resampledHrirLength);

    // Second-order sections from the start, so that later redesigns only rewrite coefficients.
    const auto makeSection = [] { return new juce::dsp::IIR::Coefficients<double> (1.0, 0.0, 0.0, 1.0, 0.0, 0.0); };
    lfeFilter.get<0>().coefficients = makeSection();
    lfeFilter.get<1>().coefficients = makeSection();
    lfeFilter.get<2>().coefficients = makeSection();
    lfeFilter.get<3>().coefficients = makeSection();
    lfeFilter.get<4>().coefficients = makeSection();
    lfeFilter.get<5>().coefficients = makeSection();
    lfeFilter.prepare ({ spec.sampleRate, spec.maximumBlockSize, 1 });
    lfeBuffer.setSize (1, (int) spec.maximumBlockSize);
    lfeBuffer.clear();

    designedCutoff = -1.0f;
    updateLowpassFilter();
}

void SonoveilDSP::setLfeParameters (const std::atomic<float>* cutoffHz, const std::atomic<float>* bypass) noexcept
{
    lfeCutoffParameter = cutoffHz;
    lfeBypassParameter = bypass;
}

void SonoveilDSP::updateLowpassFilter() noexcept
{
    const float cutoff = lfeCutoffParameter != nullptr ? lfeCutoffParameter->load (std::memory_order_relaxed)
                                                       : defaultLfeCutoffHz;
    lfeBypassed = lfeBypassParameter != nullptr && lfeBypassParameter->load (std::memory_order_relaxed) >= 0.5f;

    if (cutoff == designedCutoff && sampleRate == designedSampleRate)
        return;

    designedCutoff = cutoff;
    designedSampleRate = sampleRate;

    // Butterworth of order 12 as six sections with one cut-off and the poles' own Q values,
    // written into the existing coefficient objects so the audio thread never allocates.
    const double frequency = juce::jlimit (1.0, 0.49 * sampleRate, (double) cutoff);

    const auto design = [this, frequency] (auto& section, int index)
    {
        const auto q = 1.0 / (2.0 * std::cos ((2.0 * index + 1.0) * juce::MathConstants<double>::pi / (lfeOrder * 2.0)));
        *section.coefficients = juce::dsp::IIR::ArrayCoefficients<double>::makeLowPass (sampleRate, frequency, q);
    };

    design (lfeFilter.get<0>(), 0);
    design (lfeFilter.get<1>(), 1);
    design (lfeFilter.get<2>(), 2);
    design (lfeFilter.get<3>(), 3);
    design (lfeFilter.get<4>(), 4);
    design (lfeFilter.get<5>(), 5);
}

//==================================================================================================
void SonoveilDSP::addToSum (const juce::dsp::AudioBlock<float>& block, int numSamples, float leftGain,
                            float rightGain) noexcept
{
    const int n = juce::jmin (numSamples, sumBuffer.getNumSamples(), (int) block.getNumSamples());

    juce::FloatVectorOperations::addWithMultiply (sumBuffer.getWritePointer (0), block.getChannelPointer (0), leftGain, n);
    juce::FloatVectorOperations::addWithMultiply (sumBuffer.getWritePointer (1), block.getChannelPointer (1), rightGain, n);
}

void SonoveilDSP::renderLfe (const float* input, int numSamples) noexcept
{
    updateLowpassFilter();

    const int n = juce::jmin (numSamples, lfeBuffer.getNumSamples(), sumBuffer.getNumSamples());

    if (n <= 0)
        return;

    double* lfe = lfeBuffer.getWritePointer (0);

    for (int i = 0; i < n; ++i)
        lfe[i] = (double) input[i];

    // The bypassed chain still runs its state, so switching the bypass off does not click.
    auto block = juce::dsp::AudioBlock<double> (lfeBuffer).getSubBlock (0, (size_t) n);
    juce::dsp::ProcessContextReplacing<double> context (block);
    context.isBypassed = lfeBypassed;
    lfeFilter.process (context);

    const double gain = (double) lfeGain * (room == 0 ? (double) capturedRoomLfeGain : 1.0) * (double) minus3dB;
    float* left = sumBuffer.getWritePointer (0);
    float* right = sumBuffer.getWritePointer (1);

    for (int i = 0; i < n; ++i)
    {
        const auto sample = (float) (lfe[i] * gain);
        left[i] += sample;
        right[i] += sample;
    }
}

void SonoveilDSP::processBlockImplementation (juce::AudioBuffer<float>& buffer, int numSamples,
                                              const BlockSettings& settings)
{
    const float ambience = settings.ambience;
    const bool ambienceBypassed = settings.ambienceBypassed;
    const float balanceDb = settings.balanceDb;
    const bool balanceBypassed = settings.balanceBypassed;
    const bool speakerDelaysBypassed = settings.speakerDelaysBypassed;

    const int numChannels = buffer.getNumChannels();
    const int n = juce::jlimit (0, buffer.getNumSamples(), numSamples);
    const int numStrips = (int) strips.size();

    sumBuffer.clear();

    if (layout == sonoveil::layoutStereo)
    {
        const int rendered = juce::jmin (numChannels, layoutSpeakerCount, speakerCount, numStrips);

        for (int j = 0; j < rendered; ++j)
            addToSum (strips[(size_t) j]->process (buffer.getReadPointer (j), n, ambienceBypassed, ambience,
                                                   speakerDelaysBypassed),
                      n, 1.0f, 1.0f);
    }
    else
    {
        const int rendered = juce::jmin (layout == sonoveil::layoutCustom ? numChannels : juce::jmin (numChannels, layoutSpeakerCount, speakerCount),
                                         (int) channelOrder.size());
        const int stripLimit = speakerCount <= 2 ? 2 : speakerCount - 1;

        for (int j = 0; j < rendered; ++j)
        {
            const int slot = channelOrder[(size_t) j];

            if (slot == RendererTables::lfeSlot)
            {
                renderLfe (buffer.getReadPointer (j), n);
                continue;
            }

            const int k = RendererTables::stripForSlot (slot);

            if (k < 0 || k >= numStrips || k >= stripLimit)
                continue;

            const float positionGain = RendererTables::positionGain (k);
            float leftGain = positionGain, rightGain = positionGain;

            if (k == 2 && ! balanceBypassed)
            {
                leftGain *= sonoveil::decibelsToGain (-balanceDb);
                rightGain *= sonoveil::decibelsToGain (balanceDb);
            }

            addToSum (strips[(size_t) k]->process (buffer.getReadPointer (j), n, ambienceBypassed, ambience,
                                                   speakerDelaysBypassed),
                      n, leftGain, rightGain);
        }
    }

    const int rendered = juce::jmin (n, sumBuffer.getNumSamples());

    for (int channel = 0; channel < juce::jmin (2, numChannels); ++channel)
        buffer.copyFrom (channel, 0, sumBuffer, channel, 0, rendered);

    if (numChannels < 2 || rendered == 0)
        return;

    auto pair = pairBlock (buffer, rendered);

    if (! overallEqMissing)
        overallEqConvolver.process (juce::dsp::ProcessContextReplacing<float> (pair));

    if (! settings.headphoneEqBypassed)
        headphoneEqConvolver.process (juce::dsp::ProcessContextReplacing<float> (pair));
}

//==================================================================================================
void SonoveilDSP::setSurroundLayout (int newLayout, bool reapply, const std::vector<int>& customOrder)
{
    using namespace sonoveil;

    const bool custom = newLayout == layoutCustom;

    // A fixed layout has the loudspeakers of its family's input; a custom one those rendered.
    layout = newLayout;
    const int count = custom ? speakerCount : getGroupAndCountForInputOption (newLayout).channels;
    layoutSpeakerCount = juce::jmin (count, inputChannelCount);

    if (custom && ! reapply)
    {
        if (&customOrder != &channelOrder)
            channelOrder.assign (customOrder.begin(), customOrder.end());

        return;
    }

    // Re-applied, a custom order gives way to the order of its input family's SMPTE layout. The
    // renderer's height slots are the fourteen-channel list's positions, and it renders at most
    // fourteen loudspeakers.
    const int tableLayout = custom ? (int) getLayoutGroup (inputLayoutOption) : newLayout;
    getChannelOrderForLayout (channelOrder, tableLayout, juce::jmin (speakerCount, RendererTables::maxRenderedSpeakers));
}

//==================================================================================================
void SonoveilDSP::loadRoomSurroundImplementation (const Asset& overallEq, const std::vector<Asset>& speakers,
                                                  const std::vector<Asset>& rooms)
{
    const int n = (int) juce::jmin (rooms.size(), strips.size(), speakers.size());

    for (int k = 0; k < n; ++k)
    {
        auto& strip = *strips[(size_t) k];
        const auto& speaker = speakers[(size_t) k];
        const auto& roomResponse = rooms[(size_t) k];

        // The images are read on the loader thread. Beside running audio, the delay changes at the
        // strip's next block, in the ring prepared for it.
        if (loadingBesideAudio)
        {
            strip.delay.requestDelayTimeSeconds (speaker.delaySeconds);
        }
        else
        {
            strip.delay.setDelayTimeSeconds (speaker.delaySeconds);
            strip.delay.prepare (strip.delay.getSpec());
        }

        strip.loadSpeakerImage (speaker.data, (size_t) juce::jmax (0, speaker.bytes),
                                sampleRate > 96000.0 ? shortResponseAboveHighRates : speaker.length / 2, speaker.stereo,
                                speaker.gainDb != 0.0f ? sonoveil::decibelsToGain (speaker.gainDb) : 1.0f);

        if (roomResponse.data != nullptr)
        {
            const int length = strip.sampleRate <= 96000.0 ? roomResponse.length : roomResponse.length / 2;
            strip.loadRoomImage (roomResponse.data, (size_t) roomResponse.bytes, juce::jmax (0, length));
        }
    }

    if (overallEq.data == nullptr || overallEq.bytes == 0)
    {
        overallEqMissing = true;
        return;
    }

    overallEqConvolver.loadImage (overallEq.data, (size_t) overallEq.bytes,
                                  sampleRate > 96000.0 ? shortResponseAboveHighRates : overallEq.length / 2,
                                  overallEq.stereo);
    overallEqMissing = false;
}

void SonoveilDSP::loadRoomAmbisonicImplementation (const std::vector<const double*>&) {}

void SonoveilDSP::setHRTFSurroundImplementation()
{
    for (int j = 0; j < (int) strips.size(); ++j)
    {
        const auto* pair = getHrirPair (j);

        if (pair == nullptr)
            continue; // no SOFA store joined yet: the strip keeps what it holds

        auto& strip = *strips[(size_t) j];

        if (sampleRate != 44100.0 && hrirResampler != nullptr)
            strip.resampleAndLoadSofa (*hrirResampler, *pair, attenuation);
        else
            strip.loadResponse (strip.hrtfConvolver, juce::AudioBuffer<float> (*pair));
    }
}

void SonoveilDSP::setHeadphoneEQImplementation (const Asset& response)
{
    StereoSource source (response.data, response.bytes,
                         sampleRate > 96000.0 ? headphoneEqLengthAboveHighRates : response.length / 2, response.stereo);
    headphoneEqConvolver.loadResponse (std::move (source), sampleRate);
}
