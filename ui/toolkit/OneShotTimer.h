#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Runs its function once, some time after it was started; stopping it first cancels the call.
    Message thread only. */
struct OneShotTimer : public juce::Timer
{
    void timerCallback() override
    {
        stopTimer();

        if (onTimeout)
            onTimeout();
    }

    std::function<void()> onTimeout;
};
