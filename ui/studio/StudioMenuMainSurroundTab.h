#pragma once

#include "engine/EngineEvents.h"
#include "engine/SonoveilAudioProcessor.h"
#include "catalogue/ProductCollection.h"
#include "catalogue/SpeakerButton.h"
#include "catalogue/StudioInfo.h"
#include "ui/studio/SoloBehaviorInfoPanel.h"
#include "ui/studio/SoloGroupInfoPanel.h"
#include "ui/toolkit/ButtonLookAndFeels.h"
#include "ui/toolkit/OneWaySlider.h"
#include "ui/toolkit/SurroundLookAndFeel.h"
#include "ui/toolkit/ToggleAttachment.h"
#include "ui/toolkit/ToggleLookAndFeels.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class AssetsLoader;

/** The Main tab of the control strip, 320 x 268: the layout combo box (items in
    "surroundLayout" order, enabled by what the host's input bus carries), the sixteen
    loudspeaker buttons on the plan with their S and M toggles bound to "channelSolo_N" and
    "channelMute_N", the group-solo strip (S, Upper, Lower, Reset), the Ambience slider and
    toggle, and the solo-behaviour chooser that the Settings tab shows.

    It keeps the processor's solo options (`groupSoloIsOn`, `lastSoloedState`, `exclusiveSolo`)
    up to date (the chooser shows the option again after a state restore) and re-applies a group
    solo whenever the layout changes. The buttons' display
    states are derived here from the toggles and passed on to the studio photograph's overlays.
    Message thread only; the processor tells it of input-bus changes on that thread. */
class StudioMenuMainSurroundTab : public juce::Component,
                                  public juce::ComboBox::Listener,
                                  public SpeakerButton::Listener,
                                  public SonoveilAudioProcessor::InputLayoutListener,
                                  private sonoveil::EngineEvents::Listener
{
public:
    /** Pairs the buttons with the catalogue's loudspeaker pictures and joins the processor's
        input-layout listeners until destruction. The bypass look belongs to the strip. */
    StudioMenuMainSurroundTab (SonoveilAudioProcessor& processor, const AssetsLoader& loader,
                               ProductCollection<StudioInfo>& catalogue, BypassButtonLookAndFeel& bypassLook);
    ~StudioMenuMainSurroundTab() override;

    /** Stores the studio, refreshes the Ambience look and the enabled layout items, and applies
        the selected layout again. */
    void setStudioIndex (int index);

    void mouseDown (const juce::MouseEvent&) override;
    void visibilityChanged() override;

    void comboBoxChanged (juce::ComboBox*) override;
    void speakerSelected (SpeakerButton* button) override;
    void speakerSoloed (SpeakerButton* button, bool soloed, bool exclusive) override;
    void speakerMuted (SpeakerButton* button, bool muted) override;

    /** Selects the family of the new input (its SMPTE item, or "Stereo"), notifying the layout
        box's listeners asynchronously, then refreshes like `setStudioIndex`. */
    void inputLayoutChanged() override;

    /** Group solos. The heights (or the ear-level loudspeakers) of the selected layout are
        soloed and every other slot muted. */
    void soloHeights();
    void soloLowers();

    /** Every solo and mute off, the group solo ended. */
    void clearSoloesAndMutes();

    /** For a layout without heights while the heights were group-soloed: mutes the layout's
        loudspeakers, so only the missing heights would sound, and keeps the group solo on. */
    void persistMutes();

    /** True when any loudspeaker's S toggle is on. With none left during a group solo, the
        group buttons go off but the group solo itself stays set for the next layout change. */
    bool thereAreSolos();

    /** Which item of the layout box is enabled for an input option in the plug-in (item index
        = layout value). The standalone application enables every item. */
    static bool isLayoutItemEnabled (int layoutValue, int inputOption);

    /** Whether slot `slot` belongs to the loudspeakers shown for a layout value (Custom counts
        as the input option's family). */
    static bool isSlotShown (int slot, int layoutValue, int inputOption);

    SonoveilAudioProcessor& processor;
    ProductCollection<StudioInfo>& catalogue;

    SurroundLookAndFeel comboLook;
    InfoButtonLookAndFeel infoLook { 11.5f };
    SoloMuteButtonFeel soloLook { true, false };
    SoloMuteButtonFeel muteLook { false, false };

    juce::Label caption;
    juce::ComboBox layoutComboBox;
    OneWaySlider ambienceSlider { "Ambience", 0.0f, 100.0f, 40.0f, 0, "%", 150, true, 0, 12.0f, 0 };
    juce::TextButton infoButton { "i" };
    juce::TextButton ambienceToggle;
    std::vector<std::unique_ptr<SpeakerButton>> speakerButtons;
    std::vector<std::unique_ptr<ToggleAttachment>> muteAttachments;
    std::vector<std::unique_ptr<ToggleAttachment>> soloAttachments;
    SoloGroupInfoPanel groupSoloPanel;
    SoloBehaviorInfoPanel soloBehaviorPanel;
    int studioIndex = -1;

    static constexpr const char* heightState = "Height";
    static constexpr const char* lowerState = "Lower";

private:
    /** The solo-behaviour chooser shows the restored option. */
    void stateRestored() override;

    /** The Ambience slider greyed (value not editable) while its bypass toggle is on. */
    void refreshAmbienceLook();
    void updateLayoutItems();
    void deselectAll (const SpeakerButton* except = nullptr);

    /** A new display state always closes the button's toggles. */
    void giveState (SpeakerButton& button, SpeakerButtonState state);

    bool thereAreMutes() const;
    void setSolo (int slot, bool on);
    void setMute (int slot, bool on);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StudioMenuMainSurroundTab)
};
