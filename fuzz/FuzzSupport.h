#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace sonoveil::fuzz
{
namespace detail
{
    constexpr const char* folderPrefix = "sonoveil-fuzz-";

    // Trivially destructible, so that it is still there when the exit handler runs.
    inline char ownFolder[PATH_MAX] {};

    inline void removeOwnFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all (ownFolder, ignored);
    }

    /** What a killed run left: this user's folder of this shape, whose process has gone and
        which nothing has touched for an hour. A folder of a run still going is never taken. */
    inline void removeFoldersOfKilledRuns (const std::filesystem::path& temporary)
    {
        std::error_code error;

        for (const auto& entry : std::filesystem::directory_iterator (temporary, error))
        {
            const auto name = entry.path().filename().string();
            const auto prefixLength = std::strlen (folderPrefix);
            struct stat info {};

            if (name.compare (0, prefixLength, folderPrefix) != 0
                || ::lstat (entry.path().c_str(), &info) != 0 || ! S_ISDIR (info.st_mode)
                || info.st_uid != ::getuid() || ::time (nullptr) - info.st_mtime < 3600)
                continue;

            // "sonoveil-fuzz-<process id>-XXXXXX"
            char* end = nullptr;
            const auto pid = std::strtol (name.c_str() + prefixLength, &end, 10);

            if (pid <= 0 || end == nullptr || *end != '-')
                continue;

            if (const bool gone = ::kill ((pid_t) pid, 0) != 0 && errno == ESRCH; ! gone)
                continue;

            std::error_code ignored;
            std::filesystem::remove_all (entry.path(), ignored);
        }
    }
}

/** Gives the fuzz run a program folder of its own, so that nothing of the user's is read or
    written: made at once under a name no other process takes, and removed when the run ends.
    Returns that folder. */
inline juce::File useOwnProgramFolder()
{
    static const bool made = []
    {
        const std::filesystem::path temporary (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                                   .getFullPathName().toStdString());
        detail::removeFoldersOfKilledRuns (temporary);

        auto pattern = (temporary / (detail::folderPrefix + std::to_string (::getpid()) + "-XXXXXX")).string();

        if (pattern.size() >= sizeof (detail::ownFolder) || ::mkdtemp (pattern.data()) == nullptr)
        {
            std::perror ("no program folder for the fuzz run");
            std::abort();
        }

        std::strcpy (detail::ownFolder, pattern.c_str());
        // libFuzzer ends with exit, the project's own driver with quick_exit.
        std::atexit (detail::removeOwnFolder);
        std::at_quick_exit (detail::removeOwnFolder);
        ::setenv ("XDG_DATA_HOME", detail::ownFolder, 1);
        return true;
    }();

    (void) made;
    return juce::File (juce::String::fromUTF8 (detail::ownFolder));
}
} // namespace sonoveil::fuzz
