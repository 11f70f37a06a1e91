#include "storage/PersistenceManager.h"
#include "storage/UntrustedData.h"
#include "identity/platform/DataFolder.h"

#include "identity/EncipheredFile.h"
#include "identity/SabrelAPI.h"
#include "identity/platform/MachineId.h"

#include <map>
#include <vector>

namespace
{
    using KeyedRecords = std::vector<std::pair<juce::String, juce::ValueTree>>;

    /** The records of a bank by key: the user's name and its place among records of that name. */
    KeyedRecords keyedRecords (const juce::ValueTree& bank, const juce::Identifier& nameKey)
    {
        KeyedRecords records;
        std::map<juce::String, int> seen;

        if (bank.isValid())
            for (const auto& record : bank)
            {
                const auto name = record.getProperty (nameKey).toString();
                records.emplace_back (name + "\n" + juce::String (seen[name]++), record);
            }

        return records;
    }

    int indexOfKey (const KeyedRecords& records, const juce::String& key)
    {
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].first == key)
                return (int) i;

        return -1;
    }

    juce::ValueTree find (const KeyedRecords& records, const juce::String& key)
    {
        const auto index = indexOfKey (records, key);
        return index >= 0 ? records[(size_t) index].second : juce::ValueTree();
    }

    /** The key of the record a bank's selection names as its readers read it: a missing,
        negative or out-of-range index names the first record. Empty for a bank without records. */
    juce::String selectedKey (const juce::ValueTree& bank, const KeyedRecords& records, const juce::Identifier& selection)
    {
        if (records.empty())
            return {};

        const auto index = static_cast<int> (bank.getProperty (selection, 0));
        return records[(size_t) (index >= 0 && index < (int) records.size() ? index : 0)].first;
    }
}

PersistenceManager::PersistenceManager (const juce::String& filePath)
    : file (filePath), bank (juce::Identifier ("bank"))
{
    // A save killed half-way leaves its temporary file beside the bank.
    sonoveil::platform::removeStaleTemporaryFiles (file, sonoveil::platform::TemporaryNames::alsoOthersInOwnFolder);
    loadPresetFile();
}

PersistenceManager::~PersistenceManager() = default;

void PersistenceManager::loadPresetFile()
{
    const std::lock_guard<std::recursive_mutex> guard (lock);

    // Bytes that pass the padding check by chance (another machine's file) may hold no tree at
    // all: the bank then stays as it was, and the file is left alone.
    const auto theirs = readBankFile();

    if (! theirs.isValid())
        return;

    adopt (syncedBank.isValid() ? mergeBanks (syncedBank, bank, theirs) : theirs);
    syncedBank = theirs.createCopy();
}

juce::ValueTree PersistenceManager::readBankFile() const
{
    if (auto plain = sonoveil::cipher::readFile (file, getEncryptionKeyData()))
        return readBankData (plain->getData(), plain->getSize());

    return {};
}

void PersistenceManager::adopt (const juce::ValueTree& merged)
{
    if (merged == bank)
        return;

    // Where each record goes, by its identity, for the holders of indexes into the bank.
    const auto before = keyedRecords (bank, profileNameKey);
    const auto after = keyedRecords (merged, profileNameKey);
    std::vector<int> newIndexes;
    bool moved = false;

    for (size_t i = 0; i < before.size(); ++i)
    {
        newIndexes.push_back (indexOfKey (after, before[i].first));
        moved = moved || newIndexes.back() != (int) i;
    }

    // In place, so that every holder of the bank keeps seeing the store's one tree.
    bank.copyPropertiesAndChildrenFrom (merged, nullptr);

    if (moved)
        for (auto* listener : listeners)
            listener->recordsMoved (newIndexes);
}

juce::ValueTree PersistenceManager::readBankData (const void* data, size_t numBytes)
{
    // A damaged file may hold a tree that JUCE's reader cannot take without harm.
    if (! sonoveil::isSafeValueTreeStream (data, numBytes))
        return {};

    return juce::ValueTree::readFromData (data, numBytes);
}

void PersistenceManager::savePresetFile()
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    bool fileWritten = false;

    {
        sonoveil::platform::createPrivateFolder (file.getParentDirectory());
        const sonoveil::platform::ScopedFileLock otherProcesses (file.getParentDirectory());

        // Never read yet (no file at start): everything in the file was added by others.
        const auto base = syncedBank.isValid() ? syncedBank : juce::ValueTree (bankType);
        adopt (mergeBanks (base, bank, readBankFile()));

        juce::MemoryOutputStream stream;
        bank.writeToStream (stream);

        fileWritten = sonoveil::cipher::writeFile (file, getEncryptionKeyData(), stream.getData(), stream.getDataSize());

        if (fileWritten)
            syncedBank = bank.createCopy();
    }

    for (auto* listener : listeners)
        listener->presetsSaved (fileWritten);
}

juce::ValueTree PersistenceManager::mergeBanks (const juce::ValueTree& base, const juce::ValueTree& mine,
                                                const juce::ValueTree& theirs)
{
    if (! theirs.isValid() || theirs.isEquivalentTo (base))
        return mine;

    const juce::Identifier nameKey ("profileName"), selection ("lastSelectedPreset");
    const auto mineRecords = keyedRecords (mine, nameKey);
    juce::ValueTree merged;

    if (! base.isValid() || mine.isEquivalentTo (base))
    {
        merged = theirs.createCopy();
    }
    else
    {
        merged = juce::ValueTree (mine.getType());

        // Bank properties: a side's change wins over the other's unchanged value.
        juce::Array<juce::Identifier> names;
        for (const auto* tree : { &base, &mine, &theirs })
            for (int i = 0; i < tree->getNumProperties(); ++i)
                names.addIfNotAlreadyThere (tree->getPropertyName (i));

        for (const auto& name : names)
        {
            const bool mineUnchanged = mine.hasProperty (name) == base.hasProperty (name)
                                    && mine.getProperty (name) == base.getProperty (name);
            const auto& source = mineUnchanged ? theirs : mine;

            if (source.hasProperty (name))
                merged.setProperty (name, source.getProperty (name), nullptr);
        }

        // Records keep one order in every process: the file's, then this side's new ones in its
        // order. Each process's indexes into the bank then move only when a record before them
        // goes, and are remapped by identity where they do.
        const auto baseRecords = keyedRecords (base, nameKey);
        const auto theirRecords = keyedRecords (theirs, nameKey);

        for (const auto& [key, record] : theirRecords)
        {
            const auto original = find (baseRecords, key);
            const auto own = find (mineRecords, key);

            if (own.isValid())
                merged.appendChild ((original.isValid() && own.isEquivalentTo (original) ? record : own).createCopy(), nullptr);
            else if (! original.isValid() || ! record.isEquivalentTo (original))
                merged.appendChild (record.createCopy(), nullptr);   // added by them, or changed after this side removed it
        }

        for (const auto& [key, record] : mineRecords)
        {
            if (find (theirRecords, key).isValid())
                continue;

            const auto original = find (baseRecords, key);

            // Added here, or changed here after they removed it.
            if (! original.isValid() || ! record.isEquivalentTo (original))
                merged.appendChild (record.createCopy(), nullptr);
        }
    }

    // This side's selection names the same user as before whatever the merge did to the order;
    // only when that user is gone does the merged value stand.
    const auto mergedRecords = keyedRecords (merged, nameKey);
    const auto at = indexOfKey (mergedRecords, selectedKey (mine, mineRecords, selection));

    if (at >= 0 && (at != 0 || merged.hasProperty (selection)))
        merged.setProperty (selection, at, nullptr);

    return merged;
}

juce::String PersistenceManager::getFilePath (const juce::String& name) const
{
    return juce::File::addTrailingSeparator (file.getParentDirectory().getFullPathName()) + name;
}

juce::String PersistenceManager::getExternalFilePath (const juce::String& name) const
{
    return isSafeFileName (name) ? getFilePath (name) : juce::String();
}

bool PersistenceManager::isSafeFileName (const juce::String& name)
{
    static constexpr const char* allowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-";

    if (name.isEmpty() || name.length() > 255 || ! name.containsOnly (allowed)
        || name == "." || name == "..")
        return false;

    for (const auto& reserved : { juce::String ("Presets"), juce::String ("Headphones"), getAssetsFileName(),
                                  juce::String (sonoveil::platform::fallbackUUIDFileName) })
        if (name == reserved)
            return false;

    return true;
}

juce::String PersistenceManager::getHrtfPath (int index)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);

    const auto record = bank.getChild (index);
    const auto id = record.getProperty (static_cast<bool> (record.getProperty (isGenericModeKey)) ? idKey : hrtfIdKey)
                          .toString();

    if (id.isEmpty())
        return getFilePath ({});

    return getExternalFilePath (id);
}

void PersistenceManager::setLastSelectedPreset (const juce::String& name)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);

    for (int i = 0; i < bank.getNumChildren(); ++i)
    {
        if (bank.getChild (i).getProperty (profileNameKey).toString() == name)
        {
            bank.setProperty (lastSelectedPresetKey, i, nullptr);
            return;
        }
    }
}

int PersistenceManager::getSelectedIndex()
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    const auto index = static_cast<int> (bank.getProperty (lastSelectedPresetKey));

    return index >= 0 && index < bank.getNumChildren() ? index : 0;
}

void PersistenceManager::setSelectedIndex (int index)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    bank.setProperty (lastSelectedPresetKey, index, nullptr);
}

bool PersistenceManager::isHeadphonesMessageDismissed()
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    return static_cast<bool> (bank.getProperty (headphonesMessageDismissedKey, false));
}

void PersistenceManager::setHeadphonesMessageDismissed (bool dismissed)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    bank.setProperty (headphonesMessageDismissedKey, dismissed, nullptr);
    savePresetFile();
}

void PersistenceManager::addListener (Listener* listener)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    listeners.insert (listener);
}

void PersistenceManager::removeListener (Listener* listener)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    listeners.erase (listener);
}
