/*
 * Turns a mono input into stereo ear signals by partitioned convolution, with an optional input
 * delay and a ramped room level. Delay is a ring buffer whose length is fixed at prepare; a new
 * delay is requested from outside and applied at the start of a block. ChannelManager keeps three
 * responses (slot 0 HRIR, 1 loudspeaker, 2 room), hands new ones to the shared loader, takes them
 * back in takeLoad, and builds four filters: two direct ear paths and two room paths. initialize
 * must run before processing; process runs processPaths, which runs prepareInput, and then adds
 * the ramped room outputs to the direct ones.
 */
#include "engine/ChannelManager.h"

#include "engine/platform/HrirResampler.h"

#include <algorithm>
#include <cmath>

//==============================================================================
void Delay::prepare (const juce::dsp::ProcessSpec& spec)
{
    processSpec = spec;
    // Example: 0.01 s at 48 kHz gives 480 samples; without a sample rate the delay is 0.
    delayInSamples = spec.sampleRate > 0.0 ? juce::jmax (0, (int) ((double) delayTime * spec.sampleRate)) : 0;

    // The line is long enough for the current delay and for any later request up to
    // maximumRequestSeconds, so requests never resize it.
    const int longest = juce::jmax (delayInSamples, (int) ((double) maximumRequestSeconds * spec.sampleRate));
    // One extra block lets a whole block be written before it is read; a zero block size gives an
    // empty line, which process leaves alone.
    const int lineLength = spec.maximumBlockSize > 0 ? longest + (int) spec.maximumBlockSize : 0;
    line.setSize ((int) spec.numChannels, lineLength, false, false, true);
    line.clear();
    writePosition = 0;
    // Any request made before this prepare is dropped.
    requestedSamples.store (noRequest);
}

void Delay::requestDelayTimeSeconds (float seconds) noexcept
{
    delayTime = seconds; // for the next prepare
    // The negated test also catches NaN, which turns the delay off like 0 or a negative value.
    if (! (seconds > 0.0f))
    {
        requestedSamples.store (-1);
        return;
    }

    // A request can use the line length minus one block, the same headroom prepare added.
    const int longest = juce::jmax (0, line.getNumSamples() - (int) processSpec.maximumBlockSize);
    const auto samples = processSpec.sampleRate > 0.0 ? (int) ((double) seconds * processSpec.sampleRate) : 0;
    // Example: a 10,000-sample line with 512-sample blocks clamps a request to 9,488 samples.
    requestedSamples.store (juce::jlimit (0, longest, samples));
}

void Delay::applyRequest() noexcept
{
    // A relaxed load keeps the no-request case cheap; the exchange then claims the request, so it
    // is applied at most once.
    if (requestedSamples.load (std::memory_order_relaxed) == noRequest)
        return;

    const int samples = requestedSamples.exchange (noRequest);

    if (samples == noRequest)
        return;

    // A negative request turns the delay off; the line is cleared so old samples are not heard at
    // the new offset.
    off = samples < 0;
    delayInSamples = juce::jmax (0, samples);
    line.clear();
    writePosition = 0;
}

void Delay::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    const int lineLength = line.getNumSamples();

    // Off or unprepared, the block passes through unchanged.
    if (off || lineLength == 0)
        return;

    auto& block = context.getOutputBlock();
    const int numSamples = juce::jmin ((int) block.getNumSamples(), lineLength);
    const int numChannels = juce::jmin ((int) processSpec.numChannels, (int) block.getNumChannels(),
                                        line.getNumChannels());
    // The double modulo keeps the index non-negative: write position 100 and delay 480 on a 10,000
    // line give 9,620.
    const int readStart = ((writePosition - delayInSamples) % lineLength + lineLength) % lineLength;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = block.getChannelPointer ((size_t) channel);
        auto* ring = line.getWritePointer (channel);

        // The whole block is written before reading, so a delay shorter than the block reads
        // samples of this same block.
        const int firstWrite = juce::jmin (numSamples, lineLength - writePosition);
        std::copy (samples, samples + firstWrite, ring + writePosition);
        std::copy (samples + firstWrite, samples + numSamples, ring);

        const int firstRead = juce::jmin (numSamples, lineLength - readStart);
        std::copy (ring + readStart, ring + readStart + firstRead, samples);
        std::copy (ring, ring + (numSamples - firstRead), samples + firstRead);
    }

    // The write position wraps, so it stays within the line.
    writePosition = (writePosition + numSamples) % lineLength;
}

void Delay::clear() noexcept
{
    // Only the samples are cleared; the write position and delay stay.
    line.clear();
}

void Delay::setDelayTimeSeconds (float seconds) noexcept
{
    delayTime = seconds;
    // The sample count is recomputed only at the next prepare; until then only the on or off
    // switch changes.
    off = ! (seconds > 0.0f);
}

//==============================================================================
namespace
{
    constexpr float minus3dB = 0.70710677f;

    // A one-sample unit impulse per ear, so a slot with no loaded response leaves the signal
    // unchanged in the convolution chain.
    juce::AudioBuffer<float> makeUnitImpulse()
    {
        juce::AudioBuffer<float> impulse (2, 1);
        impulse.setSample (0, 0, 1.0f);
        impulse.setSample (1, 0, 1.0f);
        return impulse;
    }

    // Room for the longest combination of room, loudspeaker and HRIR responses the asset
    // library has at any rate (54,000 frames at 96 kHz), and for responses loaded in tests.
    int stripCapacity (double sampleRate) noexcept
    {
        // Example: 48 kHz gives 36,000 frames, 96 kHz gives 72,000; rates below about 10.9 kHz get
        // the 8,192 floor.
        return juce::jmax (8192, (int) (0.75 * sampleRate));
    }
}

ChannelManager::ChannelManager (ConvolutionLoader& sharedLoader, int staggerIndex)
    : loader (sharedLoader), stagger (staggerIndex)
{
    for (auto& response : responses)
        response = makeUnitImpulse();

    // Registers with the loader, which hands loads back through takeLoad; the destructor
    // unregisters.
    loader.addClient (*this);
    convolver.setGarbageCollector (&loader);
}

ChannelManager::~ChannelManager()
{
    loader.removeClient (*this);
}

void ChannelManager::loadResponse (ResponseSlot& slot, juce::AudioBuffer<float>&& response) noexcept
{
    // The response is tagged with the sample rate current at the time of the push.
    loader.push (*this, slot.index, std::move (response), sampleRate);
}

void ChannelManager::loadRoomImage (const void* image, size_t bytes, int length) noexcept
{
    loader.push (*this, roomConvolver.index, image, bytes, length);
}

void ChannelManager::loadSpeakerImage (const void* image, size_t bytes, int length, bool stereo, float gain) noexcept
{
    loader.pushPadded (*this, speakerConvolver.index, image, bytes, length, stereo, gain);
}

bool ChannelManager::takeLoad (ConvolutionLoader::Load& load)
{
    // Only the three response slots are accepted.
    if (load.slot < 0 || load.slot > 2)
        return false;

    auto response = readResponse (load, sampleRate);

    if (response.getNumChannels() == 0 || response.getNumSamples() == 0)
        return false; // unreadable: the previous response stays

    // A mono response is copied into a second channel, so build can read both ears.
    if (response.getNumChannels() == 1)
    {
        response.setSize (2, response.getNumSamples(), true);
        response.copyFrom (1, 0, response, 0, 0, response.getNumSamples());
    }

    // Storing does not rebuild the filters; that happens in rebuild or initialize.
    responses[load.slot] = std::move (response);
    return true;
}

void ChannelManager::rebuild()
{
    build (false);
}

void ChannelManager::collectGarbage()
{
    convolver.collectGarbage();
}

void ChannelManager::build (bool installNow)
{
    // Before initialize there is nothing to build into, and stored responses wait.
    if (! convolver.isPrepared())
        return;

    const auto& hrtf = responses[0];
    const auto& speaker = responses[1];
    const auto& room = responses[2];
    std::vector<PartitionedConvolver::Filter> filters (4);

    for (int ear = 0; ear < 2; ++ear)
    {
        // Direct path per ear: loudspeaker convolved with HRIR, scaled by the -3 dB factor.
        auto direct = convolveResponses (speaker.getReadPointer (ear), speaker.getNumSamples(),
                                         hrtf.getReadPointer (ear), hrtf.getNumSamples(), minus3dB);
        // The room path convolves the room with the direct result, so it already carries the
        // loudspeaker, HRIR and -3 dB.
        filters[(size_t) (2 + ear)].taps = convolveResponses (room.getReadPointer (ear), room.getNumSamples(),
                                                              direct.data(), (int) direct.size(), 1.0);
        // The room path has outputs of its own, so its level can move sample by sample.
        filters[(size_t) (2 + ear)].output = 2 + ear;
        // The direct taps are moved only after the room path has read them.
        filters[(size_t) ear].taps = std::move (direct);
        filters[(size_t) ear].output = ear;
    }

    auto set = convolver.makeFilterSet (filters, { hrtf.getNumSamples(), speaker.getNumSamples(), room.getNumSamples() });

    // initialize installs the set at once; rebuild hands it over through publish.
    if (installNow)
        convolver.install (std::move (set));
    else
        convolver.publish (std::move (set));
}

void ChannelManager::initialize (const juce::dsp::ProcessSpec& spec, int resampledHrirLength)
{
    // The loader's lock spans the pending loads and the whole preparation, so neither interleaves
    // with load handling.
    const std::lock_guard<std::recursive_mutex> guard (loader.getLock());
    loader.runPending();

    sampleRate = spec.sampleRate;
    // At least one sample, so buffers are never sized zero.
    const int maximumBlock = juce::jmax (1, (int) spec.maximumBlockSize);
    convolver.prepare (sampleRate, maximumBlock, 4, stripCapacity (sampleRate), stagger);
    build (true);

    // Channels 0 and 1 hold the direct ears, 2 and 3 the room, 4 the gained input and 5 the
    // delayed input.
    output.setSize (6, maximumBlock);
    output.clear();

    roomGain.setLength ((int) std::lround (sonoveil::switchRampSeconds * sampleRate));
    delayMix.setLength ((int) std::lround (sonoveil::delaySwitchRampSeconds * sampleRate));
    // The first block after initialize jumps to the targets instead of ramping.
    snapRoom = snapDelay = true;

    // One channel, since the delay runs on the mono input.
    delay.prepare ({ spec.sampleRate, spec.maximumBlockSize, 1 }); // on the input
    resamplingScratch.setSize (2, juce::jmax (1, resampledHrirLength));
    resamplingScratch.clear();
}

const float* ChannelManager::prepareInput (const float* input, int numSamples, float gain,
                                          bool speakerDelaysBypassed) noexcept
{
    // The delay is linear and time-invariant, so it commutes with the convolution: it runs on the
    // mono input, and the crossfade of its bypass with it.
    const int n = juce::jlimit (0, output.getNumSamples(), numSamples);
    float* direct = output.getWritePointer (4);
    juce::FloatVectorOperations::copyWithMultiply (direct, input, gain, n);

    // A mix of 1 means fully delayed, 0 means undelayed.
    const float delayTarget = speakerDelaysBypassed ? 0.0f : 1.0f;

    if (snapDelay)
        delayMix.snapTo (delayTarget);
    else
        delayMix.setTarget (delayTarget);

    snapDelay = false;
    // A pending delay request takes effect at the start of this block.
    delay.applyRequest();

    if (delay.isOff() || delay.getDelayInSamples() == 0)
    {
        // The mix still advances by n samples, so a crossfade keeps its length while the delay is
        // off or zero.
        delayMix.skip (n);
        return direct;
    }

    // The line runs whether or not the delay is heard, and the two are crossfaded on a change.
    float* delayed = output.getWritePointer (5);
    // Channel 5 gets a copy that the delay processes in place, keeping the undelayed input in
    // channel 4.
    std::copy (direct, direct + n, delayed);
    auto delayedBlock = juce::dsp::AudioBlock<float> (output).getSubsetChannelBlock (5, 1).getSubBlock (0, (size_t) n);
    delay.process (juce::dsp::ProcessContextReplacing<float> (delayedBlock));

    if (delayMix.isRamping())
    {
        // Crossfade: direct + m × (delayed − direct); at m 0.25 this is three quarters undelayed.
        for (int i = 0; i < n; ++i)
            direct[i] += delayMix.next() * (delayed[i] - direct[i]);

        return direct;
    }

    // A settled mix picks one buffer without copying: exactly 1 returns delayed, anything else
    // direct.
    return delayMix.getCurrent() == 1.0f ? delayed : direct;
}

juce::dsp::AudioBlock<float> ChannelManager::processPaths (const float* input, int numSamples,
                                                            bool speakerDelaysBypassed) noexcept
{
    // Blocks longer than the prepared size are cut; the returned block's length gives the count
    // processed.
    const auto n = (size_t) juce::jlimit (0, output.getNumSamples(), numSamples);
    auto paths = juce::dsp::AudioBlock<float> (output).getSubsetChannelBlock (0, 4).getSubBlock (0, n);

    if (n == 0)
        return paths;

    const float* source = prepareInput (input, (int) n, 1.0f, speakerDelaysBypassed);
    float* const outputs[] = { output.getWritePointer (0), output.getWritePointer (1), output.getWritePointer (2),
                               output.getWritePointer (3) };
    // Four outputs, written into channels 0 to 3 of `output`.
    convolver.process (source, outputs, (int) n, 1.0f, true);
    return paths;
}

juce::dsp::AudioBlock<float> ChannelManager::process (const float* input, int numSamples, bool ambienceBypassed,
                                                       float ambience, bool speakerDelaysBypassed) noexcept
{
    const auto paths = processPaths (input, numSamples, speakerDelaysBypassed);
    const auto n = paths.getNumSamples();
    auto result = paths.getSubsetChannelBlock (0, 2);

    if (n == 0)
        return result;

    // Bypassing ramps the room level to 0 rather than cutting it.
    const float roomTarget = ambienceBypassed ? 0.0f : ambience;

    if (snapRoom)
        roomGain.snapTo (roomTarget);
    else
        roomGain.setTarget (roomTarget);

    snapRoom = false;

    float* left = paths.getChannelPointer (0);
    float* right = paths.getChannelPointer (1);
    const float* roomLeft = paths.getChannelPointer (2);
    const float* roomRight = paths.getChannelPointer (3);

    // While ramping the gain moves per sample; once settled, a single vector add suffices, and a
    // gain of 0 skips it.
    if (roomGain.isRamping())
    {
        for (size_t i = 0; i < n; ++i)
        {
            const float gain = roomGain.next();
            left[i] += gain * roomLeft[i];
            right[i] += gain * roomRight[i];
        }
    }
    else if (const float gain = roomGain.getCurrent(); gain != 0.0f)
    {
        juce::FloatVectorOperations::addWithMultiply (left, roomLeft, gain, (int) n);
        juce::FloatVectorOperations::addWithMultiply (right, roomRight, gain, (int) n);
    }

    // The result points into `output` and is overwritten by the next call.
    return result;
}

void ChannelManager::clearHistory() noexcept
{
    // Clears convolution history and delay samples without touching the responses.
    convolver.reset();
    delay.clear();
}

void ChannelManager::resampleAndLoadSofa (const sonoveil::platform::HrirResampler& resampler,
                                          const juce::AudioBuffer<float>& hrirPair, float attenuation)
{
    const int outputLength = resampler.getMaxOutputLength();

    // Resized only when the resampler's output length differs from the scratch size.
    if (resamplingScratch.getNumSamples() != outputLength)
        resamplingScratch.setSize (2, outputLength);

    for (int ear = 0; ear < 2; ++ear)
    {
        // A missing second ear is zeroed rather than copied.
        if (ear < hrirPair.getNumChannels())
            resampler.process (hrirPair.getReadPointer (ear), hrirPair.getNumSamples(),
                               resamplingScratch.getWritePointer (ear));
        else
            resamplingScratch.clear (ear, 0, outputLength);
    }

    // 0 clears the pair; 1 leaves it untouched.
    if (attenuation == 0.0f)
        resamplingScratch.clear();
    else if (attenuation != 1.0f)
        resamplingScratch.applyGain (attenuation);

    // A copy is moved into the loader, so the scratch buffer stays for the next call.
    juce::AudioBuffer<float> copy (resamplingScratch);
    loadResponse (hrtfConvolver, std::move (copy));
}
