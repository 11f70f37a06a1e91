#include "standalone/platform/InstanceLock.h"
#include "standalone/platform/QuitSignals.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>

#include <poll.h>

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
        EXPECT_EQ (second.getState(), InstanceLock::State::heldByAnotherCopy);
        EXPECT_TRUE (second.getProblem().isEmpty());
    }

    // Another user's (or another HOME's) lock file is independent.
    const InstanceLock elsewhere { scratch.file ("other/Standalone.lock") };
    EXPECT_TRUE (elsewhere.isHeld());

    first.reset();
    const InstanceLock afterRelease { file };
    EXPECT_TRUE (afterRelease.isHeld());
    scratch.folder.getFile().deleteRecursively();
}

// A program folder that cannot be made is no second copy: the state says so, with the reason.
TEST (InstanceLock, AnUnwritableFolderIsUnavailableNotASecondCopy)
{
    ScratchFolder scratch;
    ASSERT_TRUE (scratch.folder.getFile().replaceWithText ("a file where the data folder should be"));

    for (const auto& file : { juce::File ("/proc/sonoveil-no-such-folder/Standalone.lock"),
                              scratch.file ("Application Support/Standalone.lock") })
    {
        const InstanceLock lock { file };
        EXPECT_FALSE (lock.isHeld());
        EXPECT_EQ (lock.getState(), InstanceLock::State::unavailable) << file.getFullPathName();
        EXPECT_TRUE (lock.getProblem().contains (file.getParentDirectory().getFullPathName())) << lock.getProblem();
    }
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

TEST (QuitSignals, ASignalMakesTheWakeDescriptorReadableUntilTaken)
{
    sonoveil::platform::installQuitSignalHandlers();
    (void) sonoveil::platform::takeQuitRequest();

    const auto fd = sonoveil::platform::getQuitWakeDescriptor();
    ASSERT_GE (fd, 0);

    const auto readable = [fd]
    {
        pollfd watched { fd, POLLIN, 0 };
        return ::poll (&watched, 1, 0) == 1 && (watched.revents & POLLIN) != 0;
    };

    EXPECT_FALSE (readable());

    for (const int signal : { SIGTERM, SIGHUP })
    {
        ASSERT_EQ (std::raise (signal), 0);
        EXPECT_TRUE (readable()) << signal;
    }

    EXPECT_TRUE (sonoveil::platform::takeQuitRequest());
    EXPECT_FALSE (readable());
}

// Tests that need no display run with DISPLAY unset, and still make and show components (the
// processor has some); that must not reach a display that another program happens to serve, and
// end with it (no_display.sh serves one on ":0" while this runs).
TEST (NoDisplay, ComponentsShownWithoutADisplayReachNone)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        GTEST_SKIP() << "run with DISPLAY unset, as CTest runs this binary";

    juce::Component component;
    component.setVisible (true);   // asks the desktop for the mouse, and so opens the window system

    EXPECT_TRUE (juce::Desktop::getInstance().getDisplays().displays.isEmpty());
}
