#pragma once

#include "engine/EngineEvents.h"
#include "ui/toolkit/ComponentAttachment.h"
#include "ui/toolkit/OneWaySlider.h"
#include "ui/toolkit/ToggleAttachment.h"
#include "ui/toolkit/ToggleLookAndFeels.h"
#include "ui/toolkit/TwoWaySlider.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SonoveilAudioProcessor;

/** The Settings tab of the control strip (320 x 268): HRTF intensity, centre balance with its
    bypass, the LFE low-pass with its bypass, loudspeaker delays, minimum phase, and the
    solo-behaviour chooser that the Main tab owns and this tab shows.

    The editor binds intensity, balance, its bypass and minimum phase; the tab binds "lfeCutoff"
    and "lfeBypass" itself. The loudspeaker-delay toggle is the processor's `speakerDelayBypass`
    seen the other way round (on: delays applied); it shows the flag again after a state
    restore. Message thread only. */
class StudioMenuSettingsTab : public juce::Component,
                              private sonoveil::EngineEvents::Listener
{
public:
    /** `look` draws the balance and LFE toggles, `invertedLook` the option toggles. */
    StudioMenuSettingsTab (SonoveilAudioProcessor& processor, BypassButtonLookAndFeel& look,
                           BypassButtonLookAndFeel& invertedLook);
    ~StudioMenuSettingsTab() override;

    /** Shows the Main tab's solo-behaviour chooser below the option rows; the chooser stays
        owned by its tab, which outlives this one. */
    void addSoloBehaviourPanel (juce::Component& panel);

    void paint (juce::Graphics&) override;

    static constexpr int optionCaptionX = 24, optionCaptionHeight = 17;
    static constexpr int soloBehaviourPanelY = 195;

    SonoveilAudioProcessor& processor;
    OneWaySlider hrtfIntensitySlider { "HRTF Intensity", 1.0f, 8.0f, 6.0f, 0, "", 317, false, 7, 12.0f, 0 };
    TwoWaySlider balanceSlider { "Center Balance", -1.0f, 1.0f, 0.0f, 2, "", 154, true, 4 };
    juce::TextButton balanceToggle;
    juce::Label minimumPhaseCaption;
    juce::TextButton minimumPhaseToggle;
    OneWaySlider lfeCutoffSlider { "LFE Lowpass Filter", 20.0f, 1000.0f, 160.0f, 0, "Hz", 154, true, 0, 12.0f, 4 };
    std::unique_ptr<ComponentAttachment> lfeCutoffAttachment;
    juce::TextButton lfeToggle;
    std::unique_ptr<ToggleAttachment> lfeBypassAttachment;
    juce::TextButton speakerDelayToggle;
    juce::Label speakerDelayCaption;

private:
    void stateRestored() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StudioMenuSettingsTab)
};
