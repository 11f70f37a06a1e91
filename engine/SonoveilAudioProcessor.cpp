/*
 * Renders a multichannel input bus to a binaural pair through the renderer, with per-channel gain,
 * solo and mute, limiters and an overload guard on the limiter release. The parameter tree's
 * listener (parameterChanged), the layout callbacks and state restore change what the renderer
 * holds; each such change runs inside a ProcessingSuspender scope, so the audio thread never sees
 * it half-done. processBlock passes audio through untouched until a user is stored, presets are
 * saved, a profile is recalled and the processor is prepared. Then it applies the input stage,
 * requests loads, updates the overload hold, renders, silences every channel above the pair and
 * meters. State is the tree's XML plus extra attributes, checked whole before any of it is
 * applied.
 */
#include "engine/SonoveilAudioProcessor.h"
#include "engine/EditorFactory.h"
#include "engine/Levels.h"
#include "storage/UntrustedData.h"

#include "identity/SabrelAPI.h"

#include <algorithm>
#include <charconv>
#include <cmath>

using namespace sonoveil;

namespace
{
    // processBlock returns without processing, leaving the host's buffer as it came, when either
    // the prepared or the incoming block is longer than this.
    constexpr int maxBlockSize = 4096;
    // A momentary loudness above this restarts the overload hold in updateOverloadProtection.
    constexpr float overloadLoudness = -2.5f;   // LUFS, momentary
    // While protection holds, the release is raised to at least this; a longer saved release stays
    // as it is.
    constexpr float protectedReleaseMs = 200.0f;
    // The time below the loudness threshold before the saved release returns; secondsSinceOverload
    // is capped at this value.
    constexpr float overloadHoldSeconds = 15.0f;
    // Every dictionary restored from a state must hold exactly this many leading numbers, or it is
    // skipped.
    constexpr int dictionaryTokens = studioDictionarySize;

    // The bus default for a channel count: a named set where JUCE has one, else an unnamed set of
    // discrete channels.
    juce::AudioChannelSet getDefaultChannelSet (int channels)
    {
        // A VST3 host asserts on a sixteen-channel default that is not a named set.
        if (channels == 16)
            return juce::AudioChannelSet::create9point1point6();

        // canonicalChannelSet returns a disabled set for a count it has no name for.
        const auto canonical = juce::AudioChannelSet::canonicalChannelSet (channels);
        return canonical.isDisabled() ? juce::AudioChannelSet::discreteChannels (channels) : canonical;
    }

    // A missing parameter reads as `whenMissing`; callers pass true for the limiter bypass so that
    // a missing limiter parameter leaves the limiter bypassed.
    bool isOn (const juce::AudioParameterBool* parameter, bool whenMissing) noexcept
    {
        return parameter != nullptr ? parameter->get() : whenMissing;
    }

    /** The clear-field option "hrtfIntensity" selects (8 is the plain set), or `whenMissing`. */
    int getClearFieldOption (const juce::AudioParameterInt* intensity, int whenMissing) noexcept
    {
        // Inverts the parameter: intensity 8 gives option 0, intensity 3 gives option 5.
        return intensity != nullptr ? 8 - roundParameterToInt ((float) intensity->get()) : whenMissing;
    }

    /** 0 to 5: the whole-number part of the amount divided by 20. */
    int getAmountIndex (const juce::AudioParameterFloat* amount) noexcept
    {
        // The cast truncates before dividing: 73 gives 3, 100 gives 5, anything below 20 gives 0;
        // a missing parameter gives 3.
        return amount != nullptr ? juce::jlimit (0, 5, (int) amount->get() / 20) : 3;
    }

    // Each number is followed by one blank, so the text ends in a blank; parseNumbers drops the
    // empty token that leaves.
    template <typename Number>
    juce::String joinNumbers (const std::vector<Number>& values)
    {
        juce::String text;
        // About twelve characters per number, so the appends rarely regrow the string.
        text.preallocateBytes (values.size() * 12);

        for (auto value : values)
        {
            char digits[32] {};
            // One byte is kept spare so the terminator always fits; on failure to_chars returns
            // the end it was given, which is still inside the array. Without a format, floats are
            // written in their shortest form that reads back to the same value.
            const auto result = std::to_chars (digits, digits + sizeof (digits) - 1, value);
            *result.ptr = '\0';
            text << digits << ' ';
        }

        return text;
    }

    /** The first `count` blank-separated numbers of a list, each within [minimum, maximum].
        Nothing when the list is shorter or holds anything that is no such number; surplus
        tokens are ignored. */
    template <typename Number>
    std::optional<std::vector<Number>> parseNumbers (const juce::String& text, size_t count, Number minimum, Number maximum)
    {
        juce::StringArray tokens;
        // Only blanks separate; runs of blanks give empty tokens, removed on the next line.
        tokens.addTokens (text, " ", "");
        tokens.removeEmptyStrings();

        if ((size_t) tokens.size() < count)
            return std::nullopt;

        std::vector<Number> values (count);

        for (size_t i = 0; i < count; ++i)
        {
            // from_chars must consume the whole token: "3.0" is no int, and "1.5x" or "+2" is
            // refused for either type.
            const auto token = tokens[(int) i].toStdString();
            Number value {};
            const auto result = std::from_chars (token.data(), token.data() + token.size(), value);

            if (result.ec != std::errc() || result.ptr != token.data() + token.size())
                return std::nullopt;

            // from_chars accepts "inf" and "nan"; neither may reach the dictionaries.
            if constexpr (std::is_floating_point_v<Number>)
                if (! std::isfinite (value))
                    return std::nullopt;

            // With NaN already excluded, both comparisons are meaningful; a value exactly on a
            // bound is accepted.
            if (value < minimum || value > maximum)
                return std::nullopt;

            values[i] = value;
        }

        return values;
    }
}

//==================================================================================================
SonoveilAudioProcessor::SonoveilAudioProcessor (int numChannels)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", getDefaultChannelSet (numChannels), true)
                                .withOutput ("Output", getDefaultChannelSet (numChannels), true)),
      isStandalone (wrapperType == juce::AudioProcessor::wrapperType_Standalone),
      parameters (*this, nullptr, "Sonoveil", createParameterLayout (numChannels)),
      renderer (numChannels),
      factoryPresets (parameters, renderer.userBank),
      events ([this] { applyRequestedCustomOrder(); }),
      apiHelper (renderer.userBank, renderer.assetsLoader, renderer),
      studios (renderer.assetsLoader),
      lfeCutoffDictionary ((size_t) studioDictionarySize, 160.0f),
      lastChannelGains ((size_t) numChannels, 0.0f),
      ambienceDictionary ((size_t) studioDictionarySize, 40.0f),
      hrtfIntensityDictionary ((size_t) studioDictionarySize, 6),
      studioList (studios.getCollection()),
      channelCount (numChannels),
      customOrder (makeIdentityOrder()),
      channelOrder (makeIdentityOrder()),
      soloMuteIndex (makeIdentityOrder())
{
    // The meters start silent; they are written later from the audio thread with relaxed stores.
    for (auto* levels : { &inputPeakLevels, &inputRmsLevels })
        for (auto& level : *levels)
            level.store (0.0f);

    for (auto& level : outputLevels)
        level.store (0.0f);

    // Identity order until a layout is applied, so the audio thread never reads an unset order.
    publishChannelOrder();

    // Caches the tree's parameter pointers in params; every later use checks them for null.
    updateParamsFromTree (params, parameters, channelCount);

    {
        const auto list = apiHelper.getHeadphoneResource();
        // The resource's clarity default replaces the tree's default only when its flag says the
        // value is present.
        updateParamDefaults (parameters, list.clarity_default_flag ? std::optional<int> (list.clarity_default)
                                                                    : std::nullopt);
    }

    // The renderer gets the raw atomic values and reads cutoff and bypass itself, with no listener
    // in between.
    renderer.setLfeParameters (parameters.getRawParameterValue (paramIds::lfeCutoff),
                               parameters.getRawParameterValue (paramIds::lfeBypass));

    updateLatencies();
    // Called before the listeners are registered below, so its write of the layout parameter runs
    // no parameterChanged.
    processorLayoutsChanged();

    // Kept as a member so the destructor removes exactly the ids added here.
    listenedIds = { paramIds::hrtfBankSlot, paramIds::hrtfIntensity, paramIds::ambience, paramIds::room,
                    paramIds::pklLimiterBypass, paramIds::pklLimiterThreshold, paramIds::pklOutputLimiterThreshold,
                    paramIds::pklLimiterRelease, paramIds::pklLimiterOverloadProtection, paramIds::surroundLayout };
    // Solo ids are 1-based, one per input channel.
    for (int n = 1; n <= channelCount; ++n)
        listenedIds.push_back (paramIds::channelSolo (n));
    listenedIds.push_back (paramIds::lfeCutoff);

    registerParameterListeners (true);

    {
        // The store's listener list is changed under the store's own recursive lock.
        const std::lock_guard<std::recursive_mutex> guard (renderer.userBank.lock);
        renderer.userBank.addListener (this);
    }

    // Polling drives the events object; its callback, given in the initialiser list, applies a
    // custom order requested off the message thread.
    events.connectStatusChecks (apiHelper);
    events.startPolling();
}

SonoveilAudioProcessor::~SonoveilAudioProcessor()
{
    // Polling stops first, so no poll callback reaches the processor while it is being torn down.
    events.stopPolling();
    events.disconnectStatusChecks();

    {
        const std::lock_guard<std::recursive_mutex> guard (renderer.userBank.lock);
        renderer.userBank.removeListener (this);
    }

    registerParameterListeners (false);
}

void SonoveilAudioProcessor::registerParameterListeners (bool add)
{
    for (const auto& id : listenedIds)
    {
        if (add)
            parameters.addParameterListener (id, this);
        else
            parameters.removeParameterListener (id, this);
    }
}

//==================================================================================================
const juce::String SonoveilAudioProcessor::getName() const { return getHalvernPluginName(); }
void SonoveilAudioProcessor::releaseResources() {}
double SonoveilAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool SonoveilAudioProcessor::acceptsMidi() const { return false; }
bool SonoveilAudioProcessor::producesMidi() const { return false; }
bool SonoveilAudioProcessor::isMidiEffect() const { return false; }
bool SonoveilAudioProcessor::hasEditor() const { return true; }
int SonoveilAudioProcessor::getNumPrograms() { return 1; }
int SonoveilAudioProcessor::getCurrentProgram() { return factoryPresets.currentProgram.load(); }
void SonoveilAudioProcessor::changeProgramName (int, const juce::String&) {}

// An index outside the factory list is ignored; the index is stored before the preset itself is
// applied.
void SonoveilAudioProcessor::setCurrentProgram (int index)
{
    const auto& list = factoryPresets.getFactoryList();

    if (index < 0 || index >= (int) list.size())
        return;

    factoryPresets.currentProgram = index;
    factoryPresets.setCurrentProgram (list[(size_t) index]);
}

const juce::String SonoveilAudioProcessor::getProgramName (int index)
{
    const auto& list = factoryPresets.getFactoryList();
    // An out-of-range index gets an empty name.
    return index >= 0 && index < (int) list.size() ? list[(size_t) index].name : juce::String();
}

juce::AudioProcessorEditor* SonoveilAudioProcessor::createEditor()
{
    // The preset file is read again each time an editor opens; without a registered factory the
    // generic editor is used.
    renderer.userBank.loadPresetFile();

    if (auto factory = sonoveil::getEditorFactory())
        return factory (*this);

    return new juce::GenericAudioProcessorEditor (*this);
}

bool SonoveilAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return sonoveil::isBusesLayoutSupported (layouts);
}

void SonoveilAudioProcessor::presetsSaved (bool fileWritten)
{
    // A failed write sets presetsNotSaved, which makes processBlock pass audio through until a
    // later save succeeds.
    presetsNotSaved.exchange (! fileWritten);
    events.raisePresetsSaved (fileWritten);
}

// newIndexes maps each old record index to its new one: with the slot at 2 and newIndexes {0, 3,
// 1}, the parameter becomes 1. A negative entry or an unchanged index leaves the parameter alone.
void SonoveilAudioProcessor::recordsMoved (const std::vector<int>& newIndexes)
{
    if (params.hrtfBankSlot == nullptr)
        return;

    const auto slot = params.hrtfBankSlot->get();

    if (slot < 0 || slot >= (int) newIndexes.size())
        return;

    // Told with the store's lock held, so the parameter's listener lock is not taken here: a host
    // automating the slot holds that lock while its recall waits for the store. The value itself
    // moves now, so every recall from here on finds the user; the host, the interface and the
    // parameter tree are told from the message thread, where that recall finds the profile
    // already loaded.
    if (const auto moved = newIndexes[(size_t) slot]; moved >= 0 && moved != slot)
    {
        // Through the base class, setValue stores the value without notifying the host or the
        // parameter's listeners, so no listener lock is taken under the store's lock.
        auto& parameter = static_cast<juce::AudioProcessorParameter&> (*params.hrtfBankSlot);
        parameter.setValue (params.hrtfBankSlot->convertTo0to1 ((float) moved));
        // handleAsyncUpdate then sends the notification from the message thread.
        triggerAsyncUpdate();
    }
}

// Re-sends the value already stored by recordsMoved, notifying the host and the listeners, whose
// slot branch in parameterChanged recalls the profile.
void SonoveilAudioProcessor::handleAsyncUpdate()
{
    if (params.hrtfBankSlot == nullptr)
        return;

    auto& parameter = static_cast<juce::AudioProcessorParameter&> (*params.hrtfBankSlot);
    parameter.setValueNotifyingHost (parameter.getValue());
}

//==================================================================================================
// Layouts and channel orders.

void SonoveilAudioProcessor::processorLayoutsChanged()
{
    // The parameter pointers are cached only from the constructor on; an earlier call does
    // nothing.
    if (params.room == nullptr || params.surroundLayout == nullptr || params.hrtfIntensity == nullptr)
        return;

    {
        // A bus change at an unchanged rate and block size gets no prepare that does anything,
        // so the renderer takes the whole of the new bus here, its loudspeaker count included.
        const ProcessingSuspender::Scope scope { suspender };
        // The input option and active channel count are atomics the audio thread reads in
        // applyInputStage.
        const auto option = getInputOptionForChannelSet (getChannelLayoutOfBus (true, 0));
        inputLayoutOption = option.inputOption;
        activeInputChannels = option.activeChannels;
        renderer.setInputBus (option.inputOption, option.activeChannels);

        const auto defaultLayout = getDefaultLayoutForInputOption (option.inputOption);
        // The layout's default follows the input bus, so a host reset picks the layout that fits
        // the bus.
        params.surroundLayout->setDefaultPlainValue (defaultLayout);

        // A custom layout keeps the saved custom order, applied again for the new bus; any other
        // layout is replaced by the new bus's default.
        if (roundParameterToInt ((float) params.surroundLayout->get()) == layoutCustom)
        {
            setSolosAndMutesOrder (std::vector<int> (customOrder));
        }
        else
        {
            params.surroundLayout->setValueNotifyingHost (params.surroundLayout->convertTo0to1 ((float) defaultLayout));
            updateSolosAndMutesOrder (false);
        }
    }

    // The layout listeners hear of the change only after the scope closes, once processing has
    // resumed.
    for (auto* listener : inputLayoutListeners)
        listener->inputLayoutChanged();
}

void SonoveilAudioProcessor::setSolosAndMutesOrder (const std::vector<int>& order)
{
    {
        const ProcessingSuspender::Scope scope { suspender };

        // The order is taken as a copy, padded with zeros or cut to sixteen entries: an
        // eight-entry order gains eight zeros.
        std::vector<int> newOrder (order);
        newOrder.resize ((size_t) numSpeakerSlots, 0);
        customOrder = newOrder;
        channelOrder = newOrder;
        // The solo and mute ranks follow the new order and the current input option.
        updateSpeakerRanks (soloMuteIndex, channelOrder, inputLayoutOption);

        // Writing "Custom" notifies the listener, whose custom branch brings the order in; when
        // the layout is already "Custom" the order is applied directly.
        if (params.surroundLayout != nullptr && roundParameterToInt ((float) params.surroundLayout->get()) != layoutCustom)
            params.surroundLayout->setValueNotifyingHost (params.surroundLayout->convertTo0to1 ((float) layoutCustom));
        else
            updateSolosAndMutesOrder (false);
    }

    // Raised after the scope has closed.
    events.raiseCustomOrderChanged();
}

void SonoveilAudioProcessor::applyRequestedCustomOrder()
{
    // The layout may have left "Custom" again since the request.
    if (customOrderRequested.exchange (false) && params.surroundLayout != nullptr
        && roundParameterToInt ((float) params.surroundLayout->get()) == layoutCustom)
        setSolosAndMutesOrder (std::vector<int> (customOrder));
}

// Runs on the audio thread, in place and without allocating. Entries past the end of customOrder
// take their own index, and the ranks are recomputed only when customOrder has as many entries as
// the audio copy.
void SonoveilAudioProcessor::takeCustomOrderForAudio() noexcept
{
    // The order and ranks change only with processing suspended, so the audio thread reads them
    // here; it writes only its own copies, each of sixteen entries, in place.
    for (size_t j = 0; j < audioChannelOrder.size(); ++j)
        audioChannelOrder[j].store (j < customOrder.size() ? customOrder[j] : (int) j, std::memory_order_relaxed);

    std::copy_n (soloMuteIndex.begin(), std::min (soloMuteIndex.size(), audioCustomRanks.size()), audioCustomRanks.begin());

    if (customOrder.size() == audioCustomRanks.size())
        updateSpeakerRanks (audioCustomRanks, customOrder, inputLayoutOption);

    // Tells the renderer the layout is custom without asking it to reapply.
    renderer.setSurroundLayout (layoutCustom, false, audioCustomRanks);
}

// For a fixed layout the sixteen-entry channel order comes from the layout; for "Custom" the order
// set by setSolosAndMutesOrder stays. `reapply` is passed on to the renderer and is true only from
// reactToRoom.
void SonoveilAudioProcessor::updateSolosAndMutesOrder (bool reapply)
{
    if (params.room == nullptr || params.surroundLayout == nullptr)
        return;

    const ProcessingSuspender::Scope scope { suspender };
    const auto layout = roundParameterToInt ((float) params.surroundLayout->get());

    if (layout != layoutCustom)
    {
        getChannelOrderForLayout (channelOrder, layout, 16);
        // The inputs tab reads the ranks after every layout change, not only custom ones.
        updateSpeakerRanks (soloMuteIndex, channelOrder, inputLayoutOption);
    }

    // The audio thread's order is published before the renderer is told of the layout.
    publishChannelOrder();
    renderer.setSurroundLayout (layout, reapply, soloMuteIndex);
}

void SonoveilAudioProcessor::publishChannelOrder() noexcept
{
    for (size_t j = 0; j < audioChannelOrder.size(); ++j)
        audioChannelOrder[j].store (j < channelOrder.size() ? channelOrder[j] : (int) j, std::memory_order_relaxed);
}

//==================================================================================================
// Reactions and reset.

int SonoveilAudioProcessor::getStudioIndex (int roomValue) const
{
    // Scans from the last studio down to index 1 and returns the highest index whose first room
    // value is at most roomValue; entry 0 is never checked and is the fallback. With first values
    // {0, 4, 9}: room 6 gives 1, room 12 gives 2, room 2 gives 0.
    for (auto i = (int) studioList.size() - 1; i >= 1; --i)
        if (studioList[(size_t) i] != nullptr && studioList[(size_t) i]->firstRoomValue <= roomValue)
            return i;

    return 0;
}

void SonoveilAudioProcessor::parameterChanged (const juce::String& id, float)
{
    if (id == paramIds::hrtfBankSlot)
    {
        if (params.hrtfBankSlot == nullptr)
            return;

        const ProcessingSuspender::Scope scope { suspender };
        // A failed recall is recorded, and processBlock passes audio through until a later recall
        // succeeds.
        profileRecallFailed = ! renderer.recallProfile (params.hrtfBankSlot->get(), false);
    }
    else if (id == paramIds::room)
    {
        reactToRoom();
    }
    else if (id == paramIds::ambience)
    {
        if (params.ambience != nullptr && params.room != nullptr)
        {
            // Each studio remembers its own ambience, intensity and LFE cutoff; reactToRoom writes
            // them back when the room changes.
            const auto i = getStudioIndex (roundParameterToInt ((float) params.room->get()));
            if (i >= 0 && i < (int) ambienceDictionary.size())
                ambienceDictionary[(size_t) i] = params.ambience->get();
        }
    }
    else if (id == paramIds::hrtfIntensity)
    {
        if (params.hrtfIntensity != nullptr && params.room != nullptr)
        {
            const auto i = getStudioIndex (roundParameterToInt ((float) params.room->get()));
            if (i >= 0 && i < (int) hrtfIntensityDictionary.size())
                hrtfIntensityDictionary[(size_t) i] = roundParameterToInt ((float) params.hrtfIntensity->get());
        }
    }
    else if (id == paramIds::lfeCutoff)
    {
        if (params.lfeCutoff != nullptr && params.room != nullptr)
        {
            const auto i = getStudioIndex (roundParameterToInt ((float) params.room->get()));
            if (i >= 0 && i < (int) lfeCutoffDictionary.size())
                lfeCutoffDictionary[(size_t) i] = params.lfeCutoff->get();
        }
    }
    else if (id == paramIds::pklLimiterBypass)
    {
        // The limiter bypass decides whether the limiters' latency is reported.
        updateLatencies();
    }
    else if (id == paramIds::pklLimiterThreshold)
    {
        // The threshold goes straight to the limiter; with no limiter built the change is dropped,
        // and configureLimiters sets it again after a reset.
        if (params.pklLimiterThreshold != nullptr && renderer.limiter != nullptr)
            limiterCalls.setLimiterParam (renderer.limiter, PKL_Limiter_Param_Threshold, params.pklLimiterThreshold->get());
    }
    else if (id == paramIds::pklOutputLimiterThreshold)
    {
        if (params.pklOutputLimiterThreshold != nullptr && renderer.outputLimiter != nullptr)
            limiterCalls.setOutputLimiterParam (renderer.outputLimiter, PKL_OutputLimiter_Param_Threshold,
                                                params.pklOutputLimiterThreshold->get());
    }
    else if (id == paramIds::pklLimiterRelease)
    {
        if (params.pklLimiterRelease != nullptr && renderer.limiter != nullptr)
            limiterCalls.setLimiterParam (renderer.limiter, PKL_Limiter_Param_Release, params.pklLimiterRelease->get());
    }
    else if (id == paramIds::pklLimiterOverloadProtection)
    {
        if (params.pklLimiterOverloadProtection == nullptr || params.pklLimiterRelease == nullptr)
            return;

        // Turning protection on saves the release to restore later; turning it off writes the
        // saved release back in its 0 to 1 form, 350 ms giving 0.35.
        if (params.pklLimiterOverloadProtection->get())
            releaseBeforeProtection = params.pklLimiterRelease->get();
        else
            params.pklLimiterRelease->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, releaseBeforeProtection.load() / 1000.0f));
    }
    else if (id == paramIds::surroundLayout)
    {
        if (params.surroundLayout != nullptr && roundParameterToInt ((float) params.surroundLayout->get()) == layoutCustom)
        {
            // Applying the order copies vectors, suspends processing and writes a parameter: not
            // for the audio thread, where automation lands. Off the message thread the switch only
            // raises a flag, and the message thread applies the order at its next poll.
            if (events.isPolling() && ! events.isMessageThread())
                customOrderRequested.store (true);
            else
                setSolosAndMutesOrder (std::vector<int> (customOrder));
        }
        else
        {
            // A fixed layout takes its order at once, on any thread.
            updateSolosAndMutesOrder (false);
        }
    }
}

bool SonoveilAudioProcessor::recallProfile (int bankSlot)
{
    const ProcessingSuspender::Scope scope { suspender };
    const auto recalled = renderer.recallProfile (bankSlot, false);

    // The renderer holds a profile now, whatever an earlier recall found: a first user's
    // profile, downloaded after the processor was prepared without one, renders at once rather
    // than after the next start.
    profileRecallFailed = ! recalled;
    // Returns whether the recall succeeded; processBlock stays in pass-through while it has
    // failed.
    return recalled;
}

void SonoveilAudioProcessor::setHeadphoneEQ (int model)
{
    const ProcessingSuspender::Scope scope { suspender };
    // Only the model changes; the renderer's current amount and stereo flag are kept.
    renderer.setHeadphoneEQ (model, renderer.headphoneAmountIndex.load(), renderer.headphoneStereo.load(), true);
}

double SonoveilAudioProcessor::getLimiterGainReductionDb() const noexcept
{
    // 0 dB when no limiter has been built.
    return renderer.limiter != nullptr ? PKL_Limiter_getGR_dB (renderer.limiter) : 0.0;
}

// Pushes the current studio's remembered values into their parameters, each mapped to 0 to 1:
// intensity 6 gives (6 - 1) / 7, about 0.714; an LFE cutoff of 160 Hz gives 140 / 980, about
// 0.143.
void SonoveilAudioProcessor::reactToRoom()
{
    if (params.room == nullptr)
        return;

    const auto i = getStudioIndex (roundParameterToInt ((float) params.room->get()));
    // A studio index beyond the dictionaries leaves all three parameters as they are.
    const auto inRange = i >= 0 && i < studioDictionarySize;

    // Each set runs its own reaction, which writes the same value back into its dictionary.
    if (params.hrtfIntensity != nullptr && inRange)
        params.hrtfIntensity->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, (float) (hrtfIntensityDictionary[(size_t) i] - 1) / 7.0f));

    if (params.ambience != nullptr && inRange)
        params.ambience->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, ambienceDictionary[(size_t) i] / 100.0f));

    if (params.lfeCutoff != nullptr && inRange)
        params.lfeCutoff->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, (lfeCutoffDictionary[(size_t) i] - 20.0f) / 980.0f));

    // The room change is the one caller that asks the renderer to reapply its layout.
    updateSolosAndMutesOrder (true);
}

void SonoveilAudioProcessor::configureLimiters()
{
    auto* limiter = renderer.limiter;
    auto* outputLimiter = renderer.outputLimiter;
    const auto setLimiter = [&] (PKL_Limiter_Param parameter, double value)
    {
        if (limiter != nullptr)
            limiterCalls.setLimiterParam (limiter, parameter, value);
    };
    const auto setOutputLimiter = [&] (PKL_OutputLimiter_Param parameter, double value)
    {
        if (outputLimiter != nullptr)
            limiterCalls.setOutputLimiterParam (outputLimiter, parameter, value);
    };

    // The user-controlled values are set first, each only when its parameter exists, then the
    // fixed ones.
    if (params.pklLimiterThreshold != nullptr)
        setLimiter (PKL_Limiter_Param_Threshold, params.pklLimiterThreshold->get());
    if (params.pklOutputLimiterThreshold != nullptr)
        setOutputLimiter (PKL_OutputLimiter_Param_Threshold, params.pklOutputLimiterThreshold->get());
    if (params.pklLimiterRelease != nullptr)
        setLimiter (PKL_Limiter_Param_Release, params.pklLimiterRelease->get());

    // The fixed character of the limiter; nothing else sets these.
    setLimiter (PKL_Limiter_Param_Oversampling, 1.0);
    setLimiter (PKL_Limiter_Param_BandMode, 2.0);
    setLimiter (PKL_Limiter_Param_Speed, 3.0);
    setLimiter (PKL_Limiter_Param_Hold, 0.0);
    setOutputLimiter (PKL_OutputLimiter_Param_TruePeak, 1.0);
    setOutputLimiter (PKL_OutputLimiter_Param_InputGain, 0.0);
    setLimiter (PKL_Limiter_Param_Knee, 1.5);
    setLimiter (PKL_Limiter_Param_MidBandTrim, 0.0);
    setLimiter (PKL_Limiter_Param_MidSide, 0.0);
    setLimiter (PKL_Limiter_Param_DryMix, 0.0);
    setLimiter (PKL_Limiter_Param_SideOffset, 0.0);
}

// Applies the whole current parameter set to the renderer in one suspension: HRTF variant,
// profile, reverb, layout and headphone EQ, in that order. prepareToPlay and restoreState both end
// here.
void SonoveilAudioProcessor::reset()
{
    {
        const ProcessingSuspender::Scope scope { suspender };

        // The HRTF variant the blocks ask for, so that the HRIRs loaded below are already those
        // (the offline render runs no block of the processor's own to ask for them).
        renderer.clearFieldOption = getClearFieldOption (params.hrtfIntensity, renderer.clearFieldOption);
        renderer.minimumPhase = params.minimumPhase != nullptr ? params.minimumPhase->get() : renderer.minimumPhase;

        // A missing slot parameter recalls slot 0.
        profileRecallFailed = ! renderer.recallProfile (params.hrtfBankSlot != nullptr ? params.hrtfBankSlot->get() : 0, true);

        if (params.room != nullptr)
            renderer.loadReverbSurround (roundParameterToInt ((float) params.room->get()), true);

        // A custom layout reapplies the saved custom order; any other layout derives its order
        // again.
        if (params.surroundLayout != nullptr && roundParameterToInt ((float) params.surroundLayout->get()) == layoutCustom)
            setSolosAndMutesOrder (std::vector<int> (customOrder));
        else
            updateSolosAndMutesOrder (false);

        if (params.headphoneModel != nullptr)
            renderer.setHeadphoneEQ (roundParameterToInt ((float) params.headphoneModel->get()),
                                     getAmountIndex (params.presetAmount), true, true);
    }

    // The limiters and the latency are set after the scope has closed, when processing has
    // resumed.
    configureLimiters();
    updateLatencies();
}

void SonoveilAudioProcessor::updateLatencies()
{
    // No latency is reported unless both limiters exist.
    int latency = 0;

    // The limiters' latencies are summed, and the limiter counts as active only when its bypass is
    // off; a missing bypass reads as bypassed.
    if (renderer.limiter != nullptr && renderer.outputLimiter != nullptr)
        latency = getHeadsetLatencySamples (0,
                                            PKL_Limiter_getLatency (renderer.limiter)
                                                + PKL_OutputLimiter_getLatency (renderer.outputLimiter),
                                            ! isOn (params.pklLimiterBypass, true), true);

    setLatencySamples (latency);
}

//==================================================================================================
// Block processing.

void SonoveilAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // The rate is truncated to whole hertz, so 44100.0 and 44100.4 prepare alike.
    const auto rate = (int) sampleRate;

    // A prepare at the prepared rate and size does nothing, which is why processorLayoutsChanged
    // applies bus changes itself.
    if (rate == preparedSampleRate && maximumBlockSize == preparedBlockSize)
        return;

    preparedSampleRate = rate;
    preparedBlockSize = maximumBlockSize;
    renderer.initialize (maximumBlockSize, rate);
    reset();

    // The limiter takes its oversampling and speed only after the renderer has prepared it, and
    // a change of either needs a reset before the next block, or it starts on stale lengths.
    if (renderer.limiter != nullptr)
        PKL_Limiter_reset (renderer.limiter);

    if (renderer.outputLimiter != nullptr)
        PKL_OutputLimiter_reset (renderer.outputLimiter);
}

void SonoveilAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    // Only the meters are zeroed; the buffer is not touched.
    for (auto& level : outputLevels)
        level.exchange (0.0f);
}

void SonoveilAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    // Any of these leaves the buffer exactly as the host sent it, meters included.
    if (apiHelper.noUserStored.load() || presetsNotSaved.load() || profileRecallFailed.load() || numChannels < 2)
        return;

    juce::ScopedNoDenormals noDenormals;

    // A rate of zero or less means no prepare yet; this gate also keeps the division in
    // updateOverloadProtection away from zero.
    if (preparedBlockSize > maxBlockSize || numSamples > maxBlockSize || numSamples > preparedBlockSize
        || preparedSampleRate <= 0)
        return;

    // An automated switch to "Custom" acts from this block on, before the message thread's poll.
    if (params.surroundLayout != nullptr && renderer.layout != layoutCustom
        && roundParameterToInt ((float) params.surroundLayout->get()) == layoutCustom)
        takeCustomOrderForAudio();

    // Gains, solos and mutes act before the renderer sees the channels.
    applyInputStage (buffer, numChannels, numSamples);

    // The loads these parameters select are made on the renderer's loader thread and swapped in
    // when built; a missing parameter keeps what the renderer holds.
    renderer.requestLoads (params.room != nullptr ? roundParameterToInt ((float) params.room->get()) : renderer.room,
                           params.headphoneModel != nullptr ? roundParameterToInt ((float) params.headphoneModel->get())
                                                            : renderer.headphoneModel.load (std::memory_order_relaxed),
                           params.headphoneModel != nullptr ? getAmountIndex (params.presetAmount)
                                                            : renderer.headphoneAmountIndex.load (std::memory_order_relaxed),
                           params.headphoneModel != nullptr || renderer.headphoneStereo.load (std::memory_order_relaxed),
                           getClearFieldOption (params.hrtfIntensity, renderer.clearFieldOption),
                           params.minimumPhase != nullptr ? params.minimumPhase->get() : renderer.minimumPhase);

    // One snapshot of the settings for the whole block.
    const auto settings = getBlockSettings();

    // The meter holds the loudness of blocks already rendered, so protection reacts to the
    // previous block rather than this one.
    updateOverloadProtection (renderer.loudnessMeter.getMomentaryLoudness(), numSamples);

    // The renderer takes any block up to the prepared size with no delay, so the host's blocks go
    // to it directly and the reported latency is the limiters' alone.
    renderer.processBlock (buffer, numSamples, settings);

    // Only the binaural pair is output; the unrendered inputs left above it are not.
    for (int ch = 2; ch < numChannels; ++ch)
        buffer.clear (ch, 0, numSamples);

    const auto outputs = std::min (numChannels, getTotalNumOutputChannels());
    for (int ch = 2; ch < outputs; ++ch)
        buffer.clear (ch, 0, numSamples);

    // Measured after the extra channels are cleared, so only the pair is metered.
    updateOutputMeters (buffer, numSamples);
}

SonoveilAudioProcessor::BlockSettings SonoveilAudioProcessor::getBlockSettings() const noexcept
{
    // A missing parameter (a processor built without the tree's ids) reads as its default,
    // except the limiter, which stays out of the way.
    BlockSettings settings;
    // Ambience is stored in percent: 40 becomes 0.4; balance doubles the parameter, so 1.5 becomes
    // 3 dB.
    settings.ambience = params.ambience != nullptr ? params.ambience->get() / 100.0f : 0.4f;
    settings.ambienceBypassed = isOn (params.ambienceBypass, false);
    settings.headphoneEqBypassed = headphoneBypass.load (std::memory_order_relaxed);
    settings.balanceDb = params.lrBalance != nullptr ? 2.0f * params.lrBalance->get() : 0.0f;
    settings.balanceBypassed = isOn (params.lrBalanceBypass, false);
    settings.limiterBypassed = isOn (params.pklLimiterBypass, true);
    settings.limiterInputGainDb = params.pklLimiterInputGain != nullptr ? params.pklLimiterInputGain->get() : 0.0f;
    settings.speakerDelaysBypassed = speakerDelayBypass.load (std::memory_order_relaxed);
    settings.masterGainDb = params.masterGain != nullptr ? params.masterGain->get() : 0.0f;
    settings.masterGainBypassed = isOn (params.masterGainBypass, false);
    return settings;
}

// Any solo switches every channel to solo mode, where only soloed channels with a gain parameter
// pass; without solos, mutes clear their channels. Gains are indexed by channel position and
// layout, solos and mutes by the published channel order. At most 16 channels are handled, and no
// more than the buffer, the processor and the active input hold.
void SonoveilAudioProcessor::applyInputStage (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    bool anySolo = false;
    for (auto* solo : params.channelSolos)
        anySolo = anySolo || (solo != nullptr && solo->get());

    // Input meters past this count keep their last values.
    const auto channels = std::min ({ numChannels, channelCount, activeInputChannels.load(), 16 });
    const auto layout = params.surroundLayout != nullptr ? roundParameterToInt ((float) params.surroundLayout->get())
                                                         : inputLayoutOption.load();
    const auto option = inputLayoutOption.load();

    const auto parameterAt = [] (const auto& list, int index)
    {
        return index >= 0 && index < (int) list.size() ? list[(size_t) index] : nullptr;
    };

    for (int j = 0; j < channels; ++j)
    {
        const auto k = getGainIndex (j, layout);
        // The published order is read with relaxed loads; it changes only while processing is
        // suspended.
        const auto m = getSoloMuteIndex (audioChannelOrder[(size_t) j].load (std::memory_order_relaxed), layout, option);
        auto* gain = parameterAt (params.channelGains, k);
        auto* solo = parameterAt (params.channelSolos, m);
        auto* mute = parameterAt (params.channelMutes, m);

        if (anySolo)
        {
            if (solo == nullptr || ! solo->get() || gain == nullptr)
                buffer.clear (j, 0, numSamples);
            else
                applyGain (buffer, j, k, gain->get(), numSamples);
        }
        else if (mute != nullptr && mute->get())
        {
            buffer.clear (j, 0, numSamples);
        }
        else if (gain != nullptr)
        {
            applyGain (buffer, j, k, gain->get(), numSamples);
        }
    }

    // Where the whole buffer is flagged as clear, measurement is skipped and zeros are stored.
    const auto cleared = buffer.hasBeenCleared();

    for (int j = 0; j < channels; ++j)
    {
        const auto levels = cleared ? PeakAndRms {} : measurePeakAndRms (buffer.getReadPointer (j), numSamples);
        inputPeakLevels[(size_t) j].store (levels.peak, std::memory_order_relaxed);
        inputRmsLevels[(size_t) j].store (levels.rms, std::memory_order_relaxed);
    }
}

void SonoveilAudioProcessor::applyGain (juce::AudioBuffer<float>& buffer, int channel, int gainIndex, float gainDb,
                                        int numSamples) noexcept
{
    if (gainIndex < 0 || gainIndex >= (int) lastChannelGains.size())
        return;

    const auto target = decibelsToGain (gainDb);
    auto& last = lastChannelGains[(size_t) gainIndex];

    if (! buffer.hasBeenCleared())
    {
        if (last == target)
        {
            if (target == 0.0f)
                buffer.clear (channel, 0, numSamples);
            else if (target != 1.0f)
                buffer.applyGain (channel, 0, numSamples, target);
        }
        else if (numSamples > 0)
        {
            auto* data = buffer.getWritePointer (channel);
            const auto step = (target - last) / (float) numSamples;

            for (int i = 0; i < numSamples; ++i)
                data[i] *= last + (float) i * step;
        }
    }

    // Stored even for a cleared buffer, so the next block does not ramp from a stale gain.
    last = target;
}

// At 48 kHz, a 512-sample block adds about 0.0107 s, so the 15 s hold ends after 1407 quiet
// blocks. The hold is counted even while protection is off.
void SonoveilAudioProcessor::updateOverloadProtection (float momentary, int numSamples) noexcept
{
    momentaryLoudness.exchange (momentary);

    // The hold counts the time actually played: the host's block, not the prepared size, which
    // would make the 15 s hold run out early whenever the host sends smaller blocks.
    if (momentary > overloadLoudness)
        secondsSinceOverload = 0.0f;
    else
        secondsSinceOverload = std::min (overloadHoldSeconds,
                                         secondsSinceOverload + (float) numSamples / (float) preparedSampleRate);

    if (! isOn (params.pklLimiterOverloadProtection, false) || params.pklLimiterRelease == nullptr)
        return;

    const auto saved = releaseBeforeProtection.load();
    // A saved release of 50 ms becomes 200 ms while protection holds; one of 300 ms stays at 300
    // ms.
    const auto target = (momentary > overloadLoudness || secondsSinceOverload < overloadHoldSeconds)
                            ? std::max (saved, protectedReleaseMs)
                            : saved;

    // Written from the audio thread only when it differs; the release listener then passes the
    // value to the limiter.
    if (params.pklLimiterRelease->get() != target)
        params.pklLimiterRelease->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, target / 1000.0f));
}

// Meters at most two output channels, peak at 2 * ch and RMS at 2 * ch + 1.
void SonoveilAudioProcessor::updateOutputMeters (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const auto outputs = getTotalNumOutputChannels();

    for (int ch = 0; ch < std::min (2, outputs); ++ch)
    {
        const auto levels = buffer.hasBeenCleared() || ch >= buffer.getNumChannels()
                                ? PeakAndRms {}
                                : measurePeakAndRms (buffer.getReadPointer (ch), numSamples);

        outputLevels[(size_t) (2 * ch)].exchange (levels.peak);
        outputLevels[(size_t) (2 * ch + 1)].exchange (levels.rms);
    }
}

//==================================================================================================
// State.

void SonoveilAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    auto xml = parameters.copyState().createXml();

    // When no XML can be made, the destination is left as it was.
    if (xml == nullptr)
        return;

    xml->setAttribute ("lastSelectedAmbienceDictionary", joinNumbers (ambienceDictionary));
    xml->setAttribute ("lastSelectedHRTFIntensityDictionary", joinNumbers (hrtfIntensityDictionary));

    // The order is saved only under "Custom"; restoreState reads it into customOrder.
    if (params.surroundLayout != nullptr && roundParameterToInt ((float) params.surroundLayout->get()) == layoutCustom)
        xml->setAttribute ("channelOrder", joinNumbers (channelOrder));

    xml->setAttribute ("lastSelectedLFECutoffDictionary", joinNumbers (lfeCutoffDictionary));
    xml->setAttribute ("groupSoloIsOn", groupSoloIsOn.load() ? "1" : "0");
    xml->setAttribute ("lastSoloedState", lastSoloedState);
    xml->setAttribute ("exclusiveSolo", exclusiveSolo.load() ? "1" : "0");
    xml->setAttribute ("speakerDelayBypass", speakerDelayBypass.load() ? "1" : "0");
    // restoreState reads this attribute and the "1"/"0" ones with getBoolAttribute, which takes
    // either spelling.
    xml->setAttribute ("studioLockOn", studioLockOn.load() ? "true" : "false");
    xml->setAttribute ("headphoneBypass", headphoneBypass.load() ? "1" : "0");

    copyXmlToBinary (*xml, destination);
}

void SonoveilAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Empty or null data leaves the state as it is.
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // A state comes from outside: checked before JUCE's XML reader sees it.
    if (const auto xml = sonoveil::parseXmlFromBinary (data, (size_t) sizeInBytes))
        restoreState (*xml);
}

// Returns false, and changes nothing, when the tag differs or any known parameter's value is
// missing, not a finite number, or outside its range. Children whose id names no parameter are
// skipped.
bool SonoveilAudioProcessor::restoreState (const juce::XmlElement& xml)
{
    // Compared as JUCE's hasTagName does, without its assertion on a case-only difference.
    if (! xml.getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return false;

    // Every parameter value must be a number within its range, or the whole state is refused
    // and the processor keeps what it has: a half-applied state would be worse than none.
    for (auto* child : xml.getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");
        auto* parameter = parameters.getParameter (id);

        if (parameter == nullptr)
            continue;

        if (! child->hasAttribute ("value"))
            return false;

        const auto text = child->getStringAttribute ("value").trim().toStdString();
        double value = 0.0;
        const auto result = std::from_chars (text.data(), text.data() + text.size(), value);

        if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() || ! std::isfinite (value))
            return false;

        const auto& range = parameter->getNormalisableRange();
        // Allows a thousandth of a percent of the span: for a range of 0 to 1000, 1000.05 passes
        // and 1000.2 refuses the state.
        const auto tolerance = 1.0e-4 * (range.end - range.start);

        if (value < range.start - tolerance || value > range.end + tolerance)
            return false;
    }

    // All four lists are parsed before anything changes; a malformed or missing list keeps its
    // current values without refusing the state.
    const auto ambience = parseNumbers<float> (xml.getStringAttribute ("lastSelectedAmbienceDictionary"),
                                               (size_t) dictionaryTokens, 0.0f, 100.0f);
    const auto intensity = parseNumbers<int> (xml.getStringAttribute ("lastSelectedHRTFIntensityDictionary"),
                                              (size_t) dictionaryTokens, 1, 8);
    // Sixteen entries, each a slot: the inputs tab stores a smaller input's order as its own
    // positions followed by zeros, and an entry the input cannot use maps to no channel.
    const auto order = parseNumbers<int> (xml.getStringAttribute ("channelOrder"), (size_t) numSpeakerSlots,
                                          0, numSpeakerSlots - 1);
    const auto lfeCutoff = parseNumbers<float> (xml.getStringAttribute ("lastSelectedLFECutoffDictionary"),
                                                (size_t) dictionaryTokens, 20.0f, 1000.0f);

    // Everything from here, the reset included, runs in one suspension; reset's own scope nests
    // inside it.
    const ProcessingSuspender::Scope scope { suspender };

    // Text content has no place in a state (value trees cannot hold it): it is dropped. The
    // tree keeps its own type whatever the case of the tag that was accepted.
    juce::XmlElement withoutText (xml);
    withoutText.setTagName (parameters.state.getType().toString());
    withoutText.deleteAllTextElements();

    for (auto* child : withoutText.getChildIterator())
        child->deleteAllTextElements();

    parameters.replaceState (juce::ValueTree::fromXml (withoutText));
    // The cached parameter pointers are taken again from the replaced tree.
    updateParamsFromTree (params, parameters, channelCount);

    studioLockOn = xml.getBoolAttribute ("studioLockOn", false);

    // A "presetBypass" child overrides the attribute: any value from 0.5 up means bypassed.
    bool bypass = xml.getBoolAttribute ("headphoneBypass", false);
    for (auto* child : xml.getChildIterator())
        if (child->getStringAttribute ("id") == "presetBypass")
            bypass = child->getDoubleAttribute ("value") >= 0.5;
    headphoneBypass = bypass;

    if (ambience)
    {
        // reactToRoom then writes the current studio's remembered values into their parameters.
        ambienceDictionary = *ambience;

        if (params.room != nullptr)
            reactToRoom();
    }

    if (intensity)
        hrtfIntensityDictionary = *intensity;

    // Only stored here; reset applies it when the restored layout is "Custom".
    if (order)
        customOrder = *order;

    if (lfeCutoff)
        lfeCutoffDictionary = *lfeCutoff;

    groupSoloIsOn = xml.getBoolAttribute ("groupSoloIsOn", false);
    lastSoloedState = xml.getStringAttribute ("lastSoloedState");
    exclusiveSolo = xml.getBoolAttribute ("exclusiveSolo", false);
    speakerDelayBypass = xml.getBoolAttribute ("speakerDelayBypass", false);

    // Applies the restored parameters and order to the renderer.
    reset();

    // The options above have no parameter attachments: controls showing them re-read them.
    events.raiseStateRestored();
    // True even when some of the lists were skipped.
    return true;
}
