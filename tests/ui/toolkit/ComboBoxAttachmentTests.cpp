/*
 * Tests ComboBoxAttachment binding the surroundLayout parameter to a ComboBox whose item index
 * equals the parameter's plain value. The fixture builds the box and listens to it itself, so
 * tests see what the box's other listeners are told, while HostRecorder shows what reaches the
 * host. The cases check the first sync on construction, the gesture a user's choice makes, and
 * that changes from another thread wait for a timer on the message thread without allocating or
 * locking.
 */
#include "ui/toolkit/ComboBoxAttachment.h"

#include "ParameterFixture.h"
#include "UiTestSupport.h"

#include <AllocationCounter.h>

#include <gtest/gtest.h>

#include <thread>

using namespace sonoveil::test;

namespace
{
    /** The layout box's shape: sixteen items under headings, item index = "surroundLayout". */
    struct LayoutBoxFixture : public ::testing::Test, public juce::ComboBox::Listener
    {
        ParameterFixture fixture;
        juce::RangedAudioParameter& layout = fixture.parameter ("surroundLayout");
        juce::ComboBox box;
        std::vector<int> heard;   // what the box's other listeners were told

        LayoutBoxFixture()
        {
            // Headings before every fourth item are not items, so item indexes still run 0 to 15
            // while item ids run 1 to 16.
            for (int item = 0; item < 16; ++item)
            {
                if (item % 4 == 0)
                    box.addSectionHeading ("Heading " + juce::String (item));

                box.addItem ("Layout " + juce::String (item), item + 1);
            }

            // Registered before any attachment exists, so the attachment's own updates of the box
            // are recorded in heard.
            box.addListener (this);
        }

        ~LayoutBoxFixture() override { box.removeListener (this); }

        void comboBoxChanged (juce::ComboBox*) override { heard.push_back (box.getSelectedItemIndex()); }
    };
}

TEST_F (LayoutBoxFixture, TheBoxShowsTheParameterAndASelectionIsOneGesture)
{
    // Set before the recorder and the attachment exist, so only the construction itself is
    // measured.
    fixture.setPlain ("surroundLayout", 9.0f);
    HostRecorder host (fixture.processor);
    ComboBoxAttachment attachment (layout, box);

    EXPECT_EQ (box.getSelectedItemIndex(), 9);
    EXPECT_EQ (heard, std::vector<int> { 9 }) << "the box's listeners hear of it at once";
    EXPECT_TRUE (host.events.empty()) << "binding writes nothing back";

    fixture.setPlain ("surroundLayout", 15.0f);
    EXPECT_EQ (box.getSelectedItemIndex(), 15);

    // The same value again leaves the box alone; a user's choice is one gesture.
    heard.clear();
    fixture.setPlain ("surroundLayout", 15.0f);
    EXPECT_TRUE (heard.empty());
    // Cleared so only the events of the user's selection remain.
    host.events.clear();
    // The synchronous notification makes the attachment respond within this call, so the events
    // are in place for the check; the expected value string uses four decimals.
    box.setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ (host.events, (std::vector<juce::String> { "b:surroundLayout", "v:surroundLayout=" + juce::String (layout.convertTo0to1 (2.0f), 4),
                                                         "e:surroundLayout" }));
    // Turning the normalised value back into a plain value and rounding it recovers the item index
    // 2.
    EXPECT_EQ (juce::roundToInt (layout.convertFrom0to1 (layout.getValue())), 2);
    EXPECT_EQ (heard, std::vector<int> { 2 });
}

TEST_F (LayoutBoxFixture, OffTheMessageThreadAChangeWaitsForTheTimerWithoutAllocatingOrLocking)
{
    ComboBoxAttachment attachment (layout, box);
    const auto start = box.getSelectedItemIndex();
    // -1 means not measured, so if the thread never stores its counts the checks fail.
    long allocations = -1, locks = -1;

    std::thread audio ([&]
    {
        ScopedAllocationCount count;
        // i % 16 walks through every item; the last i is 99 and 99 % 16 = 3.
        for (int i = 0; i < 100; ++i)
            attachment.parameterValueChanged (0, layout.convertTo0to1 ((float) (i % 16)));   // ends on 3
        allocations = count.count();
        locks = count.lockCount();
    });
    audio.join();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    // Right after the thread ends the box still shows what it showed before.
    EXPECT_EQ (box.getSelectedItemIndex(), start) << "nothing reaches the box from that thread";

    // Only the message loop delivers the last value; up to 2000 ms are allowed for a slow machine.
    EXPECT_TRUE (pumpUntil ([&] { return box.getSelectedItemIndex() == 3; }, 2000));
    // Extra pumping lets the box notify its listeners, so heard's last entry is the deferred
    // value.
    pumpMessages (100);
    EXPECT_EQ (heard.back(), 3);
}
