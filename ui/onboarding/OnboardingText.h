#pragma once

#include "ui/toolkit/BoldTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Texts and text boxes the onboarding screens share. Message thread only. */
namespace onboarding
{
    /** Shown whenever the service gave no usable answer (no full stop at the end). */
    inline const juce::String connectionMessage { "Thank you for using Halvern Sonoveil. Please check your internet connection to continue" };

    /** Shown while a request the user waits for has been unanswered for `slowRequestNoticeMs`. */
    inline const juce::String waitingForServerText { "Still waiting for the server. Please check your internet connection if this takes long." };
    inline constexpr int slowRequestNoticeMs = 3000;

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

    /** Starts a worker for one more request. A worker whose last run has just posted its result
        may still be leaving `run`; it is waited for, since a running thread ignores a start. */
    void startWorker (juce::Thread& worker);
}
