/*
 * Checks the layout tables and helpers: slot labels, option text and groups, channel orders per
 * layout and channel count, and mapping host buses to input options. It also checks the bus
 * acceptance rule, gain and solo/mute indices, speaker ranks, and how ProcessingSuspender scopes
 * nest. An order maps host channel j to a speaker slot, and the tests compare the labels of the
 * first group-channel entries with expected strings. Layout 15, Custom, leaves an order untouched,
 * while out-of-range values fall back to group 0 or the identity order. SuspendingProcessor
 * rebuilds an operation whose parameter reaction opens a second suspending scope.
 */
#include <BareProcessor.h>

#include "engine/ProcessingSuspender.h"
#include "engine/SonoveilLayouts.h"
#include "engine/SonoveilParameters.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
using namespace sonoveil;
using Set = juce::AudioChannelSet;

// Joins the slot labels of host channels 0 to count-1. order[j] is the slot of host channel j.
juce::String labelsOf (const std::vector<int>& order, int count)
{
    juce::StringArray labels;

    for (int j = 0; j < count; ++j)
        labels.add (getSpeakerSlotLabel (order[(size_t) j]));

    return labels.joinIntoString (" ");
}

// Fills a fresh vector with the order for the layout at the given channel count.
std::vector<int> orderFor (int layout, int count)
{
    std::vector<int> order;
    getChannelOrderForLayout (order, layout, count);
    return order;
}

TEST (SpeakerSlots, LabelsInSlotOrder)
{
    juce::StringArray labels;

    for (int slot = 0; slot < numSpeakerSlots; ++slot)
        labels.add (getSpeakerSlotLabel (slot));

    EXPECT_EQ (labels.joinIntoString (" "), "L R C LFE Ls Rs Lrs Rrs Lw Rw Ltf Rtf Ltm Rtm Ltr Rtr");
    // Slots outside 0 to 15 have an empty label.
    EXPECT_EQ (getSpeakerSlotLabel (-1), "");
    EXPECT_EQ (getSpeakerSlotLabel (16), "");
}

// One layout option: its value, its option text, its group, and the number of host channels that
// group carries.
struct LayoutRow
{
    int value;
    const char* text;
    int group;
    int groupChannels;
    const char* hostChannels; // the loudspeakers of host channels 1, 2, ... with the 16-channel table
};

// Value 15, Custom, has no row because it has no fixed order. Value 16 has empty text but the
// sixteen-channel order.
const LayoutRow layoutRows[] = {
    { 0, "Stereo", 0, 2, "L R" },
    { 1, "5.1 Logic", 3, 6, "L R Ls Rs C LFE" },
    { 2, "5.1 Film", 3, 6, "L C R Ls Rs LFE" },
    { 3, "5.1 SMPTE", 3, 6, "L R C LFE Ls Rs" },
    { 4, "7.1 Logic", 7, 8, "L R Lrs Rrs Ls Rs C LFE" },
    { 5, "7.1 Film", 7, 8, "L C R Ls Rs Lrs Rrs LFE" },
    { 6, "7.1 Meridel Bus", 7, 8, "L R C LFE Ls Rs Lrs Rrs" },
    { 7, "7.1 SMPTE", 7, 8, "L R C LFE Ls Rs Lrs Rrs" },
    { 8, "7.1.2 Logic", 11, 10, "L R Lrs Rrs Ls Rs C LFE Ltm Rtm" },
    { 9, "7.1.2 Film", 11, 10, "L C R Ls Rs Lrs Rrs LFE Ltm Rtm" },
    { 10, "7.1.2 Meridel Bus", 11, 10, "L R C LFE Ls Rs Lrs Rrs Ltm Rtm" },
    { 11, "7.1.2 SMPTE", 11, 10, "L R C LFE Ls Rs Lrs Rrs Ltm Rtm" },
    { 12, "7.1.4 Logic", 13, 12, "L R Lrs Rrs Ls Rs C LFE Ltf Rtf Ltr Rtr" },
    { 13, "7.1.4 SMPTE", 13, 12, "L R C LFE Ls Rs Lrs Rrs Ltf Rtf Ltr Rtr" },
    { 14, "7.1.6 SMPTE", 14, 14, "L R C LFE Ls Rs Lrs Rrs Ltf Rtf Ltm Rtm Ltr Rtr" },
    { 16, "", 14, 16, "L R C LFE Ls Rs Lrs Rrs Lw Rw Ltf Rtf Ltm Rtm Ltr Rtr" },
};

TEST (LayoutOptions, TextGroupAndSixteenChannelOrderOfEveryLayout)
{
    for (const auto& row : layoutRows)
    {
        SCOPED_TRACE (row.value);
        EXPECT_EQ (getLayoutOptionText (row.value), row.text);
        EXPECT_EQ ((int) getLayoutGroup (row.value), row.group);

        // The order always has 16 entries, but only the group's channels are compared with the
        // expected labels.
        const auto order = orderFor (row.value, 16);
        ASSERT_EQ (order.size(), 16u);
        EXPECT_EQ (labelsOf (order, row.groupChannels), row.hostChannels);

        // Every host channel lands on a different slot.
        EXPECT_TRUE (std::is_permutation (order.begin(), order.end(), makeIdentityOrder().begin()));
    }

    EXPECT_EQ (getLayoutOptionText (15), "Custom");
    // Values beyond the options, in either direction, have empty text.
    EXPECT_EQ (getLayoutOptionText (17), "");
    EXPECT_EQ (getLayoutOptionText (-1), "");
}

// Each section must start right after the previous one ends, starting at 0 and ending at
// numLayoutItems - 1, so there is no gap or overlap.
TEST (LayoutOptions, SectionsCoverEveryItemOnce)
{
    int next = 0;

    for (const auto& section : layoutSections)
    {
        EXPECT_EQ (section.firstLayout, next) << section.heading;
        next = section.lastLayout + 1;
    }

    EXPECT_EQ (next, numLayoutItems);
    EXPECT_STREQ (layoutSections[0].heading, "Stereo");
    EXPECT_STREQ (layoutSections[1].heading, "Horizontal Plane");
    EXPECT_STREQ (layoutSections[2].heading, "With Heights");
}

TEST (LayoutGroups, EveryValue)
{
    // Indexed by layout value. Custom (15) falls to group 0, like values out of range.
    const int expected[] = { 0, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 13, 13, 14, 0, 14 };

    for (int value = 0; value <= 16; ++value)
        EXPECT_EQ ((int) getLayoutGroup (value), expected[value]) << value;

    EXPECT_EQ ((int) getLayoutGroup (-1), 0);
    EXPECT_EQ ((int) getLayoutGroup (17), 0);
}

TEST (LayoutGroups, GroupAndChannelsOfEachInputOption)
{
    struct Case { int option; int group; int channels; };
    // Options 1 and 6 take their group's numbers. Custom (15) and 99 fall back to stereo with 2
    // channels.
    const Case cases[] = { { 0, 0, 2 }, { 3, 3, 6 }, { 1, 3, 6 }, { 7, 7, 8 }, { 6, 7, 8 }, { 11, 11, 10 },
                           { 13, 13, 12 }, { 14, 14, 14 }, { 16, 14, 16 }, { 15, 0, 2 }, { 99, 0, 2 } };

    for (const auto& c : cases)
    {
        const auto result = getGroupAndCountForInputOption (c.option);
        EXPECT_EQ ((int) result.group, c.group) << c.option;
        EXPECT_EQ (result.channels, c.channels) << c.option;
    }
}

// Expected entries 8 to 15 of the order for this layout and channel count.
struct HeightCase
{
    int layout;
    int count;
    std::array<int, 8> entries8to15;
};

TEST (ChannelOrder, HeightEntriesDependOnTheCount)
{
    const std::array<int, 8> identity { 8, 9, 10, 11, 12, 13, 14, 15 };
    // For example, layout 8 at 16 channels gives Ltm and Rtm their slots 12 and 13. At 14 channels
    // the same two channels get 10 and 11, their places in the fourteen-name list.
    const HeightCase cases[] = {
        { 8, 16, { 12, 13, 8, 9, 10, 11, 14, 15 } },
        { 11, 16, { 12, 13, 8, 9, 10, 11, 14, 15 } },
        { 9, 14, { 10, 11, 8, 9, 12, 13, 14, 15 } },
        { 10, 14, { 10, 11, 8, 9, 12, 13, 14, 15 } },
        { 11, 10, identity },
        { 8, 12, identity },
        { 12, 16, { 10, 11, 14, 15, 8, 9, 12, 13 } },
        { 13, 16, { 10, 11, 14, 15, 8, 9, 12, 13 } },
        { 12, 14, { 8, 9, 12, 13, 10, 11, 14, 15 } },
        { 13, 12, identity },
        { 13, 2, identity },
        { 14, 16, { 10, 11, 12, 13, 14, 15, 8, 9 } },
        { 14, 14, identity },
        { 14, 12, identity },
        { 7, 16, identity },
        { 0, 16, identity },
        { 16, 16, identity },
        { 16, 14, identity },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "layout " << c.layout << ", count " << c.count);
        const auto order = orderFor (c.layout, c.count);
        ASSERT_EQ (order.size(), 16u);
        EXPECT_EQ (std::vector<int> (order.begin() + 8, order.end()),
                   std::vector<int> (c.entries8to15.begin(), c.entries8to15.end()));
        // The front eight never depend on the count.
        const auto full = orderFor (c.layout, 16);
        EXPECT_EQ (std::vector<int> (order.begin(), order.begin() + 8), std::vector<int> (full.begin(), full.begin() + 8));
    }
}

TEST (ChannelOrder, FourteenChannelListNamesHeightsByPosition)
{
    // Positions 8 to 13 of the fourteen-name list are Ltf Rtf Ltm Rtm Ltr Rtr.
    const juce::StringArray fourteen { "L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs", "Ltf", "Rtf", "Ltm", "Rtm", "Ltr", "Rtr" };
    // Names each height entry from position 8 up through the fourteen-name list, for orders built
    // at count 14.
    const auto heightsOf = [&] (int layout, int channels)
    {
        const auto order = orderFor (layout, 14);
        juce::StringArray labels;

        for (int j = 8; j < channels; ++j)
            labels.add (fourteen[order[(size_t) j]]);

        return labels.joinIntoString (" ");
    };

    EXPECT_EQ (heightsOf (11, 10), "Ltm Rtm");
    EXPECT_EQ (heightsOf (13, 12), "Ltf Rtf Ltr Rtr");
    EXPECT_EQ (heightsOf (14, 14), "Ltf Rtf Ltm Rtm Ltr Rtr");
}

TEST (ChannelOrder, CustomLeavesTheOrderAndStrayValuesGiveIdentity)
{
    std::vector<int> order { 3, 1, 2 };
    // Custom keeps the given order exactly, even one of only three entries.
    getChannelOrderForLayout (order, 15, 16);
    EXPECT_EQ (order, (std::vector<int> { 3, 1, 2 }));

    for (int layout : { -1, 17, 1000 })
    {
        std::vector<int> stray (20, 7);
        // A stray layout replaces the 20-entry vector with the identity order, whatever its
        // previous size.
        getChannelOrderForLayout (stray, layout, 16);
        EXPECT_EQ (stray, makeIdentityOrder()) << layout;
    }

    // Layout 8 with the processor's count puts host channels 9 and 10 on Ltm and Rtm.
    const auto order8 = orderFor (8, 16);
    EXPECT_EQ (order8[8], (int) slotLtm);
    EXPECT_EQ (order8[9], (int) slotRtm);
}

struct BusCase
{
    const char* name;
    Set set;
    int option;
    int channels;
};

// In this table, sets with the same channel count get the same option. Counts other than 2, 6, 8,
// 10, 12, 14 and 16 fall back to stereo.
TEST (InputOption, FromEachHostBus)
{
    const BusCase cases[] = {
        { "stereo", Set::stereo(), 0, 2 },
        { "discrete 2", Set::discreteChannels (2), 0, 2 },
        { "mono", Set::mono(), 0, 2 },
        { "disabled", Set::disabled(), 0, 2 },
        { "quadraphonic", Set::quadraphonic(), 0, 2 },
        { "5.0", Set::create5point0(), 0, 2 },
        { "5.1", Set::create5point1(), 3, 6 },
        { "6.0", Set::create6point0(), 3, 6 },
        { "discrete 6", Set::discreteChannels (6), 3, 6 },
        { "7.0", Set::create7point0(), 0, 2 },
        { "7.1", Set::create7point1(), 7, 8 },
        { "7.1 SDDS", Set::create7point1SDDS(), 7, 8 },
        { "discrete 8", Set::discreteChannels (8), 7, 8 },
        { "7.0.2", Set::create7point0point2(), 0, 2 },
        { "7.1.2", Set::create7point1point2(), 11, 10 },
        { "5.1.4", Set::create5point1point4(), 11, 10 },
        { "discrete 10", Set::discreteChannels (10), 11, 10 },
        { "7.0.4", Set::create7point0point4(), 0, 2 },
        { "7.1.4", Set::create7point1point4(), 13, 12 },
        { "discrete 12", Set::discreteChannels (12), 13, 12 },
        { "7.1.6", Set::create7point1point6(), 14, 14 },
        { "discrete 14", Set::discreteChannels (14), 14, 14 },
        { "9.1.6", Set::create9point1point6(), 16, 16 },
        { "discrete 16", Set::discreteChannels (16), 16, 16 },
        { "discrete 18", Set::discreteChannels (18), 0, 2 },
    };

    for (const auto& c : cases)
    {
        const auto result = getInputOptionForChannelSet (c.set);
        EXPECT_EQ (result.inputOption, c.option) << c.name;
        EXPECT_EQ (result.activeChannels, c.channels) << c.name;
        // Each result's channel count agrees with what the option's group reports.
        EXPECT_EQ (getGroupAndCountForInputOption (result.inputOption).channels, c.channels) << c.name;
    }
}

TEST (InputOption, DefaultLayoutOfEachOption)
{
    const std::pair<int, int> cases[] = { { 0, 0 }, { 3, 3 }, { 7, 7 }, { 11, 11 }, { 13, 13 }, { 14, 14 }, { 16, 11 } };

    for (const auto& [option, layout] : cases)
        EXPECT_EQ (getDefaultLayoutForInputOption (option), layout) << option;
}

struct AcceptCase
{
    const char* name;
    Set input;
    Set output;
    bool accepted;
};

TEST (BusRule, AcceptedAndRefusedLayouts)
{
    const auto discrete = [] (int n) { return Set::discreteChannels (n); };
    // Accepted inputs are 2, 6, 8, 10, 12, 14 or 16 channels, going either to stereo or to the
    // same set. 5.1 into 6.0 is refused even though both have six channels.
    const AcceptCase cases[] = {
        { "1 in", Set::mono(), Set::stereo(), false },
        { "3 in", Set::createLCR(), Set::stereo(), false },
        { "4 in", Set::quadraphonic(), Set::stereo(), false },
        { "4 in to same", Set::quadraphonic(), Set::quadraphonic(), false },
        { "5 in", Set::create5point0(), Set::stereo(), false },
        { "7 in", Set::create7point0(), Set::stereo(), false },
        { "18 in", discrete (18), discrete (18), false },
        { "no input", Set::disabled(), Set::stereo(), false },
        { "no output", Set::stereo(), Set::disabled(), false },
        { "2 in 2 out", Set::stereo(), Set::stereo(), true },
        { "6 in 2 out", Set::create5point1(), Set::stereo(), true },
        { "6 in 6 out", Set::create5point1(), Set::create5point1(), true },
        { "6 in 8 out", Set::create5point1(), Set::create7point1(), false },
        { "6 in other 6 out", Set::create5point1(), Set::create6point0(), false },
        { "6 in mono out", Set::create5point1(), Set::mono(), false },
        { "8 in 2 out", Set::create7point1(), Set::stereo(), true },
        { "10 in 2 out", Set::create7point1point2(), Set::stereo(), true },
        { "12 in 12 out", Set::create7point1point4(), Set::create7point1point4(), true },
        { "14 in 2 out", Set::create7point1point6(), Set::stereo(), true },
        { "16 in 16 out", Set::create9point1point6(), Set::create9point1point6(), true },
        { "16 discrete in 16 discrete out", discrete (16), discrete (16), true },
        { "16 in 2 out", Set::create9point1point6(), Set::stereo(), true },
        { "16 in 14 out", Set::create9point1point6(), Set::create7point1point6(), false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (isBusesLayoutSupported (c.input, c.output), c.accepted) << c.name;

        // The BusesLayout overload must agree with the two-set overload for the same pair.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (isBusesLayoutSupported (layout), c.accepted) << c.name << " (buses layout)";
    }
}

TEST (BusRule, LayoutWithoutABusIsRefused)
{
    juce::AudioProcessor::BusesLayout inputOnly, outputOnly;
    inputOnly.inputBuses.add (Set::stereo());
    outputOnly.outputBuses.add (Set::stereo());

    EXPECT_FALSE (isBusesLayoutSupported (inputOnly));
    EXPECT_FALSE (isBusesLayoutSupported (outputOnly));
    // A layout missing either bus is refused, and so is a layout with no buses.
    EXPECT_FALSE (isBusesLayoutSupported (juce::AudioProcessor::BusesLayout {}));
}

TEST (ChannelParameters, MeridelBusGainFollowsTheInputsTabStrip)
{
    // The inputs tab shows host channels in this order in the two bus layouts.
    const int displayOrder[] = { 1, 3, 2, 5, 6, 7, 8, 4, 9, 10, 11, 12, 13, 14, 15, 16 };

    for (int layout : { 6, 10 })
        for (int strip = 0; strip < 16; ++strip)
            EXPECT_EQ (getGainIndex (displayOrder[strip] - 1, layout), strip) << "layout " << layout;

    // Host channel 4 of layout 6 carries the LFE: gain "channelGain_8", solo "channelSolo_4".
    EXPECT_EQ (getGainIndex (3, 6) + 1, 8);
    EXPECT_EQ (getGainIndex (1, 6) + 1, 3);
    // order[3] is the LFE slot 3, so the solo index is 3 and the parameter number is 4.
    EXPECT_EQ (getSoloMuteIndex (orderFor (6, 16)[3], 6, 16) + 1, 4);

    // In these layouts the gain index is simply the host channel.
    for (int layout : { 0, 3, 5, 7, 11, 14, 15 })
        for (int channel = 0; channel < 16; ++channel)
            EXPECT_EQ (getGainIndex (channel, layout), channel) << "layout " << layout;
}

TEST (ChannelParameters, SoloFollowsTheLoudspeakerWhateverTheHostChannel)
{
    // The left surround answers to "channelSolo_5" in every layout that has one.
    for (int layout = 1; layout <= 14; ++layout)
    {
        const auto order = orderFor (layout, 16);
        const auto channels = getGroupAndCountForInputOption (getLayoutGroup (layout)).channels;
        int matches = 0;

        for (int j = 0; j < channels; ++j)
            if (getSoloMuteIndex (order[(size_t) j], layout, 16) == (int) slotLs)
                ++matches;

        EXPECT_EQ (matches, 1) << layout;
    }
}

TEST (ChannelParameters, CustomOrderPositionsBecomeSlots)
{
    struct Case { int entry; int inputOption; int expectedSlot; };
    const Case cases[] = {
        // 7.1.2 input: positions 8, 9 are Ltm, Rtm.
        { 8, 11, slotLtm }, { 9, 11, slotRtm }, { 12, 11, slotRtr },
        // 7.1.4 input: 8, 9 Ltf Rtf; 10 Ltr; 11 and above Rtr.
        { 8, 13, slotLtf }, { 9, 13, slotRtf }, { 10, 13, slotLtr }, { 11, 13, slotRtr }, { 15, 13, slotRtr },
        // 7.1.6 input: positions 8 to 13 are Ltf to Rtr.
        { 8, 14, slotLtf }, { 11, 14, slotRtm }, { 13, 14, slotRtr }, { 14, 14, slotRtr },
        // Sixteen channels and the small inputs keep the entry.
        { 8, 16, slotLw }, { 13, 16, slotRtm }, { 9, 7, slotRw }, { 8, 0, slotLw },
        // Entries below 8 are slots already.
        { 4, 13, slotLs }, { 3, 11, slotLFE },
        // A damaged order names no slot.
        { -1, 13, -1 }, { 16, 16, -1 }, { 20, 7, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getSoloMuteIndex (c.entry, 15, c.inputOption), c.expectedSlot)
            << "entry " << c.entry << ", option " << c.inputOption;

    // Fixed layouts never convert: the entry is the slot.
    EXPECT_EQ (getSoloMuteIndex (8, 13, 13), (int) slotLw);
    EXPECT_EQ (getSoloMuteIndex (10, 11, 11), (int) slotLtf);
}

TEST (ChannelParameters, TwelveChannelCustomOrderSolosTheRearHeights)
{
    std::vector<int> custom { 10, 11, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 0, 0, 0, 0 };

    // Under 7.1.4, entries 10 and 11 become Ltr and Rtr, slots 14 and 15, so the parameter numbers
    // are 15 and 16.
    EXPECT_EQ (getSoloMuteIndex (custom[0], 15, 13) + 1, 15);
    EXPECT_EQ (getSoloMuteIndex (custom[1], 15, 13) + 1, 16);
}

TEST (SpeakerRanks, SixteenChannelInputRanksWidesLast)
{
    auto ranks = makeIdentityOrder();
    // In the sixteen-channel order, slots Lw and Rw rank 14 and 15 and the height slots move down
    // to ranks 8 to 13.
    updateSpeakerRanks (ranks, orderFor (16, 16), 16);
    EXPECT_EQ (ranks, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 14, 15, 8, 9, 10, 11, 12, 13 }));

    // A custom order on sixteen channels ranks each host channel by its loudspeaker.
    std::vector<int> custom { 8, 9, 10, 0, 1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 14, 15 };
    // Host channel 0 plays Lw and so ranks 14, channel 1 plays Rw and ranks 15, and channel 2
    // plays Ltf and ranks 8.
    updateSpeakerRanks (ranks, custom, 16);
    EXPECT_EQ (ranks, (std::vector<int> { 14, 15, 8, 0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13 }));
}

TEST (SpeakerRanks, SmallerInputsCopyTheirChannelsAndKeepTheRest)
{
    std::vector<int> ranks (16, -7);
    const std::vector<int> custom { 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 12, 13, 14, 15 };

    // The third argument acts as an input option: 13 copies 12 entries, 14 copies 14, and 0 copies
    // 2. Ranks beyond those keep their old values.
    updateSpeakerRanks (ranks, custom, 13);
    EXPECT_EQ (ranks, (std::vector<int> { 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -7, -7, -7, -7 }));

    std::fill (ranks.begin(), ranks.end(), -7);
    updateSpeakerRanks (ranks, custom, 14);
    EXPECT_EQ (ranks[13], 13);
    EXPECT_EQ (ranks[14], -7);

    std::fill (ranks.begin(), ranks.end(), -7);
    updateSpeakerRanks (ranks, custom, 0);
    EXPECT_EQ (ranks, (std::vector<int> { 11, 10, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7 }));

    // A damaged entry is copied, never used as a table index.
    std::vector<int> damaged { 99, -3, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    updateSpeakerRanks (ranks, damaged, 16);
    EXPECT_EQ (ranks[0], 99);
    EXPECT_EQ (ranks[1], -3);
}

// An operation that, through a parameter reaction, reaches another suspending operation: the
// shape of a custom order that switches "surroundLayout", whose reaction applies the order.
class SuspendingProcessor : public test::BareProcessor, private juce::AudioProcessorValueTreeState::Listener
{
public:
    SuspendingProcessor()
    {
        // Only surroundLayout is listened to, so only that parameter's change calls applyLayout.
        parameters.addParameterListener (paramIds::surroundLayout, this);
    }

    ~SuspendingProcessor() override
    {
        parameters.removeParameterListener (paramIds::surroundLayout, this);
    }

    void setCustomOrder()
    {
        const ProcessingSuspender::Scope scope { suspender };
        // The value-tree state calls parameterChanged on this thread during this call, so the
        // inner scope opens and closes before the next line runs.
        parameters.getParameter (paramIds::surroundLayout)->setValueNotifyingHost (1.0f);
        suspendedAfterReaction = isSuspended();
    }

    void applyLayout()
    {
        const ProcessingSuspender::Scope scope { suspender };
        suspendedDuringReaction = isSuspended();
    }

    // parameters is declared before suspender, so the parameter state exists before the suspender
    // is built on the same processor.
    juce::AudioProcessorValueTreeState parameters { *this, nullptr, "Sonoveil", createParameterLayout (2) };
    ProcessingSuspender suspender { *this };
    bool suspendedDuringReaction = false;
    bool suspendedAfterReaction = false;

private:
    void parameterChanged (const juce::String&, float) override { applyLayout(); }
};

TEST (ProcessingSuspension, InnerOperationDoesNotEndTheOuterOne)
{
    SuspendingProcessor processor;
    processor.setCustomOrder();

    EXPECT_TRUE (processor.suspendedDuringReaction);
    EXPECT_TRUE (processor.suspendedAfterReaction);
    EXPECT_FALSE (processor.isSuspended());
    // After both scopes close, processing has resumed and the suspender holds nothing.
    EXPECT_FALSE (processor.suspender.isHeld());

    // On its own the inner operation suspends and resumes too.
    processor.applyLayout();
    EXPECT_TRUE (processor.suspendedDuringReaction);
    EXPECT_FALSE (processor.isSuspended());
}

TEST (ProcessingSuspension, SuspensionMadeByTheCallerIsLeftToTheCaller)
{
    test::BareProcessor processor;
    ProcessingSuspender suspender (processor);

    // The caller suspends first. The scope must neither lift that suspension nor leave it in a
    // different state.
    processor.suspendProcessing (true);
    {
        const ProcessingSuspender::Scope scope { suspender };
        EXPECT_TRUE (processor.isSuspended());
    }
    EXPECT_TRUE (processor.isSuspended());

    processor.suspendProcessing (false);
    {
        // With no outside suspension, the scope suspends on entry and resumes on exit.
        const ProcessingSuspender::Scope scope { suspender };
        EXPECT_TRUE (processor.isSuspended());
    }
    EXPECT_FALSE (processor.isSuspended());
}

TEST (ProcessingSuspension, OverlappingScopesOnTwoThreadsResumeAfterTheLast)
{
    test::BareProcessor processor;
    ProcessingSuspender suspender (processor);

    // Scopes are held in unique_ptrs so that one can be opened on one thread and closed on
    // another.
    auto outer = std::make_unique<ProcessingSuspender::Scope> (suspender);
    std::unique_ptr<ProcessingSuspender::Scope> other;
    std::thread ([&] { other = std::make_unique<ProcessingSuspender::Scope> (suspender); }).join();

    outer.reset(); // the first scope ends while the other thread's is still open
    EXPECT_TRUE (processor.isSuspended());

    // Processing resumes only when the last open scope ends, whichever thread ends it.
    std::thread ([&] { other.reset(); }).join();
    EXPECT_FALSE (processor.isSuspended());
}
} // namespace
