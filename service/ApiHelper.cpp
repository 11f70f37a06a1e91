#include "service/ApiHelper.h"
#include "service/ComboBoxPersistenceManager.h"
#include "identity/EncipheredFile.h"
#include "identity/SabrelAPI.h"
#include "service/ServiceRequests.h"
#include "identity/platform/DataFolder.h"
#include "service/platform/HttpsClient.h"

#include "storage/AssetsLoader.h"
#include <SonoveilSettings.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <thread>

namespace corvex
{
namespace
{
    std::atomic<int> firstTickMs { ApiHelper::Timings().firstTickMs };
    std::atomic<int> answeredPeriodMs { ApiHelper::Timings().answeredPeriodMs };
    std::atomic<int> unansweredPeriodMs { ApiHelper::Timings().unansweredPeriodMs };

    constexpr const char* headphonesFileName = "Headphones";
    constexpr const char* linearPhaseLibraryName = "libClarivex.so";

    constexpr const char* videosEndpoint = "v1.0/studios/videos?client_name=";
    constexpr const char* resourcesEndpoint = "v1.0/resources?client_name=";

    bool messageManagerExists()
    {
        return juce::MessageManager::getInstanceWithoutCreating() != nullptr;
    }

    juce::String toString (const std::string& text)
    {
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }

    /** The lower-cased host of an https address (http is fetched as https); empty when the
        address has another scheme, user information, or characters a host cannot hold, so that
        no spelling can make the transport reach a host other than the one compared. */
    juce::String httpsHostOf (juce::String address)
    {
        if (address.startsWith ("http://"))
            address = "https" + address.substring (4);

        if (! address.startsWith ("https://"))
            return {};

        const auto rest = address.substring (8);
        const auto authority = rest.upToFirstOccurrenceOf ("/", false, false)
                                   .upToFirstOccurrenceOf ("?", false, false)
                                   .upToFirstOccurrenceOf ("#", false, false);

        juce::String host;

        if (authority.startsWith ("["))
            host = authority.upToFirstOccurrenceOf ("]", true, false);
        else
            host = authority.upToFirstOccurrenceOf (":", false, false);

        const auto port = authority.substring (host.length());

        if (host.isEmpty() || ! host.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-[]:")
            || ! (port.isEmpty() || (port.startsWith (":") && port.substring (1).containsOnly ("0123456789"))))
            return {};

        return host.toLowerCase();
    }

    /** Native code is fetched only from the service's own host. */
    bool isServiceAddress (const juce::String& address)
    {
        const auto settings = getServiceSettings();
        const auto origin = settings.origin.isNotEmpty() ? settings.origin : juce::String (sonoveil::settings::serviceOrigin);
        const auto host = httpsHostOf (address);

        return host.isNotEmpty() && host == httpsHostOf (origin);
    }
}

ApiHelper::Timings ApiHelper::getTimings()
{
    Timings timings;
    timings.firstTickMs = firstTickMs.load();
    timings.answeredPeriodMs = answeredPeriodMs.load();
    timings.unansweredPeriodMs = unansweredPeriodMs.load();
    return timings;
}

void ApiHelper::setTimings (const Timings& timings)
{
    firstTickMs.store (timings.firstTickMs);
    answeredPeriodMs.store (timings.answeredPeriodMs);
    unansweredPeriodMs.store (timings.unansweredPeriodMs);
}

//==================================================================================================
ApiHelper::ApiHelper (ComboBoxPersistenceManager& accountStore, AssetsLoader& loader, HeadphoneResourceListener& listener)
    : store (accountStore), assetsLoader (loader), headphoneResourceListener (listener)
{
    hostIsSandboxed = isHostSandboxed();
    noUserStored.exchange (store.getUserNames().empty());

    if (! noUserStored.load())
    {
        // The first stored user, whoever is selected: the one who went through the onboarding.
        UserData first;

        {
            const std::lock_guard<std::recursive_mutex> guard (store.lock);
            store.loadData (store.bank.getChild (0), first);
        }

        const auto& profileId = first.isGenericMode ? first.id : first.img_id;
        const bool waitingForPhotograph = first.isFirstTimeUser && first.qr_status_code == 200
                                       && first.hrtf_status_code == 401 && first.hrtf_return_code == 1;

        if (profileId.isNotEmpty() || waitingForPhotograph)
            startTimer (getTimings().firstTickMs);
    }

    readStoredHeadphoneList();
}

ApiHelper::~ApiHelper()
{
    shuttingDown.exchange (true);
    passAbort.exchange (true);
    stopTimer();

    // A pass waiting for the message thread to call the listener must not wait for us.
    listenerLock.abort();

    while (passRunning.load())
        juce::Thread::sleep (10);

    // The pass has lowered its flag; joining lets its last instructions finish before the code
    // that holds them can be unloaded with the plug-in.
    if (passThread.joinable())
        passThread.join();

    stopTimer();
}

void ApiHelper::timerCallback()
{
    if (shuttingDown.load())
        return;

    if (passRunning.load())
    {
        // A check asked for while the pass serves another (a user switch) must not wait behind
        // the pass's requests: the pass ends at once and the next tick starts one for it.
        if (statusRequested.load() && (! passServesRequest.load() || checksAnotherUser()))
            passAbort.exchange (true);

        return;
    }

    runThread();
}

void ApiHelper::runThread()
{
    // One pass at a time.
    if (passRunning.exchange (true))
        return;

    try
    {
        // The previous pass has ended (its flag is down); its thread is only finishing.
        if (passThread.joinable())
            passThread.join();

        passAbort.exchange (shuttingDown.load());
        passServesRequest.exchange (statusRequested.load());
        passThread = std::thread ([this] { runPass(); });
    }
    catch (...)
    {
        // No thread this time; a later tick tries again.
        passRunning.exchange (false);
    }
}

void ApiHelper::runPass() noexcept
{
    juce::Thread::setCurrentThreadName ("SonoveilSync");

    // Every request and download of the pass ends within a few tens of milliseconds of the
    // shut-down or of an abort, so that closing a plug-in never waits on the network.
    const sonoveil::platform::ScopedTransferAbort abortOnShutDown (passAbort);

    try
    {
        // A check the editor waits for (behind its waiting layer) comes first, so that a silent
        // video-links request never holds the window as well.
        using Step = void (ApiHelper::*)();
        const auto checkFirst = passServesRequest.load();
        const Step first = checkFirst ? &ApiHelper::runStatusCheck : &ApiHelper::fetchVideoURLs;
        const Step second = checkFirst ? &ApiHelper::fetchVideoURLs : &ApiHelper::runStatusCheck;

        for (auto step : { first, second, &ApiHelper::fetchResources, &ApiHelper::downloadResourcesIfNeeded })
        {
            if (shuttingDown.load() || passAbort.load())
                break;

            (this->*step)();
        }
    }
    catch (...)
    {
        // The remaining steps are skipped; the next pass starts afresh.
    }

    {
        const std::lock_guard<std::recursive_mutex> guard (dataLock);
        userInCheck.clear();
    }

    // The last touch of this object: the destructor may go on as soon as it is done.
    passRunning.exchange (false);
}

void ApiHelper::restartTimer (bool lastCheckUnanswered)
{
    const auto timings = getTimings();
    startTimer (lastCheckUnanswered ? timings.unansweredPeriodMs : timings.answeredPeriodMs);
}

template <typename Call>
bool ApiHelper::callStatusCheckListener (Call&& call)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || statusCheckListener.load() == nullptr)
        return false;

    if (messageManager->isThisTheMessageThread())
    {
        auto* listener = statusCheckListener.load();

        if (listener != nullptr)
            call (*listener);

        return listener != nullptr;
    }

    // Holding the message thread keeps the editor from detaching (and being destroyed) during
    // the call; the editor's own message-manager lock then re-enters at once.
    bool locked = false;

    while (! locked && ! shuttingDown.load())
        locked = listenerLock.tryEnter();

    if (! locked)
        return false;

    auto* listener = statusCheckListener.load();

    try
    {
        if (listener != nullptr)
            call (*listener);
    }
    catch (...)
    {
        listenerLock.exit();
        throw;
    }

    listenerLock.exit();
    return listener != nullptr;
}

UserData ApiHelper::getSelectedUser() const
{
    const std::lock_guard<std::recursive_mutex> guard (store.lock);
    const auto record = store.bank.getChild (store.getSelectedIndex());
    UserData user;

    if (record.isValid())
        store.loadData (record, user);

    return user;
}

bool ApiHelper::checksAnotherUser() const
{
    juce::String inCheck;

    {
        const std::lock_guard<std::recursive_mutex> guard (dataLock);
        inCheck = userInCheck;
    }

    return inCheck.isNotEmpty() && inCheck != getSelectedUser().profileName;
}

//==================================================================================================
void ApiHelper::fetchVideoURLs()
{
    if (! messageManagerExists())
        return;

    {
        const std::lock_guard<std::recursive_mutex> guard (dataLock);

        for (const auto& link : videoURLs)
            if (link.isNotEmpty())
                return;
    }

    const auto answer = callEndpoint (videosEndpoint, {}, {}, false, false, false, false, false, {}, true, false);

    if (! messageManagerExists())
        return;

    juce::StringArray links;
    links.add ({});
    const auto unchanged = links;
    ComboBoxPersistenceManager::getVideoURLs (answer.getDynamicObject(), links);

    if (links == unchanged)
        return;

    const std::lock_guard<std::recursive_mutex> guard (dataLock);
    videoURLs.assign (links.begin(), links.end());
}

void ApiHelper::runStatusCheck()
{
    if (! messageManagerExists())
    {
        statusRequested.exchange (false);
        return;
    }

    if (store.getUserNames().empty())
    {
        statusRequested.exchange (false);
        stopTimer();
        return;
    }

    const auto user = getSelectedUser();

    {
        const std::lock_guard<std::recursive_mutex> guard (dataLock);
        userInCheck = user.profileName;
    }

    const auto answer = callEndpoint (statusEndpoint, user.profileName, {}, true, false, true, true, false, user, true, false);

    {
        const std::lock_guard<std::recursive_mutex> guard (dataLock);
        userInCheck.clear();
    }

    // Broken off for a newer request: that one is still to be served, by the next pass.
    if (passAbort.load())
        return;

    statusRequested.exchange (false);
    passServesRequest.exchange (false);

    if (! messageManagerExists())
        return;

    juce::String execId, message;
    int status = -1, returnCode = -1;
    const bool usable = ! isStandInAnswer (answer);
    const auto* object = handleResponse (answer, execId, status, returnCode, message);

    if (usable)
        store.createData (user.profileName, object);

    // A server's error page is as good as silence: the check is tried again soon.
    const bool unanswered = (status == -1 && returnCode == -1) || ! usable;

    if (! unanswered)
        store.setForceDownloadFlag (user.profileName, true);

    const auto flags = store.getUserStatus (user.profileName);
    noUserStored.exchange (false);

    if (! shuttingDown.load())
        restartTimer (unanswered);

    if (flags.softwareUpdateAvailable)
        store.setSoftwareUpdateShown (user.profileName, false);

    listenerNotified.exchange (callStatusCheckListener ([] (StatusCheckListener& l) { l.statusCheckCallback(); }));
}

void ApiHelper::fetchResources()
{
    if (! messageManagerExists())
        return;

    const auto user = getSelectedUser();
    juce::String version;

    {
        const std::lock_guard<std::recursive_mutex> guard (dataLock);
        version = toString (headphoneResource.ver);
    }

    const auto answer = callEndpoint (resourcesEndpoint, getResourcesBody (user.profileName, version), true, false);

    if (! messageManagerExists())
        return;

    ComboBoxPersistenceManager::getHeadphoneResources (answer.getDynamicObject(), headphoneListURL, headphoneListVersion);
}

void ApiHelper::downloadResourcesIfNeeded()
{
    if (! messageManagerExists())
        return;

    juce::String heldVersion;

    {
        const std::lock_guard<std::recursive_mutex> guard (dataLock);
        heldVersion = toString (headphoneResource.ver);
    }

    if (headphoneListVersion == heldVersion && ! externalHeadphonesAreIncomplete())
        return;

    int length = -1;
    auto address = headphoneListURL;
    const auto data = downloadToMemoryBlock (address, length);

    if (! downloadSucceeded (data, length))
        return;

    // Parsed from memory: no clear copy of the list reaches the disk.
    HeadphoneResource list;

    {
        const std::lock_guard<std::recursive_mutex> guard (dataLock);
        list = parser.readNewList (static_cast<const char*> (data.getData()), data.getSize());
        headphoneResource = list;
    }

    store.setHeadphonesMessageDismissed (false);

    headphoneResourceListener.update (list);
    downloadExternalHeadphonesIfNeeded();

    // Kept as received, enciphered; replaced whole, so a failed write keeps the previous list.
    sonoveil::cipher::writeFile (juce::File (store.getFilePath (headphonesFileName)), getEncryptionKeyData(),
                                 data.getData(), data.getSize());

    callStatusCheckListener ([] (StatusCheckListener& l) { l.headphoneResourceCallback(); });
}

bool ApiHelper::externalHeadphonesAreIncomplete()
{
    const auto list = getHeadphoneResource();

    for (const auto& model : list.models)
    {
        const auto name = model.getLibraryName();

        // A library the client would refuse to fetch cannot make the list incomplete.
        if (name.isNotEmpty() && isServiceAddress (toString (model.dylib_x86))
            && ! assetsLoader.headphoneLibraryWasDownloaded (name))
            return true;
    }

    return false;
}

void ApiHelper::downloadExternalHeadphonesIfNeeded()
{
    if (! messageManagerExists())
        return;

    if (hostIsSandboxed && ! juce::PluginHostType().isGarageBand())
        return;

    const auto list = getHeadphoneResource();

    for (const auto& model : list.models)
    {
        if (shuttingDown.load() || statusRequested.load())
            return;

        const auto name = model.getLibraryName();

        if (name.isEmpty())
            continue;

        if (assetsLoader.loadHeadphoneLibraryIfNeeded (name))
        {
            const auto version = assetsLoader.getHeadphoneLibraryVersion (name);

            if (version < 1 || version == model.library_version)
                continue;
        }

        {
            // Told to the interface, which says "still downloading" only while this runs.
            struct InFlight
            {
                InFlight (ApiHelper& o, const juce::String& library) : owner (o) { set (library); }
                ~InFlight() { set ({}); }

                void set (const juce::String& library)
                {
                    const std::lock_guard<std::recursive_mutex> guard (owner.dataLock);
                    owner.libraryInFlight = library;
                }

                ApiHelper& owner;
            };

            const InFlight inFlight (*this, name);
            downloadLibrary (toString (model.dylib_x86), name);
        }

        if (! messageManagerExists())
            return;
    }

    callStatusCheckListener ([] (StatusCheckListener& l) { l.externalHeadphoneLibrariesCallback(); });
}

bool ApiHelper::downloadLibrary (const juce::String& address, const juce::String& libraryName)
{
    const auto path = store.getExternalFilePath (libraryName);

    if (path.isEmpty() || ! isServiceAddress (address))
        return false;

    int length = -1;
    auto url = address;
    const auto data = downloadToMemoryBlock (url, length);

    if (! downloadSucceeded (data, length))
        return false;

    // Written beside and renamed over the old file: a library that is mapped keeps its pages.
    return sonoveil::platform::replaceFileAtomically (juce::File (path), data.getData(), data.getSize());
}

void ApiHelper::downloadLinearPhaseLibraryIfNeeded()
{
    if (! messageManagerExists() || (hostIsSandboxed && ! juce::PluginHostType().isGarageBand()))
        return;

    const auto list = getHeadphoneResource();
    const auto address = toString (list.linearphaseHPEQ_lib);
    const juce::File file (store.getFilePath (linearPhaseLibraryName));

    const bool needed = (address.isNotEmpty() && list.linearphaseHPEQ_version >= 0
                         && list.linearphaseHPEQ_version != assetsLoader.getHeadphoneLibraryVersion (linearPhaseLibraryName))
                     || ! file.existsAsFile();

    if (! needed)
        return;

    callStatusCheckListener ([] (StatusCheckListener& l) { l.linearPhaseUnloadCallback(); });

    if (downloadLibrary (address, linearPhaseLibraryName))
        callStatusCheckListener ([] (StatusCheckListener& l) { l.linearPhaseReloadCallback(); });
}

//==================================================================================================
juce::String ApiHelper::getVideoURL (int index) const
{
    const std::lock_guard<std::recursive_mutex> guard (dataLock);

    if (index < 0 || static_cast<size_t> (index) >= videoURLs.size())
        return {};

    return videoURLs[static_cast<size_t> (index)];
}

HeadphoneResource ApiHelper::getHeadphoneResource() const
{
    const std::lock_guard<std::recursive_mutex> guard (dataLock);
    return headphoneResource;
}

bool ApiHelper::isDownloadingLibrary (const juce::String& libraryName) const
{
    const std::lock_guard<std::recursive_mutex> guard (dataLock);
    return libraryName.isNotEmpty() && libraryName == libraryInFlight;
}

void ApiHelper::updateHeadphoneResourcesFromFile (const juce::String& path)
{
    juce::MemoryBlock data;
    HeadphoneResource list;

    {
        const std::lock_guard<std::recursive_mutex> guard (dataLock);

        // A file that cannot be read leaves the list as it was.
        if (juce::File (path).loadFileAsData (data))
            headphoneResource = parser.readNewList (static_cast<const char*> (data.getData()), data.getSize());

        list = headphoneResource;
    }

    headphoneResourceListener.update (list);

    store.setHeadphonesMessageDismissed (false);

    callStatusCheckListener ([] (StatusCheckListener& l) { l.headphoneResourceCallback(); });
}

void ApiHelper::readStoredHeadphoneList()
{
    const juce::File file (store.getFilePath (headphonesFileName));
    juce::MemoryBlock content;

    if (! file.existsAsFile() || ! file.loadFileAsData (content) || content.isEmpty())
        return;

    // Deciphered and parsed in memory: no clear copy of the list reaches the disk.
    if (const auto plain = sonoveil::cipher::decipher (getEncryptionKeyData(), content))
    {
        const std::lock_guard<std::recursive_mutex> guard (dataLock);
        headphoneResource = parser.readNewList (static_cast<const char*> (plain->getData()), plain->getSize());
    }

    const auto list = getHeadphoneResource();

    for (const auto& model : list.models)
        if (const auto name = model.getLibraryName(); name.isNotEmpty())
            assetsLoader.loadHeadphoneLibraryIfNeeded (name);

    headphoneResourceListener.update (list);
}
}
