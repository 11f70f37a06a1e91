#pragma once

#include "engine/EngineEvents.h"
#include "ui/menus/HeadsetUpdateMessage.h"
#include "ui/toolkit/OneWaySlider.h"
#include "ui/toolkit/ToggleLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SonoveilAudioProcessor;

/** The Headphones tab of the control strip (320 x 268): the headphone-EQ amount, its bypass
    toggle and a notice while the chosen headphone's EQ library is still being downloaded.

    The amount is greyed while the EQ is bypassed or the chosen model has no presets. The editor
    binds the amount to "presetAmount" and owns the toggle's click handler (which stores the
    processor's `headphoneBypass`); after a state restore the toggle takes the processor's flag
    again, with notification, so that handler and the greying follow. Message thread only. */
class StudioMenuHeadphonesTab : public juce::Component,
                                private juce::Button::Listener,
                                private sonoveil::EngineEvents::Listener
{
public:
    StudioMenuHeadphonesTab (SonoveilAudioProcessor& processor, BypassButtonLookAndFeel& look);
    ~StudioMenuHeadphonesTab() override;

    /** What the chosen model offers; the amount follows (greyed also while bypassed). The
        notice shows only without presets while the chosen model's EQ library downloads. */
    void setPresetsSupported (bool supported);
    bool arePresetsSupported() const noexcept { return presetsSupported; }

    void paint (juce::Graphics&) override;

    SonoveilAudioProcessor& processor;
    OneWaySlider presetAmountSlider { "Headphone EQ Amount", 0.0f, 100.0f, 60.0f, 0, "%", 317, true, 5, 12.0f, 0 };
    juce::TextButton headphonesBypassToggle;
    HeadsetUpdateMessage downloadNotice;

private:
    void buttonClicked (juce::Button*) override;
    void stateRestored() override;
    void headphoneLibrariesChecked() override;
    void updateAmountSlider();

    /** Presets of the chosen model as its library in the program folder offers them. */
    void refreshPresetSupport();

    bool presetsSupported = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StudioMenuHeadphonesTab)
};
