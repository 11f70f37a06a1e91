#pragma once

#include "ui/toolkit/ButtonLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The tour's "Skip or Continue?" bubble, shown when a step is closed with its cross. The
    tutorial installs what its two buttons do. Message thread only. */
class SkipTutorial : public juce::BubbleComponent
{
public:
    SkipTutorial();
    ~SkipTutorial() override;

    /** 191 x 110. */
    void getContentSize (int& width, int& height) override;
    void paintContent (juce::Graphics&, int width, int height) override;

    juce::String title { "Skip or Continue?" };
    juce::String text { "Would you like to skip the tutorial or continue?" };
    TutorialButtonLookAndFeel skipLook { 11.5f };
    juce::TextButton skipButton { "Skip" };
    BlueButtonLookAndFeel continueLook { 11.5f, 10.0f };
    juce::TextButton continueButton { "Continue" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SkipTutorial)
};
