#pragma once

namespace sonoveil::platform
{
/** A desktop logout, `kill` or a closed terminal ends a process with SIGTERM or SIGHUP, which
    would lose every unsaved setting. These handlers only raise a flag; the application polls it
    on the message thread and quits the way its close button does. */
void installQuitSignalHandlers();

/** True once after SIGTERM or SIGHUP arrived (any thread; clears the flag). */
bool takeQuitRequest() noexcept;

/** Raises the flag as the handlers do (tests). */
void requestQuitForTesting() noexcept;
} // namespace sonoveil::platform
