/*
 * Tests the processor's block path and how it reacts to parameters. The block-path tests cover the
 * gates that pass a block through untouched, the bypass path, and the input stage's gain ramp,
 * mute and solo (including a custom loudspeaker order). They also cover overload protection of the
 * limiter release, the reported latency, the limiter calls made by reset, the studio dictionaries,
 * layout orders, and factory and user presets. Each test builds a ProcessorFixture (or a processor
 * over a ScopedProgramFolder) and sets plain values through setPlain. It then drives processBlock
 * or applyInputStage directly and reads back the processor's public meters, dictionaries and
 * orders. HostNotifications records, in order, the parameter ids the host is told about; a
 * file-local vector collects limiter setter calls once the processor's function pointers point at
 * the spies.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace sonoveil;
using namespace sonoveil::test;

// Each case closes one gate on an otherwise open processor. The buffer must come back
// bit-identical and both meter sets must still hold the 7.0 sentinel, so processBlock returned
// before the input stage and before any meter write.
TEST (ProcessorBlock, EveryGatePassesTheBlockUntouchedWithoutMeters)
{
    ProcessorFixture f;
    auto& p = *f.processor;
    // 512 is the prepared block size, so the 513-sample case exceeds it by one sample while 512
    // itself would pass.
    f.prepareOpen (48000.0, 512);

    struct Gate { const char* name; std::function<void()> close; int channels, samples; };
    const Gate gates[] = {
        { "no user stored", [&] { p.apiHelper.noUserStored = true; }, 16, 512 },
        { "save failed", [&] { p.presetsNotSaved = true; }, 16, 512 },
        { "recall failed", [&] { p.profileRecallFailed = true; }, 16, 512 },
        { "profile missing", [&] { p.hrtfMissing = true; }, 16, 512 },
        { "one channel", [] {}, 1, 512 },
        { "above the prepared size", [] {}, 16, 513 },
        { "above 4096", [] {}, 16, 4097 },
    };

    for (const auto& gate : gates)
    {
        SCOPED_TRACE (gate.name);
        // Reopening every gate first means only this case's gate is closed; a flag left set by the
        // previous case would otherwise keep every later case closed for the wrong reason.
        f.openGates();
        gate.close();

        // 7.0 is far above any level the noise can produce, so any meter write by the block would
        // replace it.
        for (auto& level : p.outputLevels)
            level = 7.0f;
        std::fill (p.inputPeakLevels.begin(), p.inputPeakLevels.end(), 7.0f);

        auto buffer = makeNoise (gate.channels, gate.samples, 11);
        const auto original = buffer;
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);

        EXPECT_TRUE (identical (buffer, original));
        EXPECT_EQ (p.outputPeakLeft.load(), 7.0f);
        EXPECT_EQ (p.inputPeakLevels[0], 7.0f);
    }

    // Unprepared: every block fails the size gate.
    ProcessorFixture unprepared;
    unprepared.openGates();
    auto buffer = makeNoise (16, 64, 3);
    const auto original = buffer;
    juce::MidiBuffer midi;
    unprepared.processor->processBlock (buffer, midi);
    EXPECT_TRUE (identical (buffer, original));
}

// No prepare is needed: the bypassed path copies nothing and only zeroes the output meters, so
// levels set to 0.5 must read 0 afterwards while the audio stays untouched.
TEST (ProcessorBlock, BypassedBlocksZeroTheOutputMeters)
{
    ProcessorFixture f;
    for (auto& level : f.processor->outputLevels)
        level = 0.5f;

    auto buffer = makeNoise (16, 64, 5);
    const auto original = buffer;
    juce::MidiBuffer midi;
    f.processor->processBlockBypassed (buffer, midi);

    EXPECT_TRUE (identical (buffer, original));
    for (auto& level : f.processor->outputLevels)
        EXPECT_EQ (level.load(), 0.0f);
}

// run fills all sixteen channels with 1.0, so channel 0's output equals the applied gain per
// sample. Sample i must equal start + i*(end-start)/n: the last sample stops one step short of the
// end and the next block starts there. For example, with g6 about 0.5012, sample 50 of the first
// block is about 0.2506.
TEST (ProcessorBlock, InputGainRampsLinearlyOverOneBlockAndResumesAfterMute)
{
    ProcessorFixture f;
    auto& p = *f.processor;
    constexpr int n = 100;

    const auto run = [&] (float expectedStart, float expectedEnd, const char* what)
    {
        SCOPED_TRACE (what);
        juce::AudioBuffer<float> buffer (16, n);
        for (int ch = 0; ch < 16; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, n);

        p.applyInputStage (buffer, 16, n);

        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (buffer.getSample (0, i), expectedStart + (float) i * (expectedEnd - expectedStart) / n, 1.0e-6f);
    };

    // -6 dB as a linear gain, 10^(-6/20), about 0.5012.
    const auto g6 = std::pow (10.0f, -6.0f / 20.0f);
    f.setPlain ("channelGain_1", -6.0f);

    // The ramp state starts at 0: the first block fades in.
    run (0.0f, g6, "first block");
    run (g6, g6, "steady");
    // Every sample of the steady block equals g6, so its peak and its RMS both equal g6.
    EXPECT_NEAR (p.inputPeakLevels[0], g6, 1.0e-6f);
    EXPECT_NEAR (p.inputRmsLevels[0], g6, 1.0e-6f);

    f.setPlain ("channelGain_1", 0.0f);
    // The ramp starts from the previous block's end value, not from 0, and climbs from about
    // 0.5012 to 1.0 over 100 samples.
    run (g6, 1.0f, "up to 0 dB");

    // Muted for a while, then unmuted: no ramp from silence.
    f.setPlain ("channelMute_1", 1.0f);
    {
        juce::AudioBuffer<float> buffer (16, n);
        for (int ch = 0; ch < 16; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, n);
        p.applyInputStage (buffer, 16, n);
        // A muted block is zeroed outright, and the input meters then read 0.
        EXPECT_EQ (buffer.getMagnitude (0, 0, n), 0.0f);
        EXPECT_EQ (p.inputPeakLevels[0], 0.0f);
    }
    f.setPlain ("channelMute_1", 0.0f);
    // The ramp state still holds 1.0 through the muted block, so the unmuted block plays at full
    // gain from its first sample.
    run (1.0f, 1.0f, "unmuted");
}

TEST (ProcessorBlock, MuteAndSoloSwitchAtOnceWithTheStepOfTheToneAtTheSwitch)
{
    // Unlike the renderer's switches, mute and solo cut or restore a channel at the block
    // boundary: an unmuted channel resumes at its gain with no ramp from silence. The step at the
    // switch is the tone's own value there, at most its -20 dBFS peak.
    struct Row { const char* name; const char* id; float before, after; bool audibleAfter; };
    const Row rows[] = {
        { "mute on", "channelMute_1", 0.0f, 1.0f, false },
        { "mute off", "channelMute_1", 1.0f, 0.0f, true },
        { "solo of another channel on", "channelSolo_2", 0.0f, 1.0f, false },
        { "solo of another channel off", "channelSolo_2", 1.0f, 0.0f, true },
    };

    constexpr int n = 256;
    // The tone has amplitude 0.1 (-20 dBFS) at 1 kHz, 48 samples per cycle. The 0.3 rad phase
    // keeps the sample at each block boundary away from a zero crossing, so the measured step is a
    // real one.
    const auto tone = [] (int i) { return 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / 48000.0 + 0.3); };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ProcessorFixture f;
        auto& p = *f.processor;
        f.prepareOpen (48000.0, n);

        juce::AudioBuffer<float> buffer (16, n);
        float previous = 0.0f, step = 0.0f;

        // The gain ramp starts at 0, so the channel plays a few blocks before the switch is set.
        for (int block = 0; block < 12; ++block)
        {
            // At block 5 the first block's fade-in from 0 is over, so the channel plays at exactly
            // unity gain before the switch at block 10.
            if (block == 5)
                f.setPlain (row.id, row.before);

            if (block == 10)
                f.setPlain (row.id, row.after);

            buffer.clear();
            for (int i = 0; i < n; ++i)
                buffer.setSample (0, i, tone (block * n + i));

            p.applyInputStage (buffer, 16, n);

            if (block == 10)
            {
                // The step across the boundary is the first switched sample minus the last sample
                // of block 9.
                step = std::abs (buffer.getSample (0, 0) - previous);

                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (buffer.getSample (0, i), row.audibleAfter ? tone (block * n + i) : 0.0f) << i;
            }

            previous = buffer.getSample (0, n - 1);
        }

        // jmax keeps log10 finite when the step is exactly zero.
        std::printf ("[ switch   ] %-30s kept instant: step %.1f dBFS\n", row.name, 20.0 * std::log10 (juce::jmax (1.0e-20f, step)));
        // 0.1 is the tone's peak, so the step can be no larger than what the tone itself reaches.
        EXPECT_LE (step, 0.1f);
    }
}

TEST (ProcessorBlock, SoloAndMuteFollowTheLoudspeakerOfACustomOrder)
{
    ProcessorFixture f;
    auto& p = *f.processor;

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::create7point1point4());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (p.setBusesLayout (layout));

    // Positions 10 and 11 of the 7.1.4 list (Ltr, Rtr) on host channels 1 and 2.
    p.setSolosAndMutesOrder ({ 10, 11, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1 });
    // 15 is the layout value that setSolosAndMutesOrder switches to; the later tests name it
    // "Custom".
    ASSERT_EQ (roundParameterToInt (f.plain ("surroundLayout")), 15);

    // Gains at 0 dB and ramps settled, so that a channel is either untouched or silent.
    for (int block = 0; block < 2; ++block)
    {
        juce::AudioBuffer<float> warm (12, 8);
        warm.clear();
        // Two blocks of eight silent samples are enough, because the gain ramp spans one block.
        p.applyInputStage (warm, 12, 8);
    }

    struct Case { std::vector<const char*> on; std::vector<int> audible; };
    // The cases show how switches map to host channels under this order. channelMute_15 silences
    // host channel 0 and channelSolo_16 leaves only host channel 1. A channel both soloed and
    // muted stays audible, and with two solos both soloed channels play.
    const Case cases[] = {
        { {}, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
        { { "channelMute_15" }, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
        { { "channelSolo_16" }, { 1 } },
        { { "channelSolo_16", "channelMute_16" }, { 1 } },
        { { "channelSolo_1", "channelSolo_15" }, { 0, 10 } },
        { { "channelSolo_11", "channelMute_1" }, { 8 } },
        { { "channelMute_1", "channelMute_2", "channelMute_4" }, { 0, 1, 2, 4, 5, 6, 7, 8, 9 } },
    };

    for (const auto& c : cases)
    {
        std::string label;
        for (auto* id : c.on)
            label += std::string (id) + " ";
        SCOPED_TRACE (label);

        for (auto* id : c.on)
            f.setPlain (id, 1.0f);

        auto buffer = makeNoise (12, 64, 9);
        p.applyInputStage (buffer, 12, 64);

        for (int ch = 0; ch < 12; ++ch)
        {
            const bool audible = std::find (c.audible.begin(), c.audible.end(), ch) != c.audible.end();
            EXPECT_EQ (buffer.getMagnitude (ch, 0, 64) > 0.0f, audible) << "host channel " << ch;
        }

        // The switches are turned off again so that the cases do not accumulate.
        for (auto* id : c.on)
            f.setPlain (id, 0.0f);
    }
}

// 480 samples is 10 ms, so 1500 quiet blocks make 15 s. After 1 + 1499 calls the release is still
// raised; the 1500th quiet call restores the saved 50 ms. The host is told once per change, not
// once per block, so the count goes from 1 to 2.
TEST (ProcessorBlock, OverloadProtectionHoldsTheReleaseFifteenSeconds)
{
    ProcessorFixture f;
    auto& p = *f.processor;
    f.prepareOpen (48000.0, 512);
    HostNotifications notes (p);

    constexpr int block = 480;   // 10 ms at 48 kHz, smaller than the prepared size
    ASSERT_FLOAT_EQ (f.plain ("pklLimiterRelease"), 50.0f);

    // -1 counts as loud here: it raises the release from 50 to 200 ms and is also published as
    // momentaryLoudness.
    p.updateOverloadProtection (-1.0f, block);
    EXPECT_NEAR (f.plain ("pklLimiterRelease"), 200.0f, 0.01f);
    EXPECT_EQ (notes.count ("pklLimiterRelease"), 1);
    EXPECT_FLOAT_EQ (p.momentaryLoudness.load(), -1.0f);

    // Quiet again: held for 15 s of played audio, then back to the saved release.
    for (int i = 0; i < 1499; ++i)
        p.updateOverloadProtection (-2.5f, block);
    EXPECT_NEAR (f.plain ("pklLimiterRelease"), 200.0f, 0.01f);
    EXPECT_EQ (notes.count ("pklLimiterRelease"), 1);

    p.updateOverloadProtection (-30.0f, block);
    EXPECT_NEAR (f.plain ("pklLimiterRelease"), 50.0f, 0.01f);
    EXPECT_EQ (notes.count ("pklLimiterRelease"), 2);

    // A release above 200 ms is kept; protection off changes nothing.
    f.setPlain ("pklLimiterOverloadProtection", 0.0f);
    f.setPlain ("pklLimiterRelease", 400.0f);
    // Turning protection on records the release of that moment (400) as the value to restore
    // later.
    f.setPlain ("pklLimiterOverloadProtection", 1.0f);
    EXPECT_FLOAT_EQ (p.releaseBeforeProtection.load(), 400.0f);
    // With 400 ms already above the raised 200 ms, loud audio leaves the release where it is.
    p.updateOverloadProtection (0.0f, block);
    EXPECT_NEAR (f.plain ("pklLimiterRelease"), 400.0f, 0.01f);

    f.setPlain ("pklLimiterOverloadProtection", 0.0f);
    f.setPlain ("pklLimiterRelease", 20.0f);
    p.updateOverloadProtection (0.0f, block);
    EXPECT_NEAR (f.plain ("pklLimiterRelease"), 20.0f, 0.01f);
}

TEST (ProcessorBlock, ProcessedBlocksAreFiniteAndClearTheSurplusOutputs)
{
    ProcessorFixture f;
    auto& p = *f.processor;
    f.prepareOpen (48000.0, 512);

    juce::Random random (3);
    juce::MidiBuffer midi;
    for (int block = 0; block < 50; ++block)
    {
        // Block lengths from 1 to 512, seeded for repeatability, cover sizes below the prepared
        // one, including a single sample.
        const auto n = 1 + random.nextInt (512);
        auto buffer = makeNoise (16, n, (juce::uint32) block);
        p.processBlock (buffer, midi);

        for (int ch = 0; ch < 16; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
        // Only channels 0 and 1 carry the binaural pair; every surplus output must be exactly
        // silent.
        for (int ch = 2; ch < 16; ++ch)
            ASSERT_EQ (buffer.getMagnitude (ch, 0, n), 0.0f);
    }

    // The reported latency is the sum of both limiters' latencies, and with the limiter bypassed
    // it drops to 0.
    EXPECT_EQ (p.getLatencySamples(), PKL_Limiter_getLatency (p.renderer.limiter)
                                          + PKL_OutputLimiter_getLatency (p.renderer.outputLimiter));
    f.setPlain ("pklLimiterBypass", 1.0f);
    EXPECT_EQ (p.getLatencySamples(), 0);
}

//==================================================================================================
namespace
{
    struct LimiterCall { bool output; int parameter; double value; };
    // The spies have no context argument, so they record into a global vector that each test
    // clears before use.
    std::vector<LimiterCall> limiterCalls;

    void spyLimiter (PKL_Limiter*, PKL_Limiter_Param parameter, double value) { limiterCalls.push_back ({ false, parameter, value }); }
    void spyOutputLimiter (PKL_OutputLimiter*, PKL_OutputLimiter_Param parameter, double value) { limiterCalls.push_back ({ true, parameter, value }); }
}

TEST (ProcessorReactions, ResetMakesTheFourteenLimiterCallsInOrder)
{
    ProcessorFixture f;
    auto& p = *f.processor;
    f.setPlain ("pklLimiterThreshold", -3.0f);
    f.setPlain ("pklOutputLimiterThreshold", -1.0f);
    // With protection off, reset passes the stored 120 ms release to the limiter as it is.
    f.setPlain ("pklLimiterOverloadProtection", 0.0f);
    f.setPlain ("pklLimiterRelease", 120.0f);

    // The pointers are swapped before reset, so that every setter call reset makes reaches the
    // spies in order.
    p.limiterCalls.setLimiterParam = spyLimiter;
    p.limiterCalls.setOutputLimiterParam = spyOutputLimiter;
    limiterCalls.clear();
    p.reset();

    const LimiterCall expected[] = {
        { false, PKL_Limiter_Param_Threshold, -3.0 },
        { true, PKL_OutputLimiter_Param_Threshold, -1.0 },
        { false, PKL_Limiter_Param_Release, 120.0 },
        { false, PKL_Limiter_Param_Oversampling, 1.0 },
        { false, PKL_Limiter_Param_BandMode, 2.0 },
        { false, PKL_Limiter_Param_Speed, 3.0 },
        { false, PKL_Limiter_Param_Hold, 0.0 },
        { true, PKL_OutputLimiter_Param_TruePeak, 1.0 },
        { true, PKL_OutputLimiter_Param_InputGain, 0.0 },
        { false, PKL_Limiter_Param_Knee, 1.5 },
        { false, PKL_Limiter_Param_MidBandTrim, 0.0 },
        { false, PKL_Limiter_Param_MidSide, 0.0 },
        { false, PKL_Limiter_Param_DryMix, 0.0 },
        { false, PKL_Limiter_Param_SideOffset, 0.0 },
    };

    // Fourteen calls in this exact order: each entry must match in target limiter, parameter and
    // value.
    ASSERT_EQ (limiterCalls.size(), std::size (expected));
    for (size_t i = 0; i < limiterCalls.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (limiterCalls[i].output, expected[i].output);
        EXPECT_EQ (limiterCalls[i].parameter, expected[i].parameter);
        EXPECT_NEAR (limiterCalls[i].value, expected[i].value, 1.0e-4);
    }

    // The user-facing limiter values reach the limiter as they change.
    limiterCalls.clear();
    f.setPlain ("pklLimiterThreshold", -6.0f);
    f.setPlain ("pklOutputLimiterThreshold", -2.0f);
    // Two changes give exactly two calls, so a parameter change forwards only its own value and
    // does not resend the whole set.
    ASSERT_EQ (limiterCalls.size(), 2u);
    EXPECT_EQ (limiterCalls[0].parameter, PKL_Limiter_Param_Threshold);
    EXPECT_TRUE (limiterCalls[1].output);
    EXPECT_NEAR (limiterCalls[1].value, -2.0, 1.0e-4);

    // An empty account store: the recall in reset fails and closes the gate.
    EXPECT_TRUE (p.profileRecallFailed.load());
}

TEST (ProcessorReactions, StudioDictionariesFollowTheParameters)
{
    ProcessorFixture f;
    auto& p = *f.processor;

    struct Step { const char* id; float value; float ambience; int intensity; float lfe; };
    // Only entry 0 of each dictionary changes, because every room uses index 0. Entry 1 of the
    // ambience dictionary stays at 40 throughout, as checked below.
    const Step steps[] = {
        { "ambience", 70.0f, 70.0f, 6, 160.0f },
        { "hrtfIntensity", 3.0f, 70.0f, 3, 160.0f },
        { "lfeCutoff", 250.0f, 70.0f, 3, 250.0f },
        { "room", 5.0f, 70.0f, 3, 250.0f },      // the one studio: index 0 for every room
        { "ambience", 12.5f, 12.5f, 3, 250.0f },
        { "room", 0.0f, 12.5f, 3, 250.0f },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.id) + " " + juce::String (step.value));
        f.setPlain (step.id, step.value);
        EXPECT_FLOAT_EQ (p.ambienceDictionary[0], step.ambience);
        EXPECT_EQ (p.hrtfIntensityDictionary[0], step.intensity);
        EXPECT_FLOAT_EQ (p.lfeCutoffDictionary[0], step.lfe);
        EXPECT_FLOAT_EQ (p.ambienceDictionary[1], 40.0f);
    }

    // A studio switch recalls what the studio holds.
    p.ambienceDictionary[0] = 20.0f;
    p.hrtfIntensityDictionary[0] = 8;
    p.lfeCutoffDictionary[0] = 90.0f;
    HostNotifications notes (p);
    // Switching the room recalls entry 0's values into the parameters; each of the four parameters
    // is announced once, and nothing else is.
    f.setPlain ("room", 7.0f);
    EXPECT_NEAR (f.plain ("ambience"), 20.0f, 1.0e-3f);
    EXPECT_EQ (roundParameterToInt (f.plain ("hrtfIntensity")), 8);
    EXPECT_NEAR (f.plain ("lfeCutoff"), 90.0f, 1.0e-3f);
    for (auto* id : { "room", "hrtfIntensity", "ambience", "lfeCutoff" })
        EXPECT_EQ (notes.count (id), 1) << id;
    EXPECT_EQ (notes.ids.size(), 4u);
}

TEST (ProcessorReactions, ProtectionOffRestoresTheSavedRelease)
{
    ProcessorFixture f;
    auto& p = *f.processor;
    p.prepareToPlay (48000.0, 512);

    p.updateOverloadProtection (0.0f, 512);
    ASSERT_NEAR (f.plain ("pklLimiterRelease"), 200.0f, 0.01f);
    HostNotifications notes (p);

    f.setPlain ("pklLimiterOverloadProtection", 0.0f);
    EXPECT_NEAR (f.plain ("pklLimiterRelease"), 50.0f, 0.01f);
    EXPECT_EQ (notes.count ("pklLimiterRelease"), 1);
}

TEST (ProcessorReactions, LayoutChangesApplyTheirOrders)
{
    ProcessorFixture f;
    auto& p = *f.processor;
    // The custom order swaps the first four channels; the fixed layouts below must not overwrite
    // it.
    const std::vector<int> custom { 3, 2, 1, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    p.customOrder = custom;

    f.setPlain ("surroundLayout", 15.0f);
    EXPECT_EQ (p.channelOrder, custom);
    // The renderer's order is the processor's solo/mute index, not the raw order.
    EXPECT_EQ (p.renderer.channelOrder, p.soloMuteIndex);

    f.setPlain ("surroundLayout", 1.0f);   // 5.1 Logic
    EXPECT_EQ (std::vector<int> (p.channelOrder.begin(), p.channelOrder.begin() + 8),
               (std::vector<int> { 0, 1, 4, 5, 2, 3, 6, 7 }));
    // Leaving Custom for a fixed layout keeps customOrder, so returning to Custom restores it.
    EXPECT_EQ (p.customOrder, custom);

    // Setting an order while on a fixed layout switches to "Custom", telling the host once.
    HostNotifications notes (p);
    p.setSolosAndMutesOrder (custom);
    EXPECT_EQ (roundParameterToInt (f.plain ("surroundLayout")), 15);
    EXPECT_EQ (notes.count ("surroundLayout"), 1);

    // A user index without a stored user closes the recall gate.
    p.profileRecallFailed = false;
    f.setPlain ("hrtfBankSlot", 3.0f);
    EXPECT_TRUE (p.profileRecallFailed.load());
}

//==================================================================================================
TEST (FactoryPresets, FactoryDefaultNotifiesOnlyChangedValuesAmbienceLast)
{
    // Setting program 0 announces only the parameters whose values differ from the preset, in the
    // preset's order with ambience last. Calling it again changes nothing and so announces
    // nothing.
    ProcessorFixture f;
    auto& p = *f.processor;

    const auto& list = p.factoryPresets.getFactoryList();
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].name, "Factory Default");
    EXPECT_EQ (p.factoryPresets.lists.size(), 1u);
    // values[0] holds masterGain as a normalised value, equal to its default.
    EXPECT_FLOAT_EQ (list[0].values[0], f.parameter ("masterGain").getDefaultValue());

    f.setPlain ("ambience", 80.0f);
    f.setPlain ("masterGain", -12.0f);
    f.setPlain ("minimumPhase", 1.0f);

    HostNotifications notes (p);
    p.setCurrentProgram (0);
    EXPECT_EQ (notes.ids, (std::vector<juce::String> { "masterGain", "minimumPhase", "ambience" }));
    EXPECT_NEAR (f.plain ("ambience"), 40.0f, 1.0e-3f);
    EXPECT_NEAR (f.plain ("masterGain"), 0.0f, 1.0e-3f);
    EXPECT_EQ (p.getCurrentProgram(), 0);

    notes.ids.clear();
    p.setCurrentProgram (0);
    EXPECT_TRUE (notes.ids.empty());
}

TEST (FactoryPresets, UserProgramsComeFromTheAccountStore)
{
    ScopedProgramFolder folder;
    {
        // The first processor writes three records to the store file: two share one profile name
        // and one carries text that is not XML. The second processor then reads that file.
        SonoveilAudioProcessor first (16);
        auto& store = first.renderer.userBank;
        const juce::String programs = R"(<programs>
            <p name="Mix A" date="today" masterGain="0.5" ambience="0.9" room="0.25" />
            <p name="Mix B" />
          </programs>)";

        for (const auto* name : { "a@example.org", "b@example.org", "a@example.org" })
        {
            juce::ValueTree record ("preset");
            record.setProperty ("profileName", name, nullptr);
            record.setProperty ("userPrograms", juce::String (name) == "b@example.org" ? "not xml" : programs, nullptr);
            store.bank.appendChild (record, nullptr);
        }
        store.savePresetFile();
    }

    SonoveilAudioProcessor p (16);
    auto& presets = p.factoryPresets;
    // Three lists: the factory list, the shared name's list and the list of the invalid record,
    // which is empty.
    EXPECT_EQ (presets.lists.size(), 3u);
    EXPECT_EQ (presets.getList ("b@example.org").size(), 0u);

    // Two records of one e-mail share a list with both records' programs.
    const auto& list = presets.getList ("a@example.org");
    // The two records of one name merge into a single list of 2 + 2 programs.
    ASSERT_EQ (list.size(), 4u);
    EXPECT_EQ (list[0].name, "Mix A");
    EXPECT_FLOAT_EQ (list[0].values[0], 0.5f);
    // Values are normalised; an attribute absent from a program becomes 0.
    EXPECT_FLOAT_EQ (list[1].values[6], 0.0f);   // no "room": recalled to 0

    // An unknown user falls back to the factory list.
    presets.setCurrentUser ("nobody");
    EXPECT_EQ (presets.currentListId.toString(), "Factory Presets");
    presets.setCurrentUser ("a@example.org");
    EXPECT_EQ (presets.currentListId.toString(), "a@example.org");

    HostNotifications notes (p);
    presets.setCurrentProgram (list[0]);
    EXPECT_NEAR (p.parameters.getParameter ("masterGain")->getValue(), 0.5f, 1.0e-6f);
    EXPECT_NEAR (p.parameters.getParameter ("ambience")->getValue(), 0.9f, 1.0e-6f);
    // room allows 0.01 because the value the parameter settles on may differ slightly from 0.25.
    EXPECT_NEAR (p.parameters.getParameter ("room")->getValue(), 0.25f, 0.01f);
    ASSERT_FALSE (notes.ids.empty());
    EXPECT_EQ (notes.ids.front(), "masterGain");
    EXPECT_EQ (notes.ids.back(), "ambience");
}
