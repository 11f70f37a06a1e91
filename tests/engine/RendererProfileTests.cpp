// The renderer's HRTF profiles: a user's enciphered profile recalled through the user bank and
// rendered, the variant switches, and failed recalls as the renderer and the processor see them.

#include "ProcessorTestSupport.h"
#include "RendererHarness.h"
#include "engine/RendererTables.h"

#include <AllocationCounter.h>
#include "identity/EncipheredFile.h"
#include "identity/SabrelAPI.h"
#include "identity/platform/DataFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace sonoveil::test;

namespace
{
const juce::File kemarFile { SONOVEIL_KEMAR_SOFA };

juce::File sofaFixture (const juce::String& name)
{
    return juce::File (SONOVEIL_SOFA_FIXTURE_DIR).getChildFile (name + ".sofa");
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();
    return block;
}

juce::File programFile (const juce::String& name) { return juce::File (getPresetsFolderPath() + name); }

/** Stores the bytes enciphered under the profile id, as the profile download does. */
void storeProfile (const juce::String& id, const juce::MemoryBlock& plain, const juce::BlowFish& key = getEncryptionKeyData())
{
    sonoveil::platform::createPrivateFolder (juce::File (getPresetsFolderPath()));
    ASSERT_TRUE (sonoveil::cipher::writeFile (programFile (id), key, plain.getData(), plain.getSize()));
}

/** Appends a personalised user whose profile id is `id` to a user bank. */
void addUser (PersistenceManager& bank, const juce::String& email, const juce::String& id)
{
    juce::ValueTree user ("preset");
    user.setProperty ("profileName", email, nullptr);
    user.setProperty ("isGenericMode", false, nullptr);
    user.setProperty ("hrtf_id", id, nullptr);
    bank.bank.appendChild (user, nullptr);
}

/** Interaural differences of a rendered pair: level (left over right, dB) and time (samples by
    which the right ear lags the left, from the peak of the cross-correlation). */
struct Interaural
{
    float levelDb;
    int lagSamples;
};

Interaural measureInteraural (const juce::AudioBuffer<float>& pair, int maxLag)
{
    const int n = pair.getNumSamples();
    const float* left = pair.getReadPointer (0);
    const float* right = pair.getReadPointer (1);

    double energyLeft = 0.0, energyRight = 0.0;

    for (int i = 0; i < n; ++i)
    {
        energyLeft += (double) left[i] * left[i];
        energyRight += (double) right[i] * right[i];
    }

    int bestLag = 0;
    double best = -1.0;

    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;

        for (int i = juce::jmax (0, -lag); i < juce::jmin (n, n - lag); ++i)
            sum += (double) left[i] * right[i + lag];

        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }

    return { (float) (10.0 * std::log10 ((energyLeft + 1.0e-30) / (energyRight + 1.0e-30))), bestLag };
}

/** A renderer bound to the generated asset library in a scratch program folder whose first user
    owns the KEMAR set as an enciphered profile. */
struct KemarRenderer
{
    explicit KemarRenderer (int rate) : sampleRate (rate)
    {
        const juce::File programFolder (getPresetsFolderPath());
        sonoveil::platform::createPrivateFolder (programFolder);
        juce::File (SONOVEIL_RENDERER_ASSET_LIBRARY).copyFileTo (programFolder.getChildFile (getAssetsFileName()));
        storeProfile ("kemar-profile", bytesOf (kemarFile));

        renderer = std::make_unique<SonoveilDSP> (16);
        addUser (renderer->userBank, "ann@example.com", "kemar-profile");
        renderer->initialize (block, rate);
        renderer->setLfeParameters (&lfeCutoff, &lfeBypass);
    }

    void run (juce::AudioBuffer<float>& buffer)
    {
        renderer->processBlock (buffer, block, stripsOnly());
    }

    /** Gives every convolver its pending response now (preparing installs it at once) and lets
        the limiter fade out. */
    void install()
    {
        renderer->initialize (block, sampleRate);
        juce::AudioBuffer<float> silence (16, block);

        for (int i = 0; i < 3; ++i)
        {
            silence.clear();
            run (silence);
        }
    }

    /** Renders an impulse on a host channel (ambience, headphone EQ and limiter out of the way)
        after half a second of silence. */
    juce::AudioBuffer<float> renderImpulse (int hostChannel, int length)
    {
        juce::AudioBuffer<float> buffer (16, block);

        for (int i = 0; i < sampleRate / 2 / block; ++i)
        {
            buffer.clear();
            run (buffer);
        }

        juce::AudioBuffer<float> output (2, length);
        output.clear();

        for (int start = 0; start < length; start += block)
        {
            buffer.clear();

            if (start == 0)
                buffer.setSample (hostChannel, 0, 1.0f);

            run (buffer);
            const int count = juce::jmin (block, length - start);
            output.copyFrom (0, start, buffer, 0, 0, count);
            output.copyFrom (1, start, buffer, 1, 0, count);
        }

        return output;
    }

    ScopedProgramFolder folder;
    const int sampleRate, block = 512;
    std::atomic<float> lfeCutoff { 120.0f }, lfeBypass { 0.0f };
    std::unique_ptr<SonoveilDSP> renderer;
};
} // namespace

// The full renderer with a recalled profile: every loudspeaker to one side is louder and earlier
// in the ear on its side, at the rate that uses the HRIRs whole and at one that resamples them.
TEST (RendererProfile, KemarProfilePlacesEverySideLoudspeakerOnItsSide)
{
    for (const int rate : { 44100, 48000 })
    {
        SCOPED_TRACE (rate);
        KemarRenderer k (rate);
        ASSERT_TRUE (k.renderer->assetsLoader.isAssetsLibraryComplete());

        k.renderer->loadReverbSurround (0, true);
        k.renderer->setSurroundLayout (14, false);
        ASSERT_TRUE (k.renderer->recallProfile (0, true));
        EXPECT_EQ (k.renderer->lastProfilePath, programFile ("kemar-profile").getFullPathName());
        ASSERT_NE (k.renderer->getHrirPair (0), nullptr);
        k.install();

        // An ITD of a head is below a millisecond.
        const int maxLag = rate / 1000;

        for (const auto& speaker : RendererTables::capturedRoom)
        {
            if (speaker.azimuthDegrees == 0.0f)
                continue;

            SCOPED_TRACE (juce::String ("slot ") + juce::String (speaker.slot) + " at " + juce::String (speaker.azimuthDegrees));
            const auto pair = k.renderImpulse (speaker.slot, rate / 2);
            ASSERT_GT (pair.getMagnitude (0, pair.getNumSamples()), 1.0e-3f);

            const auto ears = measureInteraural (pair, maxLag);
            const float side = speaker.azimuthDegrees > 0.0f ? 1.0f : -1.0f;
            EXPECT_GT (side * ears.levelDb, 1.0f) << "level difference " << ears.levelDb << " dB";
            EXPECT_GT (side * (float) ears.lagSamples, 0.0f) << "the far ear lags by " << ears.lagSamples;
        }

        // The centre loudspeaker reaches both ears alike.
        const auto centre = measureInteraural (k.renderImpulse (2, rate / 2), maxLag);
        EXPECT_LT (std::abs (centre.levelDb), 1.0f);
        EXPECT_LE (std::abs (centre.lagSamples), 1);
    }
}

// Unforced recalls of the loaded profile read nothing; forced, the file is read again.
TEST (RendererProfile, UnforcedRecallOfTheLoadedProfileReadsNothing)
{
    KemarRenderer k (48000);
    k.renderer->loadReverbSurround (0, true);
    ASSERT_TRUE (k.renderer->recallProfile (0, true));

    // Replacing the file with rubbish shows whether it is read.
    programFile ("kemar-profile").replaceWithText ("rubbish");
    EXPECT_TRUE (k.renderer->recallProfile (0, false));
    EXPECT_FALSE (k.renderer->recallProfile (0, true));
    EXPECT_TRUE (k.renderer->lastProfilePath.isEmpty());

    // No user at that index: no file, no change.
    EXPECT_FALSE (k.renderer->recallProfile (5, false));
}

// A recall that fails leaves the renderer without a recorded profile, and keeps failing on the
// next unforced recall instead of passing as loaded; the strips keep the HRIRs they had.
TEST (RendererProfile, FailedRecallsStayFailed)
{
    const auto kemar = bytesOf (kemarFile);
    const auto badSizes = bytesOf (sofaFixture ("bad_ir_size"));
    const juce::String otherIdentifier ("M0123456789");
    const juce::BlowFish otherKey (otherIdentifier.toRawUTF8(), (int) otherIdentifier.getNumBytesAsUTF8());

    struct Case
    {
        const char* name;
        std::function<void()> store;
    };

    const auto damage = [] (size_t offset)
    {
        const auto file = programFile ("bob-profile");
        auto bytes = bytesOf (file);
        const auto at = juce::jmin (offset, bytes.getSize() - 8);

        for (size_t i = at; i < at + 8; ++i)
            bytes[i] = (char) (0x5a ^ (int) i);

        file.replaceWithData (bytes.getData(), bytes.getSize());
    };

    const Case cases[] = {
        { "first block damaged", [&] { storeProfile ("bob-profile", kemar); damage (0); } },
        { "last block damaged", [&] { storeProfile ("bob-profile", kemar); damage (kemar.getSize()); } },
        { "cut", [&] { storeProfile ("bob-profile", juce::MemoryBlock (kemar.getData(), kemar.getSize() / 2)); } },
        { "another device's key", [&] { storeProfile ("bob-profile", kemar, otherKey); } },
        { "sizes that disagree", [&] { storeProfile ("bob-profile", badSizes); } },
        { "stored in the clear", [&] { programFile ("bob-profile").replaceWithData (kemar.getData(), kemar.getSize()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KemarRenderer k (44100);
        addUser (k.renderer->userBank, "bob@example.com", "bob-profile");
        c.store();

        k.renderer->loadReverbSurround (0, true);
        ASSERT_TRUE (k.renderer->recallProfile (0, true));
        const juce::AudioBuffer<float> annPair (*k.renderer->getHrirPair (0));

        EXPECT_FALSE (k.renderer->recallProfile (1, false));
        EXPECT_TRUE (k.renderer->lastProfilePath.isEmpty());
        EXPECT_FALSE (k.renderer->recallProfile (1, false));
        EXPECT_FALSE (k.renderer->recallProfile (1, true));

        // The previous set is what stays selected (and the strips hold it): nothing of the
        // failed file, nothing mixed.
        const auto* pair = k.renderer->getHrirPair (0);
        ASSERT_NE (pair, nullptr);
        ASSERT_EQ (pair->getNumSamples(), annPair.getNumSamples());

        for (int ear = 0; ear < 2; ++ear)
            for (int i = 0; i < annPair.getNumSamples(); ++i)
                ASSERT_EQ (pair->getSample (ear, i), annPair.getSample (ear, i));

        // Recalling the first user again reads its file, since the failed one was recorded.
        EXPECT_TRUE (k.renderer->recallProfile (0, false));
        EXPECT_EQ (k.renderer->lastProfilePath, programFile ("kemar-profile").getFullPathName());
    }
}

// The processor: a failed recall closes the gate, so blocks pass untouched; once the profile is
// mended, the next unforced recall reads it (the failure was not recorded as loaded) and opens it.
TEST (RendererProfile, ProcessorGateFollowsTheRecall)
{
    ProcessorFixture f;
    auto& p = *f.processor;
    addUser (p.renderer.userBank, "ann@example.com", "ann-profile");
    storeProfile ("ann-profile", bytesOf (sofaFixture ("bad_position_count")));

    p.prepareToPlay (48000.0, 512);
    EXPECT_TRUE (p.profileRecallFailed.load());
    EXPECT_TRUE (p.renderer.lastProfilePath.isEmpty());

    p.apiHelper.noUserStored = false;
    p.presetsNotSaved = false;

    const auto input = makeNoise (16, 512, 3);
    auto buffer = input;
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_TRUE (identical (buffer, input));

    storeProfile ("ann-profile", bytesOf (kemarFile));
    p.profileRecallFailed = ! p.renderer.recallProfile (0, false);
    EXPECT_FALSE (p.profileRecallFailed.load());
    EXPECT_EQ (p.renderer.lastProfilePath, programFile ("ann-profile").getFullPathName());

    buffer = input;
    p.processBlock (buffer, midi);
    EXPECT_FALSE (identical (buffer, input));
}

// A first user's profile arrives after the processor was prepared without one (the sign-in runs
// in the open editor): the editor's recall of it opens the gate the failed start closed, and the
// very next block is rendered.
TEST (RendererProfile, TheEditorsRecallOpensTheGateAFailedStartClosed)
{
    ProcessorFixture f;
    auto& p = *f.processor;
    p.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (p.profileRecallFailed.load()) << "no user yet";
    p.apiHelper.noUserStored = false;   // the status check after the sign-in lifts this one

    addUser (p.renderer.userBank, "ann@example.com", "ann-profile");
    storeProfile ("ann-profile", bytesOf (kemarFile));
    ASSERT_TRUE (p.recallProfile (0));
    EXPECT_FALSE (p.profileRecallFailed.load());
    EXPECT_FALSE (p.hrtfMissing.load());

    const auto input = makeNoise (16, 512, 5);
    auto buffer = input;
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_FALSE (identical (buffer, input));
}

// One gate for every recall: whichever door a recall comes through (the editor, a new
// "hrtfBankSlot", a prepare), a failure closes it and a success opens it.
TEST (RendererProfile, AnyRecallOpensOrClosesTheOneGate)
{
    ProcessorFixture f;
    auto& p = *f.processor;
    addUser (p.renderer.userBank, "ann@example.com", "ann-profile");
    addUser (p.renderer.userBank, "bob@example.com", "bob-profile");
    addUser (p.renderer.userBank, "carl@example.com", "carl-profile");
    storeProfile ("ann-profile", bytesOf (kemarFile));
    storeProfile ("bob-profile", bytesOf (sofaFixture ("bad_position_count")));
    storeProfile ("carl-profile", bytesOf (kemarFile));

    f.prepareOpen (48000.0, 512);

    const auto input = makeNoise (16, 512, 7);
    const auto rendered = [&]
    {
        auto buffer = input;
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        return ! identical (buffer, input);
    };

    struct Step { const char* name; std::function<void()> recall; bool open; };
    const Step steps[] = {
        { "prepared with ann", [] {}, true },
        { "the editor recalls bob", [&] { p.recallProfile (1); }, false },
        { "carl chosen by the slot", [&] { f.setPlain ("hrtfBankSlot", 2.0f); }, true },
        { "the editor recalls bob again", [&] { p.recallProfile (1); }, false },
        { "a re-prepare recalls carl", [&] { p.prepareToPlay (48000.0, 1024); }, true },
        { "bob chosen by the slot", [&] { f.setPlain ("hrtfBankSlot", 1.0f); }, false },
        { "the editor recalls ann", [&] { p.recallProfile (0); }, true },
        { "a re-prepare on bob's slot", [&] { p.prepareToPlay (48000.0, 512); }, false },
        { "ann chosen by the slot", [&] { f.setPlain ("hrtfBankSlot", 0.0f); }, true },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.recall();
        EXPECT_EQ (rendered(), step.open);
        EXPECT_EQ (p.profileRecallFailed.load(), ! step.open);
    }
}

namespace
{
    /** Where the left ear's largest sample of an impulse on input 0 falls, with the loudspeaker
        delays bypassed. */
    int leftClickPosition (Harness& harness)
    {
        harness.install();
        Settings settings;
        settings.speakerDelaysBypassed = true;
        const auto output = harness.renderImpulse (0, 1024, settings);
        int peak = 0;

        for (int i = 1; i < output.getNumSamples(); ++i)
            if (std::abs (output.getSample (0, i)) > std::abs (output.getSample (0, peak)))
                peak = i;

        return peak;
    }
}

// The clear-field and minimum-phase switches re-select the pairs of the loaded set and reload
// the strips, seen in the rendered output (identity loudspeaker and room responses, 44.1 kHz so
// the clicks of the generated set arrive unresampled).
TEST (RendererProfile, VariantSwitchesReloadTheStrips)
{
    Harness harness (44100, 512);
    harness.renderer.setSurroundLayout (14, false);
    ASSERT_TRUE (harness.renderer.loadHRTFFile (sofaFixture ("clicks_full").getFullPathName()));

    const auto clickPosition = [&] { return leftClickPosition (harness); };

    // Per-block values as the processor passes them: intensity 8 (option 0), no minimum phase.
    harness.renderer.setClearFieldOption (0);
    harness.renderer.setMinimumPhase (false);
    const int plain = clickPosition();

    struct Step { int option; bool minimumPhase; int shift; };
    const Step steps[] = {
        { 2, false, 30 - 10 },  // clear-field variant 1
        { 2, true, 35 - 10 },   // its minimum-phase version
        { 0, true, 5 - 10 },    // minimum-phase plain set
        { 9, true, 5 - 10 },    // beyond the set's seven variants: the plain set
        { 7, false, 80 - 10 },  // the last variant
        { 0, false, 0 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.option) + (step.minimumPhase ? " minimum phase" : ""));
        harness.renderer.setClearFieldOption (step.option);
        harness.renderer.setMinimumPhase (step.minimumPhase);
        EXPECT_EQ (clickPosition() - plain, step.shift);
    }

    // A file that cannot be read changes nothing.
    EXPECT_FALSE (harness.renderer.loadHRTFFile (sofaFixture ("bad_ir_size").getFullPathName()));
    EXPECT_FALSE (harness.renderer.loadHRTFFile ("relative/clicks_full.sofa"));
    EXPECT_EQ (clickPosition(), plain);
}

// A variant asked for by a block's parameters is selected and resampled on the loader thread: the
// audio thread neither allocates nor locks while the strips reload, and the variant is the one
// the synchronous switch gives.
TEST (RendererProfile, RequestedVariantsLoadBesideTheAudioThread)
{
    Harness harness (44100, 512);
    auto& renderer = harness.renderer;
    renderer.setSurroundLayout (14, false);
    ASSERT_TRUE (renderer.loadHRTFFile (sofaFixture ("clicks_full").getFullPathName()));
    renderer.setClearFieldOption (0);
    renderer.setMinimumPhase (false);

    const auto clickPosition = [&] { return leftClickPosition (harness); };

    const int plain = clickPosition();

    juce::AudioBuffer<float> buffer (16, 512);
    long allocations = 0, locks = 0;

    const auto block = [&] (int clearField, bool minimumPhase)
    {
        buffer.clear();
        buffer.setSample (0, 0, 0.5f);
        const ScopedAllocationCount counter (ScopedAllocationCount::Threads::thisThread);
        renderer.requestLoads (0, renderer.headphoneModel.load(), renderer.headphoneAmountIndex.load(),
                               renderer.headphoneStereo.load(), clearField, minimumPhase);
        harness.process (buffer, 512);
        allocations += counter.count();
        locks += counter.lockCount();
    };

    // Blocks go on while the loader thread works, until it is idle again.
    block (2, true);

    for (int b = 0; b < 4000 && (renderer.hasRequestedLoads() || ! renderer.convolutionQueue.isIdle() || b < 20); ++b)
    {
        block (2, true);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    EXPECT_FALSE (renderer.hasRequestedLoads());
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_EQ (clickPosition() - plain, 35 - 10); // clear-field variant 1, minimum phase
}

// The per-block calls with unchanged values cost nothing on the audio thread.
TEST (RendererProfile, UnchangedVariantsAllocateNothing)
{
    KemarRenderer k (48000);
    k.renderer->loadReverbSurround (0, true);
    ASSERT_TRUE (k.renderer->recallProfile (0, true));
    k.renderer->setClearFieldOption (0);
    k.renderer->setMinimumPhase (false);

    // The counter sees every thread: retried while the convolution queue's thread may still be
    // preparing the responses of the recall.
    bool none = false;

    for (int attempt = 0; attempt < 50 && ! none; ++attempt)
    {
        const ScopedAllocationCount allocations;
        k.renderer->setClearFieldOption (0);
        k.renderer->setMinimumPhase (false);
        none = allocations.count() == 0;

        if (! none)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    EXPECT_TRUE (none);
}
