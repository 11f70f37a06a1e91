/*
 * Tests ComponentAttachment, which ties an AttachedComponent to a parameter of fixture.state by
 * id. ProbeControl logs every value the attachment writes and can act as a drag (begin, values,
 * end) or as a click (one value flagged as a discrete step), while HostRecorder captures what the
 * processor reports to its host. The cases cover the write on construction, how values from other
 * threads are collected and delivered on the message thread, gesture framing, clamping, equal
 * values, unknown ids and destruction with a value still pending.
 */
#include "ui/toolkit/ComponentAttachment.h"

#include "ParameterFixture.h"
#include "UiTestSupport.h"

#include <AllocationCounter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace sonoveil::test;

namespace
{
    /** A value control that records what the attachment writes and plays the user's part: a
        drag (gesture edges around values) or a click (one discrete step). */
    class ProbeControl : public AttachedComponent
    {
    public:
        // Every write is logged, even one equal to the current value, so tests can count the
        // attachment's writes; with notify the value goes back out as a discrete change.
        void setNormalizedValue (float v, bool notify) override
        {
            value = v;
            writes.push_back (v);

            if (notify)
                notifyValueChanged (v, true);
        }

        float getNormalizedValue() override { return value; }

        void beginDrag() { notifyBeginGesture(); }
        // A drag step reports a non-discrete value, so its gesture edges come only from beginDrag
        // and endDrag; click passes true, which the click test shows becomes a gesture of its own.
        void dragTo (float v) { value = v; notifyValueChanged (v, false); }
        void endDrag() { notifyEndGesture(); }
        void click (float v) { value = v; notifyValueChanged (v, true); }

        // -1 lies outside 0 to 1, so a control that was never written cannot be mistaken for one
        // holding a normalised value.
        float value = -1.0f;
        std::vector<float> writes;
    };

    struct AttachmentTest : public ::testing::Test
    {
        ParameterFixture fixture;
        ProbeControl control;
    };
}

TEST_F (AttachmentTest, ConstructionShowsTheCurrentValueAndTellsTheHostNothing)
{
    // Set before the recorder and the attachment exist, so construction is the only thing
    // measured.
    fixture.setPlain ("masterGain", -10.0f);
    HostRecorder host (fixture.processor);

    ComponentAttachment attachment (fixture.state, "masterGain", control);

    // The gain taper puts -10 dB at 5/9.
    ASSERT_EQ (control.writes.size(), 1u);
    EXPECT_NEAR (control.value, 5.0f / 9.0f, 1.0e-5f);
    EXPECT_TRUE (host.events.empty());
    // The attachment registers itself on the control exactly once.
    EXPECT_EQ (control.listeners.count (&attachment), 1u);
}

TEST_F (AttachmentTest, ValuesFromAnotherThreadReachTheControlOnceAsTheLast)
{
    ComponentAttachment attachment (fixture.state, "ambience", control);
    // Drops the write made on construction, so only values coming from the thread are counted.
    control.writes.clear();
    auto& ambience = fixture.parameter ("ambience");

    std::thread automation ([&]
    {
        // 100 values from 1/200 up to 100/200 = 0.5; only the last one should reach the control.
        for (int i = 1; i <= 100; ++i)
            ambience.setValueNotifyingHost ((float) i / 200.0f);
    });
    automation.join();

    EXPECT_TRUE (control.writes.empty()) << "nothing touches the control off the message thread";

    // A loaded machine may take a while to turn the message loop: wait for the first write,
    // then long enough that a second one would have come.
    pumpUntil ([&] { return ! control.writes.empty(); });
    pumpMessages (200);
    // Exactly one write: all the pending values collapse into the latest.
    ASSERT_EQ (control.writes.size(), 1u);
    EXPECT_NEAR (control.value, 0.5f, 1.0e-6f);
}

TEST_F (AttachmentTest, AValueSetOnTheMessageThreadWinsOverOneStillPending)
{
    ComponentAttachment attachment (fixture.state, "ambience", control);
    auto& ambience = fixture.parameter ("ambience");

    // This value is left pending for the timer.
    std::thread automation ([&] { ambience.setValueNotifyingHost (0.25f); });
    automation.join();

    // On the message thread the write happens at once, and it has to supersede the pending 0.25.
    ambience.setValueNotifyingHost (0.75f);
    EXPECT_FLOAT_EQ (control.value, 0.75f);

    control.writes.clear();
    // Pumping gives the timer its turn; no write afterwards shows the older pending value was
    // dropped.
    pumpMessages (200);
    EXPECT_TRUE (control.writes.empty());
    EXPECT_FLOAT_EQ (control.value, 0.75f);
}

TEST_F (AttachmentTest, OffTheMessageThreadAChangeNeitherAllocatesNorPostsAnything)
{
    ComponentAttachment attachment (fixture.state, "ambience", control);
    long allocations = -1;
    // Built outside the thread, so creating the String does not count as an allocation of the
    // callback.
    const juce::String id ("ambience");

    std::thread audio ([&]
    {
        ScopedAllocationCount count;
        for (int i = 0; i < 100; ++i)
            attachment.parameterChanged (id, (float) i); // plain percent
        allocations = count.count();
    });
    audio.join();

    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (control.value - 0.99f) < 1.0e-6f; }, 2000))
        << "the last value arrives with the next tick of the pending-value timer";
}

TEST_F (AttachmentTest, ADragGivesOneGestureAroundItsValues)
{
    ComponentAttachment attachment (fixture.state, "ambience", control);
    HostRecorder host (fixture.processor);

    control.beginDrag();
    for (auto v : { 0.1f, 0.2f, 0.3f, 0.4f })
        control.dragTo (v);
    control.endDrag();

    // Values print with four decimals; the gesture edges surround the drag values once, not each
    // value separately.
    const std::vector<juce::String> expected { "b:ambience", "v:ambience=0.1000", "v:ambience=0.2000",
                                               "v:ambience=0.3000", "v:ambience=0.4000", "e:ambience" };
    EXPECT_EQ (host.events, expected);
    EXPECT_FLOAT_EQ (fixture.parameter ("ambience").getValue(), 0.4f);
}

TEST_F (AttachmentTest, AClickIsOneGestureHoldingOneValueAndAnEqualValueSendsNothing)
{
    ComponentAttachment attachment (fixture.state, "ambience", control);
    HostRecorder host (fixture.processor);

    control.click (0.6f);
    const std::vector<juce::String> expected { "b:ambience", "v:ambience=0.6000", "e:ambience" };
    EXPECT_EQ (host.events, expected);

    host.events.clear();
    // Repeating the current value, as a click or as a drag step, produces neither a gesture nor a
    // value change.
    control.click (0.6f);
    control.dragTo (0.6f);
    EXPECT_TRUE (host.events.empty());
}

TEST_F (AttachmentTest, PlainValuesOutsideTheRangeShowAsTheEnds)
{
    ComponentAttachment attachment (fixture.state, "masterGain", control);

    // Plain values past either end clamp to 1 or 0 instead of leaving the 0 to 1 range.
    attachment.parameterChanged ("masterGain", 40.0f);
    EXPECT_FLOAT_EQ (control.value, 1.0f);
    attachment.parameterChanged ("masterGain", -400.0f);
    EXPECT_FLOAT_EQ (control.value, 0.0f);

    // The taper's pieces meet where the level scale puts them.
    attachment.parameterChanged ("masterGain", 0.0f);
    // 0 dB lies at 7/9 of the control's travel.
    EXPECT_NEAR (control.value, 7.0f / 9.0f, 1.0e-5f);
}

TEST_F (AttachmentTest, AnEqualValueLeavesTheControlUntouched)
{
    ComponentAttachment attachment (fixture.state, "ambience", control);
    control.writes.clear();

    // Reads the stored plain value directly, so the callback gets exactly the value the control
    // already shows.
    const auto current = fixture.state.getRawParameterValue ("ambience")->load();
    attachment.parameterChanged ("ambience", current);
    EXPECT_TRUE (control.writes.empty());
}

TEST_F (AttachmentTest, AnUnknownIdDoesNothing)
{
    HostRecorder host (fixture.processor);
    // No parameter matches this id, so construction writes nothing and the control's gestures and
    // clicks have nothing to reach.
    ComponentAttachment attachment (fixture.state, "noSuchParameter", control);

    EXPECT_TRUE (control.writes.empty());
    control.beginDrag();
    control.click (0.3f);
    control.endDrag();
    attachment.parameterChanged ("noSuchParameter", 1.0f);
    EXPECT_TRUE (control.writes.empty());
    EXPECT_TRUE (host.events.empty());
}

TEST_F (AttachmentTest, AnAttachmentDestroyedWithAValuePendingLeavesTheControlAlone)
{
    auto attachment = std::make_unique<ComponentAttachment> (fixture.state, "ambience", control);
    control.writes.clear();

    // Leaves 0.9 pending for the timer.
    std::thread automation ([&] { fixture.parameter ("ambience").setValueNotifyingHost (0.9f); });
    automation.join();

    // Destroyed before the message loop runs: the attachment must unregister, and the pending
    // value must never reach the control afterwards.
    attachment.reset();
    EXPECT_TRUE (control.listeners.empty());
    pumpMessages (200);
    EXPECT_TRUE (control.writes.empty());
}

TEST_F (AttachmentTest, TwoControlsOnOneParameterFollowEachOther)
{
    ProbeControl other;
    ComponentAttachment first (fixture.state, "room", control);
    ComponentAttachment second (fixture.state, "room", other);
    HostRecorder host (fixture.processor);

    // One plain step of the room parameter in normalised form.
    const auto step = fixture.parameter ("room").convertTo0to1 (1.0f);
    control.click (step);

    // The click updates the parameter through the first attachment, and that change reaches the
    // second control at once on the message thread.
    EXPECT_FLOAT_EQ (other.value, step);
    // The host sees a single value change although two controls are attached.
    EXPECT_EQ (host.count ('v'), 1);
}
