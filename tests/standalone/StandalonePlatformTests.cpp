#include "standalone/platform/InstanceLock.h"
#include "standalone/platform/QuitSignals.h"

#include <gtest/gtest.h>

#include <csignal>

using sonoveil::platform::InstanceLock;

namespace
{
    struct ScratchFolder
    {
        juce::TemporaryFile folder;
        juce::File file (const char* name) const { return folder.getFile().getChildFile (name); }
    };
}

TEST (InstanceLock, OneHolderPerFileUntilItIsReleased)
{
    ScratchFolder scratch;
    const auto file = scratch.file ("Standalone.lock");

    auto first = std::make_unique<InstanceLock> (file);
    ASSERT_TRUE (first->isHeld());

    {
        const InstanceLock second { file };
        EXPECT_FALSE (second.isHeld());
    }

    // Another user's (or another HOME's) lock file is independent.
    const InstanceLock elsewhere { scratch.file ("other/Standalone.lock") };
    EXPECT_TRUE (elsewhere.isHeld());

    first.reset();
    const InstanceLock afterRelease { file };
    EXPECT_TRUE (afterRelease.isHeld());
    scratch.folder.getFile().deleteRecursively();
}

TEST (InstanceLock, AnUnwritableFolderHoldsNothing)
{
    const InstanceLock lock { juce::File ("/proc/sonoveil-no-such-folder/Standalone.lock") };
    EXPECT_FALSE (lock.isHeld());
}

TEST (QuitSignals, TermAndHupRaiseTheFlagOnce)
{
    sonoveil::platform::installQuitSignalHandlers();
    (void) sonoveil::platform::takeQuitRequest();

    for (const int signal : { SIGTERM, SIGHUP })
    {
        ASSERT_EQ (std::raise (signal), 0);
        EXPECT_TRUE (sonoveil::platform::takeQuitRequest()) << signal;
        EXPECT_FALSE (sonoveil::platform::takeQuitRequest()) << signal;
    }
}
