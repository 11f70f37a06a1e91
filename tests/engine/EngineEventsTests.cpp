/*
 * Tests EngineEvents, which collects events raised on any thread and delivers them to listeners on
 * the message thread when it polls, and how the processor uses it. Events of the same kind raised
 * between two polls reach each listener once, with the last save outcome. While something is
 * pending the hub runs at pollIntervalMs, and at rest it runs at idlePollIntervalMs. The processor
 * tests raise events from the audio thread, preset saving and the status client, and check custom
 * layout application, restore reporting, suspension around structural commands, and meter reads
 * during audio. onOtherThread pumps no messages, so nothing can be delivered until a test runs the
 * message loop.
 */
#include "ProcessorTestSupport.h"

#include "engine/EngineEvents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

namespace
{
using sonoveil::EngineEvents;
using namespace sonoveil::test;

/** Counts every event and every call made off the message thread. */
struct RecordingListener : EngineEvents::Listener
{
    void customOrderChanged() override { record (customOrder); }
    void presetsSaved (bool fileWritten) override { record (fileWritten ? savedWritten : savedFailed); }
    void statusCheckFinished() override { record (statusChecks); }
    void headphoneListChanged() override { record (headphoneLists); }
    void headphoneLibrariesChecked() override { record (libraryPasses); }
    void stateRestored() override { record (restores); }

    // Counts the event and any call that arrives off the message thread, then runs onEvent so a
    // test can act from inside a callback.
    void record (int& counter)
    {
        ++counter;
        offMessageThread += juce::MessageManager::getInstance()->isThisTheMessageThread() ? 0 : 1;

        if (onEvent)
            onEvent();
    }

    // restores is left out so that the counts of the older tests stay unchanged.
    int total() const { return customOrder + savedWritten + savedFailed + statusChecks + headphoneLists + libraryPasses; }

    int customOrder = 0, savedWritten = 0, savedFailed = 0, statusChecks = 0, headphoneLists = 0, libraryPasses = 0;
    int restores = 0;   // not in total (): the older cases never raise it
    int offMessageThread = 0;
    std::function<void()> onEvent;
};

/** Runs `body` on a thread of its own and waits for it, without pumping messages meanwhile. */
void onOtherThread (const std::function<void()>& body)
{
    // join blocks the calling message thread, so no poll can run until body has finished.
    std::thread (body).join();
}

//==================================================================================================
TEST (EngineEvents, EachEventRaisedElsewhereReachesTheListenerOnceOnTheMessageThread)
{
    EngineEvents events;
    // Polling starts before the listener is added, so a listener can join a hub that is already
    // running.
    events.startPolling();
    RecordingListener listener;
    events.addListener (&listener);

    onOtherThread ([&]
    {
        EXPECT_FALSE (events.isMessageThread());

        // Raised twice between two polls: delivered once, with the last save's outcome.
        for (int i = 0; i < 2; ++i)
        {
            events.raiseCustomOrderChanged();
            // The second save passes true, so a single delivery must report a written file.
            events.raisePresetsSaved (i == 1);
            events.raiseStatusCheckFinished();
            events.raiseHeadphoneListChanged();
            events.raiseHeadphoneLibrariesChecked();
        }
    });

    EXPECT_EQ (listener.total(), 0) << "nothing is called on the raising thread";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return listener.total() == 5; }));
    // Runs four more intervals so that a second, duplicate delivery would be caught.
    runMessageLoopFor (4 * EngineEvents::pollIntervalMs);

    EXPECT_EQ (listener.customOrder, 1);
    EXPECT_EQ (listener.savedWritten, 1);
    EXPECT_EQ (listener.savedFailed, 0);
    EXPECT_EQ (listener.statusChecks, 1);
    EXPECT_EQ (listener.headphoneLists, 1);
    EXPECT_EQ (listener.libraryPasses, 1);
    EXPECT_EQ (listener.offMessageThread, 0);
    EXPECT_TRUE (events.isMessageThread());

    events.removeListener (&listener);
}

TEST (EngineEvents, AtRestTheHubTicksSlowlyAndARaiseWakesItUntilDelivered)
{
    EngineEvents events;
    RecordingListener listener;
    events.addListener (&listener);
    events.startPolling();
    // Only after a quiet stretch does the hub drop to the idle pace.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return events.getPollIntervalMs() == EngineEvents::idlePollIntervalMs; }))
        << "with nothing raised the hub settles at the idle pace";

    onOtherThread ([&] { events.raiseStatusCheckFinished(); });
    // This is checked right after the raising thread joins, without running the loop, so the raise
    // itself switched the pace.
    EXPECT_EQ (events.getPollIntervalMs(), EngineEvents::pollIntervalMs) << "a raise wakes the hub at once";

    // Once delivered, the hub rests again.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return listener.statusChecks == 1; }));
    EXPECT_EQ (events.getPollIntervalMs(), EngineEvents::idlePollIntervalMs);

    // A raise after the hub stopped does not start it again.
    events.stopPolling();
    onOtherThread ([&] { events.raisePresetsSaved (true); });
    // An interval of 0 means polling has stopped. A raise after stopPolling leaves it stopped.
    EXPECT_EQ (events.getPollIntervalMs(), 0);

    events.removeListener (&listener);
}

TEST (EngineEvents, RemovedListenersAreNeverCalled)
{
    EngineEvents events;
    events.startPolling();
    RecordingListener removedBefore, removedDuring, staying;
    events.addListener (&removedBefore);
    events.addListener (&staying);
    events.addListener (&removedDuring);
    // Adding the same listener twice must register it only once.
    events.addListener (&staying);   // once only

    // The first listener called removes the other one, whichever order the hub calls them in.
    staying.onEvent = [&] { events.removeListener (&removedDuring); };
    removedDuring.onEvent = [&] { events.removeListener (&staying); };

    onOtherThread ([&]
    {
        events.raiseStatusCheckFinished();
        events.raisePresetsSaved (false);
    });

    // removedBefore is removed after the raise but before any poll, so the pending events must
    // skip it too.
    events.removeListener (&removedBefore);
    runMessageLoopFor (4 * EngineEvents::pollIntervalMs);

    EXPECT_EQ (removedBefore.total(), 0);
    EXPECT_EQ (staying.total() + removedDuring.total(), 2) << "one of the two got both events, the other none";
    EXPECT_TRUE (staying.total() == 0 || removedDuring.total() == 0);
    // raisePresetsSaved (false) reaches whichever listener remained, as a failed save.
    EXPECT_EQ (staying.savedFailed + removedDuring.savedFailed, 1);

    events.removeListener (&staying);
    events.removeListener (&removedDuring);
}

//==================================================================================================
class ProcessorEvents : public ::testing::Test
{
protected:
    // The listener is added here and removed in the destructor before the fixture is destroyed.
    ProcessorEvents() { p.events.addListener (&listener); }
    ~ProcessorEvents() override { p.events.removeListener (&listener); }

    ProcessorFixture f;
    SonoveilAudioProcessor& p = *f.processor;
    RecordingListener listener;
};

TEST_F (ProcessorEvents, AutomatedCustomLayoutIsAppliedAndReportedOnTheMessageThread)
{
    const std::vector<int> custom { 2, 3, 0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    // The custom order is stored first, with the layout at plain value 1, so it is not yet in use.
    p.customOrder = custom;
    f.setPlain ("surroundLayout", 1.0f);
    f.prepareOpen (48000.0, 256);
    ASSERT_NE (p.channelOrder, custom);

    // The host's audio thread: blocks, with the layout automated to "Custom" between two.
    onOtherThread ([&]
    {
        auto buffer = makeNoise (16, 256, 7);
        juce::MidiBuffer midi;

        for (int block = 0; block < 8; ++block)
        {
            if (block == 3)
                f.parameter ("surroundLayout").setValueNotifyingHost (1.0f);

            p.processBlock (buffer, midi);
        }
    });

    EXPECT_EQ (juce::roundToInt (f.plain ("surroundLayout")), 15);
    EXPECT_NE (p.channelOrder, custom) << "the order is not applied on the audio thread";
    EXPECT_EQ (listener.total(), 0);

    // The order is applied at a poll on the message thread and reported once.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return listener.customOrder > 0; }));
    runMessageLoopFor (4 * EngineEvents::pollIntervalMs);

    EXPECT_EQ (listener.customOrder, 1);
    EXPECT_EQ (listener.offMessageThread, 0);
    EXPECT_EQ (p.channelOrder, custom);
    EXPECT_EQ (p.customOrder, custom);
    // After the apply, the renderer's channel order equals the processor's soloMuteIndex.
    EXPECT_EQ (p.renderer.channelOrder, p.soloMuteIndex);
}

TEST_F (ProcessorEvents, CustomLayoutLeftBeforeThePollAppliesNothing)
{
    const std::vector<int> custom { 2, 3, 0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    p.customOrder = custom;
    f.setPlain ("surroundLayout", 1.0f);
    const auto logicOrder = p.channelOrder;

    onOtherThread ([&]
    {
        // The layout switches to Custom and back again before any poll. The test checks that the
        // poll then applies nothing and reports nothing.
        f.parameter ("surroundLayout").setValueNotifyingHost (1.0f);
        f.setPlain ("surroundLayout", 1.0f);
    });

    runMessageLoopFor (4 * EngineEvents::pollIntervalMs);

    EXPECT_EQ (listener.customOrder, 0);
    EXPECT_EQ (p.channelOrder, logicOrder);
}

TEST_F (ProcessorEvents, CustomLayoutSetOnTheMessageThreadIsAppliedAtOnce)
{
    const std::vector<int> custom { 1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    p.customOrder = custom;

    // On the message thread the custom order is applied during the parameter change itself, but
    // its event is still delivered by the poll.
    f.setPlain ("surroundLayout", 15.0f);
    EXPECT_EQ (p.channelOrder, custom);
    EXPECT_EQ (listener.customOrder, 0) << "the event still waits for the poll";

    ASSERT_TRUE (runMessageLoopUntil ([&] { return listener.customOrder > 0; }));
    runMessageLoopFor (4 * EngineEvents::pollIntervalMs);
    EXPECT_EQ (listener.customOrder, 1);
}

TEST_F (ProcessorEvents, SavesAndServiceCallbacksFromWorkersArriveOnTheMessageThread)
{
    // The processor's status client points to the hub's listener only while the hub has listeners.
    auto* statusListener = p.apiHelper.statusCheckListener.load();
    ASSERT_NE (statusListener, nullptr) << "the hub receives status checks while it has listeners";

    onOtherThread ([&]
    {
        // Each worker call maps to one event: a save to presetsSaved (true), then status check,
        // headphone list and libraries checked.
        p.renderer.userBank.savePresetFile();
        statusListener->statusCheckCallback();
        statusListener->headphoneResourceCallback();
        statusListener->externalHeadphoneLibrariesCallback();
    });

    EXPECT_EQ (listener.total(), 0);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return listener.total() == 4; }));
    runMessageLoopFor (4 * EngineEvents::pollIntervalMs);

    EXPECT_EQ (listener.savedWritten, 1);
    EXPECT_EQ (listener.statusChecks, 1);
    EXPECT_EQ (listener.headphoneLists, 1);
    EXPECT_EQ (listener.libraryPasses, 1);
    EXPECT_EQ (listener.offMessageThread, 0);
    EXPECT_FALSE (p.presetsNotSaved.load());

    // Without listeners the client has none either, so it can tell that no one was told.
    p.events.removeListener (&listener);
    EXPECT_EQ (p.apiHelper.statusCheckListener.load(), nullptr);

    onOtherThread ([&] { p.renderer.userBank.savePresetFile(); });
    runMessageLoopFor (4 * EngineEvents::pollIntervalMs);
    EXPECT_EQ (listener.savedWritten, 1) << "a removed listener hears no more";

    p.events.addListener (&listener);
    EXPECT_EQ (p.apiHelper.statusCheckListener.load(), statusListener);
}

TEST_F (ProcessorEvents, OnlyAnAppliedStateIsReportedAsRestored)
{
    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SomethingElse"), foreign);
    const char garbage[] = "not a state";

    // Refused states leave everything, the interface's view included, as it was.
    p.setStateInformation (foreign.getData(), (int) foreign.getSize());
    p.setStateInformation (garbage, (int) sizeof (garbage));
    runMessageLoopFor (4 * EngineEvents::pollIntervalMs);
    EXPECT_EQ (listener.restores, 0);

    // An applied one is told once, at the next poll.
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (listener.restores, 0);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return listener.restores == 1; }));
    runMessageLoopFor (4 * EngineEvents::pollIntervalMs);
    EXPECT_EQ (listener.restores, 1);
    EXPECT_EQ (listener.offMessageThread, 0);
}

TEST_F (ProcessorEvents, EventsRaisedBeforeTheListenerLeftAreNotDelivered)
{
    onOtherThread ([&]
    {
        p.renderer.userBank.savePresetFile();
        p.apiHelper.statusCheckListener.load()->statusCheckCallback();
    });

    // Removing the listener before the poll throws away what was pending for it. Adding it again
    // later brings none of it back.
    p.events.removeListener (&listener);
    runMessageLoopFor (4 * EngineEvents::pollIntervalMs);
    EXPECT_EQ (listener.total(), 0);

    p.events.addListener (&listener);
    runMessageLoopFor (4 * EngineEvents::pollIntervalMs);
    EXPECT_EQ (listener.total(), 0) << "events delivered while nobody listened are gone";
}

//==================================================================================================
TEST_F (ProcessorEvents, StructuralCommandsSuspendAroundTheirChange)
{
    f.prepareOpen();

    // No stored user: the recall fails, keeps the previous profile and raises the gate.
    EXPECT_FALSE (p.recallProfile (0));
    EXPECT_TRUE (p.hrtfMissing.load());
    EXPECT_FALSE (p.isSuspended()) << "processing resumes after the command";

    // A caller's own suspension is left to the caller.
    p.suspendProcessing (true);
    // setHeadphoneEQ suspends around its change but leaves the caller's own suspension in place.
    p.setHeadphoneEQ (5);
    EXPECT_TRUE (p.isSuspended());
    p.suspendProcessing (false);

    EXPECT_EQ (p.renderer.headphoneModel.load(), 5);
    const auto amount = p.renderer.headphoneAmountIndex.load();
    const auto stereo = p.renderer.headphoneStereo.load();
    // Changing the model keeps the cached amount index and stereo flag.
    p.setHeadphoneEQ (7);
    EXPECT_EQ (p.renderer.headphoneModel.load(), 7);
    EXPECT_EQ (p.renderer.headphoneAmountIndex.load(), amount) << "the cached amount is kept";
    EXPECT_EQ (p.renderer.headphoneStereo.load(), stereo);
    EXPECT_FALSE (p.isSuspended());
}

TEST (ProcessorDoors, MetersAndHeadphoneCacheReadWhileAudioRuns)
{
    ProcessorFixture f;
    auto& p = *f.processor;
    f.prepareOpen (48000.0, 512);
    f.setPlain ("pklLimiterBypass", 0.0f);
    f.setPlain ("pklLimiterThreshold", -30.0f);
    ASSERT_DOUBLE_EQ (p.getLimiterGainReductionDb(), 0.0) << "no reduction before audio";

    std::atomic<bool> done { false };

    // The host's audio thread, automating the headphone model so the cache changes under the reader.
    std::thread audio ([&]
    {
        const auto noise = makeNoise (16, 512, 3, 0.9f);
        juce::AudioBuffer<float> buffer (16, 512);
        juce::MidiBuffer midi;

        for (int block = 0; block < 200; ++block)
        {
            if (block % 20 == 0)
                f.parameter ("headphoneModel").setValueNotifyingHost ((float) (block / 20) / 127.0f);

            buffer.makeCopyOf (noise, true);
            p.processBlock (buffer, midi);
        }

        done = true;
    });

    double deepest = 0.0;
    float loudest = 0.0f;
    int reads = 0;

    while (! done.load())
    {
        // Gain reduction must stay between -200 and 0 dB in every read taken while audio runs.
        const auto gr = p.getLimiterGainReductionDb();
        EXPECT_TRUE (gr <= 0.0 && gr >= -200.0) << gr;
        deepest = std::min (deepest, gr);

        // The meters are atomics read with relaxed loads from this thread while the audio thread
        // writes them.
        for (auto& level : p.outputLevels)
            loudest = std::max (loudest, level.load (std::memory_order_relaxed));

        EXPECT_TRUE (std::isfinite (p.momentaryLoudness.load (std::memory_order_relaxed)));
        EXPECT_TRUE (juce::isPositiveAndBelow (p.renderer.headphoneModel.load (std::memory_order_relaxed), 128));
        EXPECT_TRUE (juce::isPositiveAndBelow (p.renderer.headphoneAmountIndex.load (std::memory_order_relaxed), 6));
        ++reads;
    }

    audio.join();
    // Reads the meter once more after the join, in case the deepest reduction came after the last
    // loop read.
    deepest = std::min (deepest, p.getLimiterGainReductionDb());
    EXPECT_GT (reads, 0);
    EXPECT_LT (deepest, -1.0) << "a loud input 30 dB over the threshold is reduced";
    EXPECT_GT (loudest, 0.0f);
    EXPECT_EQ (p.renderer.headphoneModel.load(), 9) << "the last automated model";
}
}
