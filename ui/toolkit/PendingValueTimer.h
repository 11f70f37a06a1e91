#pragma once

#include <juce_events/juce_events.h>

#include <algorithm>
#include <vector>

namespace sonoveil::detail
{
    /** Something holding a value another thread left for the message thread. */
    class PendingValue
    {
    public:
        virtual ~PendingValue() = default;

        /** Applies the waiting value, if there is one (message thread). */
        virtual void applyPendingValue() = 0;
    };

    /** The one timer (about 30 Hz) that applies values other threads left for the toolkit's
        parameter attachments. Shared while any attachment lives; registration and the timer run
        on the message thread. */
    class PendingValueTimer : private juce::Timer
    {
    public:
        static constexpr int intervalMs = 33;

        ~PendingValueTimer() override { stopTimer(); }

        void add (PendingValue* holder)
        {
            holders.push_back (holder);

            if (! isTimerRunning())
                startTimer (intervalMs);
        }

        void remove (PendingValue* holder)
        {
            holders.erase (std::remove (holders.begin(), holders.end(), holder), holders.end());

            if (holders.empty())
                stopTimer();
        }

    private:
        void timerCallback() override
        {
            // By index: applying a value may build or destroy attachments.
            for (size_t i = 0; i < holders.size(); ++i)
                holders[i]->applyPendingValue();
        }

        std::vector<PendingValue*> holders;
    };
}
