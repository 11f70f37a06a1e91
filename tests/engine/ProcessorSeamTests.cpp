// What a host and a user meet where the processor's parts join: the limiter right after the first
// prepare, a bus change at an unchanged rate, recalls that fail and succeed, a stored custom order
// and an automated switch to it.

#include "ProcessorTestSupport.h"
#include "../limiter/LimiterTestSupport.h"
#include "../limiter/TruePeakMeter.h"

#include <AllocationCounter.h>
#include <Sanitized.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

using namespace sonoveil;
using namespace sonoveil::test;

namespace
{
    /** Waits (up to 5 s, longer when sanitized) until the renderer's loader has built every
        queued response. */
    bool waitForLoads (SonoveilAudioProcessor& p)
    {
        for (int i = 0; i < 500 * sanitizerSlowdown; ++i)
        {
            if (p.renderer.convolutionQueue.isIdle() && ! p.renderer.hasRequestedLoads())
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        return false;
    }

    /** Plays `input` through the processor block by block; returns the binaural pair. */
    juce::AudioBuffer<float> play (SonoveilAudioProcessor& p, const juce::AudioBuffer<float>& input, int blockSize)
    {
        const int total = input.getNumSamples();
        juce::AudioBuffer<float> output (2, total), buffer (input.getNumChannels(), blockSize);
        juce::MidiBuffer midi;

        for (int start = 0; start < total; start += blockSize)
        {
            const int n = juce::jmin (blockSize, total - start);
            buffer.setSize (input.getNumChannels(), n, false, false, true);

            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                buffer.copyFrom (ch, 0, input, ch, start, n);

            p.processBlock (buffer, midi);
            output.copyFrom (0, start, buffer, 0, 0, n);
            output.copyFrom (1, start, buffer, 1, 0, n);
        }

        return output;
    }

    double truePeakDb (const juce::AudioBuffer<float>& pair, int from, int to)
    {
        const limtest::TruePeakMeter meter;
        double peak = 0.0;

        for (int ear = 0; ear < 2; ++ear)
        {
            std::vector<double> samples (pair.getReadPointer (ear), pair.getReadPointer (ear) + pair.getNumSamples());
            peak = std::max (peak, meter.measure (samples, (size_t) from, (size_t) to));
        }

        return limtest::gainToDb (peak);
    }
}

TEST (ProcessorSeams, LimiterHoldsItsCeilingFromTheFirstBlockAfterPreparing)
{
    constexpr int rate = 48000, blockSize = 256;
    constexpr int first50ms = rate / 20;
    constexpr float ceilingDb = -0.2f;

    // A loud tone on every loudspeaker of the default layout: the limiters work hard from the
    // first sample after preparing.
    juce::AudioBuffer<float> input (16, 2 * first50ms);
    input.clear();

    for (int ch = 0; ch < 10; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, 0.9f * (float) std::sin (juce::MathConstants<double>::twoPi * 997.0 * i / rate + 0.7 * ch));

    RenderingProcessor f;
    ASSERT_TRUE (f.libraryInstalled);
    f.prepare (rate, blockSize);
    ASSERT_TRUE (waitForLoads (*f.processor));

    const auto output = play (*f.processor, input, blockSize);
    const auto latency = f.processor->getLatencySamples();
    ASSERT_GT (output.getMagnitude (0, latency, first50ms), 0.5f); // the limiter has something to hold

    const auto peak = truePeakDb (output, 0, latency + first50ms);
    std::printf ("[ limiter  ] true peak in the first 50 ms: %.2f dB over the ceiling\n", peak - ceilingDb);
    EXPECT_LE (peak, ceilingDb + 0.05);
}

namespace
{
    juce::AudioProcessor::BusesLayout busesFor (const juce::AudioChannelSet& input)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        return layout;
    }

    constexpr int stretch = 4096; // samples of noise on each host channel in turn

    /** Noise on one host channel after another, `stretch` samples each; the binaural pair. */
    juce::AudioBuffer<float> playEachHostChannel (SonoveilAudioProcessor& p, int channels)
    {
        juce::AudioBuffer<float> input (channels, channels * stretch);
        input.clear();
        const auto noise = makeNoise (1, stretch, 11, 0.1f);

        for (int ch = 0; ch < channels; ++ch)
            input.copyFrom (ch, ch * stretch, noise, 0, 0, stretch);

        return play (p, input, 256);
    }

    /** For each host channel's stretch: the level of `expected` (dB, both ears) and how far
        `heard` departs from it (the difference's level relative to it, dB). */
    struct Comparison { float level, departure; };

    std::vector<Comparison> compareStretches (const juce::AudioBuffer<float>& heard, const juce::AudioBuffer<float>& expected)
    {
        std::vector<Comparison> result;

        for (int start = 0; start + stretch <= expected.getNumSamples(); start += stretch)
        {
            double signal = 0.0, difference = 0.0;

            for (int ear = 0; ear < 2; ++ear)
                for (int i = start; i < start + stretch; ++i)
                {
                    const double e = expected.getSample (ear, i), h = heard.getSample (ear, i);
                    signal += e * e;
                    difference += (h - e) * (h - e);
                }

            const auto toDb = [] (double energy) { return (float) (10.0 * std::log10 (energy / stretch + 1.0e-30)); };
            result.push_back ({ toDb (signal), toDb (difference) - toDb (signal) });
        }

        return result;
    }
}

TEST (ProcessorSeams, ABusChangeRendersAsAFreshPrepareWithTheNewBus)
{
    using ChannelSet = juce::AudioChannelSet;
    // `heard`: the host channels the new bus's default layout renders (sixteen channels default
    // to 7.1.2).
    struct Case { const char* name; ChannelSet before, after; int heard; };
    const Case cases[] = {
        { "5.1 to 7.1.4", ChannelSet::create5point1(), ChannelSet::create7point1point4(), 12 },
        { "16 channels to 7.1.2", ChannelSet::create9point1point6(), ChannelSet::create7point1point2(), 10 },
        { "7.1.4 to 5.1", ChannelSet::create7point1point4(), ChannelSet::create5point1(), 6 },
        { "stereo to 7.1.6", ChannelSet::stereo(), ChannelSet::create7point1point6(), 14 },
        { "7.1.2 to 16 channels", ChannelSet::create7point1point2(), ChannelSet::create9point1point6(), 10 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int channels = c.after.size();

        // Changed at an unchanged rate and block size: the host's prepare changes nothing else.
        RenderingProcessor changed;
        ASSERT_TRUE (changed.libraryInstalled);
        ASSERT_TRUE (changed.processor->setBusesLayout (busesFor (c.before)));
        changed.prepare (48000.0, 256);
        ASSERT_TRUE (changed.processor->setBusesLayout (busesFor (c.after)));
        changed.prepare (48000.0, 256);
        changed.setPlain ("pklLimiterBypass", 1.0f);
        ASSERT_TRUE (waitForLoads (*changed.processor));
        const auto heard = playEachHostChannel (*changed.processor, channels);
        changed.processor.reset();

        RenderingProcessor fresh;
        ASSERT_TRUE (fresh.processor->setBusesLayout (busesFor (c.after)));
        fresh.prepare (48000.0, 256);
        fresh.setPlain ("pklLimiterBypass", 1.0f);
        ASSERT_TRUE (waitForLoads (*fresh.processor));
        const auto stretches = compareStretches (heard, playEachHostChannel (*fresh.processor, channels));

        for (int ch = 0; ch < channels; ++ch)
        {
            if (ch < c.heard)
            {
                EXPECT_GT (stretches[(size_t) ch].level, -60.0f) << "host channel " << ch;
            }

            EXPECT_LT (stretches[(size_t) ch].departure, -40.0f) << "host channel " << ch;
        }
    }
}

TEST (ProcessorSeams, ACustomOrderSurvivesASessionOnEveryInput)
{
    using ChannelSet = juce::AudioChannelSet;

    // Orders as the inputs tab stores them: the input's own positions, then zeros to sixteen.
    struct Case { const char* name; ChannelSet bus; std::vector<int> order; };
    const Case cases[] = {
        { "5.1", ChannelSet::create5point1(), { 1, 0, 2, 3, 5, 4 } },
        { "7.1.4", ChannelSet::create7point1point4(), { 1, 0, 2, 3, 4, 5, 7, 6, 9, 8, 10, 11 } },
        { "14 channels", ChannelSet::create7point1point6(), { 0, 1, 2, 3, 5, 4, 6, 7, 8, 9, 12, 13, 10, 11 } },
        { "16 channels", ChannelSet::create9point1point6(), { 1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 11, 10, 12, 13, 15, 14 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto stored = c.order;
        stored.resize (16, 0);

        RenderingProcessor original;
        ASSERT_TRUE (original.libraryInstalled);
        ASSERT_TRUE (original.processor->setBusesLayout (busesFor (c.bus)));
        original.setPlain ("pklLimiterBypass", 1.0f);
        original.prepare (48000.0, 256);
        original.processor->setSolosAndMutesOrder (c.order);
        ASSERT_EQ (original.processor->channelOrder, stored);

        juce::MemoryBlock state;
        original.processor->getStateInformation (state);
        ASSERT_TRUE (waitForLoads (*original.processor));
        const auto expected = playEachHostChannel (*original.processor, c.bus.size());
        original.processor.reset();

        RenderingProcessor reopened;
        ASSERT_TRUE (reopened.processor->setBusesLayout (busesFor (c.bus)));
        reopened.processor->setStateInformation (state.getData(), (int) state.getSize());
        reopened.prepare (48000.0, 256);
        EXPECT_EQ (roundParameterToInt (reopened.processor->parameters.getRawParameterValue ("surroundLayout")->load()), layoutCustom);
        EXPECT_EQ (reopened.processor->channelOrder, stored);
        EXPECT_EQ (reopened.processor->customOrder, stored);

        ASSERT_TRUE (waitForLoads (*reopened.processor));
        const auto stretches = compareStretches (playEachHostChannel (*reopened.processor, c.bus.size()), expected);

        for (size_t ch = 0; ch < stretches.size(); ++ch)
            EXPECT_LT (stretches[ch].departure, -40.0f) << "host channel " << ch;
    }
}

namespace
{
    /** A processor whose store holds a saved user "ann@example.com", and a second store on the
        same file standing for another process. */
    struct SharedStoreFixture : ProcessorFixture
    {
        /** Appends a user that the processor's store has not saved yet. */
        void addUnsavedUser (const juce::String& name)
        {
            const std::lock_guard<std::recursive_mutex> guard (store.lock);
            juce::ValueTree record ("preset");
            record.setProperty ("profileName", name, nullptr);
            store.bank.appendChild (record, nullptr);
        }

        static corvex::ComboBoxPersistenceManager& withAnn (corvex::ComboBoxPersistenceManager& bank)
        {
            bank.createData ("ann@example.com", true);
            return bank;
        }

        corvex::ComboBoxPersistenceManager& store = withAnn (processor->renderer.userBank);
        corvex::ComboBoxPersistenceManager otherProcess { store.file.getFullPathName() };
    };
}

// The account store is shared with another process (here a second store on the same file). The
// processor's "hrtfBankSlot" names the same user after every merge: the records keep the file's
// order, and where a merge moves this process's user the slot follows it.
TEST (ProcessorSeams, TheUserSlotFollowsItsUserThroughMerges)
{
    SharedStoreFixture f;
    auto& p = *f.processor;
    auto& store = f.store;
    auto& otherProcess = f.otherProcess;
    const auto slotUser = [&]
    {
        return juce::String (store.getUserNames()[(size_t) roundParameterToInt (f.plain ("hrtfBankSlot"))]);
    };

    // Both add a user at once; the plug-in selects its own and later takes in the other's.
    store.createData ("plug-in@example.com", true);
    f.setPlain ("hrtfBankSlot", 1.0f);
    otherProcess.createData ("application@example.com", true);
    store.loadPresetFile();
    EXPECT_EQ (slotUser(), "plug-in@example.com");

    // The plug-in's new user waits for its save while the other process saves one of its own:
    // the merge puts the file's records first, and the slot moves with its user.
    f.addUnsavedUser ("plug-in-2@example.com");

    f.setPlain ("hrtfBankSlot", 3.0f);
    ASSERT_EQ (slotUser(), "plug-in-2@example.com");
    otherProcess.createData ("application-2@example.com", true);
    store.savePresetFile();
    EXPECT_EQ (p.params.hrtfBankSlot->get(), 4) << "recalls find the user at once";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return slotUser() == "plug-in-2@example.com"; }))
        << "the host and the parameter tree hear of it on the message thread";

    otherProcess.loadPresetFile();
    EXPECT_EQ (store.getUserNames(), otherProcess.getUserNames());
}

// A save that moves the selected user while the host automates "hrtfBankSlot" on its own thread.
// The host's thread holds the parameter's listener lock while the recall it sets off waits for
// the store; the save holds the store while it moves the slot. Neither may wait for the other.
TEST (ProcessorSeams, ASaveMovingTheSlotWhileTheHostAutomatesItDoesNotDeadlock)
{
    SharedStoreFixture f;
    auto& store = f.store;

    // An unsaved user of the plug-in at 1, which the other process's saved user pushes to 2.
    f.addUnsavedUser ("plug-in@example.com");
    f.otherProcess.createData ("application@example.com", true);

    std::atomic<bool> finished { false };
    std::thread watchdog ([&finished]
    {
        for (int i = 0; i < 1000 * sanitizerSlowdown && ! finished; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        if (! finished)
        {
            std::fprintf (stderr, "Deadlock: the save and the host's automation of \"hrtfBankSlot\" wait for each other\n");
            std::fflush (stderr);
            std::_Exit (1);
        }
    });

    std::atomic<pid_t> hostThread { 0 };
    std::thread host;
    {
        const std::lock_guard<std::recursive_mutex> guard (store.lock);
        host = std::thread ([&]
        {
            hostThread = (pid_t) syscall (SYS_gettid);
            f.setPlain ("hrtfBankSlot", 1.0f);
        });

        // The host's thread sleeps once its recall waits for the store (the lock held here).
        const auto asleep = [&]
        {
            const auto id = hostThread.load();
            const auto stat = id == 0 ? juce::String() : juce::File ("/proc/self/task/" + juce::String (id) + "/stat").loadFileAsString();
            return stat.fromLastOccurrenceOf (")", false, false).trim().startsWithChar ('S');
        };
        for (int i = 0; i < 500 * sanitizerSlowdown && ! asleep(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        EXPECT_TRUE (asleep()) << "the host's thread waits for the store";

        store.savePresetFile();
    }

    host.join();
    finished = true;
    watchdog.join();

    ASSERT_TRUE (runMessageLoopUntil ([&] { return roundParameterToInt (f.plain ("hrtfBankSlot")) == 2; }, 5000 * sanitizerSlowdown));
    EXPECT_EQ (store.getUserNames()[2], "plug-in@example.com");
}

// Host automation switches the layout to "Custom" between two blocks on the audio thread: solo
// and the renderer follow the custom order from the very next block, which neither allocates
// nor locks.
TEST (ProcessorSeams, AnAutomatedSwitchToCustomActsFromTheNextBlock)
{
    ProcessorFixture f;
    auto& p = *f.processor;
    p.customOrder = { 1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }; // left and right swapped
    f.setPlain ("surroundLayout", (float) layout71Smpte);
    f.setPlain ("channelSolo_1", 1.0f); // the left loudspeaker
    f.prepareOpen (48000.0, 256);

    long allocations = -1, locks = -1;
    std::array<float, 2> before {}, after {};

    std::thread audio ([&]
    {
        juce::MidiBuffer midi;
        auto buffer = makeNoise (16, 256, 5);
        p.processBlock (buffer, midi);
        before = { p.inputPeakLevels[0].load(), p.inputPeakLevels[1].load() };

        f.parameter ("surroundLayout").setValueNotifyingHost (1.0f);

        buffer = makeNoise (16, 256, 6);
        {
            const ScopedAllocationCount count (ScopedAllocationCount::Threads::thisThread);
            p.processBlock (buffer, midi);
            allocations = count.count();
            locks = count.lockCount();
        }
        after = { p.inputPeakLevels[0].load(), p.inputPeakLevels[1].load() };
    });
    audio.join();

    // Host channel 0 carries the left loudspeaker before the switch and the right one after it.
    EXPECT_GT (before[0], 0.0f);
    EXPECT_EQ (before[1], 0.0f);
    EXPECT_EQ (after[0], 0.0f);
    EXPECT_GT (after[1], 0.0f);
    EXPECT_EQ (p.renderer.layout, layoutCustom);
    EXPECT_EQ (p.renderer.channelOrder[0], 1);
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}

namespace
{
    /** The largest absolute sample-to-sample difference of either ear over [from, to). */
    float largestStep (const juce::AudioBuffer<float>& pair, int from, int to)
    {
        float largest = 0.0f;

        for (int ear = 0; ear < 2; ++ear)
            for (int i = juce::jmax (1, from); i < to; ++i)
                largest = juce::jmax (largest, std::abs (pair.getSample (ear, i) - pair.getSample (ear, i - 1)));

        return largest;
    }
}

// A user picks another layout while a steady tone plays on every host channel, rendered with the
// library's rooms: the output may step no further than the tone does by itself, beyond what the
// routing's short fade adds (the same 20 % the renderer's own switch table allows). A strip fed
// as before keeps playing; only what the new routing changes fades, so the fade does not come
// back through the rooms' long responses.
TEST (ProcessorSeams, ALayoutSwitchStepsNoFurtherThanTheTonesOwnStep)
{
    constexpr int rate = 48000, blockSize = 256;
    constexpr int changeAt = 94 * blockSize;       // 0.5 s: the rooms have filled
    constexpr int total = 2 * changeAt;            // the old routing's rooms have rung out by the end
    constexpr int steadyWindow = rate / 20;
    constexpr float allowed = 1.2f;

    struct Case { const char* name; int before, after; };
    const Case cases[] = {
        { "7.1.6 to 7.1.4", layout716Smpte, layout714Smpte },
        { "7.1.4 to 7.1.6", layout714Smpte, layout716Smpte },
        { "7.1.4 to stereo", layout714Smpte, layoutStereo },
        { "7.1.4 SMPTE to Logic", layout714Smpte, layout714Logic },
    };

    // A 1 kHz tone at -20 dBFS on fourteen host channels, each with a phase of its own.
    juce::AudioBuffer<float> input (16, total);
    input.clear();

    for (int ch = 0; ch < 14; ++ch)
        for (int i = 0; i < total; ++i)
            input.setSample (ch, i, 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / rate + 0.9 * ch));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RenderingProcessor f;
        ASSERT_TRUE (f.libraryInstalled);
        ASSERT_TRUE (f.processor->setBusesLayout (busesFor (juce::AudioChannelSet::create9point1point6())));
        f.setPlain ("surroundLayout", (float) c.before);
        f.setPlain ("pklLimiterBypass", 1.0f);
        f.prepare (rate, blockSize);
        ASSERT_TRUE (waitForLoads (*f.processor));

        juce::AudioBuffer<float> first (16, changeAt), second (16, total - changeAt), output (2, total);

        for (int ch = 0; ch < 16; ++ch)
        {
            first.copyFrom (ch, 0, input, ch, 0, changeAt);
            second.copyFrom (ch, 0, input, ch, changeAt, total - changeAt);
        }

        const auto before = play (*f.processor, first, blockSize);
        f.setPlain ("surroundLayout", (float) c.after);
        const auto after = play (*f.processor, second, blockSize);

        for (int ear = 0; ear < 2; ++ear)
        {
            output.copyFrom (ear, 0, before, ear, 0, changeAt);
            output.copyFrom (ear, changeAt, after, ear, 0, total - changeAt);
        }

        const int heardAt = changeAt + f.processor->getLatencySamples();
        const float own = juce::jmax (largestStep (output, heardAt - steadyWindow, heardAt),
                                      largestStep (output, total - steadyWindow, total));
        const float during = largestStep (output, heardAt, total);
        ASSERT_GT (own, 1.0e-3f);

        std::printf ("[ switch   ] %-22s own step %.1f dBFS, the switch reaches %.2f times it\n", c.name,
                     20.0f * std::log10 (own), during / own);
        EXPECT_LE (during, allowed * own);
    }
}
