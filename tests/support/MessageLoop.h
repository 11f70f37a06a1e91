#pragma once

#include <functional>

namespace sonoveil::test
{
    /** Runs the message loop on this thread (the test's message thread) until `done` returns
        true; false when `timeoutMs` passed first. */
    bool runMessageLoopUntil (const std::function<bool()>& done, int timeoutMs = 20000);

    /** Runs the message loop for a while, so that anything posted can arrive. */
    void runMessageLoopFor (int milliseconds);
}
