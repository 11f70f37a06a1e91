#pragma once

#include "ui/catalogue/PageControl.h"
#include "ui/catalogue/ProductCollection.h"
#include "ui/catalogue/SpeakerButton.h"
#include "ui/catalogue/StudioInfo.h"
#include "ui/toolkit/AttachedComponent.h"
#include "ui/toolkit/OneWaySlider.h"
#include "ui/toolkit/ToggleLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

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

    /** The Main tab: the layout combo box (items in "surroundLayout" order), the Ambience slider
        and toggle, and the sixteen loudspeaker buttons on the plan, paired with the catalogue's
        loudspeaker pictures while the tab lives. */
    class StudioMenuMainSurroundTab : public juce::Component
    {
    public:
        StudioMenuMainSurroundTab (SonoveilAudioProcessor& processor, const AssetsLoader& loader,
                                   ProductCollection<StudioInfo>& catalogue, BypassButtonLookAndFeel& bypassLook);
        ~StudioMenuMainSurroundTab() override;

        void setStudioIndex (int index) { studioIndex = index; }

        SonoveilAudioProcessor& processor;
        ProductCollection<StudioInfo>& catalogue;
        juce::ComboBox layoutComboBox;
        StripSlider ambienceSlider { "ambienceSlider" };
        juce::TextButton ambienceToggle;
        SoloMuteButtonFeel soloLook { true, false };
        SoloMuteButtonFeel muteLook { false, false };
        std::vector<std::unique_ptr<SpeakerButton>> speakerButtons;
        int studioIndex = -1;
    };

    /** The Inputs tab (321 x 268): keeps the input layout option it was built for. */
    class StudioMenuInputsTab : public juce::Component
    {
    public:
        StudioMenuInputsTab (SonoveilAudioProcessor& processor, juce::ComboBox& layoutComboBox);

        void init (int inputLayoutOption) { layoutOption = inputLayoutOption; }
        void reorderChannels (int layoutValue, bool custom);

        int layoutOption;
        int lastLayoutValue = -1;
        bool lastCustom = false;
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
}
