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
    enum class State
    {
        held,                   // this object holds the lock
        heldByAnotherCopy,      // another process, or another lock object, holds it
        unavailable             // the folder or the file cannot be made or locked: see getProblem()
    };

    /** Creates the folder and the file (owner-only) when missing and tries once to lock it. */
    explicit InstanceLock (const juce::File& lockFile);
    ~InstanceLock();

    State getState() const noexcept { return state; }
    bool isHeld() const noexcept { return state == State::held; }

    /** Why the lock is unavailable (the path and the system's reason); empty otherwise. */
    const juce::String& getProblem() const noexcept { return problem; }

    /** The lock file of the standalone application in the program folder. */
    static juce::File getDefaultLockFile();

private:
    int descriptor = -1;
    State state = State::unavailable;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE (InstanceLock)
};
} // namespace sonoveil::platform
