#include "standalone/platform/InstanceLock.h"

#include "identity/SabrelAPI.h"
#include "identity/platform/DataFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sonoveil::platform
{
InstanceLock::InstanceLock (const juce::File& lockFile)
{
    if (! createPrivateFolder (lockFile.getParentDirectory()))
        return;

    const int fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);

    if (fd < 0)
        return;

    if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (fd);
        return;
    }

    descriptor = fd;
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
