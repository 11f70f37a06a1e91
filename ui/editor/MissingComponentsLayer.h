#pragma once

#include "ui/toolkit/ButtonLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

class AssetsLoader;

/** The error layer: dims the whole window and says, in `text`, that the program is missing
    components or that the user's profile cannot be found, with the "Begin" and "Return" buttons
    the editor shows and handles as the case calls for. It takes every click over its area.
    Message thread only. */
class MissingComponentsLayer : public juce::Component
{
public:
    static constexpr int width = 1000;
    static constexpr int buttonX = 440, beginY = 377, returnY = 430, buttonWidth = 120, buttonHeight = 40;

    MissingComponentsLayer (const AssetsLoader& loader, int height);
    ~MissingComponentsLayer() override;

    void paint (juce::Graphics&) override;

    juce::Image logo;
    juce::String text;
    BlueButtonOBLookAndFeel buttonLook;
    juce::TextButton beginButton { "Begin" };
    juce::TextButton returnButton { "Return" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MissingComponentsLayer)
};
