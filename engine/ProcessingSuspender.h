#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace sonoveil
{
/** Keeps a processor's audio suspended across operations that call one another.

    JUCE's suspension is one flag, so an inner operation that resumed on its own would end the
    outer one's suspension half-way. Each operation holds a Scope instead: the first scope
    suspends, and only the end of the outermost scope resumes, and only when processing was
    running before it began (a suspension made directly by a caller is left to that caller).

    The processor owns one suspender. Scopes may be opened on any thread; the bookkeeping runs
    under the processor's callback lock, which suspendProcessing takes anyway. */
class ProcessingSuspender
{
public:
    explicit ProcessingSuspender (juce::AudioProcessor& processorToSuspend) noexcept;

    class Scope
    {
    public:
        explicit Scope (ProcessingSuspender& owner);
        ~Scope();

    private:
        ProcessingSuspender& suspender;
        JUCE_DECLARE_NON_COPYABLE (Scope)
    };

    /** True while at least one scope is open. */
    bool isHeld() const;

private:
    void begin();
    void end();

    juce::AudioProcessor& processor;
    int depth = 0;
    bool resumeWhenDone = false;

    JUCE_DECLARE_NON_COPYABLE (ProcessingSuspender)
};
} // namespace sonoveil
