// Changes a user makes during playback: a steady 1 kHz tone goes through the renderer, a setting
// changes at a block boundary, and the output may not step further than the tone does by itself.

#include "RendererHarness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using namespace sonoveil;
using namespace sonoveil::test;

namespace
{
    constexpr int rate = 48000;
    constexpr int blockSize = 256;
    constexpr int changeAt = 47 * blockSize;    // about 0.25 s in, on a block boundary
    constexpr int total = 94 * blockSize;       // about 0.5 s
    constexpr int steadyWindow = 2400;          // 50 ms of settled output on each side

    // The room's loudspeaker delays are 2 and 3 ms: whole periods of 1 kHz, which they leave as
    // it was. At 7/6 kHz the 3 ms delay turns the tone over and the 2 ms one by 120 degrees. At
    // 1.5 kHz the 3 ms delay turns it over and so do the 400 samples by which the harness's room
    // response follows the direct sound: the delays' fade acts on the strips' inputs, so the room
    // switches 400 samples after the direct sound, and where the two partly cancel the sum
    // swells during the fade by about that lag over the fade's length.
    constexpr double delayTones[] = { 7000.0 / 6.0, 1500.0 };

    struct RendererState
    {
        int layout = layout714Smpte;
        float lfeCutoff = 120.0f, lfeBypass = 0.0f;
        SonoveilDSPBase::BlockSettings settings;
    };

    struct SwitchCase
    {
        const char* name;
        std::function<void (RendererState&)> before, after;
        bool continuous; // a control with a range: its second difference may not grow either
        // How far above the tone's own step the switch may reach. A linear ramp of 10 ms adds a
        // little of its own slope: 5 %. A new routing fades the strips' inputs, and the
        // loudspeaker delays let those fades reach the pair at different moments, so a sum whose
        // parts partly cancel swells a little on the way: 20 %.
        float allowed = 1.05f;
        int tonedChannels = 8; // host channels carrying the tone
        double toneHz = 1000.0;
        // When set (below 0): the most the switch may step beyond the tone's own step, in dBFS,
        // in place of `allowed`.
        float beyondOwnDb = 0.0f;
    };

    RendererState playing()
    {
        RendererState state;
        state.settings.ambience = 0.4f;
        state.settings.ambienceBypassed = false;
        state.settings.headphoneEqBypassed = false;
        state.settings.balanceDb = 0.0f;
        state.settings.balanceBypassed = false;
        state.settings.limiterBypassed = true;
        state.settings.speakerDelaysBypassed = false;
        state.settings.masterGainDb = 0.0f;
        state.settings.masterGainBypassed = false;
        return state;
    }

    /** A tone at -20 dBFS on the first host channels, each with a phase of its own, so that
        any change of routing changes the pair (in 7.1.4 the fourth is the LFE). */
    juce::AudioBuffer<float> tones (int channels, double frequency)
    {
        juce::AudioBuffer<float> input (16, total);
        input.clear();

        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < total; ++i)
                input.setSample (channel, i, 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate
                                                                      + 0.9 * channel));

        return input;
    }

    /** The largest absolute first (or second) difference over [from, to) of either ear. */
    float largestDifference (const juce::AudioBuffer<float>& output, int from, int to, int order)
    {
        float largest = 0.0f;

        for (int ear = 0; ear < 2; ++ear)
        {
            const float* y = output.getReadPointer (ear);

            for (int i = juce::jmax (2, from); i < to; ++i)
            {
                const float difference = order == 1 ? y[i] - y[i - 1] : y[i] - 2.0f * y[i - 1] + y[i - 2];
                largest = juce::jmax (largest, std::abs (difference));
            }
        }

        return largest;
    }

    float toDb (float value) { return value > 0.0f ? 20.0f * std::log10 (value) : -400.0f; }

    // A headphone EQ that changes level and phase: a direct part and an echo 25 samples later.
    juce::AudioBuffer<float> headphoneEq()
    {
        juce::AudioBuffer<float> response (2, 64);
        response.clear();

        for (int ear = 0; ear < 2; ++ear)
        {
            response.setSample (ear, 0, 0.3f);
            response.setSample (ear, 25, 0.7f);
        }

        return response;
    }
}

TEST (RendererSwitches, NoChangeDuringPlaybackStepsBeyondTheSignalsOwnStep)
{
    const SwitchCase cases[] = {
        { "headphone EQ bypass on", [] (RendererState&) {}, [] (RendererState& s) { s.settings.headphoneEqBypassed = true; }, false },
        { "headphone EQ bypass off", [] (RendererState& s) { s.settings.headphoneEqBypassed = true; },
          [] (RendererState& s) { s.settings.headphoneEqBypassed = false; }, false },
        { "ambience bypass on", [] (RendererState&) {}, [] (RendererState& s) { s.settings.ambienceBypassed = true; }, false },
        { "ambience bypass off", [] (RendererState& s) { s.settings.ambienceBypassed = true; },
          [] (RendererState& s) { s.settings.ambienceBypassed = false; }, false },
        { "ambience 40 to 80 %", [] (RendererState&) {}, [] (RendererState& s) { s.settings.ambience = 0.8f; }, true },
        { "loudspeaker delays on, 7/6 kHz", [] (RendererState& s) { s.settings.speakerDelaysBypassed = true; },
          [] (RendererState& s) { s.settings.speakerDelaysBypassed = false; }, false, 1.05f, 8, delayTones[0], -50.0f },
        { "loudspeaker delays off, 7/6 kHz", [] (RendererState&) {}, [] (RendererState& s) { s.settings.speakerDelaysBypassed = true; },
          false, 1.05f, 8, delayTones[0], -50.0f },
        { "loudspeaker delays on, 1.5 kHz", [] (RendererState& s) { s.settings.speakerDelaysBypassed = true; },
          [] (RendererState& s) { s.settings.speakerDelaysBypassed = false; }, false, 1.05f, 8, delayTones[1], -50.0f },
        { "loudspeaker delays off, 1.5 kHz", [] (RendererState&) {}, [] (RendererState& s) { s.settings.speakerDelaysBypassed = true; },
          false, 1.05f, 8, delayTones[1], -50.0f },
        { "balance 0 to +2 dB", [] (RendererState&) {}, [] (RendererState& s) { s.settings.balanceDb = 2.0f; }, true },
        { "balance -2 dB bypassed", [] (RendererState& s) { s.settings.balanceDb = -2.0f; },
          [] (RendererState& s) { s.settings.balanceDb = -2.0f; s.settings.balanceBypassed = true; }, false },
        { "stereo balance 0 to -2 dB", [] (RendererState& s) { s.layout = layoutStereo; },
          [] (RendererState& s) { s.layout = layoutStereo; s.settings.balanceDb = -2.0f; }, true },
        { "layout 7.1.4 SMPTE to Logic", [] (RendererState&) {}, [] (RendererState& s) { s.layout = layout714Logic; }, false, 1.2f },
        { "layout 7.1.4 to stereo", [] (RendererState&) {}, [] (RendererState& s) { s.layout = layoutStereo; }, false, 1.2f },
        { "layout 7.1.6 to 7.1.4", [] (RendererState& s) { s.layout = layout716Smpte; },
          [] (RendererState& s) { s.layout = layout714Smpte; }, false, 1.2f, 14 },
        { "master gain bypass on", [] (RendererState& s) { s.settings.masterGainDb = -6.0f; },
          [] (RendererState& s) { s.settings.masterGainDb = -6.0f; s.settings.masterGainBypassed = true; }, false },
        { "master gain bypass off", [] (RendererState& s) { s.settings.masterGainDb = -6.0f; s.settings.masterGainBypassed = true; },
          [] (RendererState& s) { s.settings.masterGainDb = -6.0f; s.settings.masterGainBypassed = false; }, false },
        { "master gain 0 to -6 dB", [] (RendererState&) {}, [] (RendererState& s) { s.settings.masterGainDb = -6.0f; }, true },
        { "limiter input gain 0 to -6 dB", [] (RendererState& s) { s.settings.limiterBypassed = false; },
          [] (RendererState& s) { s.settings.limiterBypassed = false; s.settings.limiterInputGainDb = -6.0f; }, true },
        { "LFE bypass on", [] (RendererState&) {}, [] (RendererState& s) { s.lfeBypass = 1.0f; }, false },
        { "LFE bypass off", [] (RendererState& s) { s.lfeBypass = 1.0f; }, [] (RendererState& s) { s.lfeBypass = 0.0f; }, false },
        { "LFE cut-off 120 to 1000 Hz", [] (RendererState&) {}, [] (RendererState& s) { s.lfeCutoff = 1000.0f; }, true },
        { "LFE cut-off 1000 to 500 Hz", [] (RendererState& s) { s.lfeCutoff = 1000.0f; },
          [] (RendererState& s) { s.lfeCutoff = 500.0f; }, true },
    };

    Harness harness (rate, blockSize);
    harness.renderer.headphoneEqConvolver.loadResponse (headphoneEq(), (double) rate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = tones (c.tonedChannels, c.toneHz);
        auto before = playing();
        c.before (before);
        auto after = before;
        c.after (after);

        // Plays the tone from a fresh start (the pending EQ, no history), switching to `to` at
        // `changeAt`.
        const auto play = [&] (const RendererState& to)
        {
            harness.renderer.setSurroundLayout (before.layout, false);
            harness.lfeCutoff = before.lfeCutoff;
            harness.lfeBypass = before.lfeBypass;
            harness.install();

            juce::AudioBuffer<float> output (2, total), buffer (16, blockSize);

            for (int start = 0; start < total; start += blockSize)
            {
                if (start == changeAt)
                {
                    harness.renderer.setSurroundLayout (to.layout, false);
                    harness.lfeCutoff = to.lfeCutoff;
                    harness.lfeBypass = to.lfeBypass;
                }

                for (int channel = 0; channel < 16; ++channel)
                    buffer.copyFrom (channel, 0, input, channel, start, blockSize);

                harness.renderer.processBlock (buffer, blockSize, start < changeAt ? before.settings : to.settings);
                output.copyFrom (0, start, buffer, 0, 0, blockSize);
                output.copyFrom (1, start, buffer, 1, 0, blockSize);
            }

            return output;
        };

        const auto unchanged = play (before);
        const auto output = play (after);

        // The switch must change what is heard, or there is nothing to measure: the settled
        // output after it departs from the output of the same moments without it.
        float change = 0.0f;
        for (int ear = 0; ear < 2; ++ear)
            for (int i = total - steadyWindow; i < total; ++i)
                change = juce::jmax (change, std::abs (output.getSample (ear, i) - unchanged.getSample (ear, i)));
        std::printf ("[ switch   ] %-32s changes the output by %.1f dBFS\n", c.name, toDb (change));
        ASSERT_GT (change, 1.0e-3f);

        for (const int order : { 1, 2 })
        {
            if (order == 2 && ! c.continuous)
                continue;

            const float own = juce::jmax (largestDifference (output, changeAt - steadyWindow, changeAt, order),
                                          largestDifference (output, total - steadyWindow, total, order));
            const float during = largestDifference (output, changeAt, total, order);

            std::printf ("[ switch   ] %-32s difference %d: own %.1f dBFS, beyond own %.1f dBFS\n", c.name, order,
                         toDb (own), toDb (during - own));

            if (c.beyondOwnDb < 0.0f)
                EXPECT_LE (toDb (during - own), c.beyondOwnDb) << "difference " << order << ": own " << toDb (own) << " dBFS";
            else
                EXPECT_LE (during, c.allowed * own) << "difference " << order << ": own " << toDb (own) << " dBFS, beyond own "
                                                << toDb (during - own) << " dBFS";
        }
    }
}

TEST (RendererSwitches, SettingsAndRoutingApplyAtOnceInTheFirstBlockAfterPreparing)
{
    // A host that prepares, then plays: nothing fades in from a setting of before.
    Harness harness (rate, blockSize);
    auto settings = playing().settings;
    settings.balanceDb = 100.0f; // left silent
    harness.renderer.setSurroundLayout (layoutStereo, false);
    harness.install();
    harness.renderer.initialize (blockSize, rate);

    juce::AudioBuffer<float> buffer (16, blockSize);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    harness.renderer.processBlock (buffer, blockSize, settings);

    EXPECT_EQ (buffer.getMagnitude (0, 0, blockSize), 0.0f);
    EXPECT_GT (buffer.getMagnitude (1, 0, blockSize), 0.1f);
}
