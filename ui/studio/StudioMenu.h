#pragma once

#include "catalogue/PageControl.h"
#include "catalogue/ProductCollection.h"
#include "catalogue/StudioInfo.h"
#include "ui/menus/HeadsetMenu.h"
#include "ui/menus/SearchBar.h"
#include "ui/studio/StereoDecibelMeter.h"
#include "ui/studio/StudioInfoPanel.h"
#include "ui/studio/StudioMenuDescriptionPanel.h"
#include "ui/studio/StudioMenuHeadphonesTab.h"
#include "ui/studio/StudioMenuInputsTab.h"
#include "ui/studio/StudioMenuLimiterTab.h"
#include "ui/studio/StudioMenuMainSurroundTab.h"
#include "ui/studio/StudioMenuSettingsTab.h"
#include "ui/toolkit/ToggleLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class AssetsLoader;
class SonoveilAudioProcessor;

/** The control strip below the studio picture, 1000 x 320: the five tabs (Main, Inputs,
    Headphones, Limiter, Settings) with the tab bar that shows one at a time, the description
    panel, the output meter, the studio list bound to "room" (built and wired, kept hidden), and
    the room picture drawn behind the Main tab. It applies a chosen headphone model's EQ and keeps
    the room picture, the studio list and the Inputs tab in step with the chosen layout.
    Message thread only. */
class StudioMenu : public juce::Component,
                   public HeadsetMenu::Listener,
                   public SearchBar::Listener,
                   public juce::ComboBox::Listener
{
public:
    StudioMenu (SonoveilAudioProcessor& processor, const AssetsLoader& loader, ProductCollection<StudioInfo>& catalogue,
                PageControl& pageControl);
    ~StudioMenu() override;

    void paint (juce::Graphics&) override;

    /** A tab was chosen in one of the two bars: the studios bar shows or hides the list, the tab
        bar shows exactly the chosen tab. */
    void tabSelectionChanged (int index, const SearchBar* bar) override;

    /** Neither bar searches. */
    void searchProducedResults (const juce::StringArray&, bool) override {}

    /** The user picked headphone model `row`: its EQ is applied with processing suspended, and
        the EQ amount is live only for a model with presets. */
    void headsetChanged (int row) override;

    /** The model an opening editor shows: its EQ is loaded only when the renderer does not hold
        it already; the EQ amount is live only for a model with presets. */
    void showHeadset (int row);

    /** The layout changed: room picture, studio list and Inputs tab follow. */
    void comboBoxChanged (juce::ComboBox*) override;

    /** What the studio list calls when the current studio changes (`fromUser` for a click). */
    void studioChanged (StudioInfo* studio, bool fromUser);

    static constexpr int numRoomPictures = 16;

    SonoveilAudioProcessor& processor;
    BypassButtonLookAndFeel bypassLook { false };
    BypassButtonLookAndFeel invertedBypassLook { true };
    juce::Image backdrop;
    // One per layout group; decoded when its layout is first drawn, and only the chosen one is kept.
    std::vector<CatalogueAssets::LazyImage> roomPictures;
    int roomPictureIndex = 5;
    StudioMenuMainSurroundTab mainTab;
    StudioMenuInputsTab inputsTab;
    StudioMenuHeadphonesTab headphonesTab;
    StudioMenuLimiterTab limiterTab;
    StudioMenuSettingsTab settingsTab;
    StudioMenuDescriptionPanel descriptionPanel;
    StudioInfoPanel studioList;
    SearchBar studiosBar;
    SearchBar tabBar;
    int selectedTab = 0;
    StereoDecibelMeter outputMeter { 218 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StudioMenu)
};
