#pragma once

#include "ui/toolkit/ButtonLookAndFeels.h"
#include "ui/toolkit/ToggleLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The group-solo strip of the Main tab, 130 x 20: the group S toggle, the "Upper" (height
    loudspeakers) and "Lower" (ear level) toggles, and "Reset", which starts disabled. The tab
    installs what the buttons do. Message thread only. */
class SoloGroupInfoPanel : public juce::Component
{
public:
    SoloGroupInfoPanel();
    ~SoloGroupInfoPanel() override;

    void paint (juce::Graphics&) override;

    const juce::StringArray names { "Upper", "Lower" };
    GroupSoloUpperLowerLookAndFeel upperLowerLook { 4.0f };
    juce::TextButton upperButton { "Upper" };
    juce::TextButton lowerButton { "Lower" };
    SoloMuteButtonFeel soloLook { true, true };
    juce::TextButton soloButton { "S" };
    ResetButtonLookAndFeel resetLook;
    juce::TextButton resetButton { "Reset" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoloGroupInfoPanel)
};
