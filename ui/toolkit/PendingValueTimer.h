#pragma once

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>
#include <vector>

namespace sonoveil::detail
{
    /** A control's latest value on its way to the message thread. A value offered on the
        message thread (or under its lock) is to be shown at once and outdates one still waiting;
        one offered on any other thread is only stored, with an atomic flag, until the message
        thread takes it. No lock, no allocation, no message posted. */
    class ValueHandoff
    {
    public:
        /** Any thread: true when the caller is to show the value now. */
        bool offer (float value) noexcept
        {
            last.store (value);

            if (juce::MessageManager::existsAndIsLockedByCurrentThread())
            {
                pending.store (false);
                return true;
            }

            pending.store (true, std::memory_order_release);
            return false;
        }

        /** Message thread: the value left by another thread since the last take, if any. */
        std::optional<float> take() noexcept
        {
            if (pending.exchange (false, std::memory_order_acquire))
                return last.load();

            return std::nullopt;
        }

        /** Message thread: shows the value left since the last take, if any; true when there was one. */
        template <typename Show>
        bool deliver (Show&& show)
        {
            const auto value = take();

            if (value)
                show (*value);

            return value.has_value();
        }

    private:
        std::atomic<float> last { 0.0f };
        std::atomic<bool> pending { false };
    };

    /** Something holding a value another thread left for the message thread. */
    class PendingValue
    {
    public:
        virtual ~PendingValue() = default;

        /** Applies the waiting value, if there is one (message thread); true when there was. */
        virtual bool applyPendingValue() = 0;
    };

    /** The one timer that applies values other threads left for the toolkit's parameter
        attachments. Shared while any attachment lives; registration and the timer run on the
        message thread.

        The audio thread leaves values without notice (it may not post or lock), so they are
        polled; but only quickly while they arrive: about 30 Hz as long as each tick finds one,
        and a few times a second at rest, when the first value of a new change waits at most
        one resting tick. Values set on the message thread show at once and need no tick.

        An editor that says it is off screen (hidden or minimised) lets the timer stop while no
        other editor shows: values keep waiting in their holders and are all applied the moment
        an editor shows again. Without any editor saying so (attachments on their own), the
        timer runs while holders exist. */
    class PendingValueTimer : private juce::Timer
    {
    public:
        static constexpr int intervalMs = 33;
        static constexpr int restingIntervalMs = 250;

        ~PendingValueTimer() override { stopTimer(); }

        void add (PendingValue* holder)
        {
            holders.push_back (holder);

            if (! isTimerRunning() && ! isResting())
                startTimer (restingIntervalMs);
        }

        void remove (PendingValue* holder)
        {
            holders.erase (std::remove (holders.begin(), holders.end(), holder), holders.end());

            if (holders.empty())
                stopTimer();
        }

        /** The current period (0 when stopped). */
        int getIntervalMs() const noexcept { return getTimerInterval(); }

        /** An editor's word on whether it is on screen; remembered until `forgetView`. A view
            coming on screen applies what waits at once. */
        void setViewShowing (const void* view, bool showing)
        {
            const auto wasResting = isResting();
            views.erase (std::remove_if (views.begin(), views.end(), [view] (const auto& v) { return v.first == view; }), views.end());
            views.emplace_back (view, showing);
            updateAfter (wasResting);
        }

        void forgetView (const void* view)
        {
            const auto wasResting = isResting();
            views.erase (std::remove_if (views.begin(), views.end(), [view] (const auto& v) { return v.first == view; }), views.end());
            updateAfter (wasResting);
        }

    private:
        /** Every editor known is off screen. */
        bool isResting() const
        {
            return ! views.empty() && std::none_of (views.begin(), views.end(), [] (const auto& v) { return v.second; });
        }

        void updateAfter (bool wasResting)
        {
            if (isResting())
                stopTimer();
            else if (wasResting && ! holders.empty())
                applyAll (true);
        }

        void timerCallback() override { applyAll (false); }

        void applyAll (bool resuming)
        {
            bool applied = false;

            // By index: applying a value may build or destroy attachments.
            for (size_t i = 0; i < holders.size(); ++i)
                applied = holders[i]->applyPendingValue() || applied;

            if (! resuming && ! isTimerRunning())
                return;

            if (isResting() || holders.empty())
                return;

            if (const auto pace = applied ? intervalMs : restingIntervalMs; pace != getTimerInterval())
                startTimer (pace);
        }

        std::vector<PendingValue*> holders;
        std::vector<std::pair<const void*, bool>> views;
    };
}
