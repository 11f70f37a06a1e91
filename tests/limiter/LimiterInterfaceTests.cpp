// The C interface of the peak limiter: latency against an impulse, line-length invariance,
// in-place processing, the range guard, the mono path, mid/side, dry mix, the meter, the
// parameter cache and the hardened edges (use before setSampleRate, odd factors, negative
// release).

#include "LimiterTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

using namespace limtest;

namespace
{
/** A test mixture 12 dB over a -6 dB threshold: tone, noise and a burst. */
Stereo loudMixture (double rate, size_t n)
{
    // One second of this mixture at 48 kHz goes from loud to quiet and back, so it exercises
    // attack, release and the quiet gaps between bursts.
    Stereo s (n);
    const auto tone = sine (rate, 440.0, 1.0, n);
    const auto left = noise (1.0, n, 3), right = noise (1.0, n, 4);
    for (size_t i = 0; i < n; ++i)
    {
        // With integer division the level is 1.0 for samples 0 to 1999, 0.1 for 2000 to 5999 and
        // 1.0 again from 6000, repeating every 6000 samples.
        const double burst = (i / 2000) % 3 == 0 ? 1.0 : 0.1;
        s.left[i] = burst * (tone[i] + 0.5 * left[i]);
        // The right channel takes 0.7 of the tone and subtracts a different noise, so the channels
        // are related but never equal.
        s.right[i] = burst * (0.7 * tone[i] - 0.5 * right[i]);
    }
    return s;
}

bool bitIdentical (const std::vector<double>& a, const std::vector<double>& b)
{
    // memcmp compares the bit patterns, which is stricter than ==: it tells -0.0 from +0.0, and it
    // cannot be fooled by a NaN comparing unequal to itself.
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (double)) == 0;
}

//==============================================================================
TEST (LimiterLatency, EngineSettingsGiveTheTabulatedLatencies)
{
    // Expected latencies in samples, one per entry of engineRates and in the same order.
    const int expected[] = { 18, 20, 36, 39, 72, 78 };
    for (size_t i = 0; i < std::size (engineRates); ++i)
    {
        auto limiter = makeEngineLimiter (engineRates[i]);
        EXPECT_EQ (PKL_Limiter_getLatency (limiter.get()), expected[i]) << engineRates[i];
    }
}

// The impulse is small enough that no reduction is expected, so any change to it comes from the
// filters and delays alone.
TEST (LimiterLatency, SmallImpulsePassesUnchangedAfterTheReportedLatency)
{
    for (double rate : engineRates)
        for (int factor : { 1, 2, 4 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, factor " << factor);
            LimiterSettings settings;
            settings.oversampling = factor;
            auto limiter = makeEngineLimiter (rate, settings);
            auto output = makeOutputLimiter (rate, -1.0, true);
            const int latency = PKL_Limiter_getLatency (limiter.get());
            const int outputLatency = PKL_OutputLimiter_getLatency (output.get());

            // The impulse at sample 1000 leaves room for the delayed copy and any ringing within
            // the 4096 samples.
            const size_t n = 4096, at = 1000;
            const double amplitude = 0.1;
            Stereo in (n);
            in.left[at] = amplitude;
            in.right[at] = -0.5 * amplitude;

            const auto limited = processLimiter (limiter.get(), in, 256);
            const auto out = processOutputLimiter (output.get(), in, 256);

            // The output limiter passes it exactly; so does the limiter without oversampling.
            // With oversampling the half-band pair leaves about 1 % of ringing around a peak
            // that is still at the reported latency, and unit gain overall.
            EXPECT_NEAR (out.left[at + (size_t) outputLatency], amplitude, 1e-15);
            EXPECT_NEAR (out.right[at + (size_t) outputLatency], -0.5 * amplitude, 1e-15);
            // Nothing may appear in the output before the delayed impulse arrives.
            EXPECT_LT (samplePeak (out.left, 0, at + (size_t) outputLatency), 1e-300);

            // The strict > keeps the first of equal maxima, so the peak index is the earliest
            // sample with the largest magnitude.
            size_t peak = 0;
            double sum = 0.0;
            for (size_t i = 0; i < n; ++i)
            {
                sum += limited.left[i];
                if (std::abs (limited.left[i]) > std::abs (limited.left[peak]))
                    peak = i;
            }

            // Even with ringing, the largest sample must sit exactly at the reported latency.
            EXPECT_EQ ((int) (peak - at), latency);
            // The sum of all output samples equals the input amplitude, which means unit gain at
            // DC through the oversampling filters.
            EXPECT_NEAR (sum, amplitude, 1e-9);

            if (factor == 1)
            {
                EXPECT_NEAR (limited.left[peak], amplitude, 1e-15);
                EXPECT_NEAR (limited.right[peak], -0.5 * amplitude, 1e-15);
                // Without oversampling no other sample may exceed the peak; the loop below then
                // requires every other sample to be essentially zero.
                EXPECT_EQ (samplePeak (limited.left) - limited.left[peak], 0.0);
                double rest = 0.0;
                for (size_t i = 0; i < n; ++i)
                    if (i != peak)
                        rest = std::max (rest, std::abs (limited.left[i]));
                EXPECT_LT (rest, 1e-16);
            }
            else
            {
                // With oversampling the peak may be off by up to 1 % because of the half-band
                // ringing.
                EXPECT_NEAR (limited.left[peak], amplitude, 0.01 * amplitude);
                EXPECT_NEAR (limited.right[peak], -0.5 * amplitude, 0.005 * amplitude);
            }
        }
}

//==============================================================================
struct Configuration
{
    // Label used for SCOPED_TRACE, and the value "engine" also picks the construction path in
    // makeFor.
    const char* name;
    LimiterSettings settings;
};

/** The engine's own configuration is prepared in the engine's order; the others are reset
    after their parameters, as an owner that changes speed or factor must. */
LimiterPtr makeFor (const Configuration& config, double rate)
{
    // Only the exact name "engine" uses the engine's preparation order; every other name gets the
    // settled construction.
    return std::strcmp (config.name, "engine") == 0 ? makeEngineLimiter (rate, config.settings)
                                                    : makeSettledLimiter (rate, config.settings);
}

// Four configurations: the engine default, three bands with hold at 2x, band mode 0 with hold at
// 4x, and band mode 1 at 4x with dry mix and mid/side.
std::vector<Configuration> configurations()
{
    std::vector<Configuration> list;
    list.push_back ({ "engine", LimiterSettings { -6.0 } });

    LimiterSettings threeBandHold { -6.0 };
    threeBandHold.hold = true;
    threeBandHold.oversampling = 2;
    list.push_back ({ "three bands, hold, 2x", threeBandHold });

    LimiterSettings widebandHold { -6.0 };
    widebandHold.bandMode = 0;
    widebandHold.hold = true;
    widebandHold.oversampling = 4;
    list.push_back ({ "wideband 0, hold, 4x", widebandHold });

    // This configuration combines dry mix, mid/side and a -3 dB side offset, so it reaches the
    // most stages at once.
    LimiterSettings widebandRelease { -6.0 };
    widebandRelease.bandMode = 1;
    widebandRelease.oversampling = 4;
    widebandRelease.dryMix = 0.25;
    widebandRelease.midSide = true;
    widebandRelease.sideOffsetDb = -3.0;
    list.push_back ({ "wideband 1, 4x, dry, mid/side", widebandRelease });
    return list;
}

// The reference runs in blocks of 32. Blocks of 1, 7, 33 and random sizes must give the same bits,
// so nothing may depend on where the caller's blocks begin or end.
TEST (LimiterProcessing, LineLengthDoesNotChangeASingleBit)
{
    const double rate = 48000.0;
    const auto in = loudMixture (rate, 24000);
    // A fixed seed keeps the random block sizes the same on every run.
    std::mt19937 random (9);

    for (const auto& config : configurations())
    {
        SCOPED_TRACE (config.name);
        auto reference = makeFor (config, rate);
        const auto expected = processLimiter (reference.get(), in, 32);

        // A blockKind of 0 means random sizes from 0 to 100; a 0 draw makes an empty call, which
        // must leave the state untouched.
        for (int blockKind : { 1, 7, 33, 0 })
        {
            auto limiter = makeFor (config, rate);
            Stereo out = in;
            std::uniform_int_distribution<uint32_t> randomBlock (0, 100);

            for (size_t start = 0; start < in.size();)
            {
                auto n = blockKind > 0 ? (uint32_t) blockKind : randomBlock (random);
                // The last block is clamped so it never reads past the end of the input.
                n = (uint32_t) std::min<size_t> (n, in.size() - start);
                PKL_Limiter_processSamplesStereo (limiter.get(), in.left.data() + start, in.right.data() + start,
                                                  out.left.data() + start, out.right.data() + start, n);
                start += n;
            }

            EXPECT_TRUE (bitIdentical (out.left, expected.left)) << "blocks of " << blockKind;
            EXPECT_TRUE (bitIdentical (out.right, expected.right)) << "blocks of " << blockKind;
        }

        // The same holds for the one-channel path.
        auto monoReference = makeFor (config, rate);
        // The mono reference runs in blocks of 32 and the second mono limiter in blocks of 5; the
        // outputs must match bit for bit.
        auto monoLimiter = makeFor (config, rate);
        EXPECT_TRUE (bitIdentical (processMono (monoReference.get(), in.left, 32), processMono (monoLimiter.get(), in.left, 5)));
    }
}

// Three limiters of the same configuration take the same input: one with separate output buffers,
// one through the helper and one in float.
TEST (LimiterProcessing, InPlaceEqualsSeparateBuffersAndFloatFollowsDouble)
{
    const double rate = 44100.0;
    const auto in = loudMixture (rate, 8000);

    for (const auto& config : configurations())
    {
        SCOPED_TRACE (config.name);
        auto separate = makeFor (config, rate);
        auto inPlace = makeFor (config, rate);
        auto floats = makeFor (config, rate);

        Stereo out (in.size());
        PKL_Limiter_processSamplesStereo (separate.get(), in.left.data(), in.right.data(), out.left.data(), out.right.data(), (uint32_t) in.size());
        // The helper's result must equal the separate-buffer output bit for bit.
        EXPECT_TRUE (bitIdentical (processLimiter (inPlace.get(), in, (uint32_t) in.size()).left, out.left));

        std::vector<float> left (in.left.begin(), in.left.end()), right (in.right.begin(), in.right.end());
        // The float run works in place on its own copies of the input.
        PKL_Limiter_processSamplesStereo_float (floats.get(), left.data(), right.data(), left.data(), right.data(), (uint32_t) in.size());
        double worst = 0.0;
        for (size_t i = 0; i < in.size(); ++i)
            worst = std::max (worst, std::abs ((double) left[i] - out.left[i]));
        EXPECT_LT (worst, 1e-5); // float rounding of input and output, through the gains
    }
}

// A stereo input with identical channels must give both outputs equal, bit for bit, to the
// one-channel path on that signal, for every band mode, hold setting and factor.
TEST (LimiterProcessing, MonoOutputEqualsStereoLeftBitForBit)
{
    const double rate = 48000.0;
    const auto mix = loudMixture (rate, 12000);

    for (int bandMode : { 0, 1, 2 })
        for (bool hold : { false, true })
            for (int factor : { 1, 2, 4 })
            {
                SCOPED_TRACE (testing::Message() << "band mode " << bandMode << " hold " << hold << " factor " << factor);
                LimiterSettings settings { -6.0 };
                settings.bandMode = bandMode;
                settings.hold = hold;
                settings.oversampling = factor;
                auto stereo = makeSettledLimiter (rate, settings);
                auto mono = makeSettledLimiter (rate, settings);

                Stereo in (mix.size());
                in.left = mix.left;
                in.right = mix.left;
                // Both limiters use blocks of 100, so the comparison does not depend on the
                // block-length invariance tested above.
                const auto out = processLimiter (stereo.get(), in, 100);
                const auto monoOut = processMono (mono.get(), mix.left, 100);
                EXPECT_TRUE (bitIdentical (out.left, monoOut));
                EXPECT_TRUE (bitIdentical (out.right, monoOut));
            }
}

// One bad sample in a line must give exactly the output of the same input with that whole line of
// 32 set to zero, for both limiter kinds.
TEST (LimiterProcessing, RangeGuardSilencesTheWholeLine)
{
    const double rate = 48000.0;
    // NaN, infinity, plus or minus 1e5 and 3e7 all trip the guard; the check at the end shows that
    // 99999 does not.
    const double bad[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1.0e5, -1.0e5, 3.0e7 };

    for (double value : bad)
        for (bool inRight : { false, true })
        {
            SCOPED_TRACE (testing::Message() << value << (inRight ? " right" : " left"));
            const auto mix = loudMixture (rate, 4096);

            // The bad sample sits in the second line of 32; the reference has that line zeroed.
            Stereo poisoned = mix, zeroed = mix;
            (inRight ? poisoned.right : poisoned.left)[45] = value;
            // Sample 45 lies in samples 32 to 63, the second line of 32, so the reference zeroes
            // exactly that range on both channels.
            for (size_t i = 32; i < 64; ++i)
                zeroed.left[i] = zeroed.right[i] = 0.0;

            // Kind 0 checks the limiter and kind 1 the output limiter; each compares two fresh
            // instances.
            for (int kind = 0; kind < 2; ++kind)
            {
                Stereo a, b;
                if (kind == 0)
                {
                    auto l1 = makeEngineLimiter (rate, LimiterSettings { -6.0 });
                    auto l2 = makeEngineLimiter (rate, LimiterSettings { -6.0 });
                    // The caller's blocks are 256 long, yet the silenced span is a line of 32, so
                    // the guard acts on the limiter's own lines and not on the caller's blocks.
                    a = processLimiter (l1.get(), poisoned, 256);
                    b = processLimiter (l2.get(), zeroed, 256);
                }
                else
                {
                    auto o1 = makeOutputLimiter (rate, -1.0, true);
                    auto o2 = makeOutputLimiter (rate, -1.0, true);
                    a = processOutputLimiter (o1.get(), poisoned, 256);
                    b = processOutputLimiter (o2.get(), zeroed, 256);
                }

                EXPECT_TRUE (bitIdentical (a.left, b.left)) << (kind == 0 ? "limiter" : "output limiter");
                EXPECT_TRUE (bitIdentical (a.right, b.right)) << (kind == 0 ? "limiter" : "output limiter");
            }
        }

    // Just below the limit nothing is silenced.
    auto guarded = makeEngineLimiter (rate, LimiterSettings { -6.0 });
    // A single sample of 99999 in a 64-sample buffer must still reach the output.
    Stereo almost (64);
    almost.left[40] = 99999.0;
    const auto out = processLimiter (guarded.get(), almost, 64);
    EXPECT_GT (samplePeak (out.left), 0.0);
}

//==============================================================================
TEST (LimiterMeter, ReadsZeroOnSilenceAndTheAppliedReductionOnATone)
{
    // Rates of 44.1, 48 and 96 kHz are tested, each with one second of audio.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const double thresholdDb = -6.0;
        const auto n = (size_t) rate;

        // The engine's configuration: silence reads 0 dB.
        auto engine = makeEngineLimiter (rate, LimiterSettings { thresholdDb });
        // Before any processing the meter reads exactly 0.
        EXPECT_EQ (PKL_Limiter_getGR_dB (engine.get()), 0.0);
        processLimiter (engine.get(), Stereo (n));
        EXPECT_NEAR (PKL_Limiter_getGR_dB (engine.get()), 0.0, 1e-9);

        // A 1 kHz tone 6 dB over the threshold. With the hold stage the reduction is the full
        // 6 dB (plus the 1.006 margin). The engine runs with the hold off: its release stages
        // smooth the gain over the waveform, so the tone's peaks get about 4.2 dB; the meter
        // reads what is applied.
        Stereo tone (n);
        // dbToGain (-6 + 6) is 1.0, so the tone peaks at full scale, 6 dB over the threshold.
        tone.left = tone.right = sine (rate, 1000.0, dbToGain (thresholdDb + 6.0), n);
        const auto engineOut = processLimiter (engine.get(), tone);
        // The applied reduction is the output peak over the second half divided by the input peak;
        // the first half, with its attack, is left out.
        const double appliedDb = gainToDb (samplePeak (engineOut.left, n / 2) / samplePeak (tone.left));
        EXPECT_NEAR (PKL_Limiter_getGR_dB (engine.get()), appliedDb, 0.1);
        EXPECT_NEAR (PKL_Limiter_getGR_dB (engine.get()), -4.2, 0.3);

        LimiterSettings holding { thresholdDb };
        holding.hold = true;
        holding.bandMode = 1;
        auto withHold = makeSettledLimiter (rate, holding);
        processLimiter (withHold.get(), tone);
        // gainToDb (1.006) is about 0.052 dB, so the meter should read about -6.05 dB.
        EXPECT_NEAR (PKL_Limiter_getGR_dB (withHold.get()), -6.0 - gainToDb (1.006), 0.02);

        // The meter falls back with its 300 ms release once the tone stops.
        const double before = PKL_Limiter_getGR_dB (withHold.get());
        // 0.3 seconds of silence, one meter release time, lets the reading rise but not reach 0.
        processLimiter (withHold.get(), Stereo ((size_t) (0.3 * rate)));
        const double after = PKL_Limiter_getGR_dB (withHold.get());
        EXPECT_GT (after, before);
        EXPECT_LT (after, 0.0);
    }
}

TEST (LimiterMeter, ReadsMinusTwoHundredAtItsFloor)
{
    // A threshold of -210 dB asks for more than 200 dB of reduction.
    LimiterSettings settings { -210.0 };
    settings.hold = true;
    settings.bandMode = 1;
    auto limiter = makeSettledLimiter (48000.0, settings);
    Stereo tone (4800);
    // A constant 0.5 is about -6 dB, which against a -210 dB threshold asks for about 204 dB of
    // reduction, beyond the meter's floor.
    tone.left = tone.right = std::vector<double> (4800, 0.5);
    processLimiter (limiter.get(), tone);
    // The reading is clamped to exactly -200 rather than following the reduction past it.
    EXPECT_EQ (PKL_Limiter_getGR_dB (limiter.get()), -200.0);
}

TEST (LimiterMeter, CanBeReadFromAnotherThreadWhileProcessing)
{
    auto limiter = makeEngineLimiter (48000.0, LimiterSettings { -12.0 });
    std::atomic<bool> done { false };
    std::atomic<long> reads { 0 }, outOfRange { 0 };

    // The reader polls the meter without a lock and counts every value outside [-200, 0].
    std::thread reader ([&]
                        {
                            while (! done.load())
                            {
                                const double v = PKL_Limiter_getGR_dB (limiter.get());
                                // The test is written negated, so a NaN also counts as out of
                                // range.
                                if (! (v <= 1e-9 && v >= -200.0))
                                    ++outOfRange;
                                ++reads;
                            }
                        });

    // Processing starts only once the reader runs: on a loaded machine the reader may otherwise
    // not be scheduled before processing ends.
    while (reads.load() == 0)
        std::this_thread::yield();

    // Four passes of a one-second loud mixture in blocks of 64 give the reader many changing
    // values to catch.
    const auto mix = loudMixture (48000.0, 48000);
    for (int pass = 0; pass < 4; ++pass)
        processLimiter (limiter.get(), mix, 64);

    // Setting done stops the reader's loop; join waits for it, so the counters are final when
    // checked.
    done = true;
    reader.join();
    EXPECT_GT (reads.load(), 0);
    EXPECT_EQ (outOfRange.load(), 0);
}

//==============================================================================
TEST (LimiterParameters, DryMixOneIsTheInputDelayedByTheLatency)
{
    // The oversampling factor is set last, so the pad and the dry delay are sized in the same
    // call; 48 kHz at 2x has an odd hold length and so a pad of one sample.
    for (int factor : { 1, 2, 4 })
    {
        SCOPED_TRACE (factor);
        LimiterSettings settings { -6.0 };
        settings.dryMix = 1.0;
        auto limiter = makeEngineLimiter (48000.0, settings);
        // The factor is set after the engine limiter is built; the reset that follows clears the
        // delays before processing.
        PKL_Limiter_setParamValue (limiter.get(), PKL_Limiter_Param_Oversampling, factor);
        PKL_Limiter_reset (limiter.get());
        const auto latency = (size_t) PKL_Limiter_getLatency (limiter.get());

        const auto mix = loudMixture (48000.0, 4000);
        const auto out = processLimiter (limiter.get(), mix, 100);
        // With a dry mix of 1 every output sample equals the input exactly latency samples
        // earlier, up to the end of the input.
        for (size_t i = 0; i + latency < mix.size(); ++i)
        {
            ASSERT_EQ (out.left[i + latency], mix.left[i]);
            ASSERT_EQ (out.right[i + latency], mix.right[i]);
        }

        // The one-channel path has its own dry delay of the same length.
        PKL_Limiter_reset (limiter.get());
        const auto monoOut = processMono (limiter.get(), mix.left, 100);
        for (size_t i = 0; i + latency < mix.size(); ++i)
            ASSERT_EQ (monoOut[i + latency], mix.left[i]);
    }
}

TEST (LimiterParameters, MidSideLimitsMidAndSideSeparately)
{
    const double rate = 48000.0;
    const size_t n = 9600;
    // A 0 dB, 500 Hz tone is 6 dB over the -6 dB threshold.
    const auto tone = sine (rate, 500.0, dbToGain (0.0), n);

    // A mono input (l = r) has no side: mid/side on gives the same output as off.
    LimiterSettings off { -6.0 };
    LimiterSettings on { -6.0 };
    on.midSide = true;
    auto plain = makeSettledLimiter (rate, off);
    auto midSide = makeSettledLimiter (rate, on);
    Stereo mono (n);
    mono.left = mono.right = tone;
    const auto a = processLimiter (plain.get(), mono);
    const auto b = processLimiter (midSide.get(), mono);
    EXPECT_TRUE (bitIdentical (a.left, b.left));
    // With mid/side on, the output channels stay equal to each other, bit for bit.
    EXPECT_TRUE (bitIdentical (b.left, b.right));

    // A pure side signal (l = -r) follows the side threshold: threshold + offset.
    Stereo side (n);
    side.left = tone;
    for (size_t i = 0; i < n; ++i)
        side.right[i] = -tone[i];

    // Offset 0 keeps the side threshold at -6 dB; offset 12 raises it to +6 dB.
    for (double offsetDb : { 0.0, 12.0 })
    {
        LimiterSettings settings = on;
        settings.sideOffsetDb = offsetDb;
        settings.hold = true;
        auto limiter = makeSettledLimiter (rate, settings);
        const auto out = processLimiter (limiter.get(), side);
        const double peakDb = gainToDb (samplePeak (out.left, n / 2));
        if (offsetDb == 0.0)
        {
            // Limited to the -6 dB side threshold, the second half's peak stays below -5.9 dB.
            EXPECT_LT (peakDb, -5.9);
        }
        else
        {
            // With a +6 dB side threshold the 0 dB tone is never reduced and passes at full level.
            EXPECT_NEAR (peakDb, 0.0, 1e-6); // side threshold +6 dB: untouched
        }
    }
}

TEST (LimiterParameters, CacheAppliesOnlyChangesAndIgnoresUnknownParameters)
{
    const double rate = 44100.0;
    const auto mix = loudMixture (rate, 6000);

    // An unknown parameter and repeated values change nothing, not even mid-stream.
    auto reference = makeEngineLimiter (rate, LimiterSettings { -6.0 });
    auto touched = makeEngineLimiter (rate, LimiterSettings { -6.0 });
    const auto expected = processLimiter (reference.get(), mix, 128);

    Stereo out = mix;
    for (size_t start = 0; start < mix.size(); start += 128)
    {
        // Values 11 and 15 are not named parameters, and setting them must have no effect.
        PKL_Limiter_setParamValue (touched.get(), (PKL_Limiter_Param) 11, 5.0);
        PKL_Limiter_setParamValue (touched.get(), (PKL_Limiter_Param) 15, 5.0);
        // Speed and oversampling are sent again on every block; the output only matches if these
        // equal values are recognised and skipped.
        PKL_Limiter_setParamValue (touched.get(), PKL_Limiter_Param_Speed, 3.0);
        PKL_Limiter_setParamValue (touched.get(), PKL_Limiter_Param_Oversampling, 1.0);
        PKL_Limiter_setParamValue (touched.get(), PKL_Limiter_Param_Threshold, -6.0);
        const auto count = (uint32_t) std::min<size_t> (128, mix.size() - start);
        PKL_Limiter_processSamplesStereo (touched.get(), out.left.data() + start, out.right.data() + start,
                                          out.left.data() + start, out.right.data() + start, count);
    }
    EXPECT_TRUE (bitIdentical (out.left, expected.left));

    // A count of 0 touches nothing.
    double probe = 123.0;
    // The same pointer serves as input and output; with a count of 0 neither path may read or
    // write it.
    PKL_Limiter_processSamplesStereo (touched.get(), &probe, &probe, &probe, &probe, 0);
    PKL_Limiter_processSamplesMono (touched.get(), &probe, &probe, 0);
    EXPECT_EQ (probe, 123.0);

    // Speed below 1 counts as 1; knee below 0 as 0.
    auto slow = makeEngineLimiter (rate, LimiterSettings { -6.0 });
    // Speed 0.25 is raised to 1, so the latency is ceil (1.344e-4 x 44100) = ceil (5.93) = 6
    // samples.
    PKL_Limiter_setParamValue (slow.get(), PKL_Limiter_Param_Speed, 0.25);
    EXPECT_EQ (PKL_Limiter_getLatency (slow.get()), (int) std::ceil (1.344e-4 * rate));
}

TEST (LimiterParameters, SampleRateChangeReappliesEverySetting)
{
    // Settings made at one rate and then moved to another equal those made at the new rate.
    const auto mix = loudMixture (96000.0, 8000);
    LimiterSettings settings { -6.0 };
    settings.hold = true;
    settings.oversampling = 2;

    auto moved = makeSettledLimiter (44100.0, settings);
    // The setup is made at 44.1 kHz, moved to 96 kHz and reset, and must then match a limiter
    // built at 96 kHz.
    PKL_Limiter_setSampleRate (moved.get(), 96000.0);
    PKL_Limiter_reset (moved.get());
    auto direct = makeSettledLimiter (96000.0, settings);

    // The latency, which depends on the rate, and every output bit must match after the move.
    EXPECT_EQ (PKL_Limiter_getLatency (moved.get()), PKL_Limiter_getLatency (direct.get()));
    EXPECT_TRUE (bitIdentical (processLimiter (moved.get(), mix).left, processLimiter (direct.get(), mix).left));

    // Rates that are not positive and finite are refused.
    for (double rate : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        // Each refused rate leaves the 96 kHz setup in place, so the latency still matches the
        // direct limiter.
        PKL_Limiter_setSampleRate (moved.get(), rate);
        EXPECT_EQ (PKL_Limiter_getLatency (moved.get()), PKL_Limiter_getLatency (direct.get()));
    }
}

//==============================================================================
TEST (LimiterHardening, ProcessingRightAfterCreateIsPreparedForFortyFourOneKilohertz)
{
    // No setSampleRate, no reset, no parameter: the limiter runs at 44.1 kHz, speed 1.
    LimiterPtr limiter (PKL_Limiter_Create());
    // Both limiter kinds are used straight after Create, with no rate, reset or parameter call.
    OutputLimiterPtr output (PKL_OutputLimiter_Create());
    ASSERT_NE (limiter, nullptr);
    ASSERT_NE (output, nullptr);
    // At the 44.1 kHz default with speed 1 the latency is ceil (5.93) = 6 samples.
    EXPECT_EQ (PKL_Limiter_getLatency (limiter.get()), (int) std::ceil (1.344e-4 * 44100.0));
    EXPECT_EQ (PKL_OutputLimiter_getLatency (output.get()), 157);
    EXPECT_EQ (PKL_Limiter_getGR_dB (limiter.get()), 0.0);

    Stereo in (2048);
    in.left[100] = 0.25;
    const auto limited = processLimiter (limiter.get(), in, 64);
    const auto out = processOutputLimiter (output.get(), in, 64);
    EXPECT_NEAR (limited.left[100 + (size_t) PKL_Limiter_getLatency (limiter.get())], 0.25, 1e-12);
    // The output limiter passes the 0.25 impulse exactly, 157 samples later.
    EXPECT_EQ (out.left[100 + 157], 0.25);

    std::vector<double> mono (2048, 0.0), monoOut (2048);
    mono[10] = 0.5;
    // The mono path of the same unprepared limiter also passes a 0.5 impulse at its full level.
    PKL_Limiter_processSamplesMono (limiter.get(), mono.data(), monoOut.data(), 2048);
    EXPECT_NEAR (samplePeak (monoOut), 0.5, 1e-12);

    // Destroy must accept nullptr for both kinds.
    PKL_Limiter_Destroy (nullptr);
    PKL_OutputLimiter_Destroy (nullptr);
}

// Factors of 3, 0, -2, 8, 1e12 and NaN must all give the same latency and the same bits as a
// limiter with no oversampling.
TEST (LimiterHardening, OversamplingOtherThanOneTwoOrFourRunsUnoversampled)
{
    const auto mix = loudMixture (48000.0, 6000);
    auto plain = makeEngineLimiter (48000.0, LimiterSettings { -6.0 });
    const auto expected = processLimiter (plain.get(), mix);

    // A very large value and NaN are included, so the factor is checked without first being turned
    // into an integer.
    for (double factor : { 3.0, 0.0, -2.0, 8.0, 1e12, std::numeric_limits<double>::quiet_NaN() })
    {
        SCOPED_TRACE (factor);
        LimiterSettings settings { -6.0 };
        auto limiter = makeEngineLimiter (48000.0, settings);
        PKL_Limiter_setParamValue (limiter.get(), PKL_Limiter_Param_Oversampling, factor);
        EXPECT_EQ (PKL_Limiter_getLatency (limiter.get()), PKL_Limiter_getLatency (plain.get()));
        EXPECT_TRUE (bitIdentical (processLimiter (limiter.get(), mix).left, expected.left));
    }
}

// Release values of -50 and -1 ms must give exactly the output of a 0 ms release.
TEST (LimiterHardening, NegativeReleaseActsAsZero)
{
    const auto mix = loudMixture (48000.0, 6000);

    for (double releaseMs : { -50.0, -1.0 })
    {
        SCOPED_TRACE (releaseMs);
        LimiterSettings zero { -6.0 };
        zero.releaseMs = 0.0;
        LimiterSettings negative = zero;
        negative.releaseMs = releaseMs;

        auto a = makeEngineLimiter (48000.0, zero);
        auto b = makeEngineLimiter (48000.0, negative);
        const auto expected = processLimiter (a.get(), mix);
        const auto out = processLimiter (b.get(), mix);
        EXPECT_TRUE (bitIdentical (out.left, expected.left));
        // The peak stays under 4.0, so no unstable filter drives the gain up.
        EXPECT_LT (samplePeak (out.left), 4.0); // stable: no runaway gain
    }

    // A band mode set before any release leaves the release stages passing through too.
    LimiterPtr early (PKL_Limiter_Create());
    PKL_Limiter_setSampleRate (early.get(), 48000.0);
    PKL_Limiter_setParamValue (early.get(), PKL_Limiter_Param_Threshold, -6.0);
    PKL_Limiter_setParamValue (early.get(), PKL_Limiter_Param_BandMode, 2.0);
    PKL_Limiter_reset (early.get());
    const auto out = processLimiter (early.get(), mix);
    EXPECT_LT (samplePeak (out.left), 4.0);
    // The output must be neither runaway nor silent.
    EXPECT_GT (samplePeak (out.left), 0.1);
}

} // namespace
