#pragma once

#include "service/UserData.h"

#include "storage/PersistenceManager.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvex
{
    /** The account store: one "preset" record per user of this machine in the user bank, keyed
        by the user's e-mail ("profileName"), filled from the service's answers.

        Used from the message thread and from service workers. Every operation holds the bank's
        lock from its lookup to the end of the save that ends a change, so a record is never
        seen half-changed. An operation on an empty e-mail, an e-mail without a record or a
        missing answer object does nothing and saves nothing; a failed save reaches the bank's
        listeners and the change stays in memory. */
    class ComboBoxPersistenceManager : public PersistenceManager
    {
    public:
        using PersistenceManager::PersistenceManager;

        /** The process's one store of a bank file: every processor of a host (and every other
            user of the same file in this process) shares it, so their changes never overwrite
            each other; other processes are merged in by the saves. Alive while anyone holds
            it. Any thread. */
        static std::shared_ptr<ComboBoxPersistenceManager> openShared (const juce::String& filePath);

        // Lookups and copies -------------------------------------------------------------

        /** The first record whose "profileName" equals `name` exactly; `index` untouched when
            there is none. */
        bool presetExists (const juce::String& name, int& index);

        /** Every record's "profileName" as UTF-8, in record order. */
        std::vector<std::string> getUserNames();

        /** Copies the user's record; false and `data` untouched when there is none. */
        bool loadData (const juce::String& name, UserData& data);

        /** Copies the record at `index`; false and `data` untouched when there is none. */
        bool loadData (int index, UserData& data);

        /** Copies one record, every field from its key. */
        void loadData (const juce::ValueTree& record, UserData& data);

        /** Parses the user's "userPrograms" XML into `programs`; false when there is no record,
            no text or no XML document. */
        bool getUserPrograms (const juce::String& name, std::unique_ptr<juce::XmlElement>& programs);

        /** The notices the user's record calls for; all false without a record. */
        UserStatus getUserStatus (const juce::String& name);

        // Records made or refreshed from answers (each saves) ------------------------------

        /** Makes or refreshes the record after the service accepted the e-mail; a record made
            while the store holds no user is the first-time user. */
        void createData (const juce::String& name, bool personal);

        /** Merges a status-check answer into the user's record; nothing when there is none. */
        void createData (const juce::String& name, const juce::DynamicObject* statusAnswer);

        /** Keeps the QR-code answer's codes in an existing record. */
        void updateQRInfo (const juce::String& name, const juce::DynamicObject* qrAnswer);

        /** Keeps a personalised profile entry's ids ("hrtf_id", "hrtf_url", "img_id",
            "halvern_id"). False, with nothing stored, when there is no record or the profile id
            is no plain file name (it names the profile's file in the program folder). */
        bool updateURLs (const juce::String& name, const juce::DynamicObject* entry);

        /** Keeps a generic profile entry's "id", "url" and "name"; false as for updateURLs. */
        bool updateGenericURLs (const juce::String& name, const juce::DynamicObject* entry);

        // Tests for a pulled profile (no change); false without a record, without an entry or
        // when the entry's profile id is no plain file name --------------------------------

        /** The entry's "hrtf_id" differs from the stored one. */
        bool hrtfIsNew (const juce::String& name, const juce::DynamicObject* entry);

        /** The user has no generic profile yet. */
        bool genericHrtfFTU (const juce::String& name, const juce::DynamicObject* entry);

        /** The entry's generic "id" differs from the stored one. */
        bool genericHrtfIsNew (const juce::String& name, const juce::DynamicObject* entry);

        // Merges of one answer object into a record; no save, the caller saves --------------

        /** Always applied when the object exists. */
        void updateUserHrtfInfo (juce::ValueTree& record, const juce::DynamicObject* info);

        /** Applied for status 200, or 403 with return code 1 (a forced update). */
        void updateSoftwareUpdateInfo (juce::ValueTree& record, const juce::DynamicObject* info);

        /** Applied for status 200 only, so the last good answer stays until a new one. */
        void updateHalvernUpdateInfo (juce::ValueTree& record, const juce::DynamicObject* info);

        /** Applied for status 200 only. */
        void updateGenericHrtfUpdateInfo (juce::ValueTree& record, const juce::DynamicObject* info);

        // Changes the interface makes (each saves) ---------------------------------------

        /** Removes the first record whose "profileName" equals `name`, then saves the store in
            any case (also when another editor removed the user already). True when a record was
            removed. The selected index is left as it is: one that points past the last user
            reads as 0. */
        bool removeUser (const juce::String& name);

        /** As removeUser, then deletes the removed user's enciphered profile files (the ones its
            "hrtf_id" and "id" name) from the program folder, except a file that a record still
            names once the save has merged in what other processes keep: users of one generic
            profile share its file. True when a record was removed. */
        bool removeUserAndProfiles (const juce::String& name);

        /** Removes, in one locked step, every record after the first whose copy `shouldRemove`
            accepts (examined once each, in record order), then saves once when any went, so a
            worker's change cannot land between the test and the removal. Returns how many went.
            The selected index is left as it is. */
        int removeUsersAfterFirst (const std::function<bool (const UserData&)>& shouldRemove);

        // Notice bookkeeping (each saves) -------------------------------------------------

        void setHRTFUpdateShown (const juce::String& name, bool shown);
        void setGenericMode (const juce::String& name, bool generic);

        /** True marks the notice dismissed; false re-arms it only for a new latest version. */
        void setSoftwareUpdateShown (const juce::String& name, bool shown);

        /** With true, decides once per program version whether a profile download is forced;
            with false, lifts the forced download. */
        void setForceDownloadFlag (const juce::String& name, bool on);

        // Readers of answers that carry lists; they touch no store data -------------------

        /** From a status-200 resources answer, the headphone list's address and version; both
            outs unchanged otherwise. */
        static void getHeadphoneResources (const juce::DynamicObject* answer, juce::String& url, juce::String& version);

        /** From a status-200 video-links answer, one link per studio index: the object
            "studio_video_urls" names each link by its studio index ("0", "1", ...), and an index
            without a link gets an empty text. `urls` is unchanged otherwise. */
        static void getVideoURLs (const juce::DynamicObject* answer, juce::StringArray& urls);

    private:
        juce::ValueTree findRecord (const juce::String& name);

        enum class WhenMissing { skip, create };

        /** The one path of every change of a record: under the lock, finds the user's record (or,
            with `create`, makes a "preset" record that is appended after the change), calls
            `change` (record, isNew) and saves. False, with nothing changed or saved, for an empty
            name or a missing record that is not to be made. */
        template <typename Change>
        bool changeRecord (const juce::String& name, WhenMissing whenMissing, Change&& change);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBoxPersistenceManager)
    };
}
