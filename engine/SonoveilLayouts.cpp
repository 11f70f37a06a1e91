/*
 * Maps the engine's layout values to labels, families, channel counts and per-host-channel slot
 * orders. A layout's order is built from two eight-entry tables. The front table fixes host
 * channels 0 to 7. The height table, chosen by layout family and the processor's channel count,
 * fixes channels 8 to 15. getChannelOrderForLayout gives the slot each host channel carries, and
 * updateSpeakerRanks and getSoloMuteIndex turn such order entries into the renderer's rank and the
 * solo/mute parameter index. Every function reads only constant tables and its arguments.
 */
#include "engine/SonoveilLayouts.h"

namespace sonoveil
{
namespace
{
    // Indexed by SpeakerSlot number, so the labels must stay in that enum's order.
    constexpr std::array<const char*, numSpeakerSlots> slotLabels {
        "L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs",
        "Lw", "Rw", "Ltf", "Rtf", "Ltm", "Rtm", "Ltr", "Rtr" };

    // Indexed by layout value 0 to 15; layoutSixteenChannels (16) has no text, so
    // getLayoutOptionText returns empty for it.
    constexpr std::array<const char*, numLayoutItems> layoutTexts {
        "Stereo",
        "5.1 Logic", "5.1 Film", "5.1 SMPTE",
        "7.1 Logic", "7.1 Film", "7.1 Meridel Bus", "7.1 SMPTE",
        "7.1.2 Logic", "7.1.2 Film", "7.1.2 Meridel Bus", "7.1.2 SMPTE",
        "7.1.4 Logic", "7.1.4 SMPTE",
        "7.1.6 SMPTE",
        "Custom" };

    using Eight = std::array<int, 8>;

    // Entries 0 to 7 by front format.
    constexpr Eight frontIdentity { 0, 1, 2, 3, 4, 5, 6, 7 };
    // Entry i is the slot that host channel i carries: here host channel 2 carries slot 4 (Ls) and
    // host channel 4 carries slot 2 (C).
    constexpr Eight front51Logic { 0, 1, 4, 5, 2, 3, 6, 7 };
    constexpr Eight front51Film { 0, 2, 1, 4, 5, 3, 6, 7 };
    // Shared by the 7.1, 7.1.2 and 7.1.4 Logic layouts: host channels 2 and 3 carry the rear
    // surrounds (slots 6, 7), and 6 and 7 carry C and LFE.
    constexpr Eight front71Logic { 0, 1, 6, 7, 4, 5, 2, 3 };
    constexpr Eight front71Film { 0, 2, 1, 4, 5, 6, 7, 3 };

    // Entries 8 to 15 by family and channel count.
    constexpr Eight heightIdentity { 8, 9, 10, 11, 12, 13, 14, 15 };
    // In a sixteen-channel render the 7.1.2 heights on host channels 8 and 9 are Ltm and Rtm
    // (slots 12, 13); the Of14 table names the same loudspeakers as positions 10 and 11 of the
    // fourteen-name list.
    constexpr Eight height712Slots { 12, 13, 8, 9, 10, 11, 14, 15 };
    constexpr Eight height712Of14 { 10, 11, 8, 9, 12, 13, 14, 15 };
    // 7.1.4 puts Ltf and Rtf on host channels 8 and 9 and Ltr and Rtr on 10 and 11: slots 10, 11,
    // 14, 15, or list positions 8, 9, 12, 13 in the Of14 table.
    constexpr Eight height714Slots { 10, 11, 14, 15, 8, 9, 12, 13 };
    constexpr Eight height714Of14 { 8, 9, 12, 13, 10, 11, 14, 15 };
    // Moves the six 7.1.6 heights onto host channels 8 to 13 and the wides (slots 8, 9) onto 14
    // and 15. A fourteen-channel 7.1.6 needs no table, because list positions 8 to 13 already name
    // Ltf to Rtr.
    constexpr Eight height716Slots { 10, 11, 12, 13, 14, 15, 8, 9 };

    const Eight& frontFor (int layout)
    {
        // The SMPTE and Meridel Bus layouts, stereo, 7.1.4 SMPTE, 7.1.6 and the sixteen-channel
        // option keep the front in slot order.
        switch (layout)
        {
            case layout51Logic: return front51Logic;
            case layout51Film: return front51Film;
            case layout71Logic:
            case layout712Logic:
            case layout714Logic: return front71Logic;
            case layout71Film:
            case layout712Film: return front71Film;
            default: return frontIdentity;
        }
    }

    const Eight& heightsFor (int layout, int channelCount)
    {
        // Channel counts other than 14 and 16 keep entries 8 to 15 in order, as the header states.
        if (layout >= layout712Logic && layout <= layout712Smpte)
            return channelCount == 16 ? height712Slots : channelCount == 14 ? height712Of14 : heightIdentity;

        if (layout == layout714Logic || layout == layout714Smpte)
            return channelCount == 16 ? height714Slots : channelCount == 14 ? height714Of14 : heightIdentity;

        if (layout == layout716Smpte && channelCount == 16)
            return height716Slots;

        return heightIdentity;
    }

    // Rank of each slot within a sixteen-channel input: the 7.1.6 loudspeakers first, the wides last.
    constexpr std::array<int, numSpeakerSlots> sixteenChannelRanks { 0, 1, 2, 3, 4, 5, 6, 7, 14, 15, 8, 9, 10, 11, 12, 13 };
}

juce::String getSpeakerSlotLabel (int slot)
{
    return juce::isPositiveAndBelow (slot, numSpeakerSlots) ? juce::String (slotLabels[(size_t) slot]) : juce::String();
}

juce::String getLayoutOptionText (int layout)
{
    return juce::isPositiveAndBelow (layout, numLayoutItems) ? juce::String (layoutTexts[(size_t) layout]) : juce::String();
}

LayoutGroup getLayoutGroup (int layout)
{
    if (layout >= layout51Logic && layout <= layout51Smpte) return group51;
    if (layout >= layout71Logic && layout <= layout71Smpte) return group71;
    if (layout >= layout712Logic && layout <= layout712Smpte) return group712;
    if (layout == layout714Logic || layout == layout714Smpte) return group714;
    // The sixteen-channel option shares the 7.1.6 family; Custom (15) falls through to stereo.
    if (layout == layout716Smpte || layout == layoutSixteenChannels) return group716;
    return groupStereo;
}

GroupAndCount getGroupAndCountForInputOption (int inputOption)
{
    switch (getLayoutGroup (inputOption))
    {
        case group51: return { group51, 6 };
        case group71: return { group71, 8 };
        case group712: return { group712, 10 };
        case group714: return { group714, 12 };
        // Example: layout value 14 gives (14, 14) and option 16 gives (14, 16).
        case group716: return { group716, inputOption == layoutSixteenChannels ? 16 : 14 };
        case groupStereo:
        default: return { groupStereo, 2 };
    }
}

InputOption getInputOptionForChannelSet (const juce::AudioChannelSet& input)
{
    using Set = juce::AudioChannelSet;
    // Matching goes mostly by channel count, so any ten-channel set, whatever its loudspeakers,
    // gives (11, 10), and a four-channel or odd-sized set falls back to (0, 2).
    const auto n = input.size();

    if (n == 6 || input == Set::create5point1()) return { layout51Smpte, 6 };
    if (input == Set::create7point1()) return { layout71Smpte, 8 };
    if (n == 8 || input == Set::create7point1SDDS()) return { layout71Smpte, 8 };
    if (n == 10 || input == Set::create7point1point2()) return { layout712Smpte, 10 };
    if (n == 12 || input == Set::create7point1point4()) return { layout714Smpte, 12 };
    if (n == 14) return { layout716Smpte, 14 };
    if (n == 16) return { layoutSixteenChannels, 16 };
    return { layoutStereo, 2 };
}

int getDefaultLayoutForInputOption (int inputOption)
{
    return inputOption == layoutSixteenChannels ? (int) layout712Smpte : inputOption;
}

bool isBusesLayoutSupported (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    const auto n = input.size();
    // Accepts 2, 6, 8, 10, 12, 14 and 16 channels: 4 is excluded by name, odd counts by the parity
    // test.
    const bool inputSupported = n >= 2 && n <= 16 && n % 2 == 0 && n != 4;

    return inputSupported && (output == input || output == juce::AudioChannelSet::stereo());
}

bool isBusesLayoutSupported (const juce::AudioProcessor::BusesLayout& layouts)
{
    if (layouts.inputBuses.isEmpty() || layouts.outputBuses.isEmpty())
        return false;

    return isBusesLayoutSupported (layouts.getMainInputChannelSet(), layouts.getMainOutputChannelSet());
}

void getChannelOrderForLayout (std::vector<int>& order, int layout, int channelCount)
{
    if (layout == layoutCustom)
        return;

    // Resized only after the Custom check, so a custom order keeps its own size and entries.
    order.resize ((size_t) numSpeakerSlots);

    // Value 16 passes this test; frontFor and heightsFor both fall back to identity for it.
    if (layout < 0 || layout > layoutSixteenChannels)
    {
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = (int) i;

        return;
    }

    // Example: 7.1.4 Logic (12) with channelCount 16 gives 0 1 6 7 4 5 2 3 10 11 14 15 8 9 12 13.
    const auto& front = frontFor (layout);
    const auto& heights = heightsFor (layout, channelCount);

    for (size_t i = 0; i < 8; ++i)
    {
        order[i] = front[i];
        order[i + 8] = heights[i];
    }
}

int getGainIndex (int hostChannel, int layout)
{
    const bool meridelBus = layout == layout71MeridelBus || layout == layout712MeridelBus;

    // A host channel outside 0 to 15 is returned unchanged, as in every other layout.
    if (meridelBus && juce::isPositiveAndBelow (hostChannel, (int) meridelGainIndex.size()))
        return meridelGainIndex[(size_t) hostChannel];

    return hostChannel;
}

std::vector<int> makeIdentityOrder()
{
    std::vector<int> order ((size_t) numSpeakerSlots);

    for (size_t i = 0; i < order.size(); ++i)
        order[i] = (int) i;

    return order;
}

void updateSpeakerRanks (std::vector<int>& speakerRanks, const std::vector<int>& channelOrder, int inputOption)
{
    const auto [group, channels] = getGroupAndCountForInputOption (inputOption);
    const bool sixteen = group == group716 && channels == 16;
    // The smallest of the three sizes bounds the loop, so neither vector is indexed past its end,
    // and entries from that count on keep their old values.
    const auto count = (size_t) juce::jmin (channels, (int) speakerRanks.size(), (int) channelOrder.size());

    for (size_t j = 0; j < count; ++j)
    {
        // Example: with option 16, an entry of 8 (Lw) gets rank 14; with option 14 the same entry
        // keeps rank 8.
        const auto entry = channelOrder[j];
        speakerRanks[j] = sixteen && juce::isPositiveAndBelow (entry, numSpeakerSlots)
                              ? sixteenChannelRanks[(size_t) entry]
                              : entry;
    }
}

int getSoloMuteIndex (int orderEntry, int layout, int inputOption)
{
    auto slot = orderEntry;

    // A custom order on a smaller input numbers its heights by position in the input's own list.
    if (layout == layoutCustom && orderEntry >= 8 && inputOption != layoutSixteenChannels)
    {
        // Examples: with a 7.1.2 input, positions 8 and 9 become Ltm and Rtm (12, 13); with 7.1.4,
        // 8 and 9 become Ltf and Rtf and 10 becomes Ltr; with 7.1.6, 8 to 13 become slots 10 to
        // 15. Larger positions give Rtr (15).
        switch (inputOption)
        {
            case layout712Smpte: slot = juce::jmin (orderEntry, 11) + 4; break;
            case layout714Smpte: slot = orderEntry <= 9 ? orderEntry + 2 : orderEntry == 10 ? (int) slotLtr : (int) slotRtr; break;
            case layout716Smpte: slot = juce::jmin (orderEntry, 13) + 2; break;
            default: break;
        }
    }

    // -1 only when the entry lay outside 0 to 15 and no mapping above brought it inside.
    return juce::isPositiveAndBelow (slot, numSpeakerSlots) ? slot : -1;
}
} // namespace sonoveil
