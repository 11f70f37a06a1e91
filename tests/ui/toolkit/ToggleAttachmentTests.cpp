/*
 * Tests ToggleAttachment, which binds a toggling button to a parameter. The fixture supplies the
 * channelMute_3 parameter and a button that counts its onClick calls. The tests check that
 * parameter changes on the message thread reach the button at once and fire its click listeners,
 * and that a click becomes one begin/value/end gesture. They also check that changes from another
 * thread neither allocate nor lock and arrive later through the message loop, and that the shared
 * PendingValueTimer runs faster only while values keep arriving.
 */
#include "ui/toolkit/ToggleAttachment.h"

#include "ParameterFixture.h"
#include "UiTestSupport.h"

#include <AllocationCounter.h>

#include <gtest/gtest.h>

#include <thread>

using namespace sonoveil::test;

namespace
{
    struct ToggleFixture : public ::testing::Test
    {
        ParameterFixture fixture;
        juce::RangedAudioParameter& mute = fixture.parameter ("channelMute_3");
        juce::TextButton toggle;
        // Counts onClick calls, which the attachment fires when it applies a parameter value as
        // well as when the user clicks.
        int clicks = 0;

        ToggleFixture()
        {
            toggle.setClickingTogglesState (true);
            toggle.onClick = [this] { ++clicks; };
        }
    };
}

TEST_F (ToggleFixture, TheToggleFollowsTheParameterAsIfClickedAndAClickIsOneGesture)
{
    fixture.setPlain ("channelMute_3", 1.0f);
    HostRecorder host (fixture.processor);
    ToggleAttachment attachment (mute, toggle);

    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (clicks, 1) << "the button's listeners react to the parameter's value";
    EXPECT_TRUE (host.events.empty()) << "binding writes nothing back";

    // On the message thread the toggle follows at once.
    fixture.setPlain ("channelMute_3", 0.0f);
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_EQ (clicks, 2);

    host.events.clear();
    toggle.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (host.events, (std::vector<juce::String> { "b:channelMute_3", "v:channelMute_3=1.0000", "e:channelMute_3" }));
    EXPECT_EQ (mute.getValue(), 1.0f);

    // A toggle set to the parameter's own value sends nothing.
    host.events.clear();
    // The click left mute at 1, so a toggle state of true matches it and no gesture is written.
    toggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (host.events.empty());
}

TEST_F (ToggleFixture, OffTheMessageThreadAChangeWaitsForTheTimerWithoutAllocatingOrLocking)
{
    ToggleAttachment attachment (mute, toggle);
    ASSERT_FALSE (toggle.getToggleState());
    long allocations = -1, locks = -1;

    std::thread audio ([&]
    {
        ScopedAllocationCount count;
        for (int i = 0; i < 100; ++i)
            attachment.parameterValueChanged (0, (float) (i % 2));   // ends on 1
        allocations = count.count();
        locks = count.lockCount();
    });
    audio.join();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_FALSE (toggle.getToggleState()) << "nothing reaches the button from that thread";

    // The last value arrives once, through the message loop.
    const auto before = clicks;
    EXPECT_TRUE (pumpUntil ([&] { return toggle.getToggleState(); }, 2000));
    // Extra pumping after the toggle turns on checks that no earlier queued value is delivered a
    // second time.
    pumpMessages (100);
    EXPECT_EQ (clicks, before + 1);
}

TEST_F (ToggleFixture, ThePendingValueTimerHurriesOnlyWhileValuesArrive)
{
    using sonoveil::detail::PendingValueTimer;
    ToggleAttachment attachment (mute, toggle);
    const juce::SharedResourcePointer<PendingValueTimer> timer;
    EXPECT_EQ (timer->getIntervalMs(), PendingValueTimer::restingIntervalMs) << "nothing has arrived";

    std::thread ([&] { attachment.parameterValueChanged (0, 1.0f); }).join();
    ASSERT_TRUE (pumpUntil ([&] { return toggle.getToggleState(); }, 2000));
    EXPECT_EQ (timer->getIntervalMs(), PendingValueTimer::intervalMs) << "a value came: more may follow";

    EXPECT_TRUE (pumpUntil ([&] { return timer->getIntervalMs() == PendingValueTimer::restingIntervalMs; }, 2000))
        << "a tick that finds nothing rests again";
}
