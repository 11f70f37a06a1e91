/*
 * Renders up to sixteen host channels into a binaural pair, with loudspeaker delays, loudspeaker
 * and room images, HRTFs and an LFE low-pass, followed by an overall EQ and a headphone EQ.
 * `processBlockImplementation` splits each block into pieces around routing switches, and
 * `renderPiece` sends each host channel through the routing's order to a strip, to the LFE path,
 * or nowhere. Every strip except the centre is gathered into `stripInputs` and convolved in one
 * `stripMix` call, while the centre renders alone so its balance can act on it. All paths add into
 * `sumBuffer` (direct left, direct right, room left, room right), and the room pair then joins the
 * direct pair at the ambience gain. `initializeImplementation` must run before any block, because
 * it sizes every buffer, ramp and filter that processing writes into without allocating.
 */
#include "engine/SonoveilDSP.h"

#include "engine/Levels.h"
#include "engine/RendererTables.h"
#include "engine/StereoSource.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
    // About -3 dB. `renderLfe` applies it to the mono LFE before adding the same signal to both
    // ears.
    constexpr float lfeMinus3dB = 0.70710677f;
    // Strip index rendered on its own, outside the shared mix, so the per-loudspeaker balance can
    // be applied to it alone.
    constexpr int centreStrip = 2;
    constexpr float lfeGain = 1.9952623f;         // +6 dB
    // Together with the two gains above, the LFE scale in `renderLfe` is 1.995 × 1.189 × 0.707 ≈
    // 1.677 in room 0 and 1.995 × 0.707 ≈ 1.411 in other rooms.
    constexpr float capturedRoomLfeGain = 1.1885022f; // +1.5 dB more in room 0
    constexpr float defaultLfeCutoffHz = 120.0f;
    constexpr int lfeOrder = 12;
    // Above 96 kHz the loudspeaker and overall EQ images are cut to this many samples instead of
    // half the asset's length.
    constexpr int shortResponseAboveHighRates = 8192;  // loudspeaker and overall EQ above 96 kHz
    constexpr int headphoneEqLengthAboveHighRates = 4096;

    // A signal whose samples all stayed below this (-100 dBFS) in the last block is silent: a
    // change then applies at once.
    constexpr float silentPair = 1.0e-5f;

    // Views the first two channels and first `numSamples` samples of the buffer. The caller must
    // ensure both exist; `processBlockImplementation` returns early for fewer than two channels.
    juce::dsp::AudioBlock<float> pairBlock (juce::AudioBuffer<float>& buffer, int numSamples)
    {
        return juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, 2).getSubBlock (0, (size_t) numSamples);
    }
}

//==================================================================================================
SonoveilDSP::SonoveilDSP (int numChannels)
    : SonoveilDSPBase (numChannels)
{
    // One strip fewer than host channels, but never fewer than two. For example, 16 channels give
    // 15 strips, and 1 or 2 channels give 2, in which case `centreStrip` has no strip.
    const int numStrips = juce::jmax (numChannels, 3) - 1;

    // The strips a mix sums share the phase of their longer partitions; the centre, which the
    // balance moves apart, renders on its own.
    for (int k = 0; k < numStrips; ++k)
        strips.push_back (std::make_unique<ChannelManager> (convolutionQueue, k == centreStrip ? k : 0));

    lfeBuffer.clear();
    // Loads requested through the queue run `runRequestedLoads` on the queue's background thread.
    convolutionQueue.setBackgroundTask ([this] { runRequestedLoads(); });
}

SonoveilDSP::~SonoveilDSP()
{
    // Removes the background task before the strips and members it touches are destroyed.
    convolutionQueue.setBackgroundTask ({});

    // Destroys the strips from last to first, the reverse of their creation order.
    while (! strips.empty())
        strips.pop_back();
}

//==================================================================================================
void SonoveilDSP::initializeImplementation (const juce::dsp::ProcessSpec& spec)
{
    // Both EQ convolvers start from silence at the new spec, so no history from a previous sample
    // rate is heard.
    for (auto* convolver : { &overallEqConvolver, &headphoneEqConvolver })
    {
        convolver->prepare (spec);
        convolver->reset();
    }

    // Four paths: direct left, direct right, room left, room right. A block renders at most this
    // many samples (`rendered` in `processBlockImplementation`).
    sumBuffer.setSize (4, (int) spec.maximumBlockSize);
    sumBuffer.clear();

    // Each strip sizes its own delay and convolvers, using `resampledHrirLength` for its HRTF
    // length.
    for (auto& strip : strips)
        strip->initialize (spec, resampledHrirLength);

    // The shared mixer is prepared from the first strip's convolver. The strips of phase group 0
    // are run through it together in `renderPiece`.
    stripMix.prepare (strips.front()->getConvolver());
    // One input row per strip, so `gather` can sum several host channels into a strip before
    // mixing.
    stripInputs.setSize (juce::jmax (1, (int) strips.size()), (int) spec.maximumBlockSize);
    stripInputs.clear();
    mixedPaths.setSize (4, (int) spec.maximumBlockSize);
    mixedPaths.clear();
    // No strip rings out after a prepare; `takeRouting` sets these flags again.
    ringing.fill (false);

    // Second-order sections from the start, so that later redesigns only rewrite coefficients.
    for (auto& filter : lfeFilters)
    {
        // Identity biquads (b0 = a0 = 1) are allocated here, off the audio thread. `designLowPass`
        // only overwrites their values afterwards.
        const auto makeSection = [] { return new juce::dsp::IIR::Coefficients<double> (1.0, 0.0, 0.0, 1.0, 0.0, 0.0); };
        filter.get<0>().coefficients = makeSection();
        filter.get<1>().coefficients = makeSection();
        filter.get<2>().coefficients = makeSection();
        filter.get<3>().coefficients = makeSection();
        filter.get<4>().coefficients = makeSection();
        filter.get<5>().coefficients = makeSection();
        // Each low-pass is a mono chain of six sections running in double precision.
        filter.prepare ({ spec.sampleRate, spec.maximumBlockSize, 1 });
    }

    lfeBuffer.setSize (3, (int) spec.maximumBlockSize);
    lfeBuffer.clear();

    // 50 ms of input bring a new low-pass at 120 Hz and up within about -40 dB of its settled
    // output; lower cut-offs join a little below it and rise smoothly.
    lfeInputHistory.setSize (1, (int) std::lround (0.05 * spec.sampleRate));
    lfeInputHistory.clear();
    lfeHistoryPosition = lfeHistoryFill = 0;

    // All switch ramps share this length, so routing, ambience, headphone EQ, drain and LFE
    // changes take the same time.
    const int rampLength = (int) std::lround (sonoveil::switchRampSeconds * spec.sampleRate);
    equalisedBuffer.setSize (2, (int) spec.maximumBlockSize);
    routingScratch.setSize (4, (int) spec.maximumBlockSize);
    routingScratch.clear();
    // A ramp already at its target is not ramping, so `drainStrips` does nothing until
    // `takeRouting` sets a target of 0.
    drainRamp.setLength (rampLength);
    drainRamp.snapTo (1.0f);
    drainGains.fill (0.0f);
    ambienceGain.setLength (rampLength);
    // The snap flags make the first block jump to each target instead of ramping from values left
    // by the previous spec.
    snapAmbience = true;
    equalisedBuffer.clear();
    headphoneEqMix.setLength (rampLength);
    snapHeadphoneEq = true;
    routingGain.setLength (rampLength);
    routingGain.snapTo (1.0f);
    routingChanging = false;
    snapRouting = true;
    // With every magnitude at 0, `changesApplyAtOnce` holds on the first block, so its routing is
    // taken without a fade.
    lastSumMagnitude = lastInputMagnitude = lastOutputMagnitude = lastRoomMagnitude = 0.0f;

    lfeCutoffFade.setLength (rampLength);
    lfeCutoffFade.snapTo (0.0f);
    lfeFilterMix.setLength (rampLength);
    heardLfeFilter = 0;
    // No cutoff equals -1, so the snap path of `updateLowpassFilter` always redesigns the heard
    // filter after a prepare.
    designedCutoff = -1.0f;
    snapLfe = true;
    updateLowpassFilter();
}

// The pointers are read on every LFE block and must stay valid while audio runs. Null means a
// cutoff of 120 Hz and no bypass.
void SonoveilDSP::setLfeParameters (const std::atomic<float>* cutoffHz, const std::atomic<float>* bypass) noexcept
{
    lfeCutoffParameter = cutoffHz;
    lfeBypassParameter = bypass;
}

void SonoveilDSP::updateLowpassFilter() noexcept
{
    const float cutoff = lfeCutoffParameter != nullptr ? lfeCutoffParameter->load (std::memory_order_relaxed)
                                                       : defaultLfeCutoffHz;
    // The bypass is a float parameter read as a switch: 0.5 and above counts as bypassed.
    const bool bypassed = lfeBypassParameter != nullptr && lfeBypassParameter->load (std::memory_order_relaxed) >= 0.5f;
    const float filtered = bypassed ? 0.0f : 1.0f;

    // Snap path, taken after a prepare, in a silent block, or when the rate changed. The bypass
    // mix jumps, any cutoff fade finishes at once, and the heard filter is redesigned in place if
    // its cutoff or rate differ.
    if (snapLfe || sampleRate != designedSampleRate)
    {
        lfeFilterMix.snapTo (filtered);

        // A fade under way ends on the filter it was fading to, whose state is current.
        if (lfeCutoffFade.isRamping())
        {
            heardLfeFilter = 1 - heardLfeFilter;
            designedCutoff = fadingToCutoff;
            lfeCutoffFade.snapTo (0.0f);
        }

        if (cutoff != designedCutoff || sampleRate != designedSampleRate)
        {
            designLowPass (lfeFilters[(size_t) heardLfeFilter], cutoff);
            designedCutoff = cutoff;
            designedSampleRate = sampleRate;
        }

        return;
    }

    // Ramped path. The bypass mix glides toward the new state, and a cutoff change crossfades to
    // the unheard filter.
    lfeFilterMix.setTarget (filtered);

    // A change during a fade waits for it to finish. For example, with 120 → 80 Hz under way, a
    // move to 60 Hz starts its own fade on the first call after `designedCutoff` becomes 80.
    if (cutoff == designedCutoff || lfeCutoffFade.isRamping())
        return;

    // The unheard filter is redesigned, cleared and run over the remembered input before the fade
    // starts. This keeps it from rising out of silence during the crossfade.
    auto& next = lfeFilters[(size_t) (1 - heardLfeFilter)];
    designLowPass (next, cutoff);
    next.reset();
    catchUpWithInput (next);
    fadingToCutoff = cutoff;
    lfeCutoffFade.setTarget (1.0f);
}

void SonoveilDSP::designLowPass (LowPass& filter, float cutoff) noexcept
{
    // Butterworth of order 12 as six sections with one cut-off and the poles' own Q values,
    // written into the existing coefficient objects so the audio thread never allocates.
    const double frequency = juce::jlimit (1.0, 0.49 * sampleRate, (double) cutoff);

    // The cutoff used here was clamped to 1 Hz … 0.49 × rate (21609 Hz at 44.1 kHz). Section i
    // gets Q = 1 / (2 cos((2i + 1)π / 24)), so section 0 has Q ≈ 0.504 and section 5 has Q ≈ 3.83.
    const auto design = [this, frequency] (auto& section, int index)
    {
        const auto q = 1.0 / (2.0 * std::cos ((2.0 * index + 1.0) * juce::MathConstants<double>::pi / (lfeOrder * 2.0)));
        *section.coefficients = juce::dsp::IIR::ArrayCoefficients<double>::makeLowPass (sampleRate, frequency, q);
    };

    design (filter.get<0>(), 0);
    design (filter.get<1>(), 1);
    design (filter.get<2>(), 2);
    design (filter.get<3>(), 3);
    design (filter.get<4>(), 4);
    design (filter.get<5>(), 5);
}

void SonoveilDSP::catchUpWithInput (LowPass& filter) noexcept
{
    // Runs the recent input through a filter started from silence (output discarded), so that
    // it joins a crossfade near its settled output instead of rising from nothing.
    const int length = lfeInputHistory.getNumSamples();
    const int chunk = lfeBuffer.getNumSamples();
    const double* history = lfeInputHistory.getReadPointer (0);
    double* scratch = lfeBuffer.getWritePointer (2);
    // Index of the oldest remembered sample. With a full 2400-sample ring the oldest is at the
    // write position; with position 100 and fill 50 it is 50.
    int position = ((lfeHistoryPosition - lfeHistoryFill) % length + length) % length;

    // Runs in chunks no longer than the LFE scratch, the remaining count, or the stretch before
    // the ring wraps. It uses channel 2 of `lfeBuffer`, which `renderLfe` overwrites afterwards.
    for (int remaining = lfeHistoryFill; remaining > 0;)
    {
        const int count = juce::jmin (remaining, chunk, length - position);
        std::copy (history + position, history + position + count, scratch);
        auto block = juce::dsp::AudioBlock<double> (lfeBuffer).getSingleChannelBlock (2).getSubBlock (0, (size_t) count);
        filter.process (juce::dsp::ProcessContextReplacing<double> (block));
        position = (position + count) % length;
        remaining -= count;
    }
}

// Keeps only the last `length` samples of a long block. A 4096-sample block with a 2400-sample
// ring stores samples 1696 to 4095, and the fill count saturates at the ring's length.
void SonoveilDSP::rememberLfeInput (const double* input, int numSamples) noexcept
{
    const int length = lfeInputHistory.getNumSamples();
    double* history = lfeInputHistory.getWritePointer (0);

    for (int i = juce::jmax (0, numSamples - length); i < numSamples; ++i)
    {
        history[lfeHistoryPosition] = input[i];
        lfeHistoryPosition = (lfeHistoryPosition + 1) % length;
    }

    lfeHistoryFill = juce::jmin (length, lfeHistoryFill + numSamples);
}

//==================================================================================================
void SonoveilDSP::addToSum (const juce::dsp::AudioBlock<float>& block, int start, int numSamples, float leftGain,
                            float rightGain, const float* leftRamp, const float* rightRamp) noexcept
{
    // Block and sum: direct left, direct right, room left, room right.
    const int n = juce::jmin (numSamples, sumBuffer.getNumSamples() - start, (int) block.getNumSamples());

    // Block channels map one-to-one onto the four sum paths, even channels taking the left gain
    // and ramp. `n` stops at the sum's end after `start`.
    for (int channel = 0; channel < juce::jmin (4, (int) block.getNumChannels()); ++channel)
    {
        float* sum = sumBuffer.getWritePointer (channel, start);
        const float* samples = block.getChannelPointer ((size_t) channel);
        const bool left = channel % 2 == 0;
        const float gain = left ? leftGain : rightGain;
        const float* ramp = left ? leftRamp : rightRamp;

        // Without a ramp the gain is constant and a vector operation is used; with a ramp each
        // sample gets gain × ramp[i].
        if (ramp == nullptr)
        {
            juce::FloatVectorOperations::addWithMultiply (sum, samples, gain, n);
            continue;
        }

        for (int i = 0; i < n; ++i)
            sum[i] += samples[i] * gain * ramp[i];
    }
}

// Called once per piece for each host channel routed to the LFE. The input is filtered in double
// precision and added, mono, into both direct ears.
void SonoveilDSP::renderLfe (const float* input, int start, int numSamples) noexcept
{
    updateLowpassFilter();

    // Clamped to the LFE scratch as well, whose length is the prepared block size.
    const int n = juce::jmin (numSamples, lfeBuffer.getNumSamples(), sumBuffer.getNumSamples() - start);

    if (n <= 0)
        return;

    double* dry = lfeBuffer.getWritePointer (0);
    double* lfe = lfeBuffer.getWritePointer (1);

    for (int i = 0; i < n; ++i)
        dry[i] = (double) input[i];

    rememberLfeInput (dry, n);

    // The filter runs while bypassed too, so that switching the bypass off does not click.
    const auto filter = [this, dry, n] (int channel, LowPass& lowPass)
    {
        std::copy (dry, dry + n, lfeBuffer.getWritePointer (channel));
        auto block = juce::dsp::AudioBlock<double> (lfeBuffer).getSingleChannelBlock ((size_t) channel).getSubBlock (0, (size_t) n);
        lowPass.process (juce::dsp::ProcessContextReplacing<double> (block));
    };

    // The heard filter runs on every call, even while bypassed, so its state stays current.
    filter (1, lfeFilters[(size_t) heardLfeFilter]);

    // While a cutoff fade runs, both filters run. The output moves linearly from the heard one to
    // the next one as the fade rises from 0 to 1.
    if (lfeCutoffFade.isRamping())
    {
        filter (2, lfeFilters[(size_t) (1 - heardLfeFilter)]);
        const double* next = lfeBuffer.getReadPointer (2);

        for (int i = 0; i < n; ++i)
            lfe[i] += (double) lfeCutoffFade.next() * (next[i] - lfe[i]);

        // At the end of the fade the filter faded to becomes the heard one. Its state is current
        // because it ran this block.
        if (! lfeCutoffFade.isRamping())
        {
            heardLfeFilter = 1 - heardLfeFilter;
            designedCutoff = fadingToCutoff;
            lfeCutoffFade.snapTo (0.0f);
        }
    }

    // A mix of 0 gives the dry input (bypassed) and 1 the filtered output. The loop is skipped
    // only when the mix rests at 1.
    if (lfeFilterMix.isRamping() || lfeFilterMix.getCurrent() != 1.0f)
        for (int i = 0; i < n; ++i)
            lfe[i] = dry[i] + (double) lfeFilterMix.next() * (lfe[i] - dry[i]);

    // Evaluated per call, so a room change takes effect from the next piece.
    const double gain = (double) lfeGain * (room == 0 ? (double) capturedRoomLfeGain : 1.0) * (double) lfeMinus3dB;
    float* left = sumBuffer.getWritePointer (0, start);
    float* right = sumBuffer.getWritePointer (1, start);

    for (int i = 0; i < n; ++i)
    {
        const auto sample = (float) (lfe[i] * gain);
        left[i] += sample;
        right[i] += sample;
    }
}

//==================================================================================================
bool SonoveilDSP::Routing::operator== (const Routing& other) const noexcept
{
    // Only the first `orderSize` entries of the order arrays take part in the comparison.
    return layout == other.layout && layoutSpeakerCount == other.layoutSpeakerCount
        && speakerCount == other.speakerCount && orderSize == other.orderSize
        && std::equal (order.begin(), order.begin() + orderSize, other.order.begin());
}

// Copies the requested layout into a fixed-size `Routing` so it can be compared and stored on the
// audio thread without allocating. An order longer than the array is truncated.
SonoveilDSP::Routing SonoveilDSP::requestedRouting() const noexcept
{
    Routing routing;
    routing.layout = layout;
    routing.layoutSpeakerCount = layoutSpeakerCount;
    routing.speakerCount = speakerCount;
    routing.orderSize = (int) juce::jmin (channelOrder.size(), routing.order.size());
    std::copy (channelOrder.begin(), channelOrder.begin() + routing.orderSize, routing.order.begin());
    return routing;
}


// True when input, direct sum and output all stayed below -100 dBFS in the last block. The room
// paths are checked separately for the ambience snap.
bool SonoveilDSP::changesApplyAtOnce() const noexcept
{
    return lastInputMagnitude < silentPair && lastSumMagnitude < silentPair && lastOutputMagnitude < silentPair;
}

// For a stereo layout, the count is bounded by host channels, the layout's loudspeakers,
// `speakerCount`, the strips and 16. Otherwise it is bounded by the order's size and, for fixed
// layouts, also by the loudspeaker counts: a 6-loudspeaker layout with 16 host channels renders 6.
int SonoveilDSP::renderedChannels (const Routing& r, int numChannels) const noexcept
{
    if (r.layout == sonoveil::layoutStereo)
        return juce::jmin (juce::jmin (numChannels, r.layoutSpeakerCount), r.speakerCount, (int) strips.size(), 16);

    return juce::jmin (r.layout == sonoveil::layoutCustom ? numChannels
                                                         : juce::jmin (numChannels, r.layoutSpeakerCount, r.speakerCount),
                       r.orderSize);
}

// Maps a host channel to its strip (or `lfeTarget`) and the gain it enters with. Channels outside
// the rendered count, and slots past the strip limit, give an empty destination, which callers
// skip.
SonoveilDSP::Destination SonoveilDSP::destinationOf (const Routing& r, int channel, int numChannels) const noexcept
{
    if (channel < 0 || channel >= renderedChannels (r, numChannels))
        return {};

    if (r.layout == sonoveil::layoutStereo)
        return { channel, 1.0f };

    const int slot = r.order[(size_t) channel];

    if (slot == RendererTables::lfeSlot)
        return { lfeTarget, 1.0f };

    const int k = RendererTables::stripForSlot (slot);
    // The strip limit is the loudspeaker count minus one, and at least two. Six loudspeakers allow
    // strips 0 to 4.
    const int stripLimit = r.speakerCount <= 2 ? 2 : r.speakerCount - 1;

    if (k < 0 || k >= juce::jmin ((int) strips.size(), stripLimit, 16))
        return {};

    return { k, RendererTables::positionGain (k) };
}

void SonoveilDSP::markFading (const Routing& from, const Routing& to, int numChannels) noexcept
{
    // A strip (or the LFE) fed by other host channels fades out and in; one fed by the same ones at
    // another gain moves to it over the fade-out; one fed as before is left alone.
    std::array<juce::uint32, 17> fromChannels {}, toChannels {};
    // Per target (16 strips and the LFE), a bit mask of the host channels feeding it in each
    // routing, plus its gain in each.
    std::array<float, 17> fromGains {}, toGains {};

    for (int j = 0; j < 16; ++j)
    {
        if (const auto d = destinationOf (from, j, numChannels); d.target >= 0)
        {
            fromChannels[(size_t) d.target] |= 1u << j;
            fromGains[(size_t) d.target] = d.gain;
        }

        if (const auto d = destinationOf (to, j, numChannels); d.target >= 0)
        {
            toChannels[(size_t) d.target] |= 1u << j;
            toGains[(size_t) d.target] = d.gain;
        }
    }

    // A changed channel set gives floor 0, so the target fades fully out. The same channels at a
    // new gain give floor to/from: going from 1.0 to 0.5 fades the input to half, which is the new
    // gain at the switch. Anything else keeps 1 and is not faded.
    for (size_t t = 0; t < fadeFloors.size(); ++t)
    {
        if (fromChannels[t] != toChannels[t])
            fadeFloors[t] = 0.0f;
        else
            fadeFloors[t] = fromChannels[t] != 0 && fromGains[t] != toGains[t] ? toGains[t] / fromGains[t] : 1.0f;
    }
}

void SonoveilDSP::takeRouting (const Routing& routing, int numChannels, bool ringOut) noexcept
{
    // A strip that did not render before holds the history of whatever it rendered last; it
    // starts the new routing from silence instead of replaying that.
    const auto usedStrips = [this, numChannels] (const Routing& r)
    {
        std::array<bool, 16> used {};

        // Only the channels rendered: a fixed layout's order names all sixteen.
        for (int j = 0; j < 16; ++j)
            if (const auto d = destinationOf (r, j, numChannels); d.target >= 0 && d.target < 16)
                used[(size_t) d.target] = true;

        return used;
    };

    // Records which strips the current and the new routing render, ignoring the LFE target.
    const auto before = usedStrips (activeRouting);
    const auto after = usedStrips (routing);
    drainGains.fill (0.0f);

    for (size_t k = 0; k < strips.size() && k < before.size(); ++k)
    {
        // A strip that starts rendering drops its old history, so stale audio is not replayed.
        if (after[k] && ! before[k])
            strips[k]->clearHistory();

        // A mixed strip carries its gain in its input, so it rings out on silence; the centre
        // renders on its own and fades.
        if (before[k] && ! after[k] && ringOut && (int) k == centreStrip)
            drainGains[k] = activeRouting.layout == sonoveil::layoutStereo ? 1.0f : RendererTables::positionGain ((int) k);

        // A mixed strip that leaves keeps being fed silence in the mix until its convolver has
        // rung out. A strip the new routing uses again stops ringing at once.
        ringing[k] = (ringing[k] || (before[k] && ringOut && (int) k != centreStrip)) && ! after[k];
    }

    // The drain ramp restarts from full gain on every routing change, and falls to 0 only when
    // ringing out.
    drainRamp.snapTo (1.0f);

    if (ringOut)
        drainRamp.setTarget (0.0f);

    activeRouting = routing;
}

// Renders `numSamples` samples from `start` into `sumBuffer`. `inputGains` is null outside a
// routing fade.
void SonoveilDSP::renderPiece (const juce::AudioBuffer<float>& buffer, int start, int numSamples,
                               const BlockSettings& settings, const float* inputGains) noexcept
{
    // Only the inputs of what the switch changes fade, each down to its floor.
    const auto input = [&] (int channel, int target)
    {
        const float* samples = buffer.getReadPointer (channel, start);
        const float floor = fadeFloors[(size_t) target];

        if (inputGains == nullptr || floor == 1.0f)
            return samples;

        // Scratch channel 1 is reused by every call of `input`, so each returned pointer must be
        // consumed before the next call. `gather`, `processPaths` and `renderLfe` all consume it
        // at once.
        float* faded = routingScratch.getWritePointer (1);

        // The gain runs from 1 at fade gain 1 down to the floor at fade gain 0.
        for (int i = 0; i < numSamples; ++i)
            faded[i] = samples[i] * (floor + (1.0f - floor) * inputGains[i]);

        return (const float*) faded;
    };

    const bool speakerDelaysBypassed = settings.speakerDelaysBypassed;
    const auto& r = activeRouting;

    const int numChannels = buffer.getNumChannels();
    const int numStrips = (int) strips.size();
    // Per-sample balance gains are used only while the balance moves; otherwise `steadyBalance`
    // holds the two constants.
    const float* leftBalance = balanceIsSteady ? nullptr : getBalanceGains (0) + start;
    const float* rightBalance = balanceIsSteady ? nullptr : getBalanceGains (1) + start;

    // Every strip but the centre goes into the mix with its loudspeaker's gain on its input.
    std::array<bool, 16> gathered {};
    bool centreRendered = false;
    // The first host channel feeding a strip in this piece overwrites its row, and later ones add
    // to it.
    const auto gather = [&] (int k, const float* samples, float gain)
    {
        float* sum = stripInputs.getWritePointer (k);

        if (gathered[(size_t) k])
            juce::FloatVectorOperations::addWithMultiply (sum, samples, gain, numSamples);
        else
            juce::FloatVectorOperations::copyWithMultiply (sum, samples, gain, numSamples);

        gathered[(size_t) k] = true;
    };

    // In a stereo layout, host channel j feeds strip j at unity gain, and the centre renders alone
    // without balance.
    if (r.layout == sonoveil::layoutStereo)
    {
        const int rendered = renderedChannels (r, numChannels);

        for (int j = 0; j < rendered; ++j)
        {
            if (j == centreStrip)
            {
                centreRendered = true;
                addToSum (strips[(size_t) j]->processPaths (input (j, j), numSamples, speakerDelaysBypassed),
                          start, numSamples, 1.0f, 1.0f, nullptr, nullptr);
            }
            else
                gather (j, input (j, j), 1.0f);
        }

        // The balance of a stereo layout acts on the whole pair, after the EQs.
        if (pairBalanceFrom < 0)
            pairBalanceFrom = start;

        pairBalanceTo = start + numSamples;
    }
    else
    {
        const int rendered = renderedChannels (r, numChannels);
        const int stripLimit = r.speakerCount <= 2 ? 2 : r.speakerCount - 1;

        for (int j = 0; j < rendered; ++j)
        {
            const int slot = r.order[(size_t) j];

            if (slot == RendererTables::lfeSlot)
            {
                // In `convolutionsOnly` mode the LFE channel is skipped.
                if (! convolutionsOnly)
                    renderLfe (input (j, lfeTarget), start, numSamples);

                continue;
            }

            const int k = RendererTables::stripForSlot (slot);

            if (k < 0 || k >= numStrips || k >= stripLimit || k >= 16)
                continue;

            const float positionGain = RendererTables::positionGain (k);

            if (k != centreStrip)
            {
                gather (k, input (j, k), positionGain);
                continue;
            }

            // Elsewhere the balance acts on the centre loudspeaker alone.
            centreRendered = true;
            const auto block = strips[(size_t) k]->processPaths (input (j, k), numSamples, speakerDelaysBypassed);

            // The centre's output enters the sum with its position gain and the balance of each
            // ear.
            if (balanceIsSteady)
                addToSum (block, start, numSamples, positionGain * steadyBalance[0], positionGain * steadyBalance[1],
                          nullptr, nullptr);
            else
                addToSum (block, start, numSamples, positionGain, positionGain, leftBalance, rightBalance);
        }
    }

    // Strips the routing left out ring out on silence until their responses have decayed.
    const float* silence = routingScratch.getReadPointer (3);
    // Every strip that is fed or still ringing is collected, so `stripMix` processes them in a
    // single call.
    PartitionedConvolver* convolvers[16] {};
    const float* inputs[16] {};
    int count = 0;

    for (int k = 0; k < juce::jmin (numStrips, 16); ++k)
    {
        // An idle strip may take a waiting set of responses now. The centre is excluded while it
        // renders or drains.
        if (! gathered[(size_t) k] && ! ringing[(size_t) k])
        {
            // Not run until a routing needs it again, which clears its history first.
            if (k != centreStrip || (! centreRendered && drainGains[(size_t) k] == 0.0f))
                strips[(size_t) k]->getConvolver().takeWaitingSetWhileNotRunning();

            continue;
        }

        auto& strip = *strips[(size_t) k];
        inputs[count] = strip.prepareInput (gathered[(size_t) k] ? stripInputs.getReadPointer (k) : silence, numSamples,
                                            1.0f, speakerDelaysBypassed);
        convolvers[count++] = &strip.getConvolver();
    }

    if (count > 0)
    {
        float* const paths[] = { mixedPaths.getWritePointer (0), mixedPaths.getWritePointer (1),
                                 mixedPaths.getWritePointer (2), mixedPaths.getWritePointer (3) };
        stripMix.process (convolvers, inputs, count, paths, numSamples);
        addToSum (juce::dsp::AudioBlock<float> (mixedPaths).getSubBlock (0, (size_t) numSamples), start, numSamples,
                  1.0f, 1.0f, nullptr, nullptr);
    }

    // A ringing strip whose convolver reports it has rung out stops being run from the next piece.
    for (int k = 0; k < juce::jmin (numStrips, 16); ++k)
        if (ringing[(size_t) k] && ! gathered[(size_t) k] && strips[(size_t) k]->getConvolver().hasRungOut())
            ringing[(size_t) k] = false;

    drainStrips (start, numSamples, speakerDelaysBypassed);
}

// Adds the centre strip's decay, fed silence, under the falling drain ramp. Only `takeRouting`
// sets a drain gain, and only for the centre.
void SonoveilDSP::drainStrips (int start, int numSamples, bool speakerDelaysBypassed) noexcept
{
    if (! drainRamp.isRamping())
        return;

    float* gains = routingScratch.getWritePointer (2);

    for (int i = 0; i < numSamples; ++i)
        gains[i] = drainRamp.next();

    const float* silence = routingScratch.getReadPointer (3);

    for (size_t k = 0; k < drainGains.size() && k < strips.size(); ++k)
        if (drainGains[k] != 0.0f)
            addToSum (strips[k]->processPaths (silence, numSamples, speakerDelaysBypassed), start, numSamples,
                      drainGains[k], drainGains[k], gains, gains);

    // Once the ramp has reached 0 the drain gains are cleared, so later routings do not drain
    // again.
    if (! drainRamp.isRamping())
        drainGains.fill (0.0f);
}

void SonoveilDSP::processBlockImplementation (juce::AudioBuffer<float>& buffer, int numSamples,
                                              const BlockSettings& settings)
{
    const int numChannels = buffer.getNumChannels();
    // At most the buffer's length and at most the prepared block size (`rendered`). Samples beyond
    // `rendered` are not written.
    const int n = juce::jlimit (0, buffer.getNumSamples(), numSamples);
    const int rendered = juce::jmin (n, sumBuffer.getNumSamples());

    sumBuffer.clear();

    // Decided from the last block's magnitudes, before this block is measured.
    const bool quiet = changesApplyAtOnce();
    pairBalanceFrom = pairBalanceTo = -1;

    if (quiet)
    {
        // The room paths run while the ambience is off: they must be silent too.
        snapAmbience = lastRoomMagnitude < silentPair;
        snapHeadphoneEq = true;
        snapLfe = true;

        for (auto& strip : strips)
            strip->settle();
    }

    // A new routing: at once when nothing was playing, else at the bottom of a fade-out of the
    // inputs it changes, followed by a fade-in. Changed back before the bottom, they fade back in.
    if (const auto requested = requestedRouting(); requested != activeRouting)
    {
        // The routing is taken at once on the first block after a prepare, or when silent with no
        // fade under way.
        if (snapRouting || (! routingChanging && ! routingGain.isRamping() && changesApplyAtOnce()))
        {
            takeRouting (requested, numChannels, false);
            routingChanging = false;
            routingGain.snapTo (1.0f);
        }
        else if (! routingChanging && ! routingGain.isRamping())
        {
            pendingRouting = requested;
            markFading (activeRouting, requested, numChannels);
            routingChanging = true;
            routingGain.setTarget (0.0f);
        }
    }
    else if (routingChanging)
    {
        routingChanging = false;
        routingGain.setTarget (1.0f);
    }

    snapRouting = false;
    lastInputMagnitude = 0.0f;

    // Input level over the channels the renderer has slots for, used by the next block's
    // `changesApplyAtOnce`.
    for (int channel = 0; channel < juce::jmin (numChannels, (int) RendererTables::numSlots); ++channel)
        lastInputMagnitude = juce::jmax (lastInputMagnitude, buffer.getMagnitude (channel, 0, rendered));

    for (int start = 0; start < rendered;)
    {
        int count = rendered - start;

        if (routingChanging)
        {
            if (routingGain.isRamping())
            {
                // A piece ends where the fade-out does, so the switch lands mid-block. With 200
                // ramp samples left in a 512-sample block, 200 are faded out and 312 fade in.
                count = juce::jmin (count, routingGain.getRemaining());
            }
            else
            {
                // At the bottom of the fade, the pending routing is taken with ring-out, so
                // leaving strips decay instead of stopping.
                takeRouting (pendingRouting, numChannels, true);

                // A strip moved to a new gain has reached it; the others fade in from silence.
                for (auto& floor : fadeFloors)
                    if (floor != 0.0f)
                        floor = 1.0f;

                routingChanging = false;
                routingGain.setTarget (1.0f);
            }
        }

        if (routingGain.isRamping())
        {
            float* gains = routingScratch.getWritePointer (0);

            for (int i = 0; i < count; ++i)
                gains[i] = routingGain.next();

            renderPiece (buffer, start, count, settings, gains);

            // The pair follows the fade as well: the strips' delays would otherwise spread it.
            for (int channel = 0; channel < sumBuffer.getNumChannels(); ++channel)
                juce::FloatVectorOperations::multiply (sumBuffer.getWritePointer (channel, start), gains, count);
        }
        else
        {
            renderPiece (buffer, start, count, settings, nullptr);
        }

        start += count;
    }

    // The LFE snaps only in blocks that began quiet.
    snapLfe = false;

    // Measured before the ambience mix, so it reflects the raw room paths for the next block's
    // snap decision.
    lastRoomMagnitude = rendered > 0 ? juce::jmax (sumBuffer.getMagnitude (2, 0, rendered),
                                                   sumBuffer.getMagnitude (3, 0, rendered))
                                     : 0.0f;

    // The room paths join the pair at the ambience; a change ramps.
    const float ambienceTarget = settings.ambienceBypassed ? 0.0f : settings.ambience;

    if (snapAmbience)
        ambienceGain.snapTo (ambienceTarget);
    else
        ambienceGain.setTarget (ambienceTarget);

    snapAmbience = false;

    // While ramping, each sample of the room pair gets its own gain, written into scratch channel
    // 2.
    if (ambienceGain.isRamping())
    {
        float* gains = routingScratch.getWritePointer (2);

        for (int i = 0; i < rendered; ++i)
            gains[i] = ambienceGain.next();

        for (int ear = 0; ear < 2; ++ear)
            for (int i = 0; i < rendered; ++i)
                sumBuffer.getWritePointer (ear)[i] += gains[i] * sumBuffer.getReadPointer (2 + ear)[i];
    }
    else if (const float gain = ambienceGain.getCurrent(); gain != 0.0f)
    {
        for (int ear = 0; ear < 2; ++ear)
            sumBuffer.addFrom (ear, 0, sumBuffer, 2 + ear, 0, rendered, gain);
    }


    lastSumMagnitude = rendered > 0 ? juce::jmax (sumBuffer.getMagnitude (0, 0, rendered),
                                                  sumBuffer.getMagnitude (1, 0, rendered))
                                    : 0.0f;

    // Only the first two host channels receive the rendered pair.
    for (int channel = 0; channel < juce::jmin (2, numChannels); ++channel)
        buffer.copyFrom (channel, 0, sumBuffer, channel, 0, rendered);

    lastOutputMagnitude = 0.0f;

    // With a mono buffer or an empty block there is no EQ stage, and the output magnitude stays 0.
    if (numChannels < 2 || rendered == 0)
        return;

    auto pair = pairBlock (buffer, rendered);

    // Skipped when the last room load had no overall EQ image.
    if (! overallEqMissing)
        overallEqConvolver.process (juce::dsp::ProcessContextReplacing<float> (pair));

    // The headphone EQ runs while bypassed too, so that a change crossfades two signals that are
    // both current.
    const float eqTarget = settings.headphoneEqBypassed ? 0.0f : 1.0f;

    if (snapHeadphoneEq)
        headphoneEqMix.snapTo (eqTarget);
    else
        headphoneEqMix.setTarget (eqTarget);

    snapHeadphoneEq = false;

    // Fully on and steady, the EQ runs in place. Otherwise it runs on a copy, so a bypassed pair
    // keeps its unequalised signal while the EQ state stays current.
    if (! headphoneEqMix.isRamping() && headphoneEqMix.getCurrent() == 1.0f)
    {
        headphoneEqConvolver.process (juce::dsp::ProcessContextReplacing<float> (pair));
        lastOutputMagnitude = buffer.getMagnitude (0, rendered);
    }
    else
    {
        auto equalised = pairBlock (equalisedBuffer, rendered);
        equalised.copyFrom (pair);
        headphoneEqConvolver.process (juce::dsp::ProcessContextReplacing<float> (equalised));
        lastOutputMagnitude = juce::jmax (buffer.getMagnitude (0, rendered), equalisedBuffer.getMagnitude (0, rendered));

        if (headphoneEqMix.isRamping())
        {
            float* left = buffer.getWritePointer (0);
            float* right = buffer.getWritePointer (1);
            const float* equalisedLeft = equalisedBuffer.getReadPointer (0);
            const float* equalisedRight = equalisedBuffer.getReadPointer (1);

            for (int i = 0; i < rendered; ++i)
            {
                const float mix = headphoneEqMix.next();
                // Linear crossfade: a mix of 0 leaves the unequalised pair and 1 gives the
                // equalised copy.
                left[i] += mix * (equalisedLeft[i] - left[i]);
                right[i] += mix * (equalisedRight[i] - right[i]);
            }
        }
    }

    if (pairBalanceFrom < 0)
        return;

    // Clamped so the balance never reaches past `rendered`.
    const int from = pairBalanceFrom, count = juce::jmin (rendered, pairBalanceTo) - pairBalanceFrom;

    for (int channel = 0; channel < 2 && count > 0; ++channel)
    {
        float* samples = buffer.getWritePointer (channel, from);

        // A steady gain of 0 clears the samples, and a gain of 1 leaves them untouched.
        if (! balanceIsSteady)
            juce::FloatVectorOperations::multiply (samples, getBalanceGains (channel) + from, count);
        else if (steadyBalance[channel] == 0.0f)
            juce::FloatVectorOperations::clear (samples, count);
        else if (steadyBalance[channel] != 1.0f)
            juce::FloatVectorOperations::multiply (samples, steadyBalance[channel], count);
    }
}

//==================================================================================================
void SonoveilDSP::setSurroundLayout (int newLayout, bool reapply, const std::vector<int>& customOrder)
{
    using namespace sonoveil;

    // Stores the layout and its loudspeaker count for `requestedRouting`. The audio thread takes
    // the change at its next block, either at once or through a fade.
    const bool custom = newLayout == layoutCustom;

    // A fixed layout has the loudspeakers of its family's input; a custom one those rendered.
    layout = newLayout;
    const int count = custom ? speakerCount : getGroupAndCountForInputOption (newLayout).channels;
    // Never more loudspeakers than the renderer has input channels.
    layoutSpeakerCount = juce::jmin (count, inputChannelCount);

    if (custom && ! reapply)
    {
        // A vector may not be assigned from its own iterators, so passing `channelOrder` itself
        // leaves it as it is.
        if (&customOrder != &channelOrder)
            channelOrder.assign (customOrder.begin(), customOrder.end());

        return;
    }

    // Re-applied, a custom order gives way to the order of its input family's SMPTE layout. The
    // renderer's height slots are the fourteen-channel list's positions, and it renders at most
    // fourteen loudspeakers.
    const int tableLayout = custom ? (int) getLayoutGroup (inputLayoutOption) : newLayout;
    // Fills the order from the layout table, for at most the renderer's maximum number of
    // loudspeakers.
    getChannelOrderForLayout (channelOrder, tableLayout, juce::jmin (speakerCount, RendererTables::maxRenderedSpeakers));
}

//==================================================================================================
void SonoveilDSP::loadRoomSurroundImplementation (const Asset& overallEq, const std::vector<Asset>& speakers,
                                                  const std::vector<Asset>& rooms)
{
    // Only as many strips as there are room images, loudspeaker images and strips are loaded; any
    // further strips keep the images they hold.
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
            // Beside running audio the delay is only requested; otherwise it is set and its ring
            // prepared again at the strip's spec.
            strip.delay.requestDelayTimeSeconds (speaker.delaySeconds);
        }
        else
        {
            strip.delay.setDelayTimeSeconds (speaker.delaySeconds);
            strip.delay.prepare (strip.delay.getSpec());
        }

        // The loudspeaker gain in dB becomes linear, with 0 dB taken as exactly 1 without
        // conversion.
        strip.loadSpeakerImage (speaker.data, (size_t) juce::jmax (0, speaker.bytes),
                                sampleRate > 96000.0 ? shortResponseAboveHighRates : speaker.length / 2, speaker.stereo,
                                speaker.gainDb != 0.0f ? sonoveil::decibelsToGain (speaker.gainDb) : 1.0f);

        if (roomResponse.data != nullptr)
        {
            // The room length halves when the strip's own rate is above 96 kHz. A room asset
            // without data leaves the strip's room image unchanged.
            const int length = strip.sampleRate <= 96000.0 ? roomResponse.length : roomResponse.length / 2;
            strip.loadRoomImage (roomResponse.data, (size_t) roomResponse.bytes, juce::jmax (0, length));
        }
    }

    // With no overall EQ image, `processBlockImplementation` skips the overall EQ and the previous
    // image stays unused.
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

// Ambisonic room loading has no effect in this renderer.
void SonoveilDSP::loadRoomAmbisonicImplementation (const std::vector<const double*>&) {}

void SonoveilDSP::setHRTFSurroundImplementation()
{
    for (int j = 0; j < (int) strips.size(); ++j)
    {
        const auto* pair = getHrirPair (j);

        if (pair == nullptr)
            continue; // no SOFA store joined yet: the strip keeps what it holds

        auto& strip = *strips[(size_t) j];

        // Responses are resampled when the rate is not 44.1 kHz and a resampler exists; otherwise
        // they are loaded at their stored rate.
        if (sampleRate != 44100.0 && hrirResampler != nullptr)
            strip.resampleAndLoadSofa (*hrirResampler, *pair, attenuation);
        else
            strip.loadResponse (strip.hrtfConvolver, juce::AudioBuffer<float> (*pair));
    }
}

void SonoveilDSP::setHeadphoneEQImplementation (const Asset& response)
{
    // Above 96 kHz the headphone EQ is cut to 4096 samples, otherwise it uses half the asset's
    // length. The source is moved into the convolver together with the current rate.
    StereoSource source (response.data, response.bytes,
                         sampleRate > 96000.0 ? headphoneEqLengthAboveHighRates : response.length / 2, response.stereo);
    headphoneEqConvolver.loadResponse (std::move (source), sampleRate);
}
