#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

/** The channel vocabulary of the engine: loudspeaker slots, layout options and their families,
    the host-channel-to-slot tables, the input option derived from the host's input bus, and which
    gain, solo and mute parameter belongs to a host channel.

    Everything here is a pure function of its arguments and may be called on any thread. */
namespace sonoveil
{
/** The sixteen channel slots in their fixed order. "channelSolo_N" and "channelMute_N" belong
    to slot N - 1. */
enum SpeakerSlot : int
{
    slotL, slotR, slotC, slotLFE, slotLs, slotRs, slotLrs, slotRrs,
    slotLw, slotRw, slotLtf, slotRtf, slotLtm, slotRtm, slotLtr, slotRtr
};

inline constexpr int numSpeakerSlots = 16;

/** "L", "R", "C", "LFE", ... "Rtr"; empty for a number outside 0 to 15. */
juce::String getSpeakerSlotLabel (int slot);

/** The value of "surroundLayout" (0 to 15) and, for the processor's input option only, 16. */
enum SonoveilSurroundLayoutOptions : int
{
    layoutStereo = 0,
    layout51Logic, layout51Film, layout51Smpte,
    layout71Logic, layout71Film, layout71MeridelBus, layout71Smpte,
    layout712Logic, layout712Film, layout712MeridelBus, layout712Smpte,
    layout714Logic, layout714Smpte,
    layout716Smpte,
    layoutCustom,
    layoutSixteenChannels
};

inline constexpr int numLayoutItems = 16;

/** The layout list's item text for values 0 to 15 ("Stereo", "5.1 Logic", ... "Custom");
    empty for any other value. The list's item id is value + 1. */
juce::String getLayoutOptionText (int layout);

/** A section of the layout list: its heading and the values listed under it. */
struct LayoutSection
{
    const char* heading;
    int firstLayout;
    int lastLayout;
};

inline constexpr std::array<LayoutSection, 3> layoutSections { {
    { "Stereo", 0, 0 },
    { "Horizontal Plane", 1, 7 },
    { "With Heights", 8, 15 } } };

/** The family of a layout value, written as the value of the family's SMPTE item. */
enum LayoutGroup : int
{
    groupStereo = 0,
    group51 = 3,
    group71 = 7,
    group712 = 11,
    group714 = 13,
    group716 = 14
};

/** 1-3 -> 3, 4-7 -> 7, 8-11 -> 11, 12-13 -> 13, 14 and 16 -> 14, anything else (0, 15) -> 0.
    "Custom" has no family of its own: callers take the group of the input option for it. */
LayoutGroup getLayoutGroup (int layout);

/** The family and channel count the processor renders for an input option: 2, 6, 8, 10, 12 or
    14 channels for the groups, 16 for option 16 (whose group is 14). */
struct GroupAndCount
{
    LayoutGroup group;
    int channels;
};

GroupAndCount getGroupAndCountForInputOption (int inputOption);

/** What the processor takes from the host's input bus. */
struct InputOption
{
    int inputOption;      // one of 0, 3, 7, 11, 13, 14, 16
    int activeChannels;   // 2, 6, 8, 10, 12, 14 or 16
};

/** The input option of an input channel set; an unexpected set falls back to stereo (0, 2). */
InputOption getInputOptionForChannelSet (const juce::AudioChannelSet& input);

/** The layout "surroundLayout" takes when the input bus changes: the input option itself, except
    that a sixteen-channel input defaults to "7.1.2 SMPTE". */
int getDefaultLayoutForInputOption (int inputOption);

/** The bus rule: the main input has 2, 6, 8, 10, 12, 14 or 16 channels and the main output is
    the same channel set or stereo. */
bool isBusesLayoutSupported (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output);

/** The same rule on a whole layout; a layout without an input or an output bus is refused. */
bool isBusesLayoutSupported (const juce::AudioProcessor::BusesLayout& layouts);

/** Overwrites `order` with sixteen entries, the loudspeaker of each host channel for a layout.
    channelCount selects how entries 8 to 15 are numbered: 16 gives SpeakerSlot numbers, 14 gives
    positions in the fourteen-name list L R C LFE Ls Rs Lrs Rrs Ltf Rtf Ltm Rtm Ltr Rtr, any other
    count gives 8 to 15 in order. "Custom" (15) leaves `order` untouched; a value outside 0 to 16
    gives the identity. */
void getChannelOrderForLayout (std::vector<int>& order, int layout, int channelCount);

/** Gain index per host channel in the two "Meridel Bus" layouts (the inverse of the inputs tab's
    strip order 1, 3, 2, 5, 6, 7, 8, 4, 9 to 16). */
inline constexpr std::array<int, 16> meridelGainIndex { 0, 2, 1, 7, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15 };

/** Index (N - 1) of the "channelGain_N" that host channel `hostChannel` (0-based) uses: in the
    "Meridel Bus" layouts gain follows the inputs tab's strip, elsewhere the host channel. */
int getGainIndex (int hostChannel, int layout);

/** The identity order 0 to 15, the initial custom and current order. */
std::vector<int> makeIdentityOrder();

/** Recomputes the speaker rank (the solo/mute index handed to the renderer) of the first
    channels of the input option: rank = label index, except that a sixteen-channel input ranks
    Lw Rw Ltf Rtf Ltm Rtm Ltr Rtr (8 to 15) as 14, 15, 8, 9, 10, 11, 12, 13. Entries from the
    option's channel count on keep their values; an entry of `channelOrder` outside 0 to 15 is
    copied as it is. Both vectors must hold sixteen entries. */
void updateSpeakerRanks (std::vector<int>& speakerRanks, const std::vector<int>& channelOrder, int inputOption);

/** Index (N - 1) of the "channelSolo_N"/"channelMute_N" of a host channel whose order entry is
    `orderEntry`: the slot itself, except that a custom order on an input of fewer than sixteen
    channels numbers its height channels by position in the input's list, which is turned into
    the slot here. Returns -1 when the entry names no slot (a damaged custom order). */
int getSoloMuteIndex (int orderEntry, int layout, int inputOption);
} // namespace sonoveil
