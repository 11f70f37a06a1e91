#pragma once

#include "ui/catalogue/HeadsetCollections.h"
#include "ui/catalogue/PageControl.h"
#include "ui/catalogue/ProductCollection.h"
#include "ui/catalogue/StudioInfo.h"
#include "ui/editor/menus/HeadsetMenu.h"
#include "ui/toolkit/AttachedComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class AssetsLoader;
class HeadphoneResource;
class SonoveilAudioProcessor;

namespace corvex
{
    class ApiHelper;
    class ComboBoxPersistenceManager;
}

/** Placeholders for the screens the editor owns that are not built yet. Each has the size its
    screen will have, a component ID, and the public members the editor shell reads or binds
    (the hide-button positions, the menus' layout flags, the controls the parameters are bound
    to). Nothing here is meant to stay: each is replaced by its screen, keeping these members.
    Message thread only. */
namespace sonoveil::standin
{
    /** The editor's view of the user list's notifications. */
    class UserInfoListener
    {
    public:
        virtual ~UserInfoListener() = default;
        virtual void userSelectionChanged (int index) = 0;
        virtual void userRequestedNewImage (int index) = 0;
        virtual void userRequestedRemoval (int index) = 0;
        virtual void userHasHRTFUpdate (int index) = 0;
        virtual void userHasSoftwareUpdate (int index) = 0;
        virtual void collapseOrExpandSelectedUser (int, bool) {}
    };

    /** The editor's view of the onboarding's end of a flow. */
    class OnboardingListener
    {
    public:
        virtual ~OnboardingListener() = default;
        virtual void presetsChanged (const juce::String& user, bool newProfileStored, bool noTutorial) = 0;
    };

    /** A custom value control: holds its normalised value; a value set with `notify` reaches the
        listeners as one discrete user change. */
    class ValueControl : public AttachedComponent
    {
    public:
        explicit ValueControl (const juce::String& id);

        void setNormalizedValue (float value, bool notify) override;
        float getNormalizedValue() override { return value; }

        /** The value a reset restores (plain units of the bound parameter). */
        float defaultValue = 0.0f;

    private:
        float value = 0.0f;
    };

    /** A screen of fixed size with nothing on it. */
    class Screen : public juce::Component
    {
    public:
        Screen (const juce::String& id, int width, int height);
    };

    /** The 1000 x 480 studio picture, bound to "room". The hide-button positions are those the
        picture gives with its page control visible and no video link. */
    class StudioBackground : public AttachedComponent,
                             public juce::ComboBox::Listener
    {
    public:
        StudioBackground (SonoveilAudioProcessor& processor, int studioHeight, juce::TextButton& hideControls,
                          juce::TextButton& hideStudio);
        ~StudioBackground() override;

        void setNormalizedValue (float value, bool notify) override;
        float getNormalizedValue() override { return value; }
        void comboBoxChanged (juce::ComboBox*) override {}
        void mouseDown (const juce::MouseEvent&) override;

        int hideControlsX = 364;
        int hideStudioX = 284;
        PageControl pageControl;
        juce::TextButton watchVideoButton { "Watch Video" };
        std::function<void()> onClick;
        juce::ComboBox* layoutComboBox = nullptr;

    private:
        juce::TextButton& hideControlsButton;
        juce::TextButton& hideStudioButton;
        float value = -1.0f;
    };

    /** The 1000 x 102 banner shown while the studio is hidden. */
    class StudioBanner : public Screen
    {
    public:
        explicit StudioBanner (const AssetsLoader&);
        void mouseDown (const juce::MouseEvent&) override;

        std::function<void()> onClick;
    };

    /** The user drop-down in the top-right corner: 287 wide, 63 high while closed. */
    class UserMenu : public juce::Component
    {
    public:
        UserMenu (const AssetsLoader&, corvex::ComboBoxPersistenceManager&, corvex::ApiHelper&, UserInfoListener&,
                  bool standalone);

        void setSelected (bool shouldBeOpen);

        ValueControl userList { "userList" };   // bound to "hrtfBankSlot"
        bool open = false;
        bool studioShown = true;
    };

    /** The output meter's polling part: reads the processor's output levels every 50 ms. */
    class OutputMeter : public juce::Component,
                        public juce::Timer
    {
    public:
        OutputMeter();
        ~OutputMeter() override;
        void timerCallback() override;

        SonoveilAudioProcessor* processor = nullptr;
        ValueControl gainSlider { "masterGainSlider" };
        float lastPeak = 0.0f;
    };

    /** The 1000 x 320 control strip with the controls the editor binds. */
    class StudioMenu : public Screen
    {
    public:
        StudioMenu (SonoveilAudioProcessor&, HeadsetMenu&, const AssetsLoader&, ProductCollection<StudioInfo>&, PageControl&);

        OutputMeter outputMeter;
        ValueControl ambienceSlider { "ambienceSlider" };
        ValueControl studioList { "studioList" };
        juce::ComboBox layoutComboBox;
        ValueControl balanceSlider { "balanceSlider" };
        ValueControl hrtfIntensitySlider { "hrtfIntensitySlider" };
        juce::ToggleButton minimumPhaseToggle;
        ValueControl presetAmountSlider { "presetAmountSlider" };
        juce::ToggleButton limiterToggle;
        ValueControl limiterThresholdSlider { "limiterThresholdSlider" };
        ValueControl limiterInputGainSlider { "limiterInputGainSlider" };
        ValueControl outputCeilingSlider { "outputCeilingSlider" };
        ValueControl limiterReleaseSlider { "limiterReleaseSlider" };
        juce::ToggleButton overloadProtectionToggle;
        juce::ToggleButton ambienceToggle;
        juce::ToggleButton balanceToggle;
        juce::ToggleButton headphonesBypassToggle;
    };

    /** The onboarding: full size, always on top, hidden while no flow runs. */
    class OnboardingManager : public Screen
    {
    public:
        OnboardingManager (const AssetsLoader&, int editorHeight, corvex::ComboBoxPersistenceManager&, SonoveilAudioProcessor&);

        OnboardingListener* listener = nullptr;
        OnboardingListener* downloadScreenListener = nullptr;
    };

    /** The guided tour: full size, hidden until played. */
    class TutorialManager : public Screen
    {
    public:
        TutorialManager (int editorHeight, int studioHeight, UserMenu&, HeadsetMenu&, StudioMenu&,
                         std::function<void()>& showAll, std::function<void()>& toggleControls);
    };
}
