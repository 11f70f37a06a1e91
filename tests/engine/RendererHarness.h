/*
 * Builds a renderer whose responses are unit impulses, so that tests can predict where each
 * stage's output lands and how loud it is. A Harness first initializes the renderer and loads room
 * 0. It then loads impulses at the delays and gains declared here into the loudspeaker,
 * overall-EQ, room and per-strip HRIR convolvers, and prepares again so they are installed. Tests
 * drive it through render or renderImpulse, which feed the input block by block to process.
 * process turns the simpler Settings into the renderer's BlockSettings. The free functions supply
 * the reset-time limiter parameters and two ready-made BlockSettings.
 */
#pragma once

#include "RendererTestSupport.h"
#include "engine/SonoveilDSP.h"
#include "TestFolders.h"

#include <array>
#include <atomic>
#include <cmath>

namespace sonoveil::test
{
    // Computes 10^(db/20): 6 dB gives about 1.995 and -6 dB about 0.501.
    inline float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }

    // The captured room's loudspeakers in strip order: loudspeaker gain (dB), delay (s) and the
    // position gain of the summed pair (dB).
    struct StripExpectation { float speakerGainDb, delaySeconds, positionGainDb; };

    // Thirteen entries, read in this order by loadIdentityResponses, which passes speakerGainDb
    // and delaySeconds into one loudspeaker asset per entry; at 48 kHz a 0.003 s delay is 144
    // samples.
    inline constexpr std::array<StripExpectation, 13> strips { {
        { 1.5f, 0.003f, 3.0f }, { 1.5f, 0.003f, 3.0f }, { 1.0f, 0.003f, 1.5f },
        { 0.0f, 0.0f, 6.0f },   { 0.0f, 0.0f, 6.0f },
        { 0.0f, 0.0f, 3.0f },   { 0.0f, 0.0f, 3.0f },
        { 3.0f, 0.002f, 3.0f }, { 3.0f, 0.002f, 3.0f },
        { 0.0f, 0.0f, 3.0f },   { 0.0f, 0.0f, 3.0f }, { 0.0f, 0.0f, 3.0f }, { 0.0f, 0.0f, 3.0f } } };

    // Identity responses made by the tests: unit impulses at known delays (in samples at the
    // renderer's rate) and gains.
    inline constexpr int speakerResponseDelay = 7;
    inline constexpr int overallEqDelay = 3;
    inline constexpr int roomResponseDelay = 400;
    // Ear 0 sits at 2 + strip samples and ear 1 at 40 + strip, so strip 12 gives 14 and 52, both
    // inside the 64-sample pair buffer each strip is given.
    inline int hrirDelay (int strip, int ear) { return ear == 0 ? 2 + strip : 40 + strip; }
    // Ear 0 at 0.5 and ear 1 at 0.25 (about -6 and -12 dB), so the ears differ in level as well as
    // delay.
    inline float hrirGain (int ear) { return ear == 0 ? 0.5f : 0.25f; }

    /** The limiter settings the processor applies on reset, then a clean start. */
    inline void configureLimitersAsOnReset (SonoveilDSPBase& renderer, float thresholdDb = -0.2f)
    {
        auto* limiter = renderer.limiter;
        auto* output = renderer.outputLimiter;
        // Only the first limiter's threshold follows the argument; the output limiter's threshold
        // stays at -0.2 dB.
        PKL_Limiter_setParamValue (limiter, PKL_Limiter_Param_Threshold, thresholdDb);
        PKL_OutputLimiter_setParamValue (output, PKL_OutputLimiter_Param_Threshold, -0.2);
        PKL_Limiter_setParamValue (limiter, PKL_Limiter_Param_Release, 50.0);
        PKL_Limiter_setParamValue (limiter, PKL_Limiter_Param_Oversampling, 1.0);
        PKL_Limiter_setParamValue (limiter, PKL_Limiter_Param_BandMode, 2.0);
        PKL_Limiter_setParamValue (limiter, PKL_Limiter_Param_Speed, 3.0);
        PKL_Limiter_setParamValue (limiter, PKL_Limiter_Param_Hold, 0.0);
        PKL_OutputLimiter_setParamValue (output, PKL_OutputLimiter_Param_TruePeak, 1.0);
        PKL_OutputLimiter_setParamValue (output, PKL_OutputLimiter_Param_InputGain, 0.0);
        PKL_Limiter_setParamValue (limiter, PKL_Limiter_Param_Knee, 1.5);
        PKL_Limiter_setParamValue (limiter, PKL_Limiter_Param_MidBandTrim, 0.0);
        PKL_Limiter_setParamValue (limiter, PKL_Limiter_Param_MidSide, 0.0);
        PKL_Limiter_setParamValue (limiter, PKL_Limiter_Param_DryMix, 0.0);
        PKL_Limiter_setParamValue (limiter, PKL_Limiter_Param_SideOffset, 0.0);
        // Both resets come after every parameter is set, so each limiter starts from cleared state
        // under these settings.
        PKL_Limiter_reset (limiter);
        PKL_OutputLimiter_reset (output);
    }

    /** Every stage off but the loudspeaker delays: the strips' direct sound alone. */
    inline SonoveilDSPBase::BlockSettings stripsOnly()
    {
        // Fields not assigned here, such as balanceDb and limiterInputGainDb, keep BlockSettings'
        // defaults.
        SonoveilDSPBase::BlockSettings settings;
        settings.ambience = 0.0f;
        settings.ambienceBypassed = true;
        settings.headphoneEqBypassed = true;
        settings.balanceBypassed = true;
        settings.limiterBypassed = true;
        settings.speakerDelaysBypassed = false;
        return settings;
    }

    /** Every stage on, the room responses at 60 %: the whole path as a user hears it. */
    inline SonoveilDSPBase::BlockSettings wholePath()
    {
        SonoveilDSPBase::BlockSettings settings;
        settings.ambience = 0.6f;
        settings.ambienceBypassed = false;
        settings.headphoneEqBypassed = false;
        settings.balanceBypassed = false;
        settings.limiterBypassed = false;
        settings.speakerDelaysBypassed = false;
        return settings;
    }

    // By default every optional stage is bypassed except the loudspeaker delays; the headphone EQ
    // has no field because process always turns it on.
    struct Settings
    {
        float ambience = 0.0f;
        bool ambienceBypassed = true;
        float balanceDb = 0.0f;
        bool balanceBypassed = true;
        bool limiterBypassed = true;
        float limiterInputGainDb = 0.0f;
        bool speakerDelaysBypassed = false;
    };

    /** A renderer in a scratch program folder (no asset library there), loaded with identity
        responses. */
    class Harness
    {
    public:
        Harness (int rate, int blockSize, int inputChannels = 16, int inputOption = 16)
            : sampleRate (rate), block (blockSize)
        {
            // The channel count and layout option are set before initialize, which receives the
            // block size and rate.
            renderer.inputChannelCount = inputChannels;
            renderer.inputLayoutOption = inputOption;
            renderer.initialize (blockSize, rate);
            renderer.setLfeParameters (&lfeCutoff, &lfeBypass);
            // loadIdentityResponses runs after this room load, so the impulses it loads go into
            // the room's convolvers.
            renderer.loadReverbSurround (0, true); // room 0; no asset library, so silent speakers
            loadIdentityResponses();
            install();
        }

        /** Gives every convolver its pending response now (preparing installs it at once) and
            lets the limiter's initial fade-out pass. */
        void install()
        {
            // Preparing a second time installs the responses loadIdentityResponses queued.
            renderer.initialize (block, sampleRate);
            juce::AudioBuffer<float> silence (16, block);

            // Three silent blocks let the limiter's initial fade-out pass, so the first rendered
            // block starts from settled state.
            for (int i = 0; i < 3; ++i)
            {
                silence.clear();
                process (silence, block);
            }
        }

        void configureLimiters (float thresholdDb = -0.2f) { configureLimitersAsOnReset (renderer, thresholdDb); }

        int limiterLatency() const
        {
            return PKL_Limiter_getLatency (renderer.limiter) + PKL_OutputLimiter_getLatency (renderer.outputLimiter);
        }

        void loadIdentityResponses()
        {
            const int length = getIrLength (sampleRate, true);
            // Each impulse is delay + 1 samples long with its single sample at the last index; for
            // example, the loudspeaker impulse is 8 samples with 1.0 at sample 7. The three images
            // are kept as members because the assets are built from pointers to their data.
            speakerImage = makeWavImage (makeImpulse (1, speakerResponseDelay + 1, speakerResponseDelay, 1.0f), sampleRate);
            overallImage = makeWavImage (makeImpulse (2, overallEqDelay + 1, overallEqDelay, 1.0f), sampleRate);
            roomImage = makeWavImage (makeImpulse (2, roomResponseDelay + 1, roomResponseDelay, 1.0f), sampleRate);

            std::vector<SonoveilDSPBase::Asset> speakers, rooms;

            for (const auto& strip : strips)
            {
                // The loudspeaker image has one channel and the room image two, matching the false
                // and true flags; every asset takes the length getIrLength gives for this rate.
                speakers.push_back ({ static_cast<const char*> (speakerImage.getData()), (int) speakerImage.getSize(),
                                      length, false, strip.speakerGainDb, strip.delaySeconds });
                rooms.push_back ({ static_cast<const char*> (roomImage.getData()), (int) roomImage.getSize(),
                                   length, true, 0.0f, 0.0f });
            }

            const SonoveilDSPBase::Asset overall { static_cast<const char*> (overallImage.getData()),
                                                   (int) overallImage.getSize(), length, true, 0.0f, 0.0f };
            renderer.loadRoomSurroundImplementation (overall, speakers, rooms);

            // Loops over the renderer's own strip count and loads a 64-sample two-channel HRIR per
            // strip, holding the impulse described by hrirDelay and hrirGain.
            for (int k = 0; k < renderer.getNumStrips(); ++k)
            {
                juce::AudioBuffer<float> pair (2, 64);
                pair.clear();

                for (int ear = 0; ear < 2; ++ear)
                    pair.setSample (ear, hrirDelay (k, ear), hrirGain (ear));

                auto& strip = renderer.getStrip (k);
                strip.loadResponse (strip.hrtfConvolver, std::move (pair));
            }
        }

        void process (juce::AudioBuffer<float>& buffer, int numSamples, const Settings& s = {})
        {
            SonoveilDSPBase::BlockSettings settings;
            settings.ambience = s.ambience;
            settings.ambienceBypassed = s.ambienceBypassed;
            settings.headphoneEqBypassed = false;
            settings.balanceDb = s.balanceDb;
            settings.balanceBypassed = s.balanceBypassed;
            settings.limiterBypassed = s.limiterBypassed;
            settings.limiterInputGainDb = s.limiterInputGainDb;
            settings.speakerDelaysBypassed = s.speakerDelaysBypassed;
            // processBlock renders in place; channels 0 and 1 of the buffer hold the binaural pair
            // afterwards.
            renderer.processBlock (buffer, numSamples, settings);
        }

        /** Renders `input` (16 channels) block by block and returns the binaural pair. */
        juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, const Settings& s = {})
        {
            juce::AudioBuffer<float> output (2, input.getNumSamples());
            // The work buffer holds one block. For example, 300 samples at block 256 are processed
            // as 256 and then 44, and a short last block uses only its first n samples.
            juce::AudioBuffer<float> buffer (input.getNumChannels(), block);

            // The renderer keeps its state between calls, so successive render calls continue one
            // stream; bypass fades asked for in one call carry into the next.
            for (int start = 0; start < input.getNumSamples(); start += block)
            {
                const int n = juce::jmin (block, input.getNumSamples() - start);

                for (int channel = 0; channel < input.getNumChannels(); ++channel)
                    buffer.copyFrom (channel, 0, input, channel, start, n);

                process (buffer, n, s);
                output.copyFrom (0, start, buffer, 0, 0, n);
                output.copyFrom (1, start, buffer, 1, 0, n);
            }

            return output;
        }

        juce::AudioBuffer<float> renderImpulse (int hostChannel, int length = 2048, const Settings& s = {})
        {
            juce::AudioBuffer<float> input (16, length);
            input.clear();
            // Places a unit impulse at sample 0 of one host channel and leaves the other 15
            // silent.
            input.setSample (hostChannel, 0, 1.0f);
            return render (input, s);
        }

        // Declared first, so the scratch program folder exists before the renderer is built.
        ScopedProgramFolder folder;
        const int sampleRate, block;
        // The renderer reads these through pointers given in the constructor; declared before
        // renderer, they outlive it. A test can store a new cutoff while blocks run.
        std::atomic<float> lfeCutoff { 120.0f }, lfeBypass { 0.0f };
        SonoveilDSP renderer { 16 };
        juce::MemoryBlock speakerImage, overallImage, roomImage;
    };

}
