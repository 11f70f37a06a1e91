#pragma once

#include "ui/onboarding/GradientBackgroundComponent.h"
#include "ui/toolkit/ButtonLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The panel that asks a user who skips the ear photograph to confirm the generic profile:
    "Are You Sure?", a recommendation to personalise, "Go Back", "Yes I'm Sure" and a close cross.
    It only draws and lays out; its owner gives the three buttons their actions. 400 x 198.
    Message thread only. */
class ConfirmGenericHRTFPopUp : public juce::Component
{
public:
    ConfirmGenericHRTFPopUp();
    ~ConfirmGenericHRTFPopUp() override;

    void paint (juce::Graphics&) override;

    juce::String title { "Are You Sure?" };
    GrayButtonOBLookAndFeel_v3 grayLook;
    juce::TextButton backButton { "Go Back" };
    BlueButtonOBLookAndFeel_v3 blueLook;
    juce::TextButton confirmButton { "Yes I'm Sure" };
    juce::ShapeButton closeButton { {}, {}, {}, {} };
    std::vector<TextLine> textLines;

    static constexpr int width = 400, height = 198;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfirmGenericHRTFPopUp)
};
