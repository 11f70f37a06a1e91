// Cross-check against an independent BS.1770 / EBU R128 implementation (libebur128) on the
// same programme.

#include "engine/Ebu128LoudnessMeter.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace
{
/** Decorrelated noise per channel whose level wanders: stretches of 0.5 to 3 s, each up to
    4 dB louder or quieter than the last (within -45 to -12 dBFS), one in ten a gap of silence
    of 0.3 to 4 s, and every channel offset by up to -6 dB. */
class RandomProgramme
{
public:
    RandomProgramme (int channels, double sampleRateToUse, unsigned seed)
        : numChannels (channels), sampleRate (sampleRateToUse), random (seed), gains ((size_t) channels, 0.0f)
    {
    }

    void render (juce::AudioBuffer<float>& block)
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            if (remainingInStretch-- <= 0)
                startStretch();

            for (int ch = 0; ch < numChannels; ++ch)
                block.setSample (ch, i, gains[(size_t) ch] * noise (random));
        }
    }

private:
    void startStretch()
    {
        const bool gap = std::uniform_int_distribution<int> (0, 9) (random) == 0;
        const double seconds = gap ? std::uniform_real_distribution<double> (0.3, 4.0) (random)
                                   : std::uniform_real_distribution<double> (0.5, 3.0) (random);
        remainingInStretch = (int) (seconds * sampleRate);
        level = std::clamp (level + std::uniform_real_distribution<double> (-4.0, 4.0) (random), -45.0, -12.0);

        for (auto& gain : gains)
        {
            const double offset = std::uniform_real_distribution<double> (-6.0, 0.0) (random);
            gain = gap ? 0.0f : (float) std::pow (10.0, (level + offset) / 20.0);
        }
    }

    int numChannels;
    double sampleRate;
    std::mt19937 random;
    std::uniform_real_distribution<float> noise { -1.0f, 1.0f };
    std::vector<float> gains;
    double level = -25.0;
    int remainingInStretch = 0;
};

/** The reference takes one short-term value per second for the loudness range, where the meter
    takes ten. So that both rank the same values, ten reference states each start 100 ms later in
    the programme than the one before, and the range is taken over all of them together. */
class Reference
{
public:
    static constexpr int numStates = 10;

    Reference (int channels, double sampleRate) : numChannels (channels)
    {
        for (int j = 0; j < numStates; ++j)
        {
            auto* state = ebur128_init ((unsigned) numChannels, (unsigned long) sampleRate,
                                        j == 0 ? (EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA)
                                               : EBUR128_MODE_LRA);

            // Same channel weights as the meter: the surround pair (3 and 4) at 1.41, others at 1.
            for (int ch = 0; ch < numChannels; ++ch)
                ebur128_set_channel (state, (unsigned) ch,
                                     ch == 3 ? EBUR128_LEFT_SURROUND : ch == 4 ? EBUR128_RIGHT_SURROUND : EBUR128_CENTER);

            states.push_back (state);
            startFrames.push_back ((long long) j * (long long) (sampleRate / 10.0));
        }
    }

    ~Reference()
    {
        for (auto* state : states)
            ebur128_destroy (&state);
    }

    bool isValid() const { return std::find (states.begin(), states.end(), nullptr) == states.end(); }

    void add (const float* interleaved, long long firstFrame, int numFrames)
    {
        for (size_t j = 0; j < states.size(); ++j)
        {
            const long long skip = std::clamp<long long> (startFrames[j] - firstFrame, 0, numFrames);
            if (skip < numFrames)
            {
                ASSERT_EQ (ebur128_add_frames_float (states[j], interleaved + skip * numChannels, (size_t) (numFrames - skip)),
                           EBUR128_SUCCESS);
            }
        }
    }

    double read (int (*getter) (ebur128_state*, double*)) const
    {
        double value = 0.0;
        EXPECT_EQ (getter (states.front(), &value), EBUR128_SUCCESS);
        return value;
    }

    double readLoudnessRange()
    {
        double value = 0.0;
        EXPECT_EQ (ebur128_loudness_range_multiple (states.data(), states.size(), &value), EBUR128_SUCCESS);
        return value;
    }

private:
    int numChannels;
    std::vector<ebur128_state*> states;
    std::vector<long long> startFrames;
};

// The reference reads silence as an enormous negative value, the meter as its floor.
void expectSameLoudness (float ours, double reference)
{
    if (reference < Ebu128LoudnessMeter::minimalReturnValue)
        EXPECT_EQ (ours, Ebu128LoudnessMeter::minimalReturnValue);
    else
        EXPECT_NEAR (ours, reference, 0.1);
}

struct ReferenceCase
{
    int numChannels;
    double sampleRate;
    int seconds;
    unsigned seed;
};

class AgainstReference : public ::testing::TestWithParam<ReferenceCase>
{
};

TEST_P (AgainstReference, AgreesOnTheSameProgramme)
{
    const auto& config = GetParam();

    Ebu128LoudnessMeter meter;
    meter.prepareToPlay (config.sampleRate, config.numChannels, 512, 25);
    Reference reference (config.numChannels, config.sampleRate);
    ASSERT_TRUE (reference.isValid());

    RandomProgramme programme (config.numChannels, config.sampleRate, config.seed);
    std::mt19937 blockSizes (config.seed + 1000);

    // Host blocks of any size, also longer than the prepared one.
    const int maxBlock = 3000;
    juce::AudioBuffer<float> block (config.numChannels, maxBlock);
    std::vector<float> interleaved ((size_t) (config.numChannels * maxBlock));

    const long long total = (long long) config.seconds * (long long) config.sampleRate;
    for (long long done = 0; done < total;)
    {
        const int n = (int) std::min<long long> (total - done, std::uniform_int_distribution<int> (1, maxBlock) (blockSizes));
        block.setSize (config.numChannels, n, false, false, true);
        programme.render (block);

        for (int ch = 0; ch < config.numChannels; ++ch)
            for (int i = 0; i < n; ++i)
                interleaved[(size_t) (i * config.numChannels + ch)] = block.getSample (ch, i);

        meter.processBlock (block);
        reference.add (interleaved.data(), done, n);
        done += n;
    }

    // The programme ends on a bin boundary, so both windows cover the same samples.
    expectSameLoudness (meter.getMomentaryLoudness(), reference.read (ebur128_loudness_momentary));
    expectSameLoudness (meter.getShortTermLoudness(), reference.read (ebur128_loudness_shortterm));
    EXPECT_NEAR (meter.getIntegratedLoudness(), reference.read (ebur128_loudness_global), 0.1);
    // Both take the 10th and 95th percentiles, ranked slightly differently; the programme is long
    // enough for neighbouring short-term values to lie close together there.
    EXPECT_NEAR (meter.getLoudnessRange(), reference.readLoudnessRange(), 0.5);
    EXPECT_GT (meter.getLoudnessRange(), 2.0f) << "the programme should cover a range of levels";
}

INSTANTIATE_TEST_SUITE_P (Loudness, AgainstReference,
                          ::testing::Values (ReferenceCase { 1, 32000.0, 60, 1 }, ReferenceCase { 2, 44100.0, 60, 2 },
                                             ReferenceCase { 2, 48000.0, 60, 3 }, ReferenceCase { 6, 48000.0, 40, 4 },
                                             ReferenceCase { 8, 88200.0, 20, 5 }, ReferenceCase { 16, 48000.0, 20, 6 }),
                          [] (const auto& paramInfo) {
                              return std::to_string (paramInfo.param.numChannels) + "ChannelsAt"
                                   + std::to_string ((int) paramInfo.param.sampleRate);
                          });
} // namespace
