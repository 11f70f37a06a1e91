#pragma once

namespace sonoveil::platform
{
/** A desktop logout, `kill` or a closed terminal ends a process with SIGTERM or SIGHUP, which
    would lose every unsaved setting. These handlers only raise a flag and write a byte to a pipe
    whose reading end the message loop watches (`getQuitWakeDescriptor`), so the application
    quits the way its close button does without polling for the flag. */
void installQuitSignalHandlers();

/** The pipe's reading end: readable once a quit was requested and until `takeQuitRequest`;
    -1 before `installQuitSignalHandlers` or when no pipe could be made. */
int getQuitWakeDescriptor() noexcept;

/** True once after SIGTERM or SIGHUP arrived (any thread; clears the flag and empties the pipe). */
bool takeQuitRequest() noexcept;

/** Raises the flag as the handlers do (tests). */
void requestQuitForTesting() noexcept;
} // namespace sonoveil::platform
