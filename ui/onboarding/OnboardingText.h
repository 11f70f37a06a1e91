#pragma once

#include "ui/toolkit/BoldTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Texts and text boxes the onboarding screens share. Message thread only. */
namespace onboarding
{
    /** Shown whenever the service gave no usable answer (no full stop at the end). */
    inline const juce::String connectionMessage { "Thank you for using Halvern Sonoveil. Please check your internet connection to continue" };

    /** The address users write to, quoted in the service error texts. */
    juce::String getSupportAddress();

    /** Shows `text` alone (nothing highlighted). */
    void showMessage (BoldTextEditor& box, const juce::String& text);

    /** The height of the box's text at the box's width. */
    int measureTextHeight (juce::TextEditor& box);

    /** Starts a worker for one more request. A worker whose last run has just posted its result
        may still be leaving `run`; it is waited for, since a running thread ignores a start. */
    void startWorker (juce::Thread& worker);
}
