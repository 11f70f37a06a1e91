/*
 * Keeps the preset bank as a ValueTree, read from an enciphered file at construction and written
 * back whole on each save, and builds paths in that file's folder for names it accepts. Each
 * method that touches the bank takes the one recursive mutex, so savePresetFile can run inside
 * setHeadphonesMessageDismissed, and listeners, told of each save while the lock is held, can call
 * back in. Of the setters, only setHeadphonesMessageDismissed saves by itself.
 */
#include "engine/storage/PersistenceManager.h"
#include "engine/storage/UntrustedData.h"
#include "service/identity/platform/DataFolder.h"

#include "service/identity/EncipheredFile.h"
#include "service/identity/SabrelAPI.h"
#include "service/identity/platform/MachineId.h"

PersistenceManager::PersistenceManager (const juce::String& filePath)
    : file (filePath), bank (juce::Identifier ("bank"))
{
    // A save killed half-way leaves its temporary file beside the bank.
    sonoveil::platform::removeStaleTemporaryFiles (file);
    // Runs after the stale temporaries are removed, so only the bank file itself is read.
    loadPresetFile();
}

PersistenceManager::~PersistenceManager() = default;

void PersistenceManager::loadPresetFile()
{
    const std::lock_guard<std::recursive_mutex> guard (lock);

    // When the file cannot be read or deciphered, the bank keeps its current contents, the empty
    // "bank" tree at construction.
    if (auto plain = sonoveil::cipher::readFile (file, getEncryptionKeyData()))
    {
        // Bytes that pass the padding check by chance (another machine's file) may hold no
        // tree at all: the bank is then refused whole, as it was, and the file is left alone.
        auto tree = readBankData (plain->getData(), plain->getSize());

        if (tree.isValid())
            bank = tree;
    }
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

    juce::MemoryOutputStream stream;
    // The whole bank is written every time, not only what changed.
    bank.writeToStream (stream);

    const bool fileWritten = sonoveil::cipher::writeFile (file, getEncryptionKeyData(),
                                                          stream.getData(), stream.getDataSize());

    // Listeners hear of failure as well as success, on the saving thread and with the lock held.
    for (auto* listener : listeners)
        listener->presetsSaved (fileWritten);
}

juce::String PersistenceManager::getFilePath (const juce::String& name) const
{
    return juce::File::addTrailingSeparator (file.getParentDirectory().getFullPathName()) + name;
}

juce::String PersistenceManager::getExternalFilePath (const juce::String& name) const
{
    // A refused name gives an empty string instead of a path.
    return isSafeFileName (name) ? getFilePath (name) : juce::String();
}

bool PersistenceManager::isSafeFileName (const juce::String& name)
{
    static constexpr const char* allowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-";

    // Accepts only 1 to 255 characters drawn from ASCII letters, digits, dot, underscore and
    // hyphen, which leaves no room for separators; "." and ".." are refused by name.
    if (name.isEmpty() || name.length() > 255 || ! name.containsOnly (allowed)
        || name == "." || name == "..")
        return false;

    // These reserved names are refused, so a name from outside cannot resolve to one of them in
    // the bank's folder.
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
    // Records in generic mode are found by idKey, others by hrtfIdKey. An out-of-range index gives
    // an invalid child whose properties read as empty.
    const auto id = record.getProperty (static_cast<bool> (record.getProperty (isGenericModeKey)) ? idKey : hrtfIdKey)
                          .toString();

    // An empty id gives the folder path itself, with its trailing separator.
    if (id.isEmpty())
        return getFilePath ({});

    return getExternalFilePath (id);
}

void PersistenceManager::setLastSelectedPreset (const juce::String& name)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);

    // The first preset with that name wins; when none matches, the selection is left unchanged.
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
    // A missing property reads as 0; an index out of range, or any index while the bank is empty,
    // also gives 0.
    const auto index = static_cast<int> (bank.getProperty (lastSelectedPresetKey));

    return index >= 0 && index < bank.getNumChildren() ? index : 0;
}

void PersistenceManager::setSelectedIndex (int index)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    // Stored without a range check, which getSelectedIndex applies when reading.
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
