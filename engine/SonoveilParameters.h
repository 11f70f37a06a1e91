#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <optional>
#include <vector>

/** An integer parameter whose reported default can be changed while the plug-in runs, so that a
    host resetting it to its default gets the value that suits the current input (a layout) or the
    current headphone list (an HRTF intensity).

    `defaultValue` is normalised (0 to 1). It is written on the message thread and read by the
    host on any thread, hence atomic; changing it never touches the parameter's value. */
class SabrelParamInt : public juce::AudioParameterInt
{
public:
    SabrelParamInt (const juce::String& parameterId, const juce::String& parameterName,
                    int minimum, int maximum, int defaultPlainValue);

    float getDefaultValue() const override;

    /** Sets the reported default from a plain integer, clamped into the parameter's range. */
    void setDefaultPlainValue (int plainValue);

    std::atomic<float> defaultValue;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SabrelParamInt)
};

namespace sonoveil
{
/** Parameter ids, shared by the engine, the editor, the presets and the saved state. The
    interface binds its controls by these ids to `SonoveilAudioProcessor::parameters`. */
namespace paramIds
{
    inline constexpr const char* pklLimiterBypass = "pklLimiterBypass";
    inline constexpr const char* pklLimiterThreshold = "pklLimiterThreshold";
    inline constexpr const char* pklLimiterInputGain = "pklLimiterInputGain";
    inline constexpr const char* pklOutputLimiterThreshold = "pklOutputLimiterThreshold";
    inline constexpr const char* pklLimiterRelease = "pklLimiterRelease";
    inline constexpr const char* pklLimiterOverloadProtection = "pklLimiterOverloadProtection";
    inline constexpr const char* hrtfIntensity = "hrtfIntensity";
    inline constexpr const char* minimumPhase = "minimumPhase";
    inline constexpr const char* presetAmount = "presetAmount";
    inline constexpr const char* masterGain = "masterGain";
    inline constexpr const char* masterGainBypass = "masterGainBypass";
    inline constexpr const char* headphoneModel = "headphoneModel";
    inline constexpr const char* hrtfBankSlot = "hrtfBankSlot";
    inline constexpr const char* ambience = "ambience";
    inline constexpr const char* ambienceBypass = "ambienceBypass";
    inline constexpr const char* room = "room";
    inline constexpr const char* lrBalance = "lrBalance";
    inline constexpr const char* lrBalanceBypass = "lrBalanceBypass";
    inline constexpr const char* surroundLayout = "surroundLayout";
    inline constexpr const char* lfeCutoff = "lfeCutoff";
    inline constexpr const char* lfeBypass = "lfeBypass";

    /** "channelGain_N", "channelMute_N", "channelSolo_N" for N from 1 (no leading zeros). */
    juce::String channelGain (int n);
    juce::String channelMute (int n);
    juce::String channelSolo (int n);
}

/** The channel count the processor is built for by the plug-in entry. */
inline constexpr int maxChannels = 16;

/** Entries of each per-studio dictionary (ambience, HRTF intensity, LFE cutoff), one per "room". */
inline constexpr int studioDictionarySize = 128;

/** The default of "hrtfIntensity" when no headphone list gives one. */
inline constexpr int fallbackClarityDefault = 6;

/** The level scale: one taper from -60 dB to +3 dB in three linear pieces, -10 dB at position 5/9
    and 0 dB at 7/9. It is the range of every gain parameter and the scale every meter and gain
    slider draws with. Both directions clamp their result. */
namespace levelScale
{
    inline constexpr float minimumDb = -60.0f;
    inline constexpr float maximumDb = 3.0f;

    /** Level in dB of a position (0 to 1). */
    float positionToDb (float position) noexcept;

    /** Position (0 to 1) of a level in dB. */
    float dbToPosition (float levelDb) noexcept;

    /** -60 to +3 dB with the scale as conversion functions and no snapping. */
    juce::NormalisableRange<float> makeRange();
}

/** How the engine reads an integer from the parameter tree's float: nearest, ties to even. */
int roundParameterToInt (float value) noexcept;

/** The 69 parameters (for 16 channels) in host order: 21 fixed ones, then gain, mute and solo
    for each channel from 1 to channelCount. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (int channelCount);

/** The processor's typed pointers into its tree, for reads on the audio thread. A pointer is
    null when the tree holds no parameter of that id and type. Entry N - 1 of each per-channel
    vector holds the parameter whose id ends in N. */
struct CachedParameters
{
    juce::AudioParameterBool* pklLimiterBypass = nullptr;
    juce::AudioParameterFloat* pklLimiterThreshold = nullptr;
    juce::AudioParameterFloat* pklLimiterInputGain = nullptr;
    juce::AudioParameterFloat* pklOutputLimiterThreshold = nullptr;
    juce::AudioParameterFloat* pklLimiterRelease = nullptr;
    juce::AudioParameterBool* pklLimiterOverloadProtection = nullptr;
    SabrelParamInt* hrtfIntensity = nullptr;
    juce::AudioParameterBool* minimumPhase = nullptr;
    juce::AudioParameterFloat* presetAmount = nullptr;
    juce::AudioParameterFloat* masterGain = nullptr;
    juce::AudioParameterBool* masterGainBypass = nullptr;
    SabrelParamInt* headphoneModel = nullptr;
    juce::AudioParameterInt* hrtfBankSlot = nullptr;
    juce::AudioParameterFloat* ambience = nullptr;
    juce::AudioParameterBool* ambienceBypass = nullptr;
    SabrelParamInt* room = nullptr;
    juce::AudioParameterFloat* lrBalance = nullptr;
    juce::AudioParameterBool* lrBalanceBypass = nullptr;
    SabrelParamInt* surroundLayout = nullptr;
    juce::AudioParameterFloat* lfeCutoff = nullptr;
    juce::AudioParameterBool* lfeBypass = nullptr;

    std::vector<juce::AudioParameterFloat*> channelGains;
    std::vector<juce::AudioParameterBool*> channelMutes;
    std::vector<juce::AudioParameterBool*> channelSolos;
};

/** Re-takes every pointer of `cache` from the tree; message thread (construction and state
    restore). The per-channel vectors get channelCount entries. */
void updateParamsFromTree (CachedParameters& cache, juce::AudioProcessorValueTreeState& parameters,
                           int channelCount);

/** Sets the reported default of "hrtfIntensity" from the headphone list's "clarity_default"
    (fallbackClarityDefault when the list gives none), as the normalised (d - 1) / 7. Does
    nothing when the tree has no such SabrelParamInt. */
void updateParamDefaults (juce::AudioProcessorValueTreeState& parameters, std::optional<int> clarityDefault);
} // namespace sonoveil
