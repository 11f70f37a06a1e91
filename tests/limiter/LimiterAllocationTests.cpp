// Processing runs on the audio thread: once the rate is set it must never reach the allocator.

#include "LimiterTestSupport.h"

#include <AllocationCounter.h>

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace limtest;

using sonoveil::test::ScopedAllocationCount;

// All 18 combinations of factor, band mode and hold are built before the counter is armed.
// Creating and sizing a limiter may allocate; only the block loop, the parameter changes and the
// resets inside the counted scope must not.
TEST (LimiterAllocation, ProcessingAndLiveParameterChangesNeverAllocate)
{
    const double rate = 48000.0;
    const size_t n = 9000;
    Stereo in (n);
    // Tone plus noise on the left and tone minus noise on the right, so the two channels differ
    // and mid/side has a side signal to work on.
    const auto tone = sine (rate, 997.0, 4.0, n);
    const auto hiss = noise (2.0, n, 2);
    for (size_t i = 0; i < n; ++i)
    {
        in.left[i] = tone[i] + hiss[i];
        in.right[i] = tone[i] - hiss[i];
    }
    // One NaN at sample 5000 sends its block down the range guard's path, so that handling is
    // counted as well.
    in.left[5000] = std::numeric_limits<double>::quiet_NaN(); // the range guard's path too
    // Float copies give the float entry points the same material; the mono buffers start from the
    // right channel.
    std::vector<float> left (in.left.begin(), in.left.end()), right (in.right.begin(), in.right.end());
    std::vector<double> mono (in.right);
    std::vector<float> monoFloat (right);

    for (int factor : { 1, 2, 4 })
        for (int bandMode : { 0, 1, 2 })
            for (bool hold : { false, true })
            {
                SCOPED_TRACE (testing::Message() << "factor " << factor << " band mode " << bandMode << " hold " << hold);
                LimiterSettings settings { -6.0 };
                settings.oversampling = factor;
                settings.bandMode = bandMode;
                settings.hold = hold;
                // Mid/side is on only at factor 2 and dry mix only at factor 4, so each feature is
                // covered without growing the loop.
                settings.midSide = factor == 2;
                settings.dryMix = factor == 4 ? 0.3 : 0.0;
                auto limiter = makeSettledLimiter (rate, settings);
                // The output limiter is also created before the counter, so only its processing
                // and parameter calls are counted.
                auto output = makeOutputLimiter (rate, -1.0, true, true);

                // Every allocation from here to the end of this scope adds to the count checked at
                // the bottom.
                ScopedAllocationCount counter;
                for (size_t start = 0; start < n; start += 700)
                {
                    // 9000 samples in blocks of 700 make 12 full blocks and a last block of 600.
                    const auto count = (uint32_t) std::min<size_t> (700, n - start);
                    // All eight entry points run in place on each block, double and float, stereo
                    // and mono, for both limiter kinds.
                    PKL_Limiter_processSamplesStereo (limiter.get(), in.left.data() + start, in.right.data() + start, in.left.data() + start, in.right.data() + start, count);
                    PKL_Limiter_processSamplesStereo_float (limiter.get(), left.data() + start, right.data() + start, left.data() + start, right.data() + start, count);
                    PKL_Limiter_processSamplesMono (limiter.get(), mono.data() + start, mono.data() + start, count);
                    PKL_Limiter_processSamplesMono_float (limiter.get(), monoFloat.data() + start, monoFloat.data() + start, count);
                    PKL_OutputLimiter_processSamplesStereo (output.get(), in.left.data() + start, in.right.data() + start, in.left.data() + start, in.right.data() + start, count);
                    PKL_OutputLimiter_processSamplesStereo_float (output.get(), left.data() + start, right.data() + start, left.data() + start, right.data() + start, count);
                    PKL_OutputLimiter_processSamplesMono (output.get(), mono.data() + start, mono.data() + start, count);
                    PKL_OutputLimiter_processSamplesMono_float (output.get(), monoFloat.data() + start, monoFloat.data() + start, count);
                    (void) PKL_Limiter_getGR_dB (limiter.get());

                    // Everything but rate, speed and factor may change between any two blocks.
                    PKL_Limiter_setParamValue (limiter.get(), PKL_Limiter_Param_Threshold, -6.0 - (double) (start % 3));
                    // The moduli of start give consecutive blocks different values, so each call
                    // is a real change and not a value the cache can skip.
                    PKL_Limiter_setParamValue (limiter.get(), PKL_Limiter_Param_Release, 20.0 + (double) (start % 7));
                    PKL_Limiter_setParamValue (limiter.get(), PKL_Limiter_Param_Knee, (double) (start % 4));
                    // The band mode changes on every block, hold every second block and mid/side
                    // every third, so stage switches fall between blocks.
                    PKL_Limiter_setParamValue (limiter.get(), PKL_Limiter_Param_BandMode, (double) ((start / 700) % 3));
                    PKL_Limiter_setParamValue (limiter.get(), PKL_Limiter_Param_MidBandTrim, (double) (start % 5));
                    PKL_Limiter_setParamValue (limiter.get(), PKL_Limiter_Param_Hold, (double) ((start / 1400) % 2));
                    PKL_Limiter_setParamValue (limiter.get(), PKL_Limiter_Param_MidSide, (double) ((start / 2100) % 2));
                    PKL_Limiter_setParamValue (limiter.get(), PKL_Limiter_Param_SideOffset, (double) (start % 6));
                    PKL_Limiter_setParamValue (limiter.get(), PKL_Limiter_Param_DryMix, 0.1 * (double) (start % 2));
                    PKL_OutputLimiter_setParamValue (output.get(), PKL_OutputLimiter_Param_Threshold, -1.0 - (double) (start % 2));
                    PKL_OutputLimiter_setParamValue (output.get(), PKL_OutputLimiter_Param_InputGain, (double) (start % 3));
                    PKL_OutputLimiter_setParamValue (output.get(), PKL_OutputLimiter_Param_TruePeak, (double) ((start / 2100) % 2));
                }
                // The resets also sit inside the counted scope and must not allocate either.
                PKL_Limiter_reset (limiter.get());
                PKL_OutputLimiter_reset (output.get());

                // Any allocation in processing, parameter changes or reset fails the whole
                // configuration.
                EXPECT_EQ (counter.count(), 0);
            }
}

} // namespace
