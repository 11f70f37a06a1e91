#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <mutex>
#include <set>
#include <vector>

/** The enciphered user bank: a value tree "bank" with one "preset" child per user, kept in the
    program folder's "Presets" file and rewritten whole after every change.

    Used from the message thread and from service worker threads; every operation holds the
    recursive lock for its whole run, and subclasses hold it across a change and the save that
    ends it. Listeners are told the outcome of every save on the saving thread, lock held. */
class PersistenceManager
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void presetsSaved (bool fileWritten) = 0;

        /** Records changed places when what other processes saved was taken in:
            `newIndexes[i]` is where the record that was at index i is now, -1 when it is gone.
            Told on the merging thread, lock held, after the bank changed. */
        virtual void recordsMoved (const std::vector<int>& newIndexes) { juce::ignoreUnused (newIndexes); }
    };

    explicit PersistenceManager (const juce::String& filePath);
    ~PersistenceManager();

    /** Takes in what other processes saved since this store last read or wrote the file:
        merged with this store's own unsaved changes (see mergeBanks). A missing, foreign or
        damaged file leaves the bank as it was. */
    void loadPresetFile();

    /** The bank tree held by deciphered bank bytes, or an invalid tree when they hold none that
        can be read without harm (see isSafeValueTreeStream). Pure; any thread. */
    static juce::ValueTree readBankData (const void* data, size_t numBytes);

    /** Writes the bank through a temporary file and tells every listener whether it worked;
        a failed write keeps the previous file intact. Under a lock shared by every process of
        the user, the file is read again first and what others saved meanwhile is merged in, so
        that two instances (two plug-ins, or the plug-in and the application) lose none of each
        other's users. */
    void savePresetFile();

    /** Three-way merge of banks, record by record (a record is known by its "profileName" and
        its place among records of that name) and bank property by property: what one side
        changed since `base` wins over the other's unchanged copy; what either side added is
        kept; what one side removed goes unless the other changed it; where both changed one
        record, `mine` wins. Records come in `theirs`'s order (the file's), followed by those
        only `mine` added, so every process keeps one order. "lastSelectedPreset" is `mine`'s
        selected user, at its index in the result, unless that user is gone. An invalid `theirs`
        gives `mine`. Pure; any thread. */
    static juce::ValueTree mergeBanks (const juce::ValueTree& base, const juce::ValueTree& mine,
                                       const juce::ValueTree& theirs);

    /** The folder of the bank file followed by `name`, for the program's own file names. */
    juce::String getFilePath (const juce::String& name) const;

    /** Like getFilePath for a name that came from outside (a profile id, a library name);
        returns an empty string unless `isSafeFileName (name)`. */
    juce::String getExternalFilePath (const juce::String& name) const;

    /** A bare file name of [A-Za-z0-9._-], not "." or "..", and not one of the folder's own
        files; anything else could leave the folder or overwrite the program's data. */
    static bool isSafeFileName (const juce::String& name);

    /** Path of the profile file of the user at `index`: the generic profile's "id" in generic
        mode, else "hrtf_id". No record or no id gives the folder itself; an unsafe id gives an
        empty string. */
    juce::String getHrtfPath (int index);

    /** Selects the first user whose "profileName" equals `name`; does not save. */
    void setLastSelectedPreset (const juce::String& name);

    // The bank's own settings. The interface changes the bank only through these and the
    // subclass's operations, never by editing the tree, so that its changes and the workers'
    // merges and saves never interleave. Any thread.

    /** The selected user's index ("lastSelectedPreset"): 0 when the property is absent, negative
        or not below the number of users. */
    int getSelectedIndex();

    /** Stores `index` as "lastSelectedPreset"; does not save (the next save keeps it). An index
        without a user is kept as given and read as 0. */
    void setSelectedIndex (int index);

    /** "headphonesMessageDismissed"; false when absent. */
    bool isHeadphonesMessageDismissed();

    /** Sets "headphonesMessageDismissed" and saves. */
    void setHeadphonesMessageDismissed (bool dismissed);

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    std::recursive_mutex lock;
    const juce::File file;
    juce::ValueTree bank;

    const juce::Identifier bankType { "bank" };
    const juce::Identifier presetType { "preset" };
    const juce::Identifier lastSelectedPresetKey { "lastSelectedPreset" };
    const juce::Identifier headphonesMessageDismissedKey { "headphonesMessageDismissed" };
    const juce::Identifier profileNameKey { "profileName" };
    const juce::Identifier isGenericModeKey { "isGenericMode" };
    const juce::Identifier idKey { "id" };
    const juce::Identifier hrtfIdKey { "hrtf_id" };

    std::set<Listener*> listeners;

private:
    /** The file's content as last read or written by this store: the base of the merges. */
    juce::ValueTree syncedBank;

    juce::ValueTree readBankFile() const;
    void adopt (const juce::ValueTree& merged);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PersistenceManager)
};
