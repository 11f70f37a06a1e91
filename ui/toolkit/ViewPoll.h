#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace sonoveil
{
    /** Paces a timer that polls values other threads change without notice (the audio thread may
        neither post nor lock, so a view of its levels must poll): every `activeMs` while `view`
        is on screen and nothing covers it, and only every `restingMs` otherwise (hidden,
        minimised, or behind a full-window screen), just to notice it coming back. Call it at each
        tick; returns whether the view is on view. Message thread. */
    inline bool paceViewPoll (juce::Timer& timer, const juce::Component& view, int activeMs,
                              const std::function<bool()>& isCovered = {}, int restingMs = 250)
    {
        const auto onView = view.isShowing() && ! (isCovered && isCovered());

        if (const auto pace = onView ? activeMs : restingMs; timer.isTimerRunning() && timer.getTimerInterval() != pace)
            timer.startTimer (pace);

        return onView;
    }
}
