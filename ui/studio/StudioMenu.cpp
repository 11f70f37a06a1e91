/*
 * Builds the control strip and routes its events. The tab bar's selection shows one tab, and the
 * layout combo box drives `comboBoxChanged`. Changes from the studio list arrive in
 * `studioChanged`, which re-runs the layout step so the room picture and the Inputs tab match the
 * new studio. The meter's limiter callback and the tab bar's bypass toggle both feed the Limiter
 * tab. The constructor relies on member order: the tabs take the look-and-feels, `inputsTab` takes
 * `mainTab`'s combo box and `studioList` takes `settingsTab`'s LFE slider, all declared earlier.
 */
#include "ui/studio/StudioMenu.h"

#include "engine/SonoveilAudioProcessor.h"
#include "engine/SonoveilLayouts.h"
#include "catalogue/CatalogueAssets.h"

namespace
{
    constexpr int backdropId = 22;
    constexpr int room20Id = 91, room51Id = 92, room714Id = 93;
    constexpr int customLayoutItem = 15;

    int layoutGroupOf (int layout)
    {
        return sonoveil::getLayoutGroup (layout);
    }
}

StudioMenu::StudioMenu (SonoveilAudioProcessor& p, const AssetsLoader& loader, ProductCollection<StudioInfo>& catalogue,
                        PageControl& pageControl)
    : processor (p),
      mainTab (p, loader, catalogue, bypassLook),
      inputsTab (p, mainTab.layoutComboBox),
      headphonesTab (p, bypassLook),
      limiterTab (p, invertedBypassLook),
      settingsTab (p, bypassLook, invertedBypassLook),
      descriptionPanel (pageControl, loader),
      studioList (catalogue, settingsTab.lfeCutoffSlider, p.isStandalone),
      studiosBar ({ "Studios" }, loader, 32, false, false),
      tabBar ({ "Main", "Inputs", "Headphones", "Limiter" }, loader, 25, true, true)
{
    setComponentID ("studioMenu");
    setSize (1000, 320);
    addAndMakeVisible (mainTab);
    mainTab.layoutComboBox.addListener (this);

    backdrop = CatalogueAssets::loadImage (loader, backdropId);
    roomPictures.resize (numRoomPictures);

    // Slot 0 loads room20Id, slots 1–3 load room51Id and slots 4–14 load room714Id; the last slot,
    // 15, stays empty.
    for (int i = 0; i < numRoomPictures - 1; ++i)
        roomPictures[(size_t) i] = CatalogueAssets::loadImageWhenShown (loader, i == 0 ? room20Id : i <= 3 ? room51Id : room714Id);

    roomPictures.back() = {};

    // These tabs are added hidden; tabSelectionChanged shows one at a time.
    for (auto* tab : std::initializer_list<juce::Component*> { &inputsTab, &headphonesTab, &limiterTab, &settingsTab })
        addChildComponent (tab);

    settingsTab.addSoloBehaviourPanel (mainTab.soloBehaviorPanel);

    addAndMakeVisible (descriptionPanel);
    addAndMakeVisible (studioList.viewport);
    studioList.viewport.setBounds (0, 58, 287, 262);
    studioList.setVisible (false);

    studioList.studioChanged = [this] (StudioInfo* studio, bool fromUser) { studioChanged (studio, fromUser); };

    tabBar.setComponentID ("tabBar");
    addAndMakeVisible (tabBar);
    tabBar.setTopLeftPosition (316, 16);
    tabBar.listener = this;
    // The bypass state goes to the Limiter tab and to the meter, which then hides its limiter
    // dots.
    tabBar.toggleButton.onClick = [this]
    {
        const auto bypassed = tabBar.toggleButton.getToggleState();
        limiterTab.toggleState (bypassed);
        outputMeter.limiterBypassed = bypassed;
        repaint();
    };

    studiosBar.setComponentID ("studiosBar");
    addChildComponent (studiosBar);
    studiosBar.setTopLeftPosition (15, 16);
    studiosBar.listener = this;

    addAndMakeVisible (outputMeter);
    outputMeter.setTopLeftPosition (654, 20);
    outputMeter.limiterCallback = [this] (bool limiting)
    {
        // Here a bypassed limiter is passed on as not engaged. The repaint matters only while the
        // Limiter tab (index 3) is shown.
        limiterTab.engaged = limiting && ! outputMeter.limiterBypassed;

        if (selectedTab == 3)
            repaint();
    };
}

StudioMenu::~StudioMenu()
{
    // Detaches the combo box listener, both bar listeners and the list callback, so nothing calls
    // into this menu while its members are destroyed.
    mainTab.layoutComboBox.removeListener (this);
    studiosBar.listener = nullptr;
    tabBar.listener = nullptr;
    studioList.studioChanged = nullptr;
}

void StudioMenu::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    g.setColour (juce::Colour (0xff3d3d3d));
    g.fillRect (316, 51, 317, 1);

    const auto* studio = descriptionPanel.currentStudio;
    g.setOpacity (1.0f);

    // The picture is drawn only on the Main tab, for a group index in range and a studio with
    // speaker pages.
    if (selectedTab == 0 && roomPictureIndex >= 0 && roomPictureIndex < numRoomPictures && studio != nullptr
        && ! studio->speakerPages.empty())
    {
        const auto& picture = roomPictures[(size_t) roomPictureIndex].get();

        if (picture.isValid())
            g.drawImage (picture, 288, 54, 383, 236, 0, 0, 766, 472);
    }

    if (backdrop.isValid())
        g.drawImage (backdrop, { 0.0f, 0.0f, 286.0f, 320.0f }, juce::RectanglePlacement::stretchToFit);
}

void StudioMenu::tabSelectionChanged (int index, const SearchBar* bar)
{
    if (bar == &studiosBar)
    {
        studioList.viewport.setVisible (index == 0);
        return;
    }

    if (bar != &tabBar)
        return;

    selectedTab = index;
    // An index outside 0–4 hides every tab.
    mainTab.setVisible (index == 0);
    inputsTab.setVisible (index == 1);
    headphonesTab.setVisible (index == 2);
    limiterTab.setVisible (index == 3);
    settingsTab.setVisible (index == 4);
    repaint();
}

void StudioMenu::headsetChanged (int row)
{
    // Suspends processing around the load and forces it, so the same model reloads too.
    processor.setHeadphoneEQ (row);

    headphonesTab.setPresetsSupported (processor.renderer.selectedHeadphoneSupportsPresets (row));
}

void StudioMenu::showHeadset (int row)
{
    if (processor.renderer.headphoneModel.load() != row)
        processor.setHeadphoneEQ (row);

    headphonesTab.setPresetsSupported (processor.renderer.selectedHeadphoneSupportsPresets (row));
}

void StudioMenu::comboBoxChanged (juce::ComboBox*)
{
    const auto item = mainTab.layoutComboBox.getSelectedItemIndex();
    const auto inputOption = processor.inputLayoutOption.load();
    const auto custom = item == customLayoutItem;

    // The custom item (15) takes its group from the processor's input layout option instead of
    // from the item index.
    roomPictureIndex = layoutGroupOf (custom ? inputOption : item);

    for (size_t i = 0; i < roomPictures.size(); ++i)
        if ((int) i != roomPictureIndex)
            roomPictures[i].release();
    studioList.surroundLayoutChanged (item, inputOption);

    // init runs before reorderChannels, so in the custom case the grouping uses the option just
    // loaded.
    if (inputsTab.layoutOption != inputOption)
        inputsTab.init (inputOption);

    inputsTab.reorderChannels (custom ? layoutGroupOf (inputsTab.layoutOption) : item, custom);
    repaint();
}

void StudioMenu::studioChanged (StudioInfo* studio, bool fromUser)
{
    for (auto& button : mainTab.speakerButtons)
        button->setSelected (false);

    if (studio != nullptr)
    {
        // comboBoxChanged runs before updateLayout, so roomPictureIndex already matches this
        // studio's layout.
        mainTab.setStudioIndex (studio->index);
        comboBoxChanged (&mainTab.layoutComboBox);

        if (! studio->speakerPages.empty())
            studio->speakerPages.front()->updateLayout (roomPictureIndex);

        descriptionPanel.currentStudio = studio;
        descriptionPanel.textPanel.currentStudio = studio;

        if (! studio->descriptionPages.empty())
            descriptionPanel.textPanel.setTextWithHyperlinks (studio->descriptionPages.front()->text);

        descriptionPanel.showSocialMediaIcons();
    }
    else
    {
        // Without a studio the main tab falls back to index 0 and the description panel is
        // cleared.
        mainTab.setStudioIndex (0);
        comboBoxChanged (&mainTab.layoutComboBox);
        descriptionPanel.currentStudio = nullptr;
        descriptionPanel.textPanel.currentStudio = nullptr;
        descriptionPanel.showSocialMediaIcons();
    }

    // A click in the list brings the Main tab forward.
    if (fromUser && ! tabBar.getTabs().empty())
        tabBar.selectTab (0);

    repaint();
}
