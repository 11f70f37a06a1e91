#pragma once

#include "ui/toolkit/BoldTextEditor.h"
#include "ui/toolkit/OneShotTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Texts and text boxes the onboarding screens share. Message thread only. */
namespace onboarding
{
    /** Shown whenever the service gave no usable answer (no full stop at the end). */
    inline const juce::String connectionMessage { "Thank you for using Halvern Sonoveil. Please check your internet connection to continue" };

    /** Shown while a request the user waits for has been unanswered for `slowRequestNoticeMs`. */
    inline const juce::String waitingForServerText { "Still waiting for the server. Please check your internet connection if this takes long." };
    inline constexpr int slowRequestNoticeMs = 3000;

    /** Says on a screen that a request the user waits for is still unanswered, once it has gone
        `slowRequestNoticeMs` without an answer, so that a silent service does not leave greyed
        controls without a word. The screen starts it with the request and stops it with the
        result. Message thread only. */
    class SlowRequestNotice
    {
    public:
        SlowRequestNotice()
        {
            timer.onTimeout = [this]
            {
                if (show)
                    show (waitingForServerText);
            };
        }

        /** Puts the words into the screen's message; called at most once per start. */
        std::function<void (const juce::String& text)> show;

        void requestStarted() { timer.startTimer (slowRequestNoticeMs); }
        void requestEnded() { timer.stopTimer(); }

    private:
        OneShotTimer timer;

        JUCE_DECLARE_NON_COPYABLE (SlowRequestNotice)
    };

    /** The address users write to, quoted in the service error texts. */
    juce::String getSupportAddress();

    /** The text for an error status (400 and above), ending with the request id as the support
        id when the answer carried one; empty for any other status. */
    juce::String serviceErrorText (int status, const juce::String& execId);

    /** The text for a request the service answered but did not grant: a server error (500 and
        above) as `serviceErrorText` gives it, else the service's own message, else the error
        text of the status. */
    juce::String refusalText (int status, const juce::String& execId, const juce::String& serviceMessage);

    /** Shows `text` alone (nothing highlighted). */
    void showMessage (BoldTextEditor& box, const juce::String& text);

    /** The height of the box's text at the box's width. */
    int measureTextHeight (juce::TextEditor& box);
}
