#pragma once

#include <juce_core/juce_core.h>
#include <functional>

namespace sonoveil::platform
{
    /** The per-user folder under which the program folder lives ($XDG_DATA_HOME, else
        ~/.local/share). Linux has no machine-wide folder every user may write, and one that
        every user could write would let one user plant code that another user's host loads.
        Safe on any thread. */
    juce::File getApplicationDataFolder();

    /** Replaces the folder returned above (tests); an empty function restores the default. */
    void setApplicationDataFolderProvider (std::function<juce::File()> provider);

    /** Creates the folder and its missing parents, each new one readable by its owner only.
        Returns false when the folder does not exist afterwards. */
    bool createPrivateFolder (const juce::File& folder);

    /** Replaces the file's content through a temporary file in the same folder (flushed,
        owner-only, then renamed over the old file), so a failed write leaves the previous
        content intact. The temporary file's name starts with temporaryFilePrefix, which no
        user file has. Creates the folder when missing. Returns false on any failure. */
    bool replaceFileAtomically (const juce::File& file, const void* data, size_t numBytes);

    /** Starts the name of every temporary file replaceFileAtomically writes beside a file. */
    extern const char* const temporaryFilePrefix;

    /** Which names removeStaleTemporaryFiles may take for a killed save's leftovers. */
    enum class TemporaryNames
    {
        ownOnly,                // anywhere: only names that start with temporaryFilePrefix
        alsoOthersInOwnFolder   // the program's own folders, where no user keeps files: also the
                                // shapes of juce::TemporaryFile ("<stem>_temp<hex><ext>") and of
                                // earlier versions ("<name>.XXXXXX")
    };

    /** Deletes what killed saves of `target` left beside it. Only regular files last changed
        more than `minimumAgeSeconds` ago go, so a save running in another process keeps its
        file. A file the user made is never taken for a temporary one outside the program's own
        folders, whatever its name. Returns the number of files deleted. */
    int removeStaleTemporaryFiles (const juce::File& target, TemporaryNames names = TemporaryNames::ownOnly,
                                   double minimumAgeSeconds = 60.0);

    /** An exclusive advisory lock on a file (created owner-only when missing) or a folder for the object's
        lifetime, shared by every process of the user: it orders the read, merge and write of a
        file that several processes change. Waits up to `timeoutMilliseconds`; a lock not won in
        time (or a file that cannot be opened) is reported by isLocked() and the caller goes on
        without it rather than hang. Not for the audio thread. */
    class ScopedFileLock
    {
    public:
        explicit ScopedFileLock (const juce::File& lockFile, int timeoutMilliseconds = 5000);
        ~ScopedFileLock();

        bool isLocked() const noexcept { return descriptor >= 0; }

    private:
        int descriptor = -1;

        JUCE_DECLARE_NON_COPYABLE (ScopedFileLock)
    };
}
