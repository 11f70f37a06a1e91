#pragma once

#include "service/HeadphoneResource.h"
#include "service/UserData.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class AssetsLoader;

namespace corvex
{
    class ComboBoxPersistenceManager;

    /** The service client's background sync. Each tick of its timer (message thread) starts at
        most one pass on a worker thread of its own: the studio video links, the status check of the
        selected user, the version of the downloadable headphone list, and a newer list with the
        EQ libraries it names. It also reads the stored list at construction and keeps the
        current list for the renderer and the editor.

        Threads. The timer, `getVideoURL`, `updateHeadphoneResourcesFromFile` and destruction run
        on the message thread; a pass runs on its own thread and blocks only that thread. The
        status-check listener is called by the pass only while the pass holds the message-manager
        lock, so an editor that clears `statusCheckListener` on the message thread knows that no
        call into it is in progress or can start afterwards. The current list and the video links
        change under `dataLock`; readers take copies through the getters.

        Failures (no answer, a broken download, a bad stored file) leave the previous state in
        force; the next pass tries again. No exception leaves this class. */
    class ApiHelper : public juce::Timer
    {
    public:
        /** Told by the sync about finished checks and new lists; the editor is the implementer. */
        class StatusCheckListener
        {
        public:
            virtual ~StatusCheckListener() = default;

            /** After each status check of a stored user, answered or not (pass thread). */
            virtual void statusCheckCallback() = 0;

            /** After a new list was applied and stored (pass thread), or read from a dropped file
                (message thread). */
            virtual void headphoneResourceCallback() = 0;

            virtual void linearPhaseReloadCallback() = 0;
            virtual void linearPhaseUnloadCallback() = 0;

            /** After a complete pass over the list's EQ libraries (pass thread). */
            virtual void externalHeadphoneLibrariesCallback() = 0;
        };

        /** Takes each new headphone list: at start-up on the constructing thread, after a
            download on the sync's worker thread, and for a dropped file on the message thread.
            The list is a fresh object; an implementer copies what it keeps. */
        class HeadphoneResourceListener
        {
        public:
            virtual ~HeadphoneResourceListener() = default;
            virtual void update (const HeadphoneResource& resource) = 0;
        };

        /** The timer's periods in milliseconds. Process-wide; tests shorten them. */
        struct Timings
        {
            /** Delay of the first tick after the client starts its timer itself. */
            int firstTickMs = 500;
            /** After a status check that got an answer. */
            int answeredPeriodMs = 86400000;
            /** After a status check that got none. */
            int unansweredPeriodMs = 3600000;
        };

        static Timings getTimings();
        static void setTimings (const Timings& timings);

        /** All three must outlive the object. Reads the stored list, loads its EQ libraries,
            hands it to `listener`, and starts the timer when the first stored user already has a
            profile id or waits for the ear photograph. */
        ApiHelper (ComboBoxPersistenceManager& store, AssetsLoader& assetsLoader, HeadphoneResourceListener& listener);

        /** Raises `shuttingDown` and waits until a running pass has ended: a request or download
            in flight ends within a few tens of milliseconds, with nothing of it kept, and the
            remaining steps are skipped. */
        ~ApiHelper() override;

        /** Starts a pass unless one is running. */
        void timerCallback() override;

        /** Starts a pass on a new thread unless one is running; lowers `passRunning` again when
            no thread can be started, so that a later tick retries. */
        void runThread();

        /** Re-arms the timer for the unanswered or the answered period. */
        void restartTimer (bool lastCheckUnanswered);

        // The steps of a pass, in order (the status check first when the pass serves a request);
        // each is skipped while the application shuts down.
        void fetchVideoURLs();
        void runStatusCheck();
        void fetchResources();
        void downloadResourcesIfNeeded();

        /** A model of the current list names an EQ library that is not in the program folder. */
        bool externalHeadphonesAreIncomplete();

        /** Downloads the list's EQ libraries that are missing or report another version. */
        void downloadExternalHeadphonesIfNeeded();

        /** Downloads the linear-phase EQ library named by the list when needed; no pass calls it. */
        void downloadLinearPhaseLibraryIfNeeded();

        /** The studio's video link; empty for an index without one. Any thread. */
        juce::String getVideoURL (int index) const;

        /** Applies a plain CSV headphone list file (message thread). The file is neither stored
            nor are its libraries downloaded. */
        void updateHeadphoneResourcesFromFile (const juce::String& path);

        /** A copy of the current list. Any thread. */
        HeadphoneResource getHeadphoneResource() const;

        /** Whether the pass is downloading this EQ library now; never for an empty name. Any
            thread. */
        bool isDownloadingLibrary (const juce::String& libraryName) const;

        //==============================================================================================
        ComboBoxPersistenceManager& store;
        AssetsLoader& assetsLoader;

        /** One link per studio index; starts with one empty entry. Under `dataLock`. */
        std::vector<juce::String> videoURLs { juce::String() };

        /** Address and version of the downloadable list from the last resources answer. Pass
            thread only. */
        juce::String headphoneListURL;
        juce::String headphoneListVersion;

        /** The list reader; used under `dataLock`. */
        HeadphoneResourceParserCSV parser;

        std::atomic<bool> passRunning { false };
        bool hostIsSandboxed = false;

        /** True from construction while the store holds no user; lowered by every status check of
            a stored user and never raised again. */
        std::atomic<bool> noUserStored { false };

        std::atomic<bool> shuttingDown { false };

        /** Raised by the editor when it asks for a status check; lowered by the check. While it is
            up, the EQ-library download loop stops before its next library, and a tick during a
            pass that did not start for it ends that pass at once. */
        std::atomic<bool> statusRequested { false };

        /** Ends the running pass's request in flight and its remaining steps: raised by the
            destructor, and by a tick that finds a status check asked for which the running pass
            does not serve, or serves for a user no longer selected. Lowered when a pass starts. */
        std::atomic<bool> passAbort { false };

        /** The running pass started with a status check asked for, and has not finished it. */
        std::atomic<bool> passServesRequest { false };

        /** The user whose status check the running pass has in flight; empty otherwise. Under
            `dataLock`. */
        juce::String userInCheck;

        /** After each status check: whether a status-check listener was there to be told. */
        std::atomic<bool> listenerNotified { true };

        /** The current list. Replaced under `dataLock`; read it through `getHeadphoneResource`, or
            hold `dataLock` while reading it in place. */
        HeadphoneResource headphoneResource;

        /** The single status-check listener: set and cleared by the editor on the message thread. */
        std::atomic<StatusCheckListener*> statusCheckListener { nullptr };

        HeadphoneResourceListener& headphoneResourceListener;

        /** The EQ library the pass is downloading; empty between downloads. Under `dataLock`. */
        juce::String libraryInFlight;

        /** Guards `headphoneResource`, `videoURLs`, `parser`, `libraryInFlight` and `userInCheck`. */
        mutable std::recursive_mutex dataLock;

    private:
        /** Runs the four steps and lowers `passRunning`, whatever happens. */
        void runPass() noexcept;

        /** Calls the status-check listener while holding the message-manager lock (or directly on
            the message thread). Returns whether a listener was there; false without calling when
            the lock cannot be had because the client is shutting down. */
        template <typename Call>
        bool callStatusCheckListener (Call&& call);

        /** A copy of the record of the user whose index the bank's "lastSelectedPreset" holds
            (the first user when out of range); empty without users. */
        UserData getSelectedUser() const;

        /** The running pass's check in flight is for a user other than the selected one. */
        bool checksAnotherUser() const;

        /** Reads the enciphered "Headphones" file, loads the list's EQ libraries and hands the
            list to the renderer; nothing without a stored file. */
        void readStoredHeadphoneList();

        /** Downloads a native library from the service's own host into the program folder under a
            checked name, replacing the file by rename. */
        bool downloadLibrary (const juce::String& address, const juce::String& libraryName);

        /** The pass thread's way to the message-manager lock; aborted by the destructor. */
        juce::MessageManager::Lock listenerLock;

        /** The last pass's thread: nobody waits for it while it runs (`passRunning` tells when it
            is done); it is joined once done, before the next pass and at destruction. */
        std::thread passThread;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ApiHelper)
    };
}
