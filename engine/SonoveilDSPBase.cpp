/*
 * Holds the renderer's shared per-block frame and its loading paths. `initialize` sizes the ramps,
 * scratch buffers, loudness meter and both limiters for a rate and block size, then prepares the
 * subclass. `processBlock` cuts oversized blocks to that size, ramps the balance, lets the
 * subclass render, meters and limits the binaural pair with a crossfaded bypass, then applies the
 * master gain. `requestLoads` records room, HRIR and headphone choices in atomics and wakes the
 * loader, whose thread runs them in `runRequestedLoads` under `loadLock`, the same lock
 * `initialize` holds while buffers change.
 */
#include "engine/SonoveilDSPBase.h"

#include "engine/Levels.h"
#include "engine/RendererTables.h"

#include "service/BuiltInHeadphoneNames.h"
#include "identity/SabrelAPI.h"

#include <numeric>

//==================================================================================================
int getIrLength (int sampleRate, bool perRate) noexcept
{
    // Without per-rate lengths every rate gets the same length.
    if (! perRate)
        return 32768;

    // Rates not listed here, 44100 among them, fall to the default.
    switch (sampleRate)
    {
        case 48000:  return 17834;
        case 88200:  return 32768;
        case 96000:  return 35667;
        case 176400: return 65536;
        case 192000: return 71336;
        default:     return 16384;
    }
}

float getAttenuationFactor (int sampleRate) noexcept
{
    // The factor is 44100 over the rate, e.g. 48000 gives 0.91875 and 96000 gives 0.459375;
    // unlisted rates keep 1.
    switch (sampleRate)
    {
        case 48000: case 88200: case 96000: case 176400: case 192000:
        case 352800: case 384000: case 705600: case 768000:
            return (float) (44100.0 / (double) sampleRate);
        default:
            return 1.0f;
    }
}

// Only type 0 reports latency, and only the limiter's while it is on; the fourth argument is
// ignored.
int getHeadsetLatencySamples (int type, int limiterLatency, bool limiterOn, bool) noexcept
{
    if (type != 0)
        return 0;

    return limiterOn ? limiterLatency : 0;
}

//==================================================================================================
namespace
{
    constexpr double hrirRate = 44100.0;
    constexpr int hrirTaps = 200;
    constexpr int loudnessRequestRate = 25;

    // Unity skips the pass; zero clears the channel, which leaves exact zeros even where the
    // samples were not finite.
    void applyGainOrClear (juce::AudioBuffer<float>& buffer, int channel, int numSamples, float gain) noexcept
    {
        if (gain == 1.0f)
            return;

        if (gain == 0.0f)
            buffer.clear (channel, 0, numSamples);
        else
            buffer.applyGain (channel, 0, numSamples, gain);
    }
}

//==================================================================================================
SonoveilDSPBase::SonoveilDSPBase (int numChannels)
    : assetsLoader (getPresetsFolderPath()),
      channelCount (numChannels),
      sofaStore (numChannels),
      channelOrder ((size_t) RendererTables::numSlots),
      sharedUserBank (corvex::ComboBoxPersistenceManager::openShared (getPresetsFolderPath() + "Presets")),
      userBank (*sharedUserBank)
{
    // The asset library is read once here, before any room or response is fetched from it.
    assetsLoader.loadAssetsLibrary (getAssetsFileName());
    // The channel order starts as the identity, slot i holding channel i.
    std::iota (channelOrder.begin(), channelOrder.end(), 0);
    limiterBuffer.clear();

    // Either handle may be null; every later use checks both or runs only after such a check.
    limiter = PKL_Limiter_Create();
    outputLimiter = PKL_OutputLimiter_Create();

    // Maps each built-in headphone name to its row in the list.
    for (int row = 0; row < (int) BuiltInHeadphoneNames.size(); ++row)
        builtInModelIndex[juce::String (BuiltInHeadphoneNames[(size_t) row])] = row;
}

SonoveilDSPBase::~SonoveilDSPBase()
{
    if (limiter != nullptr)
        PKL_Limiter_Destroy (limiter);

    if (outputLimiter != nullptr)
        PKL_OutputLimiter_Destroy (outputLimiter);
}

//==================================================================================================
void SonoveilDSPBase::initialize (int blockSize, int newSampleRate)
{
    // Held so that a load on the loader thread never runs while the rate and the buffers change.
    const std::lock_guard<std::recursive_mutex> guard (loadLock);
    sampleRate = (double) newSampleRate;
    // At least 1, so the chunking in `processBlock` always advances.
    preparedBlockSize = juce::jmax (1, blockSize);
    attenuation = getAttenuationFactor (newSampleRate);

    // The HRIRs are stored at 44.1 kHz and resampled to the session rate; the resampled length is
    // the longest the resampler can produce.
    hrirResampler = std::make_unique<sonoveil::platform::HrirResampler> (hrirRate, sampleRate, hrirTaps);
    resampledHrirLength = hrirResampler->getMaxOutputLength();

    // `prepareBalanceGains` writes at most this many samples per block.
    balanceGains.setSize (2, juce::jmax (1, blockSize));
    balanceGains.clear();

    for (auto& ramp : balanceRamps)
        ramp.setLength ((int) std::lround (sonoveil::switchRampSeconds * sampleRate));

    // The snaps make the first block start at the targets instead of ramping from stale values.
    snapBalance = true;

    gainRamps.setSize (2, juce::jmax (1, blockSize));
    gainRamps.clear();

    for (auto* ramp : { &limiterInputGain, &masterGain })
        ramp->setLength ((int) std::lround (sonoveil::switchRampSeconds * sampleRate));

    snapGains = true;
    firstBlock = true;

    // The subclass is prepared after the base ramps exist, with a two-channel spec for the
    // binaural pair.
    initializeImplementation ({ sampleRate, (juce::uint32) juce::jmax (1, blockSize), 2 });

    // Only the binaural pair is metered: the unrendered inputs left in channels 2 and up are
    // not heard, so they must not move the loudness reading or the overload protection.
    loudnessMeter.prepareToPlay (sampleRate, 2, juce::jmax (1, blockSize), loudnessRequestRate);

    if (limiter != nullptr)
    {
        PKL_Limiter_setSampleRate (limiter, sampleRate);
        PKL_Limiter_reset (limiter);
    }

    if (outputLimiter != nullptr)
    {
        PKL_OutputLimiter_setSampleRate (outputLimiter, sampleRate);
        PKL_OutputLimiter_reset (outputLimiter);
    }

    limiterBuffer.setSize (2, juce::jmax (1, blockSize));
    limiterBuffer.clear();

    // 50 ms: more than both limiters' look-ahead at any rate.
    limiterHistory.setSize (2, (int) (0.05 * sampleRate) + juce::jmax (1, blockSize));
    limiterHistory.clear();
    historyWritePosition = historyFill = 0;
}

void SonoveilDSPBase::processBlock (juce::AudioBuffer<float>& buffer, int numSamples, const BlockSettings& settings)
{
    juce::ScopedNoDenormals noDenormals;

    // A count larger than the buffer, or negative, is clamped into it.
    const int n = juce::jlimit (0, buffer.getNumSamples(), numSamples);
    const int numChannels = buffer.getNumChannels();

    // A block longer than prepared is processed as views on the same channel data, e.g. 1100
    // samples with 512 prepared run as 512, 512 and 76; each piece fits, so the recursion goes one
    // level deep.
    if (preparedBlockSize > 0 && n > preparedBlockSize)
    {
        for (int start = 0; start < n; start += preparedBlockSize)
        {
            const int count = juce::jmin (preparedBlockSize, n - start);
            juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), numChannels, start, count);
            processBlock (piece, count, settings);
        }

        return;
    }

    // When the subclass reports that changes apply at once, balance and gains jump to their
    // targets instead of ramping.
    if (changesApplyAtOnce())
        snapBalance = snapGains = true;

    // The balance gains must be ready before the subclass reads them.
    prepareBalanceGains (settings, n);
    processBlockImplementation (buffer, n, settings);

    // With `convolutionsOnly`, or without both limiters or a pair, metering and limiting are
    // skipped but the master gain still applies.
    if (! convolutionsOnly && limiter != nullptr && outputLimiter != nullptr && numChannels >= 2)
    {
        {
            float* const pair[] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
            const juce::AudioBuffer<float> binaural (pair, 2, n);
            loudnessMeter.processBlock (binaural);
        }

        processLimiters (buffer, n, settings);
    }

    applyMasterGain (buffer, n, settings);
    // Cleared only after `applyMasterGain` has read them for this block.
    snapGains = firstBlock = false;
}

// Returns null while the ramp is steady, so callers fall back to one scalar gain; at most the
// buffer's length of samples is ramped per block.
const float* SonoveilDSPBase::rampGains (sonoveil::LinearRamp& ramp, int channel, int numSamples) noexcept
{
    if (! ramp.isRamping())
        return nullptr;

    float* gains = gainRamps.getWritePointer (channel);

    for (int i = 0; i < juce::jmin (numSamples, gainRamps.getNumSamples()); ++i)
        gains[i] = ramp.next();

    return gains;
}

void SonoveilDSPBase::processLimiters (juce::AudioBuffer<float>& buffer, int n, const BlockSettings& settings) noexcept
{
    const int numChannels = buffer.getNumChannels();
    // Taken from the state at the block's start; a bypass change found below takes effect in the
    // next block.
    const bool limitersRan = limiterState != LimiterState::off;

    // While the limiters sit out their input gain is not heard, so it follows at once.
    const float inputGainTarget = sonoveil::decibelsToGain (settings.limiterInputGainDb);

    if (snapGains || ! limitersRan)
        limiterInputGain.snapTo (inputGainTarget);
    else
        limiterInputGain.setTarget (inputGainTarget);

    const float* inputGains = rampGains (limiterInputGain, 0, n);
    const float inputGain = limiterInputGain.getCurrent();

    if (limitersRan)
    {
        const bool fading = limiterState == LimiterState::fadingIn || limiterState == LimiterState::fadingOut;

        // While fading, the unlimited side stays without the input gain, so that both ends of
        // the crossfade meet the off state's signal without a level step.
        for (int channel = fading ? 2 : 0; channel < numChannels; ++channel)
        {
            if (inputGains != nullptr)
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (channel), inputGains, n);
            else
                applyGainOrClear (buffer, channel, n, inputGain);
        }

        if (fading)
        {
            // The limited copy is made in chunks of the limiter buffer's length, which is the
            // prepared block size.
            const int chunk = limiterBuffer.getNumSamples();

            for (int start = 0; start < n; start += chunk)
            {
                const int count = juce::jmin (chunk, n - start);
                float* limitedLeft = limiterBuffer.getWritePointer (0);
                float* limitedRight = limiterBuffer.getWritePointer (1);

                for (int i = 0; i < count; ++i)
                {
                    const float gain = inputGains != nullptr ? inputGains[start + i] : inputGain;
                    limitedLeft[i] = buffer.getSample (0, start + i) * gain;
                    limitedRight[i] = buffer.getSample (1, start + i) * gain;
                }

                PKL_Limiter_processSamplesStereo_float (limiter, limitedLeft, limitedRight,
                                                        limitedLeft, limitedRight, (uint32_t) count);
                PKL_OutputLimiter_processSamplesStereo_float (outputLimiter, limitedLeft, limitedRight,
                                                              limitedLeft, limitedRight, (uint32_t) count);

                const bool fadingIn = limiterState == LimiterState::fadingIn;

                for (int channel = 0; channel < 2; ++channel)
                {
                    float* out = buffer.getWritePointer (channel, start);
                    const float* limited = limiterBuffer.getReadPointer (channel);

                    for (int i = 0; i < count; ++i)
                    {
                        // `t` runs over the whole block, not the chunk, so the fade spans the
                        // block once; for n = 4 it takes 0, 0.25, 0.5 and 0.75.
                        const float t = (float) (start + i) / (float) n;
                        out[i] = fadingIn ? (1.0f - t) * out[i] + t * limited[i]
                                          : t * out[i] + (1.0f - t) * limited[i];
                    }
                }
            }

            // One block of fade settles the state: a fade-in ends on, a fade-out ends off.
            limiterState = limiterState == LimiterState::fadingIn ? LimiterState::on : LimiterState::off;
        }
        else
        {
            // Steady on: both limiters process the pair in place, one after the other.
            PKL_Limiter_processSamplesStereo_float (limiter, buffer.getReadPointer (0), buffer.getReadPointer (1),
                                                    buffer.getWritePointer (0), buffer.getWritePointer (1),
                                                    (uint32_t) n);
            PKL_OutputLimiter_processSamplesStereo_float (outputLimiter, buffer.getReadPointer (0),
                                                          buffer.getReadPointer (1), buffer.getWritePointer (0),
                                                          buffer.getWritePointer (1), (uint32_t) n);
        }
    }

    // The unlimited signal is remembered only while the limiters sit out, to prime them on the
    // next fade-in.
    if (! limitersRan)
        rememberUnlimited (buffer, n);

    // A change only sets the state; the crossfade itself runs in the next block.
    if (settings.limiterBypassed != limiterBypassed)
    {
        limiterBypassed = settings.limiterBypassed;

        if (limiterBypassed)
        {
            limiterState = LimiterState::fadingOut;
        }
        else
        {
            // Limiters that were still running hold the current signal, so only stopped ones are
            // primed.
            if (! limitersRan)
                primeLimitersForFadeIn (inputGain);

            limiterState = LimiterState::fadingIn;
        }
    }
}

void SonoveilDSPBase::applyMasterGain (juce::AudioBuffer<float>& buffer, int n, const BlockSettings& settings) noexcept
{
    const float target = settings.masterGainBypassed ? 1.0f : sonoveil::decibelsToGain (settings.masterGainDb);

    // Silence before the limiters is not enough while their look-ahead still holds older audio.
    const bool limitersHoldAudio = limiter != nullptr && outputLimiter != nullptr && limiterState != LimiterState::off
                                && n < PKL_Limiter_getLatency (limiter) + PKL_OutputLimiter_getLatency (outputLimiter);

    // Snapping is allowed on the first block, or when no older audio would be heard at the new
    // gain; otherwise the gain ramps.
    if (snapGains && (firstBlock || ! limitersHoldAudio))
        masterGain.snapTo (target);
    else
        masterGain.setTarget (target);

    const float* gains = rampGains (masterGain, 1, n);

    // Only the binaural pair takes the master gain; channels 2 and up are left as they are.
    for (int channel = 0; channel < juce::jmin (2, buffer.getNumChannels()); ++channel)
    {
        if (gains != nullptr)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (channel), gains, n);
        else
            applyGainOrClear (buffer, channel, n, masterGain.getCurrent());
    }
}

void SonoveilDSPBase::prepareBalanceGains (const BlockSettings& settings, int numSamples) noexcept
{
    // Left's target is the gain of minus `balanceDb`, right's of plus `balanceDb`; bypassed, both
    // are unity.
    const float targets[] = { settings.balanceBypassed ? 1.0f : sonoveil::decibelsToGain (-settings.balanceDb),
                              settings.balanceBypassed ? 1.0f : sonoveil::decibelsToGain (settings.balanceDb) };
    const int n = juce::jmin (numSamples, balanceGains.getNumSamples());
    balanceIsSteady = true;

    for (int channel = 0; channel < 2; ++channel)
    {
        auto& ramp = balanceRamps[channel];

        if (snapBalance)
            ramp.snapTo (targets[channel]);
        else
            ramp.setTarget (targets[channel]);

        // Steady only when neither ramp is moving at the block's start; `steadyBalance` then holds
        // the value reached at its end.
        balanceIsSteady = balanceIsSteady && ! ramp.isRamping();
        float* gains = balanceGains.getWritePointer (channel);

        for (int i = 0; i < n; ++i)
            gains[i] = ramp.next();

        steadyBalance[channel] = ramp.getCurrent();
    }

    snapBalance = false;
}

void SonoveilDSPBase::rememberUnlimited (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const int length = limiterHistory.getNumSamples();
    const int count = juce::jmin (numSamples, length);

    for (int channel = 0; channel < 2; ++channel)
    {
        // A block longer than the ring keeps only its last `count` samples.
        const float* source = buffer.getReadPointer (channel, numSamples - count);
        float* ring = limiterHistory.getWritePointer (channel);
        // The copy is split at the ring's end, e.g. length 2912, write position 2900 and 512
        // samples: 12 go to the end, 500 to the start, and the position becomes 500.
        const int first = juce::jmin (count, length - historyWritePosition);
        std::copy (source, source + first, ring + historyWritePosition);
        std::copy (source + first, source + count, ring);
    }

    historyWritePosition = (historyWritePosition + count) % juce::jmax (1, length);
    // The fill saturates at the ring's length.
    historyFill = juce::jmin (length, historyFill + count);
}

void SonoveilDSPBase::primeLimitersForFadeIn (float inputGain) noexcept
{
    // The limiters stood still while off, so their look-ahead still holds the audio of the
    // moment they were switched off, and a fade-in would bring that back. They are cleared and
    // fed the signal they would have seen just now (output discarded), so the limited side of
    // the fade-in continues the current signal.
    PKL_Limiter_reset (limiter);
    PKL_OutputLimiter_reset (outputLimiter);

    const int length = limiterHistory.getNumSamples();
    const int lookAhead = PKL_Limiter_getLatency (limiter) + PKL_OutputLimiter_getLatency (outputLimiter);
    // Replays the combined look-ahead plus 32 samples, or less when fewer have been remembered.
    int remaining = juce::jmin (historyFill, lookAhead + 32);
    // The double modulo keeps the start non-negative, e.g. write position 100, 300 samples and
    // length 2912 give 2712.
    int readPosition = ((historyWritePosition - remaining) % length + length) % length;
    const int chunk = limiterBuffer.getNumSamples();
    float* left = limiterBuffer.getWritePointer (0);
    float* right = limiterBuffer.getWritePointer (1);

    while (remaining > 0)
    {
        const int count = juce::jmin (remaining, chunk);

        for (int i = 0; i < count; ++i)
        {
            const int position = (readPosition + i) % length;
            // Scaled by the input gain, so the limiters see what they would have been fed.
            left[i] = limiterHistory.getSample (0, position) * inputGain;
            right[i] = limiterHistory.getSample (1, position) * inputGain;
        }

        PKL_Limiter_processSamplesStereo_float (limiter, left, right, left, right, (uint32_t) count);
        PKL_OutputLimiter_processSamplesStereo_float (outputLimiter, left, right, left, right, (uint32_t) count);
        readPosition = (readPosition + count) % length;
        remaining -= count;
    }
}

//==================================================================================================
bool SonoveilDSPBase::loadReverbSurround (int newRoom, bool force)
{
    // The same room is skipped unless `force` asks for a reload.
    if (newRoom == room && ! force)
        return true;

    const std::lock_guard<std::recursive_mutex> guard (loadLock);
    room = newRoom;
    // The rendered speakers are capped by the input channels and the table's maximum.
    speakerCount = juce::jmin (inputChannelCount, RendererTables::maxRenderedSpeakers);

    selectHrirs();
    setHRTFSurroundImplementation();

    // A custom layout follows the rendered speaker count.
    if (layout == sonoveil::layoutCustom)
        layoutSpeakerCount = speakerCount;

    setSurroundLayout (layout, true);

    // Only room 0 loads the captured tables here.
    if (newRoom == 0)
        loadCapturedRoom();

    return true;
}

void SonoveilDSPBase::setInputBus (int inputOption, int activeChannels) noexcept
{
    inputLayoutOption = inputOption;
    inputChannelCount = activeChannels;
    // The same capping as a room load, so both paths agree on the speaker count.
    speakerCount = juce::jmin (inputChannelCount, RendererTables::maxRenderedSpeakers);

    if (layout == sonoveil::layoutCustom)
        layoutSpeakerCount = speakerCount;
}

void SonoveilDSPBase::loadCapturedRoom()
{
    // Built once, on the first call, as parallel vectors of the captured room's rows, in table
    // order.
    static const struct RoomTable
    {
        std::vector<int> speakerIds, roomIds;
        std::vector<float> gainsDb, delaysSeconds;

        RoomTable()
        {
            for (const auto& speaker : RendererTables::capturedRoom)
            {
                speakerIds.push_back (speaker.speakerResponseId);
                gainsDb.push_back (speaker.speakerGainDb);
                delaysSeconds.push_back (speaker.delaySeconds);
                roomIds.push_back (speaker.roomResponseId);
            }
        }
    } table;

    loadRoomSurround (RendererTables::overallRoomEqId, table.speakerIds, table.gainsDb, table.delaysSeconds,
                      table.roomIds, false);
}

//==================================================================================================
void SonoveilDSPBase::requestLoads (int newRoom, int model, int amountIndex, bool stereo, int clearField,
                                    bool useMinimumPhase) noexcept
{
    // A bitmask of the loads this call asks for.
    int loads = 0;

    // What the block reads changes here, before the block; the responses follow when built.
    if (newRoom != room)
    {
        room = newRoom;
        speakerCount = juce::jmin (inputChannelCount, RendererTables::maxRenderedSpeakers);

        if (layout == sonoveil::layoutCustom)
            layoutSpeakerCount = speakerCount;

        // The layout is reapplied at once, so the block reads the new speaker count before the
        // responses arrive.
        setSurroundLayout (layout, true);
        requestedRoom.store (newRoom);
        loads |= roomLoad;
    }

    if (clearField != clearFieldOption || useMinimumPhase != minimumPhase)
    {
        clearFieldOption = clearField;
        minimumPhase = useMinimumPhase;
        loads |= hrirLoad;
    }

    // Relaxed stores are enough: the loader reads them only after seeing the flags published by
    // the `fetch_or` below.
    if (model != headphoneModel.load (std::memory_order_relaxed)
        || amountIndex != headphoneAmountIndex.load (std::memory_order_relaxed)
        || stereo != headphoneStereo.load (std::memory_order_relaxed))
    {
        headphoneModel.store (model, std::memory_order_relaxed);
        headphoneAmountIndex.store (amountIndex, std::memory_order_relaxed);
        headphoneStereo.store (stereo, std::memory_order_relaxed);
        loads |= headphoneEqLoad;
    }

    if (loads == 0)
        return;

    // Stored for every request, so the loader always reads values that belong together.
    requestedRoom.store (room);
    requestedClearField.store (clearFieldOption);
    requestedMinimumPhase.store (minimumPhase);
    // OR-ed into pending flags, so a request the loader has not yet served is not lost.
    requestedLoads.fetch_or (loads);
    wakeLoader();
}

void SonoveilDSPBase::runRequestedLoads()
{
    // A cheap check before taking the lock when nothing is pending.
    if (requestedLoads.load() == 0)
        return;

    const std::lock_guard<std::recursive_mutex> guard (loadLock);
    // Takes and clears the flags at once; requests arriving after this wait for the next run.
    const int loads = requestedLoads.exchange (0);
    const int forRoom = requestedRoom.load();
    loadingBesideAudio = true;

    // The HRIRs are reselected for a room change as well as for an HRIR option change.
    if ((loads & (roomLoad | hrirLoad)) != 0)
    {
        selectHrirs (forRoom, requestedClearField.load(), requestedMinimumPhase.load());
        setHRTFSurroundImplementation();
    }

    if ((loads & roomLoad) != 0 && forRoom == 0)
        loadCapturedRoom();

    // The arguments were stored by the request; the downloaded library may be waited for here.
    if ((loads & headphoneEqLoad) != 0)
        loadHeadphoneEQ (headphoneModel.load(), headphoneAmountIndex.load(), headphoneStereo.load(), true, false);

    loadingBesideAudio = false;
}

void SonoveilDSPBase::loadRoomSurround (const int& overallEqId, const std::vector<int>& speakerIds,
                                        const std::vector<float>& speakerGainsDb,
                                        const std::vector<float>& delaysSeconds, const std::vector<int>& roomIds,
                                        bool stereo)
{
    // One response length for this rate, shared by all assets of the load.
    const int rate = (int) sampleRate;
    const int length = getIrLength (rate, true);

    // Yields null with zero bytes when there is no external source or the image is empty.
    const auto fetch = [this, rate] (int id, int& bytes) -> const char*
    {
        bytes = 0;

        if (assetsLoader.getExternalAsset == nullptr)
            return nullptr;

        const auto* image = static_cast<const char*> (assetsLoader.getExternalAsset (id, rate, &bytes));
        return image != nullptr && bytes > 0 ? image : nullptr;
    };

    std::vector<Asset> speakers, rooms;
    speakers.reserve (speakerIds.size());
    rooms.reserve (roomIds.size());

    for (size_t j = 0; j < speakerIds.size(); ++j)
    {
        Asset asset;
        asset.data = fetch (speakerIds[j], asset.bytes);
        asset.length = length;
        asset.stereo = stereo;
        // Missing gains and delays default to 0 dB and no delay.
        asset.gainDb = j < speakerGainsDb.size() ? speakerGainsDb[j] : 0.0f;
        asset.delaySeconds = j < delaysSeconds.size() ? delaysSeconds[j] : 0.0f;
        speakers.push_back (asset);
    }

    for (const int id : roomIds)
    {
        Asset asset;
        asset.data = fetch (id, asset.bytes);
        asset.length = length;
        // Room responses are always stereo; speaker responses follow `stereo`.
        asset.stereo = true;
        rooms.push_back (asset);
    }

    Asset overall;

    // Id 0 leaves the overall EQ asset empty.
    if (overallEqId != 0)
    {
        overall.data = fetch (overallEqId, overall.bytes);
        overall.length = length;
        overall.stereo = true;
    }

    loadRoomSurroundImplementation (overall, speakers, rooms);
}

// The base keeps no layout of its own; overrides do the work.
void SonoveilDSPBase::setSurroundLayout (int, bool, const std::vector<int>&) {}
