/*
 * Defines the processor's parameters: an integer parameter whose reported default can change at
 * run time, the ids of the per-channel parameters, the piecewise dB scale every gain uses, and the
 * layout of all parameters. createParameterLayout adds the fixed parameters plus a gain, mute and
 * solo for each channel. updateParamsFromTree looks each one up by the same id and caches typed
 * pointers; a channel count larger than the layout's leaves null pointers in the cache.
 * updateParamDefaults later moves the HRTF intensity default without recreating the parameter.
 */
#include "engine/SonoveilParameters.h"
#include "engine/SonoveilLayouts.h"

#include <cmath>

// The plain default is clamped to minimum..maximum before it is normalised, so a default outside
// the range becomes the nearest end.
SabrelParamInt::SabrelParamInt (const juce::String& parameterId, const juce::String& parameterName,
                                int minimum, int maximum, int defaultPlainValue)
    : juce::AudioParameterInt (parameterId, parameterName, minimum, maximum, defaultPlainValue),
      defaultValue (getNormalisableRange().convertTo0to1 ((float) juce::jlimit (minimum, maximum, defaultPlainValue)))
{
}

float SabrelParamInt::getDefaultValue() const
{
    // Reports the stored default in place of the base class's, so a default set by
    // setDefaultPlainValue after construction is what the host sees.
    return defaultValue.load();
}

void SabrelParamInt::setDefaultPlainValue (int plainValue)
{
    const auto& valueRange = getNormalisableRange();
    // Clamping to the range first keeps the stored default within 0 to 1 for any plain value
    // passed in.
    defaultValue = valueRange.convertTo0to1 (juce::jlimit (valueRange.start, valueRange.end, (float) plainValue));
}

namespace sonoveil
{
namespace paramIds
{
    // n is the 1-based number written into the id; slot i of the cache vectors uses n = i + 1.
    juce::String channelGain (int n) { return "channelGain_" + juce::String (n); }
    juce::String channelMute (int n) { return "channelMute_" + juce::String (n); }
    juce::String channelSolo (int n) { return "channelSolo_" + juce::String (n); }
}

namespace levelScale
{
    // Compared in single precision on purpose: meters, sliders and the parameter range must
    // agree on which piece a position at the breakpoint belongs to.
    constexpr float lowerBreakPosition = 5.0f / 9.0f;
    // The three straight pieces meet at the breakpoints: at 5/9 the low and middle lines both give
    // -10 dB, and at 7/9 the middle and top lines both give 0 dB, so the scale has no jumps.
    constexpr float upperBreakPosition = 7.0f / 9.0f;
    constexpr float lowerBreakDb = -10.0f;
    constexpr float upperBreakDb = 0.0f;

    float positionToDb (float position) noexcept
    {
        float db;

        // Example: position 0.5 gives 90 * 0.5 - 60 = -15 dB; position 0 gives -60 dB and position
        // 1 gives 3 dB before the clamp to minimumDb and maximumDb.
        if (position < lowerBreakPosition)
            db = 90.0f * position - 60.0f;
        else if (position < upperBreakPosition)
            db = 45.0f * position - 35.0f;
        else
            db = 13.5f * position - 10.5f;

        return juce::jlimit (minimumDb, maximumDb, db);
    }

    float dbToPosition (float levelDb) noexcept
    {
        float position;

        // Inverse of positionToDb, split at the breakpoints' dB values: -15 dB gives 45 / 90 = 0.5
        // and 0 dB gives 10.5 / 13.5 = 7/9.
        if (levelDb < lowerBreakDb)
            position = (levelDb + 60.0f) / 90.0f;
        else if (levelDb < upperBreakDb)
            position = (levelDb + 35.0f) / 45.0f;
        else
            position = (levelDb + 10.5f) / 13.5f;

        // Levels outside the scale's dB span end at position 0 or 1.
        return juce::jlimit (0.0f, 1.0f, position);
    }

    juce::NormalisableRange<float> makeRange()
    {
        // The range's start and end are passed to the functions but the scale is fixed.
        return { minimumDb, maximumDb,
                 [] (float, float, float position) { return positionToDb (position); },
                 [] (float, float, float levelDb) { return dbToPosition (levelDb); } };
    }
}

int roundParameterToInt (float value) noexcept
{
    // std::nearbyint follows the current rounding mode; under the default round-to-nearest mode
    // halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
    return (int) std::nearbyint (value);
}

namespace
{
    juce::NormalisableRange<float> linearRange (float minimum, float maximum, float step = 0.01f)
    {
        // Skew 1 keeps the mapping linear; the default step snaps values to hundredths, and the
        // LPF cutoff passes 1 for whole hertz.
        return { minimum, maximum, step, 1.0f };
    }

    template <typename Parameter, typename... Args>
    void add (juce::AudioProcessorValueTreeState::ParameterLayout& layout, Args&&... args)
    {
        layout.add (std::make_unique<Parameter> (std::forward<Args> (args)...));
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (int channelCount)
{
    using Float = juce::AudioParameterFloat;
    using Bool = juce::AudioParameterBool;
    namespace id = paramIds;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // One range, copied into the master gain and every channel gain, so all gains share the
    // piecewise dB scale.
    const auto gainRange = levelScale::makeRange();

    add<Bool> (layout, id::pklLimiterBypass, "Limiter Bypass", false);
    add<Float> (layout, id::pklLimiterThreshold, "Limiter Threshold", linearRange (-100.0f, 0.0f), -0.2f);
    add<Float> (layout, id::pklLimiterInputGain, "Limiter Input Gain", linearRange (-100.0f, 0.0f), 0.0f);
    add<Float> (layout, id::pklOutputLimiterThreshold, "Output Limiter Threshold", linearRange (-100.0f, 0.0f), -0.2f);
    add<Float> (layout, id::pklLimiterRelease, "Limiter Release", linearRange (0.0f, 1000.0f), 50.0f);
    add<Bool> (layout, id::pklLimiterOverloadProtection, "Limiter Overload Protection", true);
    // Made a SabrelParamInt so that updateParamDefaults can later move its default within the 1 to
    // 8 range.
    add<SabrelParamInt> (layout, id::hrtfIntensity, "HRTF Intensity", 1, 8, 6);
    add<Bool> (layout, id::minimumPhase, "Minimum Phase", false);
    add<Float> (layout, id::presetAmount, "Headphone EQ Amount", linearRange (0.0f, 100.0f), 60.0f);
    add<Float> (layout, id::masterGain, "Master Gain", gainRange, 0.0f);
    add<Bool> (layout, id::masterGainBypass, "Gain Bypass", false);
    add<SabrelParamInt> (layout, id::headphoneModel, "Headphone Model", 0, 127, 2);
    // A plain AudioParameterInt, so its default is fixed at construction.
    add<juce::AudioParameterInt> (layout, id::hrtfBankSlot, "User", 0, 127, 0);
    add<Float> (layout, id::ambience, "Ambience", linearRange (0.0f, 100.0f), 40.0f);
    add<Bool> (layout, id::ambienceBypass, "Ambience Bypass", false);
    add<SabrelParamInt> (layout, id::room, "Studio/Speaker", 0, 127, 0);
    add<Float> (layout, id::lrBalance, "LR Balance", linearRange (-1.0f, 1.0f), 0.0f);
    add<Bool> (layout, id::lrBalanceBypass, "LR Balance Bypass", false);
    // The range ends at Custom (15), so layoutSixteenChannels (16) is never a value of this
    // parameter; the default 11 is 7.1.2 SMPTE.
    add<SabrelParamInt> (layout, id::surroundLayout, "Surround Layout", layoutStereo, layoutCustom, layout712Smpte);
    add<Float> (layout, id::lfeCutoff, "LPF Cutoff", linearRange (20.0f, 1000.0f, 1.0f), 160.0f);
    add<Bool> (layout, id::lfeBypass, "LPF Bypass", false);

    // Ids run from 1 to channelCount; a count of zero or less adds no per-channel parameters.
    for (int n = 1; n <= channelCount; ++n)
    {
        const juce::String number (n);
        add<Float> (layout, id::channelGain (n), "Channel Gain " + number, gainRange, 0.0f);
        add<Bool> (layout, id::channelMute (n), "Channel Mute " + number, false);
        add<Bool> (layout, id::channelSolo (n), "Channel Solo " + number, false);
    }

    return layout;
}

namespace
{
    template <typename Parameter>
    Parameter* find (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId)
    {
        // getParameter gives null for an unknown id and dynamic_cast gives null for a parameter of
        // another type, so a missing or mistyped parameter leaves a null cache entry.
        return dynamic_cast<Parameter*> (parameters.getParameter (parameterId));
    }
}

void updateParamsFromTree (CachedParameters& cache, juce::AudioProcessorValueTreeState& parameters,
                           int channelCount)
{
    using Float = juce::AudioParameterFloat;
    using Bool = juce::AudioParameterBool;
    namespace id = paramIds;

    cache.pklLimiterBypass = find<Bool> (parameters, id::pklLimiterBypass);
    cache.pklLimiterThreshold = find<Float> (parameters, id::pklLimiterThreshold);
    cache.pklLimiterInputGain = find<Float> (parameters, id::pklLimiterInputGain);
    cache.pklOutputLimiterThreshold = find<Float> (parameters, id::pklOutputLimiterThreshold);
    cache.pklLimiterRelease = find<Float> (parameters, id::pklLimiterRelease);
    cache.pklLimiterOverloadProtection = find<Bool> (parameters, id::pklLimiterOverloadProtection);
    cache.hrtfIntensity = find<SabrelParamInt> (parameters, id::hrtfIntensity);
    cache.minimumPhase = find<Bool> (parameters, id::minimumPhase);
    cache.presetAmount = find<Float> (parameters, id::presetAmount);
    cache.masterGain = find<Float> (parameters, id::masterGain);
    cache.masterGainBypass = find<Bool> (parameters, id::masterGainBypass);
    cache.headphoneModel = find<SabrelParamInt> (parameters, id::headphoneModel);
    cache.hrtfBankSlot = find<juce::AudioParameterInt> (parameters, id::hrtfBankSlot);
    cache.ambience = find<Float> (parameters, id::ambience);
    cache.ambienceBypass = find<Bool> (parameters, id::ambienceBypass);
    cache.room = find<SabrelParamInt> (parameters, id::room);
    cache.lrBalance = find<Float> (parameters, id::lrBalance);
    cache.lrBalanceBypass = find<Bool> (parameters, id::lrBalanceBypass);
    cache.surroundLayout = find<SabrelParamInt> (parameters, id::surroundLayout);
    cache.lfeCutoff = find<Float> (parameters, id::lfeCutoff);
    cache.lfeBypass = find<Bool> (parameters, id::lfeBypass);

    // A negative channel count is treated as zero, which leaves all three vectors empty.
    const auto count = (size_t) juce::jmax (0, channelCount);
    // Sizes each vector to exactly count, dropping pointers left from an earlier call with a
    // larger count.
    cache.channelGains.assign (count, nullptr);
    cache.channelMutes.assign (count, nullptr);
    cache.channelSolos.assign (count, nullptr);

    for (size_t i = 0; i < count; ++i)
    {
        // Vector slot i holds the parameter numbered i + 1, matching the ids made in
        // createParameterLayout.
        const auto n = (int) i + 1;
        cache.channelGains[i] = find<Float> (parameters, id::channelGain (n));
        cache.channelMutes[i] = find<Bool> (parameters, id::channelMute (n));
        cache.channelSolos[i] = find<Bool> (parameters, id::channelSolo (n));
    }
}

void updateParamDefaults (juce::AudioProcessorValueTreeState& parameters, std::optional<int> clarityDefault)
{
    // Does nothing when hrtfIntensity is missing or is not a SabrelParamInt; without a clarity
    // default, fallbackClarityDefault is used.
    if (auto* intensity = find<SabrelParamInt> (parameters, paramIds::hrtfIntensity))
        intensity->setDefaultPlainValue (clarityDefault.value_or (fallbackClarityDefault));
}
} // namespace sonoveil
