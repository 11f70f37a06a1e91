/*
 * Builds and applies program lists, where each program is a name, a date and eighteen normalised
 * parameter values indexed like `parameterIds`. Values come either from a program's XML attributes
 * or from a snapshot of the parameter tree. The constructor fills the factory list with one
 * snapshot of the tree as it is then. It then reads each stored record's "userPrograms" XML into a
 * list keyed by that record's profile name. `setCurrentProgram` writes a program's values back
 * through the tree in a fixed order.
 */
#include "engine/FactoryPresets.h"

#include "storage/UntrustedData.h"
#include "service/ComboBoxPersistenceManager.h"

#include <cmath>

// Position i here is the index of `values[i]` in every preset, and `applyOrder` refers to these
// positions (4 is "ambience", 6 is "room"), so a reorder must update that table too.
const std::array<const char*, SonoveilFactoryPreset::numValues> SonoveilFactoryPreset::parameterIds {
    "masterGain", "masterGainBypass", "headphoneModel", "hrtfBankSlot", "ambience", "ambienceBypass", "room",
    "lrBalance", "lrBalanceBypass", "pklLimiterBypass", "pklLimiterThreshold", "pklLimiterInputGain",
    "pklOutputLimiterThreshold", "pklLimiterRelease", "pklLimiterOverloadProtection", "hrtfIntensity",
    "minimumPhase", "presetAmount"
};

SonoveilFactoryPreset SonoveilFactoryPreset::createFromXml (const juce::XmlElement& element)
{
    SonoveilFactoryPreset preset;
    preset.name = element.getStringAttribute ("name");
    preset.date = element.getStringAttribute ("date");

    for (size_t i = 0; i < parameterIds.size(); ++i)
        preset.values[i] = (float) element.getDoubleAttribute (parameterIds[i], 0.0);

    return preset;
}

FactoryPresets::FactoryPresets (juce::AudioProcessorValueTreeState& parameterTree,
                                corvex::ComboBoxPersistenceManager& accountStore)
    : parameters (parameterTree), store (accountStore)
{
    // `operator[]` creates the entry on first use; clearing it leaves exactly one factory program.
    auto& factoryList = lists[factoryListId.toString()];
    factoryList.clear();
    factoryList.push_back (createPresetFromSnapshot ("Factory Default"));
    loadPrograms();
}

FactoryPresets::~FactoryPresets() = default;

SonoveilFactoryPreset FactoryPresets::createPresetFromSnapshot (const juce::String& name) const
{
    SonoveilFactoryPreset preset;
    preset.name = name;
    preset.date = juce::Time::getCurrentTime().toString (true, true, true, false);

    for (size_t i = 0; i < SonoveilFactoryPreset::parameterIds.size(); ++i)
        if (auto* parameter = parameters.getParameter (SonoveilFactoryPreset::parameterIds[i]))
            preset.values[i] = parameter->getValue();

    return preset;
}

void FactoryPresets::loadPrograms()
{
    // Record by record rather than by name: two records of one e-mail share a list, which takes
    // both records' programs in store order.
    const std::lock_guard<std::recursive_mutex> guard (store.lock);

    for (const auto& record : store.bank)
    {
        // A record without programs still gets an empty list here, so `setCurrentUser` can select
        // that user.
        auto& list = lists[record.getProperty (store.profileNameKey).toString()];
        const auto text = record.getProperty ("userPrograms").toString();

        if (text.isEmpty())
            continue;

        // A text that does not parse adds no program and does not stop the loop.
        if (const auto programs = sonoveil::parseStoredXml (text))
            for (auto* element : programs->getChildIterator())
                list.push_back (SonoveilFactoryPreset::createFromXml (*element));
    }
}

void FactoryPresets::setCurrentUser (const juce::String& user)
{
    if (lists.find (user) != lists.end())
        currentListId = juce::Identifier (user);
}

void FactoryPresets::setCurrentProgram (const SonoveilFactoryPreset& preset)
{
    // "ambience" goes last: the "room" reaction sets it to the studio's stored value.
    static constexpr std::array<int, SonoveilFactoryPreset::numValues> applyOrder {
        0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 4
    };

    // With this order, "room" (index 6) is applied before "ambience" (index 4), so the preset's
    // own ambience value is the one that remains.
    for (auto index : applyOrder)
    {
        auto* parameter = parameters.getParameter (SonoveilFactoryPreset::parameterIds[(size_t) index]);
        if (parameter == nullptr)
            continue;

        const auto target = preset.values[(size_t) index];
        const auto current = parameter->getValue();

        // Only values that differ are set, so parameters the program does not change send the host
        // no notification.
        if (current != target || std::isnan (current) || std::isnan (target))
            parameter->setValueNotifyingHost (target);
    }
}

const std::vector<SonoveilFactoryPreset>& FactoryPresets::getList (const juce::Identifier& listId) const
{
    // A static empty list lets a missing identifier still return a reference that outlives the
    // call.
    static const std::vector<SonoveilFactoryPreset> none;
    const auto found = lists.find (listId.toString());
    return found != lists.end() ? found->second : none;
}
