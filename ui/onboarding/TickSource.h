#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Where an onboarding screen's periodic ticks come from. The screens run their schedules
    (polling, progress animation) on ticks counted from this source, so a test can drive a
    schedule tick by tick instead of waiting for it. Message thread only. */
class TickSource
{
public:
    virtual ~TickSource() = default;

    /** Starts or restarts ticking every `intervalMs`. */
    virtual void start (int intervalMs) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    /** Called on every tick while running. */
    std::function<void()> onTick;
};

/** Ticks from a JUCE timer on the message thread: what the screens use unless told otherwise. */
class TimerTickSource : public TickSource, private juce::Timer
{
public:
    TimerTickSource() = default;
    ~TimerTickSource() override { stopTimer(); }

    void start (int intervalMs) override { startTimer (intervalMs); }
    void stop() override { stopTimer(); }
    bool isRunning() const override { return isTimerRunning(); }

private:
    void timerCallback() override
    {
        if (onTick)
            onTick();
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimerTickSource)
};
