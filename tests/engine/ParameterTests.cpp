/*
 * Checks the plugin's parameter set against a fixed table: host order, IDs, names, types, ranges
 * and defaults from createParameterLayout. It also tests the level scale used by the gain
 * parameters, default changes on SabrelParamInt and through updateParamDefaults, the pointer cache
 * filled by updateParamsFromTree, and roundParameterToInt. The ParameterTree fixture builds an
 * AudioProcessorValueTreeState over a BareProcessor for a given channel count. Its helpers fetch
 * parameters either by host index or by ID. The fixed parameters come first, followed by a gain,
 * mute and solo triple for each channel.
 */
#include <BareProcessor.h>

#include "engine/SonoveilParameters.h"

#include <gtest/gtest.h>
#include <cmath>
#include <optional>

namespace
{
using namespace sonoveil;

// sabrelInt is checked as an AudioParameterInt as well as a SabrelParamInt, so it is a specialised
// integer rather than a separate type.
enum class Kind { boolean, real, integer, sabrelInt };

struct Expected
{
    const char* id;
    const char* name;
    Kind kind;
    float minimum;
    float maximum;
    float step;        // 0: the level scale (continuous, own conversion functions)
    float defaultValue;
};

// The fixed head of the host's parameter list.
const Expected fixedParameters[] = {
    { "pklLimiterBypass", "Limiter Bypass", Kind::boolean, 0, 1, 1, 0 },
    { "pklLimiterThreshold", "Limiter Threshold", Kind::real, -100, 0, 0.01f, -0.2f },
    { "pklLimiterInputGain", "Limiter Input Gain", Kind::real, -100, 0, 0.01f, 0 },
    { "pklOutputLimiterThreshold", "Output Limiter Threshold", Kind::real, -100, 0, 0.01f, -0.2f },
    { "pklLimiterRelease", "Limiter Release", Kind::real, 0, 1000, 0.01f, 50 },
    { "pklLimiterOverloadProtection", "Limiter Overload Protection", Kind::boolean, 0, 1, 1, 1 },
    { "hrtfIntensity", "HRTF Intensity", Kind::sabrelInt, 1, 8, 1, 6 },
    { "minimumPhase", "Minimum Phase", Kind::boolean, 0, 1, 1, 0 },
    { "presetAmount", "Headphone EQ Amount", Kind::real, 0, 100, 0.01f, 60 },
    { "masterGain", "Master Gain", Kind::real, -60, 3, 0, 0 },
    { "masterGainBypass", "Gain Bypass", Kind::boolean, 0, 1, 1, 0 },
    { "headphoneModel", "Headphone Model", Kind::sabrelInt, 0, 127, 1, 2 },
    { "hrtfBankSlot", "User", Kind::integer, 0, 127, 1, 0 },
    { "ambience", "Ambience", Kind::real, 0, 100, 0.01f, 40 },
    { "ambienceBypass", "Ambience Bypass", Kind::boolean, 0, 1, 1, 0 },
    { "room", "Studio/Speaker", Kind::sabrelInt, 0, 127, 1, 0 },
    { "lrBalance", "LR Balance", Kind::real, -1, 1, 0.01f, 0 },
    { "lrBalanceBypass", "LR Balance Bypass", Kind::boolean, 0, 1, 1, 0 },
    { "surroundLayout", "Surround Layout", Kind::sabrelInt, 0, 15, 1, 11 },
    { "lfeCutoff", "LPF Cutoff", Kind::real, 20, 1000, 1, 160 },
    { "lfeBypass", "LPF Bypass", Kind::boolean, 0, 1, 1, 0 },
};

class ParameterTree : public ::testing::Test
{
protected:
    // Sixteen channels by default gives 21 fixed plus 3 × 16 channel parameters.
    explicit ParameterTree (int channels = 16)
        : parameters (processor, nullptr, "Sonoveil", createParameterLayout (channels))
    {
    }

    // Looks up by position in the processor's parameter list, which is the order a host sees.
    juce::RangedAudioParameter& at (int index)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
        EXPECT_NE (parameter, nullptr) << "index " << index;
        return *parameter;
    }

    SabrelParamInt& sabrel (const juce::String& id)
    {
        auto* parameter = dynamic_cast<SabrelParamInt*> (parameters.getParameter (id));
        EXPECT_NE (parameter, nullptr) << id;
        return *parameter;
    }

    // Declared before `parameters` so it is constructed first; the value tree state adds its
    // parameters to this processor while it is itself being constructed.
    test::BareProcessor processor;
    juce::AudioProcessorValueTreeState parameters;
};

void expectParameter (juce::RangedAudioParameter& parameter, const Expected& e, int hostIndex)
{
    SCOPED_TRACE (testing::Message() << "host index " << hostIndex << ", " << e.id);

    EXPECT_EQ (parameter.getParameterID(), juce::String (e.id));
    // A maximum length of 100 asks for the full name, so a shortened name cannot hide a mismatch.
    EXPECT_EQ (parameter.getName (100), juce::String (e.name));
    EXPECT_EQ (parameter.getParameterIndex(), hostIndex);
    EXPECT_EQ (parameter.getLabel(), juce::String());

    // Types are read by dynamic_cast; a SabrelParamInt also counts as an AudioParameterInt, which
    // the integer check allows for.
    const bool isBool = dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr;
    const bool isFloat = dynamic_cast<juce::AudioParameterFloat*> (&parameter) != nullptr;
    const bool isInt = dynamic_cast<juce::AudioParameterInt*> (&parameter) != nullptr;
    const bool isSabrel = dynamic_cast<SabrelParamInt*> (&parameter) != nullptr;
    EXPECT_EQ (isBool, e.kind == Kind::boolean);
    EXPECT_EQ (isFloat, e.kind == Kind::real);
    EXPECT_EQ (isInt, e.kind == Kind::integer || e.kind == Kind::sabrelInt);
    EXPECT_EQ (isSabrel, e.kind == Kind::sabrelInt);

    const auto& range = parameter.getNormalisableRange();
    EXPECT_FLOAT_EQ (range.start, e.minimum);
    EXPECT_FLOAT_EQ (range.end, e.maximum);

    // Step and skew are checked only for real parameters; for the level-scale gains the expected
    // step is 0, so the range must report interval 0 too.
    if (e.kind == Kind::real)
    {
        EXPECT_FLOAT_EQ (range.interval, e.step);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
    }

    // The default is stored normalised, so it is mapped back to plain units before comparing; e.g.
    // masterGain's 7/9 becomes 0 dB.
    EXPECT_NEAR (parameter.convertFrom0to1 (parameter.getDefaultValue()), e.defaultValue, 1.0e-4f);
    // A fresh tree starts every parameter at its default.
    EXPECT_NEAR (parameter.getValue(), parameter.getDefaultValue(), 1.0e-6f);
}

TEST_F (ParameterTree, HoldsSixtyNineParametersInHostOrder)
{
    // 69 = 21 fixed parameters + 16 channels × (gain, mute, solo).
    ASSERT_EQ (processor.getParameters().size(), 69);

    int index = 0;

    for (const auto& expected : fixedParameters)
    {
        expectParameter (at (index), expected, index);
        ++index;
    }

    for (int n = 1; n <= 16; ++n)
    {
        const auto gainId = "channelGain_" + juce::String (n), gainName = "Channel Gain " + juce::String (n);
        const auto muteId = "channelMute_" + juce::String (n), muteName = "Channel Mute " + juce::String (n);
        const auto soloId = "channelSolo_" + juce::String (n), soloName = "Channel Solo " + juce::String (n);

        // The UTF-8 pointers stay valid because the juce::String locals outlive each call.
        expectParameter (at (index), { gainId.toRawUTF8(), gainName.toRawUTF8(), Kind::real, -60, 3, 0, 0 }, index);
        ++index;
        expectParameter (at (index), { muteId.toRawUTF8(), muteName.toRawUTF8(), Kind::boolean, 0, 1, 1, 0 }, index);
        ++index;
        expectParameter (at (index), { soloId.toRawUTF8(), soloName.toRawUTF8(), Kind::boolean, 0, 1, 1, 0 }, index);
        ++index;
    }

    EXPECT_EQ (at (0).getParameterID(), "pklLimiterBypass");
    EXPECT_EQ (at (68).getParameterID(), "channelSolo_16");
    EXPECT_EQ (parameters.state.getType().toString(), "Sonoveil");
}

TEST_F (ParameterTree, IntegerParametersNormaliseOverTheirWholeRange)
{
    // Presets and the interface write "room" n as n / 127 and "surroundLayout" n as n / 15.
    EXPECT_FLOAT_EQ (parameters.getParameterRange ("room").convertTo0to1 (5.0f), 5.0f / 127.0f);
    EXPECT_FLOAT_EQ (parameters.getParameterRange ("surroundLayout").convertTo0to1 (15.0f), 1.0f);
    // hrtfIntensity starts at 1, so normalising subtracts the minimum: (8 − 1) / 7 = 1 and (1 − 1)
    // / 7 = 0.
    EXPECT_FLOAT_EQ (parameters.getParameterRange ("hrtfIntensity").convertTo0to1 (8.0f), 1.0f);
    EXPECT_FLOAT_EQ (parameters.getParameterRange ("hrtfIntensity").convertTo0to1 (1.0f), 0.0f);
}

TEST_F (ParameterTree, GainParametersUseTheLevelScaleWithoutSnapping)
{
    for (const auto* id : { "masterGain", "channelGain_1", "channelGain_16" })
    {
        SCOPED_TRACE (id);
        auto& gain = *parameters.getParameter (id);

        // 0 dB sits at 7/9 of the travel, not at the linear (0 + 60) / 63.
        EXPECT_NEAR (gain.getDefaultValue(), 7.0f / 9.0f, 1.0e-6f);
        EXPECT_NEAR (gain.convertFrom0to1 (4.0f / 9.0f), -20.0f, 1.0e-4f);
        // Continuous: a position between two hundredths of a dB keeps its own level.
        EXPECT_NEAR (gain.convertFrom0to1 (0.3001f), 90.0f * 0.3001f - 60.0f, 1.0e-4f);
        // Out-of-range levels typed by a host clamp instead of leaving 0..1.
        EXPECT_FLOAT_EQ (gain.convertTo0to1 (6.0f), 1.0f);
        EXPECT_FLOAT_EQ (gain.convertTo0to1 (-70.0f), 0.0f);

        // A normalised 5/9 must arrive as a plain -10 dB in the raw value.
        gain.setValueNotifyingHost (5.0f / 9.0f);
        EXPECT_NEAR (parameters.getRawParameterValue (id)->load(), -10.0f, 1.0e-4f);
    }
}

struct ScalePoint
{
    float position;
    float db;
};

TEST (LevelScale, KnownPointsBothWays)
{
    // The points fit three straight pieces: 90 dB per unit from -60 dB up to -10 dB at 5/9, 45 dB
    // per unit up to 0 dB at 7/9, and 13.5 dB per unit up to +3 dB at 1; e.g. 2/3 is halfway along
    // the middle piece, giving -5 dB.
    const ScalePoint points[] = { { 0.0f, -60.0f }, { 4.0f / 9.0f, -20.0f }, { 5.0f / 9.0f, -10.0f },
                                  { 2.0f / 3.0f, -5.0f }, { 7.0f / 9.0f, 0.0f }, { 8.0f / 9.0f, 1.5f },
                                  { 1.0f, 3.0f } };

    for (const auto& p : points)
    {
        SCOPED_TRACE (testing::Message() << p.position << " <-> " << p.db);
        EXPECT_NEAR (levelScale::positionToDb (p.position), p.db, 1.0e-4f);
        EXPECT_NEAR (levelScale::dbToPosition (p.db), p.position, 1.0e-6f);
    }
}

TEST (LevelScale, ClampsBothDirections)
{
    const ScalePoint positionsToDb[] = { { -0.5f, -60.0f }, { 1.2f, 3.0f }, { 1000.0f, 3.0f } };
    // Levels past either end clamp, even when only 0.0001 dB above +3.
    const ScalePoint dbToPositions[] = { { 0.0f, -70.0f }, { 0.0f, -200.0f }, { 1.0f, 6.0f }, { 1.0f, 3.0001f } };

    for (const auto& p : positionsToDb)
        EXPECT_FLOAT_EQ (levelScale::positionToDb (p.position), p.db) << p.position;

    for (const auto& p : dbToPositions)
        EXPECT_FLOAT_EQ (levelScale::dbToPosition (p.db), p.position) << p.db;
}

TEST (LevelScale, IsContinuousMonotonicAndInvertible)
{
    float previous = -1.0f;

    // 631 levels from -60 to +3 dB in 0.1 dB steps; each must map to a strictly higher position
    // and come back within 2e-4 dB.
    for (int i = 0; i <= 630; ++i)
    {
        const float db = -60.0f + 0.1f * (float) i;
        const float position = levelScale::dbToPosition (db);

        EXPECT_GT (position, previous) << db;
        EXPECT_NEAR (levelScale::positionToDb (position), db, 2.0e-4f) << db;
        previous = position;
    }

    // No step at either breakpoint.
    for (float breakpoint : { 5.0f / 9.0f, 7.0f / 9.0f })
        EXPECT_NEAR (levelScale::positionToDb (std::nextafter (breakpoint, 0.0f)),
                     levelScale::positionToDb (breakpoint), 1.0e-4f);
}

TEST_F (ParameterTree, SabrelDefaultChangesWithoutTouchingTheValue)
{
    // surroundLayout runs from 0 to 15, so its default 11 normalises to 11/15.
    auto& layout = sabrel ("surroundLayout");
    EXPECT_FLOAT_EQ (layout.getDefaultValue(), 11.0f / 15.0f);

    layout.setValueNotifyingHost (layout.convertTo0to1 (7.0f));
    // Moving the default must leave the current value of 7 alone.
    layout.setDefaultPlainValue (3);

    EXPECT_FLOAT_EQ (layout.getDefaultValue(), 3.0f / 15.0f);
    EXPECT_EQ (layout.get(), 7);

    // A host resetting to the default now lands on the new one.
    layout.setValueNotifyingHost (layout.getDefaultValue());
    EXPECT_EQ (layout.get(), 3);

    // Defaults outside the range stay inside it.
    layout.setDefaultPlainValue (40);
    // 40 is held at the maximum 15 and -3 at the minimum 0.
    EXPECT_FLOAT_EQ (layout.getDefaultValue(), 1.0f);
    layout.setDefaultPlainValue (-3);
    EXPECT_FLOAT_EQ (layout.getDefaultValue(), 0.0f);
}

TEST_F (ParameterTree, HrtfIntensityDefaultFollowsTheHeadphoneList)
{
    struct Case { std::optional<int> clarityDefault; float normalised; };
    // Cases run in order on one parameter. 8 gives (8 − 1) / 7 = 1. An empty optional gives 5/7,
    // the layout default 6, even right after 8. The out-of-range 12 and 0 give 1 and 0.
    const Case cases[] = { { 8, 1.0f }, { std::nullopt, 5.0f / 7.0f }, { 1, 0.0f }, { 4, 3.0f / 7.0f },
                           { 12, 1.0f }, { 0, 0.0f } };

    auto& intensity = sabrel ("hrtfIntensity");
    const auto valueBefore = intensity.get();

    for (const auto& c : cases)
    {
        updateParamDefaults (parameters, c.clarityDefault);
        EXPECT_FLOAT_EQ (intensity.getDefaultValue(), c.normalised) << c.clarityDefault.value_or (-1);
        // The current value must survive every default change.
        EXPECT_EQ (intensity.get(), valueBefore);
    }
}

TEST (ParameterDefaults, MissingIntensityParameterIsSkipped)
{
    test::BareProcessor processor;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // A plain AudioParameterInt under the intensity ID, so updateParamDefaults finds the ID but
    // not the class it changes.
    layout.add (std::make_unique<juce::AudioParameterInt> ("hrtfIntensity", "HRTF Intensity", 1, 8, 6));
    juce::AudioProcessorValueTreeState parameters (processor, nullptr, "Sonoveil", std::move (layout));

    updateParamDefaults (parameters, 8); // not a SabrelParamInt: nothing to change, no crash
    // Still (6 − 1) / 7 from the layout default.
    EXPECT_FLOAT_EQ (parameters.getParameter ("hrtfIntensity")->getDefaultValue(), 5.0f / 7.0f);
}

TEST_F (ParameterTree, CacheTakesEveryParameterOfTheExpectedType)
{
    CachedParameters cache;
    updateParamsFromTree (cache, parameters, 16);

    EXPECT_EQ (cache.pklLimiterBypass, parameters.getParameter ("pklLimiterBypass"));
    EXPECT_EQ (cache.masterGain, parameters.getParameter ("masterGain"));
    EXPECT_EQ (cache.hrtfBankSlot, parameters.getParameter ("hrtfBankSlot"));
    EXPECT_EQ (cache.surroundLayout, parameters.getParameter ("surroundLayout"));
    EXPECT_EQ (cache.lfeBypass, parameters.getParameter ("lfeBypass"));

    // void* lets pointers of the different parameter classes share one list for the null check.
    for (auto* p : std::initializer_list<void*> { cache.pklLimiterThreshold, cache.pklLimiterInputGain,
                                                  cache.pklOutputLimiterThreshold, cache.pklLimiterRelease,
                                                  cache.pklLimiterOverloadProtection, cache.hrtfIntensity,
                                                  cache.minimumPhase, cache.presetAmount, cache.masterGainBypass,
                                                  cache.headphoneModel, cache.ambience, cache.ambienceBypass,
                                                  cache.room, cache.lrBalance, cache.lrBalanceBypass, cache.lfeCutoff })
        EXPECT_NE (p, nullptr);

    // Each channel vector is sized by the count passed to updateParamsFromTree.
    ASSERT_EQ (cache.channelGains.size(), 16u);
    ASSERT_EQ (cache.channelMutes.size(), 16u);
    ASSERT_EQ (cache.channelSolos.size(), 16u);

    for (int n = 1; n <= 16; ++n)
    {
        const auto i = (size_t) n - 1;
        ASSERT_NE (cache.channelGains[i], nullptr);
        EXPECT_EQ (cache.channelGains[i]->getParameterID(), "channelGain_" + juce::String (n));
        EXPECT_EQ (cache.channelMutes[i]->getParameterID(), "channelMute_" + juce::String (n));
        EXPECT_EQ (cache.channelSolos[i]->getParameterID(), "channelSolo_" + juce::String (n));
    }
}

// Four parameters, some under the wrong class, show that the cache keeps a pointer only when the
// ID exists and the class matches.
TEST (ParameterCache, WrongTypesAndMissingIdsStayNull)
{
    test::BareProcessor processor;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterInt> ("room", "Studio/Speaker", 0, 127, 0));      // plain int, not SabrelParamInt
    layout.add (std::make_unique<juce::AudioParameterBool> ("masterGain", "Master Gain", false));     // bool, not float
    layout.add (std::make_unique<SabrelParamInt> ("hrtfBankSlot", "User", 0, 127, 0));                // a SabrelParamInt is an int
    layout.add (std::make_unique<juce::AudioParameterFloat> ("channelGain_1", "Channel Gain 1", levelScale::makeRange(), 0.0f));
    juce::AudioProcessorValueTreeState parameters (processor, nullptr, "Sonoveil", std::move (layout));

    CachedParameters cache;
    updateParamsFromTree (cache, parameters, 3);

    EXPECT_EQ (cache.room, nullptr);
    EXPECT_EQ (cache.masterGain, nullptr);
    // The hrtfBankSlot entry takes an integer parameter, and a SabrelParamInt is one, so it is
    // kept.
    EXPECT_NE (cache.hrtfBankSlot, nullptr);
    EXPECT_EQ (cache.surroundLayout, nullptr);
    // The channel vectors take the requested count of 3 even though only channelGain_1 exists; the
    // entries without a parameter stay null.
    ASSERT_EQ (cache.channelGains.size(), 3u);
    EXPECT_NE (cache.channelGains[0], nullptr);
    EXPECT_EQ (cache.channelGains[1], nullptr);
    EXPECT_EQ (cache.channelSolos[0], nullptr);
}

class SmallParameterTree : public ParameterTree
{
protected:
    SmallParameterTree() : ParameterTree (2) {}
};

TEST_F (SmallParameterTree, ChannelParametersFollowTheChannelCount)
{
    // Two channels: 21 fixed + 3 × 2 = 27 parameters, so the last index is 26.
    ASSERT_EQ (processor.getParameters().size(), 21 + 3 * 2);
    EXPECT_EQ (at (26).getParameterID(), "channelSolo_2");
    EXPECT_EQ (parameters.getParameter ("channelGain_3"), nullptr);
}

TEST (ParameterRounding, NearestWithTiesToEven)
{
    struct Case { float value; int expected; };
    // Halves go to the even neighbour: 0.5 → 0, 1.5 and 2.5 → 2, 14.5 → 14, -0.5 → 0, -1.5 → -2;
    // anything past a half, like 2.51, rounds up as usual.
    const Case cases[] = { { 0.0f, 0 }, { 0.49f, 0 }, { 0.5f, 0 }, { 1.5f, 2 }, { 2.5f, 2 }, { 2.51f, 3 },
                           { 10.999f, 11 }, { 14.5f, 14 }, { 15.0f, 15 }, { -0.5f, 0 }, { -1.5f, -2 } };

    for (const auto& c : cases)
        EXPECT_EQ (roundParameterToInt (c.value), c.expected) << c.value;
}
} // namespace
