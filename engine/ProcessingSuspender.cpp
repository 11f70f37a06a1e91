#include "engine/ProcessingSuspender.h"

namespace sonoveil
{
ProcessingSuspender::ProcessingSuspender (juce::AudioProcessor& processorToSuspend) noexcept
    : processor (processorToSuspend)
{
}

ProcessingSuspender::Scope::Scope (ProcessingSuspender& owner) : suspender (owner)
{
    suspender.begin();
}

ProcessingSuspender::Scope::~Scope()
{
    suspender.end();
}

bool ProcessingSuspender::isHeld() const
{
    const juce::ScopedLock sl (processor.getCallbackLock());
    return depth > 0;
}

// The callback lock is re-entrant and is the lock suspendProcessing takes, so holding it here
// adds no lock order of its own.
void ProcessingSuspender::begin()
{
    const juce::ScopedLock sl (processor.getCallbackLock());

    if (depth++ == 0)
    {
        resumeWhenDone = ! processor.isSuspended();
        processor.suspendProcessing (true);
    }
}

void ProcessingSuspender::end()
{
    const juce::ScopedLock sl (processor.getCallbackLock());
    jassert (depth > 0);

    if (depth > 0 && --depth == 0 && resumeWhenDone)
        processor.suspendProcessing (false);
}
} // namespace sonoveil
