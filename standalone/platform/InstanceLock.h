#pragma once

#include <juce_core/juce_core.h>

namespace sonoveil::platform
{
/** One running copy of the application per user: an exclusive advisory lock on a file in the
    user's own program folder, held while the object lives and dropped by the system when the
    process ends, however it ends. Another user's copy, or a test with a HOME of its own, locks
    a different file. Message thread. */
class InstanceLock
{
public:
    /** Creates the file (owner-only) when missing and tries once to lock it. */
    explicit InstanceLock (const juce::File& lockFile);
    ~InstanceLock();

    /** False when another process, or another lock object, holds the file, or it cannot be
        opened. */
    bool isHeld() const noexcept { return descriptor >= 0; }

    /** The lock file of the standalone application in the program folder. */
    static juce::File getDefaultLockFile();

private:
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (InstanceLock)
};
} // namespace sonoveil::platform
