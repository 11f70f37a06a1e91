#pragma once

#include "ui/catalogue/PageControl.h"
#include "ui/catalogue/ProductCollection.h"
#include "ui/catalogue/SpeakerButton.h"
#include "ui/catalogue/StudioInfo.h"
#include "ui/toolkit/AttachedComponent.h"
#include "ui/toolkit/OneWaySlider.h"
#include "ui/toolkit/ToggleLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class AssetsLoader;
class SonoveilAudioProcessor;

/** Placeholders for the control strip's parts that are not built yet: each has its size and
    place, and the public members the strip, the studio list and the editor read, bind or call.
    Each is replaced by its screen, keeping these members. Message thread only. */
namespace sonoveil::standin
{
    /** A slider: holds its normalised value, the value a reset restores, and whether it is
        greyed. A value set with `notify` reaches the listeners as one discrete user change. */
    class StripSlider : public AttachedComponent
    {
    public:
        explicit StripSlider (const juce::String& id);

        void setNormalizedValue (float value, bool notify) override;
        float getNormalizedValue() override { return value; }

        /** The value a reset restores (plain units of the bound parameter). */
        float defaultValue = 0.0f;
        bool greyed = false;

    private:
        float value = 0.0f;
    };

    /** The Headphones tab: the EQ amount slider, its bypass toggle and the download notice. */
    class StudioMenuHeadphonesTab : public juce::Component
    {
    public:
        StudioMenuHeadphonesTab (SonoveilAudioProcessor& processor, BypassButtonLookAndFeel& look);
        ~StudioMenuHeadphonesTab() override;

        /** Live for a model with presets; greyed, its value read-only, without. */
        void setPresetsSupported (bool supported);

        OneWaySlider presetAmountSlider { "Headphone EQ Amount", 0.0f, 100.0f, 60.0f, 0, "%", 317, true, 5, 12.0f, 0 };
        juce::TextButton headphonesBypassToggle;
        juce::Label downloadNotice { "downloadNotice", "Please wait, still downloading." };
    };

    /** The Limiter tab: its four sliders, the protection toggle and the engaged flag. */
    class StudioMenuLimiterTab : public juce::Component
    {
    public:
        StudioMenuLimiterTab (SonoveilAudioProcessor& processor, BypassButtonLookAndFeel& look);
        ~StudioMenuLimiterTab() override;

        /** Greys the tab's controls while bypassed. */
        void toggleState (bool bypassed);

        StripSlider limiterThresholdSlider { "limiterThresholdSlider" };
        StripSlider limiterInputGainSlider { "limiterInputGainSlider" };
        StripSlider outputCeilingSlider { "outputCeilingSlider" };
        StripSlider limiterReleaseSlider { "limiterReleaseSlider" };
        juce::TextButton overloadProtectionToggle;
        bool engaged = false;
    };

    /** The Settings tab: balance, HRTF intensity, minimum phase and the LFE cutoff slider. */
    class StudioMenuSettingsTab : public juce::Component
    {
    public:
        StudioMenuSettingsTab (SonoveilAudioProcessor& processor, BypassButtonLookAndFeel& look,
                               BypassButtonLookAndFeel& invertedLook);
        ~StudioMenuSettingsTab() override;

        StripSlider balanceSlider { "balanceSlider" };
        StripSlider hrtfIntensitySlider { "hrtfIntensitySlider" };
        juce::TextButton minimumPhaseToggle;
        juce::TextButton balanceToggle;
        OneWaySlider lfeCutoffSlider { "LFE Lowpass Filter", 20.0f, 1000.0f, 160.0f, 0, "Hz", 154, true, 0, 12.0f, 4 };
    };

    /** The studio description panel (281 x 320 at (719, 0)): the studio it describes. */
    class StudioMenuDescriptionPanel : public juce::Component
    {
    public:
        StudioMenuDescriptionPanel (PageControl& pageControl, const AssetsLoader& loader);

        void showSocialMediaIcons() {}

        StudioInfo* currentStudio = nullptr;
        StudioInfo* textPanelStudio = nullptr;
        juce::String text;
    };

    /** The output meter (42 x 280 at (654, 20)): polls the processor's output every 50 ms. */
    class StereoDecibelMeter : public juce::Component,
                               public juce::Timer
    {
    public:
        explicit StereoDecibelMeter (int height);
        ~StereoDecibelMeter() override;
        void timerCallback() override;

        SonoveilAudioProcessor* processor = nullptr;
        StripSlider gainSlider { "masterGainSlider" };
        bool limiterBypassed = false;
        std::function<void (bool)> limiterCallback;
        float lastPeak = 0.0f;
    };
}
