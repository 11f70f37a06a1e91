/*
 * Checks Ebu128LoudnessMeter against EBU compliance signals, calibrated single-channel tones, bin
 * timing, its K-weighting filters and edge cases such as unprepared use, re-preparation and
 * changing channel counts. Most tests describe a signal as a list of Segments (duration plus one
 * dBFS level per channel), render it with ToneProgramme and feed it through play in fixed-size
 * blocks, then compare a reading against a target within a tolerance. The parameterised suites
 * cross a case table with sample rates and block sizes, so each expectation is checked at more
 * than one rate.
 */
#include "LoudnessTestSignals.h"

#include <gtest/gtest.h>

#include <complex>
#include <optional>
#include <string>

using namespace loudness_test;

namespace
{
// Selects which meter getter a compliance case checks; read turns it into the value.
enum class Reading
{
    momentary,
    shortTerm,
    integrated,
    loudnessRange,
    maximumMomentary
};

// The final return is reached only for a value outside the five enumerators.
float read (const Ebu128LoudnessMeter& meter, Reading reading)
{
    switch (reading)
    {
        case Reading::momentary:     return meter.getMomentaryLoudness();
        case Reading::shortTerm:     return meter.getShortTermLoudness();
        case Reading::integrated:    return meter.getIntegratedLoudness();
        case Reading::loudnessRange: return meter.getLoudnessRange();
        case Reading::maximumMomentary: return meter.getMaximumMomentaryLoudness();
    }
    return 0.0f;
}

/** A synthetic compliance signal (1 kHz sine) and what the meter must read at its end or, when
    `constantFromSeconds` is set, after every block from then on. */
struct ComplianceCase
{
    // Also used as the test-name prefix, so it must stay a valid gtest name and the pointer must
    // outlive every test that uses the case.
    const char* name;
    // The first segment's level count sets the channel count the meter is prepared for.
    std::vector<Segment> segments;
    Reading reading;
    double expected;
    // In LU; 0.1 for Tech 3341 cases, 1.0 for the loudness range cases.
    double tolerance;
    // Empty means only the value after the last block is checked; when set, every block ending at
    // or after this time is checked too.
    std::optional<double> constantFromSeconds {};
};

const std::vector<double> stereo23 { -23.0, -23.0 };
const std::vector<double> stereo33 { -33.0, -33.0 };

// Gives both channels the same level, e.g. { { 20.0, -23.0 } } becomes one 20 s segment at { -23,
// -23 }.
std::vector<Segment> stereo (std::initializer_list<std::pair<double, double>> secondsAndLevels)
{
    std::vector<Segment> segments;
    for (auto [seconds, dB] : secondsAndLevels)
        segments.push_back ({ seconds, { dB, dB } });
    return segments;
}

/** Tech 3341 case 13: twenty signals, each a 400 ms tone burst at -23 dBFS that starts 3.02 s in,
    then another 1/20 s later than in the signal before. Whatever the meter's request rate, the
    maximum momentary loudness must find the window that holds the whole burst. */
std::vector<ComplianceCase> withCase13 (std::vector<ComplianceCase> cases)
{
    // Static so that the c_str pointers stored in each case stay valid for the whole run; strings
    // built inside the loop would be destroyed before the tests read the names.
    static const auto names = []
    {
        std::vector<std::string> result;
        for (int file = 1; file <= 20; ++file)
            result.push_back ("Tech3341Case13File" + std::to_string (file));
        return result;
    }();

    // Index 0 starts the burst at 3.02 s and becomes "Tech3341Case13File1"; index 19 starts it at
    // 3.97 s. The second of silence afterwards lets the momentary window move past the burst
    // before the end.
    for (int file = 0; file < 20; ++file)
        cases.push_back ({ names[(size_t) file].c_str(),
                           stereo ({ { 3.02 + file / 20.0, silent }, { 0.4, -23.0 }, { 1.0, silent } }),
                           Reading::maximumMomentary, -23.0, 0.1 });

    return cases;
}

// EBU Tech 3341 (±0.1 LU) and Tech 3342 (±1 LU) cases that need no recorded programme.
const std::vector<ComplianceCase> complianceCases = withCase13 ({
    { "Tech3341Case1Momentary", stereo ({ { 20.0, -23.0 } }), Reading::momentary, -23.0, 0.1 },
    { "Tech3341Case1ShortTerm", stereo ({ { 20.0, -23.0 } }), Reading::shortTerm, -23.0, 0.1 },
    { "Tech3341Case1Integrated", stereo ({ { 20.0, -23.0 } }), Reading::integrated, -23.0, 0.1 },
    { "Tech3341Case2Momentary", stereo ({ { 20.0, -33.0 } }), Reading::momentary, -33.0, 0.1 },
    { "Tech3341Case2ShortTerm", stereo ({ { 20.0, -33.0 } }), Reading::shortTerm, -33.0, 0.1 },
    { "Tech3341Case2Integrated", stereo ({ { 20.0, -33.0 } }), Reading::integrated, -33.0, 0.1 },
    { "Tech3341Case3", stereo ({ { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 } }), Reading::integrated, -23.0, 0.1 },
    { "Tech3341Case4", stereo ({ { 10.0, -72.0 }, { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 }, { 10.0, -72.0 } }),
      Reading::integrated, -23.0, 0.1 },
    { "Tech3341Case5", stereo ({ { 20.0, -26.0 }, { 20.1, -20.0 }, { 20.0, -26.0 } }), Reading::integrated, -23.0, 0.1 },
    // 5.0 in the meter's order L, R, C, Ls, Rs: the surround pair carries the +1.5 dB weight.
    { "Tech3341Case6", { { 20.0, { -28.0, -28.0, -24.0, -30.0, -30.0 } } }, Reading::integrated, -23.0, 0.1 },
    { "Tech3341Case9", repeat (stereo ({ { 1.34, -20.0 }, { 1.66, -30.0 } }), 5), Reading::shortTerm, -23.0, 0.1, 3.0 },
    { "Tech3341Case12", repeat (stereo ({ { 0.18, -20.0 }, { 0.22, -30.0 } }), 25), Reading::momentary, -23.0, 0.1, 1.0 },
    { "Tech3342Case1", stereo ({ { 20.0, -20.0 }, { 20.0, -30.0 } }), Reading::loudnessRange, 10.0, 1.0 },
    { "Tech3342Case2", stereo ({ { 20.0, -20.0 }, { 20.0, -15.0 } }), Reading::loudnessRange, 5.0, 1.0 },
    { "Tech3342Case3", stereo ({ { 20.0, -40.0 }, { 20.0, -20.0 } }), Reading::loudnessRange, 20.0, 1.0 },
    { "Tech3342Case4", stereo ({ { 20.0, -50.0 }, { 20.0, -35.0 }, { 20.0, -20.0 }, { 20.0, -35.0 }, { 20.0, -50.0 } }),
      Reading::loudnessRange, 15.0, 1.0 },
});

struct RateAndBlock
{
    double sampleRate;
    int blockSize;
};

// The exact 48 kHz K-weighting and the re-derived one; block sizes that split bins unevenly.
const std::vector<RateAndBlock> ratesAndBlocks { { 48000.0, 512 }, { 44100.0, 1000 } };

// Each parameter pairs one compliance case with one rate and block size.
class Compliance : public ::testing::TestWithParam<std::tuple<ComplianceCase, RateAndBlock>>
{
};

TEST_P (Compliance, ReadsTheExpectedLoudness)
{
    // Named references rather than structured bindings: the lambda below captures them, which
    // clang 14 refuses for bindings.
    const auto& testCase = std::get<0> (GetParam());
    const auto& config = std::get<1> (GetParam());
    // Assumes every segment of the case has as many levels as the first.
    const int numChannels = (int) testCase.segments.front().dBFS.size();

    Ebu128LoudnessMeter meter;
    // Prepared with the same block size play uses and a request rate of 25.
    meter.prepareToPlay (config.sampleRate, numChannels, config.blockSize, 25);

    const ToneProgramme programme (testCase.segments, config.sampleRate, 1000.0);
    int blocksChecked = 0;

    // ASSERT_NEAR inside the lambda only returns from the lambda, so a failure is recorded with
    // its time and later blocks still play.
    play (meter, programme, config.sampleRate, numChannels, config.blockSize, [&] (double seconds) {
        if (testCase.constantFromSeconds && seconds >= *testCase.constantFromSeconds)
        {
            ++blocksChecked;
            ASSERT_NEAR (read (meter, testCase.reading), testCase.expected, testCase.tolerance)
                << "after " << seconds << " s";
        }
    });

    // The reading after the last block is checked for every case, constant window or not.
    EXPECT_NEAR (read (meter, testCase.reading), testCase.expected, testCase.tolerance);

    if (testCase.constantFromSeconds)
    {
        // Makes sure the constant-window check ran on enough blocks to mean something rather than
        // passing with none.
        EXPECT_GT (blocksChecked, 10);
    }
}

// Names read like "Tech3341Case1MomentaryAt48000"; the two rates differ in their integer part, so
// names stay unique.
INSTANTIATE_TEST_SUITE_P (Loudness, Compliance,
                          ::testing::Combine (::testing::ValuesIn (complianceCases), ::testing::ValuesIn (ratesAndBlocks)),
                          [] (const auto& paramInfo) {
                              return std::string (std::get<0> (paramInfo.param).name) + "At"
                                   + std::to_string ((int) std::get<1> (paramInfo.param).sampleRate);
                          });

//==============================================================================
/** A full-scale 997 Hz sine in one channel, then silence; what the meter reads over the tone
    (momentary, integrated) must equal `expected`, and the silence must keep the integrated value. */
struct SpotCheck
{
    const char* name;
    double sampleRate;
    int numChannels;
    // Index of the one channel at 0 dBFS; all others are silent.
    int toneChannel;
    double expected;
};

// BS.1770 calibrates the K-weighting so that this tone reads -3.01; the surround pair (channels
// 3 and 4) reads 10·log10 (1.41) = 1.49 LU higher.
const std::vector<SpotCheck> spotChecks {
    { "Channel0At48k", 48000.0, 2, 0, -3.01 },
    { "Channel1At48k", 48000.0, 2, 1, -3.01 },
    { "Channel0At44k1", 44100.0, 2, 0, -3.01 },
    { "Channel0At96k", 96000.0, 6, 0, -3.01 },
    { "Channel3Of6", 48000.0, 6, 3, -3.01 + 1.49 },
    { "Channel4Of6", 48000.0, 6, 4, -3.01 + 1.49 },
    { "Channel5Of6", 48000.0, 6, 5, -3.01 },
    { "Channel4Of16At44k1", 44100.0, 16, 4, -3.01 + 1.49 },
};

class SpotChecks : public ::testing::TestWithParam<SpotCheck>
{
};

// Plays 20 s of tone, 1 s of silence, then 30 s more silence on the same meter, so the measured
// duration must total 51 s.
TEST_P (SpotChecks, ReadCalibratedToneAndHoldIntegratedOverSilence)
{
    const auto& check = GetParam();
    Ebu128LoudnessMeter meter;
    meter.prepareToPlay (check.sampleRate, check.numChannels, 480, 25);

    // The tone channel is set to 0 dBFS, i.e. full scale.
    std::vector<double> levels ((size_t) check.numChannels, silent);
    levels[(size_t) check.toneChannel] = 0.0;

    play (meter, ToneProgramme ({ { 20.0, levels } }, check.sampleRate, 997.0), check.sampleRate, check.numChannels, 480);

    EXPECT_NEAR (meter.getMomentaryLoudness(), check.expected, 0.02);
    EXPECT_NEAR (meter.getShortTermLoudness(), check.expected, 0.02);
    EXPECT_NEAR (meter.getIntegratedLoudness(), check.expected, 0.05);
    // Even on channels 3 and 4 this reads -3.01, unlike the summed readings above.
    EXPECT_NEAR (meter.getMomentaryLoudnessForIndividualChannels()[(size_t) check.toneChannel], -3.01, 0.02)
        << "the per-channel value carries no channel weight";

    const std::vector<double> allSilent ((size_t) check.numChannels, silent);
    play (meter, ToneProgramme ({ { 1.0, allSilent } }, check.sampleRate, 997.0), check.sampleRate, check.numChannels, 480);
    // Taken after one second of silence, once the momentary window has left the tone; it is the
    // reference for the exact check below.
    const float integratedAtSilence = meter.getIntegratedLoudness();
    EXPECT_NEAR (integratedAtSilence, check.expected, 0.1);

    play (meter, ToneProgramme ({ { 30.0, allSilent } }, check.sampleRate, 997.0), check.sampleRate, check.numChannels, 480);

    // Exact equality: 30 s of blocks below the absolute gate must not change the integrated value
    // at all.
    EXPECT_EQ (meter.getIntegratedLoudness(), integratedAtSilence);
    EXPECT_EQ (meter.getMomentaryLoudness(), Ebu128LoudnessMeter::minimalReturnValue);
    EXPECT_EQ (meter.getShortTermLoudness(), Ebu128LoudnessMeter::minimalReturnValue);
    // The maximum holds the tone's level through the silence.
    EXPECT_NEAR (meter.getMaximumMomentaryLoudness(), check.expected, 0.02);
    // 20 + 1 + 30 = 51 s of programme.
    EXPECT_NEAR (meter.getMeasurementDuration(), 51.0f, 0.01f);
}

INSTANTIATE_TEST_SUITE_P (Loudness, SpotChecks, ::testing::ValuesIn (spotChecks),
                          [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

//==============================================================================
// A bin is the unit of every update: the momentary value first moves when the first bin is full.
struct BinLength
{
    double sampleRate;
    int requestRate;
    // The expected values fit a bin rate that is a multiple of 10 per second, at least 10 and at
    // least the request rate, dividing the sample rate: 48000 Hz at 25 gives 30 per second, 1600
    // samples; 32000 Hz gives 40, 800 samples; 44101 Hz is divided by none and gets 4410.
    int samplesPerBin;
};

class BinLengths : public ::testing::TestWithParam<BinLength>
{
};

// One bin is split into all but its last sample and then that sample alone, so the reading must
// appear exactly when the bin completes.
TEST_P (BinLengths, FirstReadingArrivesWhenTheFirstBinIsFull)
{
    const auto& expected = GetParam();
    Ebu128LoudnessMeter meter;
    meter.prepareToPlay (expected.sampleRate, 1, 256, expected.requestRate);

    const ToneProgramme tone ({ { 1.0, { -20.0 } } }, expected.sampleRate, 1000.0);
    juce::AudioBuffer<float> block (1, expected.samplesPerBin);
    tone.render (block, 0);

    // References the first samplesPerBin - 1 samples without copying.
    juce::AudioBuffer<float> allButLast (block.getArrayOfWritePointers(), 1, expected.samplesPerBin - 1);
    meter.processBlock (allButLast);
    EXPECT_EQ (meter.getMomentaryLoudness(), Ebu128LoudnessMeter::minimalReturnValue);

    // References only the final sample, starting at samplesPerBin - 1 with length 1.
    juce::AudioBuffer<float> last (block.getArrayOfWritePointers(), 1, expected.samplesPerBin - 1, 1);
    meter.processBlock (last);
    // The tone is at -20 dBFS, far above -60, so any real reading passes.
    EXPECT_GT (meter.getMomentaryLoudness(), -60.0f);
}

INSTANTIATE_TEST_SUITE_P (Loudness, BinLengths,
                          ::testing::Values (BinLength { 44100.0, 1, 4410 }, BinLength { 44100.0, 10, 4410 },
                                             BinLength { 44100.0, 20, 2205 }, BinLength { 44100.0, 25, 1470 },
                                             BinLength { 48000.0, 25, 1600 }, BinLength { 96000.0, 25, 3200 },
                                             BinLength { 32000.0, 25, 800 }, // 30 does not divide 32000: 40
                                             BinLength { 44101.0, 25, 4410 }), // no multiple of 10 divides it
                          [] (const auto& paramInfo) {
                              // Names read like "48000Hz25PerSecond".
                              return std::to_string ((int) paramInfo.param.sampleRate) + "Hz" + std::to_string (paramInfo.param.requestRate)
                                   + "PerSecond";
                          });

//==============================================================================
double magnitudeDb (const SecondOrderIIRFilter::Coefficients& c, double frequency, double sampleRate)
{
    // z is e^(-jω) with ω = 2π·frequency / sampleRate, one point on the unit circle.
    const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / sampleRate);
    // Transfer function of the biquad with a0 normalised to 1.
    const auto h = (c.b0 + c.b1 * z + c.b2 * z * z) / (1.0 + c.a1 * z + c.a2 * z * z);
    return 20.0 * std::log10 (std::abs (h));
}

SecondOrderIIRFilter makePreFilter()
{
    // 48 kHz coefficients in the order b0, b1, b2, a1, a2, as the checks below read them back.
    return { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
}

SecondOrderIIRFilter makeLowFrequencyFilter()
{
    // Numerator 1, -2, 1 puts a double zero at z = 1, so the gain at DC is zero.
    return { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
}

// At 48 kHz the given coefficients must be used as they are; at other rates the re-derived ones
// must trace the same curve, within 0.05 dB below 10 kHz and 0.3 dB above, where 12 kHz sits near
// the 16 kHz Nyquist of 32 kHz.
TEST (LoudnessKWeighting, UsesTheGivenCoefficientsAt48kAndTheSameCurveAtOtherRates)
{
    auto preFilter = makePreFilter();
    auto lowFrequencyFilter = makeLowFrequencyFilter();

    preFilter.prepareToPlay (48000.0, 1);
    lowFrequencyFilter.prepareToPlay (48000.0, 1);
    const auto pre48 = preFilter.getCoefficients();
    const auto low48 = lowFrequencyFilter.getCoefficients();
    // Exact double equality: at 48 kHz the coefficients must not pass through any recalculation.
    EXPECT_EQ (pre48.b0, 1.53512485958697);
    EXPECT_EQ (pre48.a2, 0.73248077421585);
    EXPECT_EQ (low48.a1, -1.99004745483398);

    // The shelf gives about +4 dB at high frequencies, the high pass cuts below 100 Hz.
    EXPECT_NEAR (magnitudeDb (pre48, 15000.0, 48000.0), 4.0, 0.1);
    EXPECT_NEAR (magnitudeDb (low48, 20.0, 48000.0), -13.3, 0.5);
    EXPECT_NEAR (magnitudeDb (low48, 1000.0, 48000.0), 0.0, 0.05);

    for (double rate : { 32000.0, 44100.0, 88200.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        // The same filter objects are prepared again for each rate.
        preFilter.prepareToPlay (rate, 1);
        lowFrequencyFilter.prepareToPlay (rate, 1);

        for (double frequency : { 20.0, 50.0, 100.0, 500.0, 997.0, 1500.0, 3000.0, 6000.0, 12000.0 })
        {
            const double atRate = magnitudeDb (preFilter.getCoefficients(), frequency, rate)
                                + magnitudeDb (lowFrequencyFilter.getCoefficients(), frequency, rate);
            const double at48k = magnitudeDb (pre48, frequency, 48000.0) + magnitudeDb (low48, frequency, 48000.0);
            EXPECT_NEAR (atRate, at48k, frequency < 10000.0 ? 0.05 : 0.3) << frequency << " Hz";
        }
    }
}

TEST (LoudnessKWeighting, FiltersNothingUntilPreparedAndOnlyThePreparedChannels)
{
    auto filter = makePreFilter();
    juce::AudioBuffer<float> buffer (3, 64);
    // The pattern (i % 7) · 0.1 is non-zero at sample 5 (0.5), so filtering visibly changes it.
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (ch, i, (i % 7) * 0.1f);

    juce::AudioBuffer<float> original (buffer);
    // Not yet prepared: the buffer must come back unchanged.
    filter.processBlock (buffer);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ (buffer.getMagnitude (ch, 0, 64), original.getMagnitude (ch, 0, 64));

    // Prepared for two channels only; channel 2 must stay bit-identical.
    filter.prepareToPlay (48000.0, 2);
    filter.processBlock (buffer);
    EXPECT_NE (buffer.getSample (0, 5), original.getSample (0, 5));
    EXPECT_NE (buffer.getSample (1, 5), original.getSample (1, 5));
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (buffer.getSample (2, i), original.getSample (2, i));
}

//==============================================================================
TEST (LoudnessMeter, ReadsNothingBeforeAnyProgramme)
{
    // No prepareToPlay call, so every getter shows its empty value.
    Ebu128LoudnessMeter meter;
    EXPECT_EQ (meter.getMomentaryLoudness(), Ebu128LoudnessMeter::minimalReturnValue);
    EXPECT_EQ (meter.getIntegratedLoudness(), Ebu128LoudnessMeter::minimalReturnValue);
    EXPECT_EQ (meter.getLoudnessRange(), 0.0f);
    EXPECT_EQ (meter.getMeasurementDuration(), 0.0f);

    // Usable with its default preparation, and silence gates nothing.
    juce::AudioBuffer<float> silence (2, 44100);
    silence.clear();
    // 44100 samples read as one second, so the default preparation assumes 44100 Hz; silence must
    // leave the integrated value at the minimum.
    meter.processBlock (silence);
    EXPECT_EQ (meter.getMomentaryLoudness(), Ebu128LoudnessMeter::minimalReturnValue);
    EXPECT_EQ (meter.getIntegratedLoudness(), Ebu128LoudnessMeter::minimalReturnValue);
    EXPECT_EQ (meter.getLoudnessRange(), 0.0f);
    EXPECT_NEAR (meter.getMeasurementDuration(), 1.0f, 1.0e-4f);
}

TEST (LoudnessMeter, PrepareStartsANewMeasurement)
{
    Ebu128LoudnessMeter meter;
    meter.prepareToPlay (48000.0, 2, 512, 25);
    play (meter, ToneProgramme (stereo ({ { 5.0, -20.0 } }), 48000.0, 1000.0), 48000.0, 2, 512);
    ASSERT_NEAR (meter.getIntegratedLoudness(), -20.0, 0.1);

    // Preparing again must drop the -20 LUFS history, both the integrated value and the maximum.
    meter.prepareToPlay (48000.0, 2, 512, 25);
    EXPECT_EQ (meter.getIntegratedLoudness(), Ebu128LoudnessMeter::minimalReturnValue);
    EXPECT_EQ (meter.getMaximumMomentaryLoudness(), Ebu128LoudnessMeter::minimalReturnValue);

    play (meter, ToneProgramme (stereo ({ { 5.0, -30.0 } }), 48000.0, 1000.0), 48000.0, 2, 512);
    EXPECT_NEAR (meter.getIntegratedLoudness(), -30.0, 0.1);
    // Reading -30 rather than -20 shows the old maximum was cleared.
    EXPECT_NEAR (meter.getMaximumMomentaryLoudness(), -30.0, 0.1);
}

TEST (LoudnessMeter, QuietProgrammeKeepsTheAbsoluteGate)
{
    // A steady tone at -64 LUFS puts the relative gate at -74; the -72 LUFS part is still below
    // the absolute gate and must not count.
    Ebu128LoudnessMeter meter;
    meter.prepareToPlay (48000.0, 2, 512, 25);
    // If the -72 part counted, a plain energy average of 10 s at -64 and 30 s at -72 would give
    // about -68.3 instead of -64.
    play (meter, ToneProgramme (stereo ({ { 10.0, -64.0 }, { 30.0, -72.0 } }), 48000.0, 1000.0), 48000.0, 2, 512);
    EXPECT_NEAR (meter.getIntegratedLoudness(), -64.0, 0.1);
}

TEST (LoudnessMeter, SteadyToneHasNoLoudnessRange)
{
    Ebu128LoudnessMeter meter;
    meter.prepareToPlay (44100.0, 2, 441, 25);
    play (meter, ToneProgramme (stereo ({ { 10.0, -23.0 } }), 44100.0, 1000.0), 44100.0, 2, 441);
    // The range starts at the steady level and has zero width.
    EXPECT_NEAR (meter.getLoudnessRangeStart(), -23.0, 0.1);
    EXPECT_NEAR (meter.getLoudnessRange(), 0.0, 0.1);
}

TEST (LoudnessMeter, ChannelsTheBlockLacksCountAsSilent)
{
    // Three unweighted channels at -20 dBFS read 10·log10 (3/2) = 1.76 LU above two of them.
    Ebu128LoudnessMeter meter;
    meter.prepareToPlay (48000.0, 3, 512, 25);
    play (meter, ToneProgramme ({ { 2.0, { -20.0, -20.0, -20.0 } } }, 48000.0, 1000.0), 48000.0, 3, 512);
    ASSERT_NEAR (meter.getMomentaryLoudness(), -20.0 + 1.76, 0.1);

    // One channel goes away: after 400 ms only the two that remain are heard, in every reading.
    play (meter, ToneProgramme (stereo ({ { 3.0, -20.0 } }), 48000.0, 1000.0), 48000.0, 2, 512);
    // Three seconds is enough for both the momentary and short-term windows to hold only
    // two-channel blocks.
    EXPECT_NEAR (meter.getMomentaryLoudness(), -20.0, 0.1);
    EXPECT_NEAR (meter.getShortTermLoudness(), -20.0, 0.1);
    // Tolerance 0: the missing channel must read exactly the minimal value.
    EXPECT_NEAR (meter.getMomentaryLoudnessForIndividualChannels()[2], Ebu128LoudnessMeter::minimalReturnValue, 0.0);

    // More channels than prepared: the extra ones are not measured.
    play (meter, ToneProgramme ({ { 1.0, { -20.0, -20.0, -20.0, 0.0, 0.0 } } }, 48000.0, 1000.0), 48000.0, 5, 512);
    // The two extra channels are at 0 dBFS and would dominate if measured; the reading stays at
    // the three-channel value.
    EXPECT_NEAR (meter.getMomentaryLoudness(), -20.0 + 1.76, 0.1);
}

TEST (LoudnessMeter, FreezesTheRangeOnSilenceOnlyWhenAsked)
{
    for (bool freeze : { false, true })
    {
        SCOPED_TRACE (freeze);
        Ebu128LoudnessMeter meter;
        // Blocks of 4800 samples are 100 ms at 48 kHz.
        meter.prepareToPlay (48000.0, 2, 4800, 25);
        meter.setFreezeLoudnessRangeOnSilence (freeze);
        play (meter, ToneProgramme (stereo ({ { 20.0, -20.0 }, { 20.0, -30.0 } }), 48000.0, 1000.0), 48000.0, 2, 4800);
        const float range = meter.getLoudnessRange();
        // Same signal as Tech3342Case1, so about 10 LU before the burst.
        ASSERT_NEAR (range, 10.0, 1.0);

        // A short loud burst then silence: the 3 s window still sees the burst while the
        // blocks are silent, so the bounds would move unless frozen.
        play (meter, ToneProgramme (stereo ({ { 1.0, -10.0 } }), 48000.0, 1000.0), 48000.0, 2, 4800);
        const float rangeAfterBurst = meter.getLoudnessRange();
        // Three seconds of silence matches the short-term window the burst is still passing
        // through.
        play (meter, ToneProgramme (stereo ({ { 3.0, silent } }), 48000.0, 1000.0), 48000.0, 2, 4800);

        if (freeze)
            EXPECT_EQ (meter.getLoudnessRange(), rangeAfterBurst);
        else
            EXPECT_GT (meter.getLoudnessRange(), rangeAfterBurst + 1.0f);
    }
}

TEST (LoudnessMeter, RoundsHalfAwayFromZero)
{
    // Halves round away from zero in both directions, so 2.5 gives 3 and -2.5 gives -3, not the
    // nearest even value.
    EXPECT_EQ (Ebu128LoudnessMeter::round (2.5), 3);
    EXPECT_EQ (Ebu128LoudnessMeter::round (2.49), 2);
    EXPECT_EQ (Ebu128LoudnessMeter::round (-2.5), -3);
    EXPECT_EQ (Ebu128LoudnessMeter::round (-2.49), -2);
    EXPECT_EQ (Ebu128LoudnessMeter::round (0.0), 0);
}
} // namespace
