/*
 * Keeps one record per user in a bank of ValueTree children and moves data between the service's
 * answer objects, those records and UserData copies. Every change goes through changeRecord: it
 * takes the recursive lock, finds or makes the record, applies a lambda and saves once. Because of
 * this, the update*Info helpers only set properties and leave the save to their caller. Every
 * answer member passes through storable, so only plain values reach the file, and loadData
 * converts them back with defaults for anything absent. openShared hands out one instance per file
 * path, so every caller in the process works on the same bank.
 */
#include "service/ComboBoxPersistenceManager.h"

#include "storage/UntrustedData.h"
#include "identity/SabrelAPI.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <map>

#include <SonoveilSettings.h>

namespace corvex
{
std::shared_ptr<ComboBoxPersistenceManager> ComboBoxPersistenceManager::openShared (const juce::String& filePath)
{
    // Function-local statics are initialised once, in a thread-safe way, on first use. The map
    // holds weak_ptrs so it never keeps a store alive: once the last holder lets go, the entry
    // expires.
    static std::mutex registryLock;
    static std::map<juce::String, std::weak_ptr<ComboBoxPersistenceManager>> registry;

    // Normalising to the full path makes two spellings of the same file share one store.
    const auto key = juce::File (filePath).getFullPathName();
    const std::lock_guard<std::mutex> guard (registryLock);

    // operator[] inserts an empty weak_ptr for a new key, and lock() on it yields null, so a new
    // path and a store whose holders are all gone both fall through to making a new one.
    if (auto existing = registry[key].lock())
        return existing;

    auto store = std::make_shared<ComboBoxPersistenceManager> (filePath);
    registry[key] = store;
    return store;
}

namespace
{
    using Lock = std::lock_guard<std::recursive_mutex>;

    namespace key
    {
        // These strings are the property names written to the bank file. Renaming one makes
        // records saved earlier read as absent, which gives "", 0 or false in loadData.
        const juce::Identifier profileName { "profileName" };
        const juce::Identifier localMachineId { "localMachineId" };
        const juce::Identifier timestamp { "timestamp" };
        const juce::Identifier hrtfRequested { "hrtf_requested" };
        const juce::Identifier hrtfStatusCode { "hrtf_status_code" };
        const juce::Identifier hrtfReturnCode { "hrtf_return_code" };
        const juce::Identifier hrtfMessage { "hrtf_message" };
        const juce::Identifier hrtfId { "hrtf_id" };
        const juce::Identifier hrtfUrl { "hrtf_url" };
        const juce::Identifier imgId { "img_id" };
        const juce::Identifier halvernId { "halvern_id" };
        const juce::Identifier softwareUpdateMessage { "software_update_message" };
        const juce::Identifier releaseNotes { "release_notes" };
        const juce::Identifier downloadUrl { "download_url" };
        const juce::Identifier latestReleaseVersion { "latest_release_version" };
        const juce::Identifier softwareUpdateStatusCode { "software_update_status_code" };
        const juce::Identifier softwareUpdateReturnCode { "software_update_return_code" };
        const juce::Identifier halvernUpdateMessage { "halvern_update_message" };
        const juce::Identifier halvernUpdateStatusCode { "halvern_update_status_code" };
        const juce::Identifier halvernUpdateReturnCode { "halvern_update_return_code" };
        const juce::Identifier qrStatusCode { "qr_status_code" };
        const juce::Identifier qrReturnCode { "qr_return_code" };
        const juce::Identifier isFirstTimeUser { "isFirstTimeUser" };
        const juce::Identifier softwareUpdateShown { "softwareUpdateShown" };
        const juce::Identifier hrtfUpdateShownID { "hrtfUpdateShownID" };
        const juce::Identifier softwareUpdateShownVersion { "softwareUpdateShownVersion" };
        const juce::Identifier execId { "exec_id" };
        const juce::Identifier currentVersion { "current_version" };
        const juce::Identifier forceDownload { "force_download" };
        const juce::Identifier isForceDownloadShown { "isForceDownloadShown" };
        const juce::Identifier forceUpdate { "force_update" };
        const juce::Identifier userPrograms { "userPrograms" };
        const juce::Identifier isGenericMode { "isGenericMode" };
        const juce::Identifier id { "id" };
        const juce::Identifier name { "name" };
        const juce::Identifier url { "url" };
        const juce::Identifier genericHrtfUpdateStatusCode { "generic_hrtf_update_status_code" };
        const juce::Identifier genericHrtfUpdateReturnCode { "generic_hrtf_update_return_code" };
    }

    /** An answer member as the record keeps it. Only plain values can be stored in the bank
        file; a member that is an object or a list reads as absent. */
    juce::var storable (const juce::var& value)
    {
        // A void var is what ValueTree keeps when a member was missing or not plain. For example,
        // a "message" that arrives as a JSON object is stored as void and reads back as "".
        if (value.isObject() || value.isArray() || value.isMethod() || value.isBinaryData() || value.isUndefined())
            return {};

        return value;
    }

    juce::var member (const juce::DynamicObject& object, const char* memberName)
    {
        return storable (object.getProperty (memberName));
    }

    const juce::DynamicObject* childObject (const juce::DynamicObject& object, const char* memberName)
    {
        return object.getProperty (memberName).getDynamicObject();
    }

    int intMember (const juce::DynamicObject& object, const char* memberName)
    {
        // A missing or non-plain member converts to 0, so a missing "status_code" never counts as
        // 200.
        return static_cast<int> (member (object, memberName));
    }

    bool isSuccess (const juce::DynamicObject& object)
    {
        return intMember (object, "status_code") == 200;
    }

    /** A profile id names a file in the program folder; anything but a plain name is refused. */
    bool hasSafeProfileId (const juce::DynamicObject& entry, const char* memberName)
    {
        return PersistenceManager::isSafeFileName (member (entry, memberName).toString());
    }
}

juce::ValueTree ComboBoxPersistenceManager::findRecord (const juce::String& name)
{
    const Lock guard (lock);
    int index = 0;

    // The empty name is refused first so that a record with an empty or missing profileName is
    // never matched.
    if (name.isEmpty() || ! presetExists (name, index))
        return {};

    return bank.getChild (index);
}

template <typename Change>
bool ComboBoxPersistenceManager::changeRecord (const juce::String& name, WhenMissing whenMissing, Change&& change)
{
    // Checked before locking. An empty name can never have a record, and it never creates one.
    if (name.isEmpty())
        return false;

    const Lock guard (lock);
    auto record = findRecord (name);
    const bool isNew = ! record.isValid();

    // The record is made detached and appended only after `change` has run. This lets createData
    // see the bank without it, and means no reader sees a record that is half filled.
    if (isNew)
    {
        if (whenMissing == WhenMissing::skip)
            return false;

        record = juce::ValueTree (presetType);
    }

    change (record, isNew);

    if (isNew)
        bank.appendChild (record, nullptr);

    // Saves even when `change` set nothing new; every call that reaches a record writes the file.
    savePresetFile();
    return true;
}

bool ComboBoxPersistenceManager::presetExists (const juce::String& name, int& index)
{
    const Lock guard (lock);

    // Linear scan with an exact, case-sensitive compare. With duplicate names only the first one
    // is ever found.
    for (int i = 0; i < bank.getNumChildren(); ++i)
    {
        if (bank.getChild (i).getProperty (key::profileName).toString() == name)
        {
            index = i;
            return true;
        }
    }

    return false;
}

bool ComboBoxPersistenceManager::loadData (int index, UserData& data)
{
    const Lock guard (lock);

    // Guards against both negative and past-the-end indices. `data` stays untouched in those
    // cases.
    if (index < 0 || index >= bank.getNumChildren())
        return false;

    loadData (bank.getChild (index), data);
    return true;
}

std::vector<std::string> ComboBoxPersistenceManager::getUserNames()
{
    const Lock guard (lock);
    std::vector<std::string> names;

    for (const auto& record : bank)
        names.push_back (record.getProperty (key::profileName).toString().toStdString());

    return names;
}

bool ComboBoxPersistenceManager::loadData (const juce::String& name, UserData& data)
{
    const Lock guard (lock);
    int index = 0;

    if (! presetExists (name, index))
        return false;

    loadData (bank.getChild (index), data);
    return true;
}

void ComboBoxPersistenceManager::loadData (const juce::ValueTree& record, UserData& data)
{
    const Lock guard (lock);

    const auto text = [&record] (const juce::Identifier& k) { return record.getProperty (k).toString(); };
    // A stored number beyond int's range (a damaged or foreign bank) is clamped, never cast.
    const auto number = [&record] (const juce::Identifier& k)
    {
        // A missing property is void and converts to 0. Text such as "200" converts through int64
        // to 200.
        const auto& v = record.getProperty (k);
        // Converting through int64 instead of int keeps large values intact so they can be
        // clamped. For example, 3000000000 becomes 2147483647 instead of wrapping to a negative
        // number.
        const auto wide = v.isDouble() ? (double) v : (double) static_cast<juce::int64> (v);
        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(),
                                   std::isnan (wide) ? 0.0 : wide);
    };
    // A missing property reads as false.
    const auto flag = [&record] (const juce::Identifier& k) { return static_cast<bool> (record.getProperty (k)); };

    data.profileName = text (key::profileName);
    data.localMachineId = text (key::localMachineId);
    data.timestamp = text (key::timestamp);
    data.hrtf_requested = number (key::hrtfRequested);
    data.hrtf_status_code = number (key::hrtfStatusCode);
    data.hrtf_return_code = number (key::hrtfReturnCode);
    data.hrtf_message = text (key::hrtfMessage);
    data.hrtf_id = text (key::hrtfId);
    data.hrtf_url = text (key::hrtfUrl);
    data.img_id = text (key::imgId);
    data.halvern_id = text (key::halvernId);
    data.software_update_message = text (key::softwareUpdateMessage);
    data.release_notes = text (key::releaseNotes);
    data.download_url = text (key::downloadUrl);
    data.latest_release_version = text (key::latestReleaseVersion);
    data.software_update_status_code = number (key::softwareUpdateStatusCode);
    data.software_update_return_code = number (key::softwareUpdateReturnCode);
    data.halvern_update_message = text (key::halvernUpdateMessage);
    data.halvern_update_status_code = number (key::halvernUpdateStatusCode);
    data.halvern_update_return_code = number (key::halvernUpdateReturnCode);
    data.qr_status_code = number (key::qrStatusCode);
    data.qr_return_code = number (key::qrReturnCode);
    data.isFirstTimeUser = flag (key::isFirstTimeUser);
    data.softwareUpdateShown = flag (key::softwareUpdateShown);
    data.hrtfUpdateShownID = flag (key::hrtfUpdateShownID);
    data.softwareUpdateShownVersion = text (key::softwareUpdateShownVersion);
    data.exec_id = text (key::execId);
    data.current_version = text (key::currentVersion);
    data.force_download = flag (key::forceDownload);
    data.isForceDownloadShown = flag (key::isForceDownloadShown);
    data.force_update = flag (key::forceUpdate);
    data.userPrograms = text (key::userPrograms);
    data.isGenericMode = flag (key::isGenericMode);
    data.id = text (key::id);
    data.name = text (key::name);
    data.generic_hrtf_update_status_code = number (key::genericHrtfUpdateStatusCode);
    data.generic_hrtf_update_return_code = number (key::genericHrtfUpdateReturnCode);
}

bool ComboBoxPersistenceManager::getUserPrograms (const juce::String& name, std::unique_ptr<juce::XmlElement>& programs)
{
    const Lock guard (lock);
    const auto record = findRecord (name);
    // On an invalid tree getProperty gives void, so `text` is empty and the test below returns
    // false without any parse.
    const auto text = record.getProperty (key::userPrograms).toString();

    if (! record.isValid() || text.isEmpty())
        return false;

    // The parse result replaces whatever `programs` held. If the text is not an XML document,
    // `programs` ends up null and the method returns false.
    programs = sonoveil::parseStoredXml (text);
    return programs != nullptr;
}

UserStatus ComboBoxPersistenceManager::getUserStatus (const juce::String& name)
{
    const Lock guard (lock);
    UserData data;

    if (name.isEmpty() || ! loadData (name, data))
        return {};

    UserStatus status;
    // Any one of three cases raises the notice. In the first, a halvern check succeeded with any
    // return code but 4: status 200 with return 3 is pending, but return 4 is not. In the second,
    // a profile was requested and no image id has arrived yet. In the third, a generic-mode user
    // got a generic check answering return code 1.
    status.profileUpdatePending = (data.halvern_update_status_code == 200 && data.halvern_update_return_code != 4)
                               || (data.img_id.isEmpty() && data.hrtf_requested == 1)
                               || (data.isGenericMode && data.generic_hrtf_update_status_code == 200
                                   && data.generic_hrtf_update_return_code == 1);
    status.softwareUpdateAvailable = data.software_update_status_code == 200 && data.software_update_return_code == 1;
    // Only the pair 403 and 1 means forced. updateSoftwareUpdateInfo accepts 403 only with return
    // code 1, so this state can only come from such an answer.
    status.softwareUpdateForced = data.software_update_status_code == 403 && data.software_update_return_code == 1;
    return status;
}

void ComboBoxPersistenceManager::createData (const juce::String& name, bool personal)
{
    // With `create`, an existing record is refreshed too. Its isFirstTimeUser then turns false,
    // because the bank already holds at least that record.
    changeRecord (name, WhenMissing::create, [&] (juce::ValueTree& record, bool)
    {
        // The new record is appended after this: an empty bank means the first user.
        record.setProperty (key::isFirstTimeUser, bank.getNumChildren() == 0, nullptr);
        record.setProperty (key::profileName, name, nullptr);
        // A personal account is stored as not generic; a generic one as generic.
        record.setProperty (key::isGenericMode, ! personal, nullptr);
        record.setProperty (key::localMachineId, getLocalMachineID(), nullptr);
    });
}

void ComboBoxPersistenceManager::createData (const juce::String& name, const juce::DynamicObject* statusAnswer)
{
    if (statusAnswer == nullptr)
        return;

    // Only into a record that still exists: a user removed while the check was in flight stays
    // removed.
    changeRecord (name, WhenMissing::skip, [&] (juce::ValueTree& record, bool)
    {
        // Missing members are stored as void and so clear earlier values. The nested objects below
        // may each be null; each helper then leaves its fields as they were. The single save comes
        // from changeRecord once all four have run.
        record.setProperty (key::timestamp, member (*statusAnswer, "timestamp"), nullptr);
        record.setProperty (key::execId, member (*statusAnswer, "exec_id"), nullptr);

        updateUserHrtfInfo (record, childObject (*statusAnswer, "user_hrtf_info"));
        updateSoftwareUpdateInfo (record, childObject (*statusAnswer, "software_update_info"));
        updateHalvernUpdateInfo (record, childObject (*statusAnswer, "halvern_update_info"));
        updateGenericHrtfUpdateInfo (record, childObject (*statusAnswer, "generic_hrtf_update_check"));
    });
}

void ComboBoxPersistenceManager::updateQRInfo (const juce::String& name, const juce::DynamicObject* qrAnswer)
{
    if (qrAnswer == nullptr)
        return;

    changeRecord (name, WhenMissing::skip, [&] (juce::ValueTree& record, bool)
    {
        // The codes are kept as the service sent them; loadData's number conversion turns text
        // codes into ints when they are read.
        record.setProperty (key::qrStatusCode, member (*qrAnswer, "status_code"), nullptr);
        record.setProperty (key::qrReturnCode, member (*qrAnswer, "return_code"), nullptr);
    });
}

bool ComboBoxPersistenceManager::updateURLs (const juce::String& name, const juce::DynamicObject* entry)
{
    // Only the profile id is checked, and before any lock is taken. The other members are stored
    // as they arrive, with missing ones stored as void.
    if (entry == nullptr || ! hasSafeProfileId (*entry, "hrtf_id"))
        return false;

    // Returns false when the user has no record.
    return changeRecord (name, WhenMissing::skip, [&] (juce::ValueTree& record, bool)
    {
        record.setProperty (key::hrtfId, member (*entry, "hrtf_id"), nullptr);
        record.setProperty (key::hrtfUrl, member (*entry, "hrtf_url"), nullptr);
        record.setProperty (key::imgId, member (*entry, "img_id"), nullptr);
        record.setProperty (key::halvernId, member (*entry, "halvern_id"), nullptr);
    });
}

bool ComboBoxPersistenceManager::updateGenericURLs (const juce::String& name, const juce::DynamicObject* entry)
{
    if (entry == nullptr || ! hasSafeProfileId (*entry, "id"))
        return false;

    return changeRecord (name, WhenMissing::skip, [&] (juce::ValueTree& record, bool)
    {
        record.setProperty (key::id, member (*entry, "id"), nullptr);
        record.setProperty (key::url, member (*entry, "url"), nullptr);
        record.setProperty (key::name, member (*entry, "name"), nullptr);
    });
}

bool ComboBoxPersistenceManager::hrtfIsNew (const juce::String& name, const juce::DynamicObject* entry)
{
    if (entry == nullptr || ! hasSafeProfileId (*entry, "hrtf_id"))
        return false;

    const Lock guard (lock);
    const auto record = findRecord (name);

    // With no stored id, or with a different one, the profile counts as new. For example, a stored
    // "a1" and an entry "a2" give true, and a missing record gives false.
    return record.isValid()
        && (! record.hasProperty (key::hrtfId) || record.getProperty (key::hrtfId) != member (*entry, "hrtf_id"));
}

bool ComboBoxPersistenceManager::genericHrtfFTU (const juce::String& name, const juce::DynamicObject* entry)
{
    if (entry == nullptr || ! hasSafeProfileId (*entry, "id"))
        return false;

    const Lock guard (lock);
    const auto record = findRecord (name);

    // The entry is only vetted here; its id is not compared. The result is true whenever the
    // record's generic id is absent or empty.
    return record.isValid() && record.getProperty (key::id).toString().isEmpty();
}

bool ComboBoxPersistenceManager::genericHrtfIsNew (const juce::String& name, const juce::DynamicObject* entry)
{
    if (entry == nullptr || ! hasSafeProfileId (*entry, "id"))
        return false;

    const Lock guard (lock);
    const auto record = findRecord (name);

    return record.isValid()
        && (! record.hasProperty (key::id) || record.getProperty (key::id) != member (*entry, "id"));
}

void ComboBoxPersistenceManager::updateUserHrtfInfo (juce::ValueTree& record, const juce::DynamicObject* info)
{
    if (info == nullptr)
        return;

    // Re-entering the recursive lock is harmless when the caller, such as changeRecord, already
    // holds it.
    const Lock guard (lock);
    record.setProperty (key::hrtfRequested, member (*info, "hrtf_requested"), nullptr);
    record.setProperty (key::hrtfStatusCode, member (*info, "status_code"), nullptr);
    record.setProperty (key::hrtfReturnCode, member (*info, "return_code"), nullptr);
    record.setProperty (key::hrtfMessage, member (*info, "message"), nullptr);
}

void ComboBoxPersistenceManager::updateSoftwareUpdateInfo (juce::ValueTree& record, const juce::DynamicObject* info)
{
    if (info == nullptr)
        return;

    // A status of 200 accepts any return code. A status of 403 is kept only with return code 1.
    // Any other status, such as 500, keeps the last stored update data.
    const auto status = intMember (*info, "status_code");

    if (! (status == 200 || (status == 403 && intMember (*info, "return_code") == 1)))
        return;

    const Lock guard (lock);

    // This system's own build when the service names one, else the general page; a build for
    // another system is no download here.
    if (const auto* perSystem = childObject (*info, "os_specific_download_url"); perSystem != nullptr && perSystem->hasProperty ("linux"))
        record.setProperty (key::downloadUrl, member (*perSystem, "linux"), nullptr);
    else
        record.setProperty (key::downloadUrl, member (*info, "download_url"), nullptr);

    // Stored as a bool: only the value 1 forces an update, and a missing member means no forced
    // update.
    record.setProperty (key::forceUpdate, intMember (*info, "force_update") == 1, nullptr);
    record.setProperty (key::releaseNotes, member (*info, "release_notes"), nullptr);
    record.setProperty (key::latestReleaseVersion, member (*info, "latest_release_version"), nullptr);
    record.setProperty (key::softwareUpdateMessage, member (*info, "message"), nullptr);
    record.setProperty (key::softwareUpdateStatusCode, member (*info, "status_code"), nullptr);
    record.setProperty (key::softwareUpdateReturnCode, member (*info, "return_code"), nullptr);
}

void ComboBoxPersistenceManager::updateHalvernUpdateInfo (juce::ValueTree& record, const juce::DynamicObject* info)
{
    // A failed check is ignored, so the stored halvern data keeps the last answer with status 200.
    if (info == nullptr || ! isSuccess (*info))
        return;

    const Lock guard (lock);
    record.setProperty (key::halvernUpdateMessage, member (*info, "message"), nullptr);
    record.setProperty (key::halvernUpdateStatusCode, member (*info, "status_code"), nullptr);
    record.setProperty (key::halvernUpdateReturnCode, member (*info, "return_code"), nullptr);
}

void ComboBoxPersistenceManager::updateGenericHrtfUpdateInfo (juce::ValueTree& record, const juce::DynamicObject* info)
{
    if (info == nullptr || ! isSuccess (*info))
        return;

    const Lock guard (lock);
    record.setProperty (key::genericHrtfUpdateStatusCode, member (*info, "status_code"), nullptr);
    record.setProperty (key::genericHrtfUpdateReturnCode, member (*info, "return_code"), nullptr);
}

bool ComboBoxPersistenceManager::removeUser (const juce::String& name)
{
    const Lock guard (lock);
    const auto record = findRecord (name);

    // The ValueTree handle stays valid after removeChild, so the return value below reports
    // whether a record was found and removed.
    if (record.isValid())
        bank.removeChild (record, nullptr);

    // Saved even when nothing was removed, so the merge with the file still runs.
    savePresetFile();
    return record.isValid();
}

bool ComboBoxPersistenceManager::removeUserAndProfiles (const juce::String& name)
{
    const Lock guard (lock);
    juce::StringArray profileIds;

    // Collects the personal and the generic profile ids, at most two. When both are the same id it
    // is listed once, so its file is considered once.
    if (const auto record = findRecord (name); record.isValid())
        for (const auto& key : { hrtfIdKey, idKey })
            if (const auto id = record.getProperty (key).toString(); id.isNotEmpty())
                profileIds.addIfNotAlreadyThere (id);

    // removeUser re-enters the recursive lock, so the whole step stays atomic with respect to
    // other threads of this process.
    const auto removed = removeUser (name);

    // Checked after the save: the merge may have brought records of other processes.
    for (const auto& id : profileIds)
    {
        const auto stillNamed = std::any_of (bank.begin(), bank.end(), [this, &id] (const juce::ValueTree& other)
        {
            // An id counts as still in use if any remaining record holds it under either key, so a
            // file shared between the personal and generic slots is kept.
            return other.getProperty (hrtfIdKey).toString() == id || other.getProperty (idKey).toString() == id;
        });

        // An id that is no plain file name names no file of the program folder.
        if (const auto path = getExternalFilePath (id); ! stillNamed && path.isNotEmpty())
            juce::File (path).deleteFile();
    }

    return removed;
}

int ComboBoxPersistenceManager::removeUsersAfterFirst (const std::function<bool (const UserData&)>& shouldRemove)
{
    const Lock guard (lock);
    int removed = 0;

    // Starting at 1 always keeps the first record. After a removal `i` stays put, because the next
    // record has shifted into it. For example, with [A, B, C] where B and C are accepted, B goes
    // at index 1, then C (now at 1) goes, and the result is 2.
    for (int i = 1; i < bank.getNumChildren();)
    {
        UserData data;
        loadData (bank.getChild (i), data);

        // A null function removes nothing, and then nothing is saved.
        if (shouldRemove != nullptr && shouldRemove (data))
        {
            bank.removeChild (i, nullptr);
            ++removed;
        }
        else
        {
            ++i;
        }
    }

    if (removed > 0)
        savePresetFile();

    return removed;
}

void ComboBoxPersistenceManager::setHRTFUpdateShown (const juce::String& name, bool shown)
{
    changeRecord (name, WhenMissing::skip, [&] (juce::ValueTree& record, bool)
    {
        record.setProperty (key::hrtfUpdateShownID, shown, nullptr);
    });
}

void ComboBoxPersistenceManager::setGenericMode (const juce::String& name, bool generic)
{
    changeRecord (name, WhenMissing::skip, [&] (juce::ValueTree& record, bool)
    {
        record.setProperty (key::isGenericMode, generic, nullptr);
    });
}

void ComboBoxPersistenceManager::setSoftwareUpdateShown (const juce::String& name, bool shown)
{
    changeRecord (name, WhenMissing::skip, [&] (juce::ValueTree& record, bool)
    {
        // Dismissal only sets the flag. The version bookkeeping happens on the false path, which
        // runs when the notice is offered.
        if (shown)
        {
            record.setProperty (key::softwareUpdateShown, true, nullptr);
        }
        else if (record.getProperty (key::softwareUpdateShownVersion).toString()
                 != record.getProperty (key::latestReleaseVersion).toString())
        {
            // Re-arms once per new version. For example, a shown version of "" and a latest of
            // "2.1" store "2.1" and clear the flag. A later false call with the latest still "2.1"
            // leaves both alone, though the record is still saved.
            record.setProperty (key::softwareUpdateShownVersion, record.getProperty (key::latestReleaseVersion), nullptr);
            record.setProperty (key::softwareUpdateShown, false, nullptr);
        }
    });
}

void ComboBoxPersistenceManager::setForceDownloadFlag (const juce::String& name, bool on)
{
    changeRecord (name, WhenMissing::skip, [&] (juce::ValueTree& record, bool)
    {
        const juce::String programVersion (sonoveil::settings::productVersion);

        // Turning the flag off leaves currentVersion as it is, so the next call with true for a
        // new program version still takes the first-run branch.
        if (! on)
        {
            record.setProperty (key::forceDownload, false, nullptr);
            return;
        }

        // This branch runs on the first call with true after the program version changes,
        // including when no version is stored yet. A download is forced only if the last good
        // halvern check returned code 3.
        if (record.getProperty (key::currentVersion).toString() != programVersion)
        {
            const bool downloadRequired = static_cast<int> (record.getProperty (key::halvernUpdateStatusCode)) == 200
                                       && static_cast<int> (record.getProperty (key::halvernUpdateReturnCode)) == 3;
            record.setProperty (key::forceDownload, downloadRequired, nullptr);
            record.setProperty (key::isForceDownloadShown, true, nullptr);
        }
        else
        {
            record.setProperty (key::isForceDownloadShown, false, nullptr);
        }

        // Storing the running version makes later calls with true in the same version take the
        // else branch, which clears isForceDownloadShown.
        record.setProperty (key::currentVersion, programVersion, nullptr);
    });
}

void ComboBoxPersistenceManager::getHeadphoneResources (const juce::DynamicObject* answer, juce::String& url, juce::String& version)
{
    if (answer == nullptr || ! isSuccess (*answer))
        return;

    const auto* resources = childObject (*answer, "resource_info");
    const auto* headphones = resources != nullptr ? childObject (*resources, "headphones") : nullptr;

    if (headphones == nullptr)
        return;

    // Once the headphones object exists, both outs are assigned; a missing member sets "".
    url = member (*headphones, "download_url").toString();
    version = member (*headphones, "file_version").toString();
}

void ComboBoxPersistenceManager::getVideoURLs (const juce::DynamicObject* answer, juce::StringArray& urls)
{
    // The studio list is short; a larger index is refused so that no answer can make it huge.
    constexpr int maximumStudioIndex = 127;

    if (answer == nullptr || ! isSuccess (*answer))
        return;

    const auto* links = childObject (*answer, "studio_video_urls");

    if (links == nullptr)
        return;

    juce::StringArray result;

    // JUCE gives no const access to an object's member list; it is only read here.
    for (const auto& property : const_cast<juce::DynamicObject*> (links)->getProperties())
    {
        const auto indexText = property.name.toString();

        // The isEmpty test is needed because containsOnly accepts an empty string. The limit of
        // three digits keeps getIntValue far from overflow before the range check.
        if (! indexText.containsOnly ("0123456789") || indexText.isEmpty() || indexText.length() > 3)
            continue;

        // Leading zeros are allowed, so "007" is index 7. If two names map to one index, such as
        // "1" and "01", the one visited later wins.
        const auto index = indexText.getIntValue();

        if (index > maximumStudioIndex)
            continue;

        // Pads the list with empty texts up to the index. For example, the names "0" and "2" give
        // [link0, "", link2].
        while (result.size() <= index)
            result.add ({});

        result.set (index, storable (property.value).toString());
    }

    // Assigned only here, so a successful answer with no usable index still replaces `urls` with
    // an empty list.
    urls = result;
}
}
