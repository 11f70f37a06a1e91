/*
 * Enforces one running copy per user. The constructor makes the lock file's folder, opens or
 * creates the file with owner-only permissions, and tries once, without waiting, to take an
 * exclusive flock on it. On success it keeps the descriptor and the state is held until the
 * destructor closes it. A lock held elsewhere sets heldByAnotherCopy, and any other failure leaves
 * the state unavailable with a readable reason in problem.
 */
#include "standalone/platform/InstanceLock.h"

#include "identity/SabrelAPI.h"
#include "identity/platform/DataFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sonoveil::platform
{
namespace
{
    // Builds text such as "cannot lock <full path>: <system message for error>".
    juce::String describe (const juce::String& what, const juce::File& file, int error)
    {
        return what + " " + file.getFullPathName() + ": " + juce::String::fromUTF8 (std::strerror (error));
    }
}

InstanceLock::InstanceLock (const juce::File& lockFile)
{
    const auto folder = lockFile.getParentDirectory();

    // Cleared so that a failure that sets no errno is reported as ENOTDIR below, not with a stale
    // code.
    errno = 0;

    if (! createPrivateFolder (folder))
    {
        // What the failed mkdir said; "exists" there means a file stands where a folder must.
        problem = describe ("cannot create the program folder", folder, errno != 0 && errno != EEXIST ? errno : ENOTDIR);
        return;
    }

    const int fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);

    if (fd < 0)
    {
        problem = describe ("cannot open the lock file", lockFile, errno);
        return;
    }

    if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        // Saved before close, which may overwrite errno.
        const int error = errno;
        ::close (fd);

        // EWOULDBLOCK from LOCK_NB means another open of the file holds the lock, which is not an
        // error, so problem stays empty.
        if (error == EWOULDBLOCK)
            state = State::heldByAnotherCopy;
        else
            problem = describe ("cannot lock", lockFile, error);

        return;
    }

    // Kept only on success; the destructor closes only a non-negative descriptor.
    descriptor = fd;
    state = State::held;
}

InstanceLock::~InstanceLock()
{
    if (descriptor >= 0)
        ::close (descriptor);   // closing the only descriptor releases the lock
}

juce::File InstanceLock::getDefaultLockFile()
{
    return juce::File (getPresetsFolderPath()).getChildFile ("Standalone.lock");
}
} // namespace sonoveil::platform
