#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <map>
#include <vector>

namespace corvex
{
    class ComboBoxPersistenceManager;
}

/** One program: a name, the date it was made and the normalised value of each preset parameter
    (in the order of `SonoveilFactoryPreset::parameterIds`). Copied freely. */
struct SonoveilFactoryPreset
{
    static constexpr int numValues = 18;

    /** The preset parameters, in field order. */
    static const std::array<const char*, numValues> parameterIds;

    /** Reads "name", "date" and one attribute per preset parameter (0 when missing). */
    static SonoveilFactoryPreset createFromXml (const juce::XmlElement& element);

    juce::String name;
    juce::String date;
    std::array<float, numValues> values {};
};

/** The processor's program lists: "Factory Presets" with its one "Factory Default" (the tree's
    values when the processor was built) and one list per stored user, read from that user's
    "userPrograms" XML when the processor is built.

    Construction and `setCurrentUser` run on the message thread; `setCurrentProgram` runs where
    the host changes the program and sets parameters on that thread. */
class FactoryPresets
{
public:
    FactoryPresets (juce::AudioProcessorValueTreeState& parameterTree, corvex::ComboBoxPersistenceManager& accountStore);
    ~FactoryPresets();

    /** The given name, the local time now, and each preset parameter's normalised value (0 for
        a parameter the tree lacks). */
    SonoveilFactoryPreset createPresetFromSnapshot (const juce::String& name) const;

    /** Adds a list per stored user (an existing list stays) and appends the user's programs. */
    void loadPrograms();

    /** Makes the named user's list current; a name without a list changes nothing. */
    void setCurrentUser (const juce::String& user);

    /** Sets every preset parameter whose value differs, with host notification, "ambience" last
        so that the studio values the "room" reaction sets give way to the preset's own. */
    void setCurrentProgram (const SonoveilFactoryPreset& preset);

    /** The list of an identifier; empty when there is none. */
    const std::vector<SonoveilFactoryPreset>& getList (const juce::Identifier& listId) const;
    const std::vector<SonoveilFactoryPreset>& getFactoryList() const { return getList (factoryListId); }

    juce::AudioProcessorValueTreeState& parameters;
    corvex::ComboBoxPersistenceManager& store;
    std::map<juce::String, std::vector<SonoveilFactoryPreset>> lists;
    const juce::Identifier factoryListId { "Factory Presets" };
    juce::Identifier currentListId { "Factory Presets" };

    /** The program last applied through the host interface (written by the processor). */
    std::atomic<int> currentProgram { 0 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FactoryPresets)
};
