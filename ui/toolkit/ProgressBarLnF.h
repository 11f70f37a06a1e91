#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The download progress: a square bar fills a blue disc clockwise from twelve o'clock; an
    indeterminate progress (outside 0..1) shows the whole disc faint. Any other shape is JUCE's
    own linear bar. The progress text is not drawn on the disc. Message thread only. */
class ProgressBarLnF : public juce::LookAndFeel_V4
{
public:
    ProgressBarLnF() = default;

    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& text) override;

    void drawCircularProgressBar (juce::Graphics&, juce::ProgressBar&, const juce::String& text, double progress);
    void drawLinearProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                                const juce::String& text);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressBarLnF)
};
