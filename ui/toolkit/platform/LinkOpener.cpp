/*
 * Checks web addresses and opens them in the desktop browser. openLink passes the address through
 * isOpenableLink, which refuses forbidden characters, schemes other than http and https, and empty
 * hosts. It then hands the address to the launcher installed by setLinkLauncher or, when none is
 * set, to launchXdgOpen. The installed launcher is shared state guarded by launcherLock and copied
 * out before the call, so it runs without the lock held.
 */
#include "ui/toolkit/platform/LinkOpener.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

namespace sonoveil::platform
{
namespace
{
    std::mutex launcherLock;
    std::function<bool (const juce::String&)> replacedLauncher;

    bool isForbiddenCharacter (juce::juce_wchar c)
    {
        // Covers code points up to space, DEL, the C1 controls 0x80 to 0x9f, any other whitespace,
        // and the quote, backtick, dollar, backslash and angle-bracket characters.
        return c <= 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f) || juce::CharacterFunctions::isWhitespace (c)
            || juce::String ("\"'`$\\<>").containsChar (c);
    }

    /** The first executable `xdg-open` on PATH, looked up before forking: the child of a
        multi-threaded process may only call async-signal-safe functions, which excludes the
        PATH search of execvp. */
    std::string findXdgOpen()
    {
        const auto* path = std::getenv ("PATH");
        // Without PATH the search uses /usr/bin, then /bin.
        const auto folders = juce::StringArray::fromTokens (path != nullptr ? juce::String (path) : juce::String ("/usr/bin:/bin"),
                                                            ":", "");

        for (const auto& folder : folders)
        {
            // Empty and relative entries are skipped, since they would resolve against the working
            // directory.
            if (folder.isEmpty() || ! juce::File::isAbsolutePath (folder))
                continue;

            const auto candidate = juce::File (folder).getChildFile ("xdg-open").getFullPathName().toStdString();

            if (::access (candidate.c_str(), X_OK) == 0)
                return candidate;
        }

        return {};
    }

    bool launchXdgOpen (const juce::String& address)
    {
        const auto program = findXdgOpen();

        if (program.empty())
            return false;

        const auto argument = address.toStdString();
        // Built before forking so that the child only has to exec; argv[0] is the bare name and
        // the address is the sole argument, with no shell to interpret it.
        char* const arguments[] = { const_cast<char*> ("xdg-open"), const_cast<char*> (argument.c_str()), nullptr };

        const auto child = ::fork();

        if (child < 0)
            return false;

        if (child == 0)
        {
            // The grandchild belongs to init once this child has gone, so nobody has to reap it.
            if (::fork() == 0)
            {
                ::setsid();

                const auto devNull = ::open ("/dev/null", O_RDWR);
                if (devNull >= 0)
                {
                    ::dup2 (devNull, 0);
                    ::dup2 (devNull, 1);
                    ::dup2 (devNull, 2);
                }

                // The host's descriptors (audio devices, its display connection) stay with it.
                if (::close_range (3, ~0u, 0) != 0)
                    for (int fd = 3, last = (int) ::sysconf (_SC_OPEN_MAX); fd < last && fd < 65536; ++fd)
                        ::close (fd);

                ::execv (program.c_str(), arguments);
                ::_exit (127);
            }

            ::_exit (0);
        }

        int status = 0;
        // Reaps only the intermediate child, which exits at once, and retries when a signal
        // interrupts the wait.
        while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}

        return WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }
}

bool isOpenableLink (const juce::String& address)
{
    if (address.isEmpty())
        return false;

    for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
        if (isForbiddenCharacter (*p))
            return false;

    const auto lower = address.toLowerCase();
    const auto schemeLength = lower.startsWith ("https://") ? 8 : lower.startsWith ("http://") ? 7 : 0;

    if (schemeLength == 0)
        return false;

    // The authority runs to the first "/", "?" or "#"; its host follows any user part and
    // precedes any port.
    auto authority = address.substring (schemeLength);
    const auto end = authority.indexOfAnyOf ("/?#");
    if (end >= 0)
        authority = authority.substring (0, end);

    // Without an @ the whole authority is kept; "user@host:8080" gives "host:8080".
    auto host = authority.fromLastOccurrenceOf ("@", false, false);

    // An IPv6 literal keeps its brackets up to ']', so "[::1]:443" gives "[::1]"; otherwise
    // everything from the first colon, the port, is cut.
    if (host.startsWithChar ('['))
        host = host.upToFirstOccurrenceOf ("]", true, false);
    else
        host = host.upToFirstOccurrenceOf (":", false, false);

    return host.isNotEmpty() && host != "[]";
}

bool openLink (const juce::String& address)
{
    if (! isOpenableLink (address))
        return false;

    std::function<bool (const juce::String&)> launcher;
    {
        const std::lock_guard<std::mutex> lock (launcherLock);
        launcher = replacedLauncher;
    }

    return launcher ? launcher (address) : launchXdgOpen (address);
}

void setLinkLauncher (std::function<bool (const juce::String&)> launcher)
{
    const std::lock_guard<std::mutex> lock (launcherLock);
    replacedLauncher = std::move (launcher);
}
}
