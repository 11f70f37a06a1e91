#include "ui/studio/StudioTabStandIns.h"

#include "engine/SonoveilAudioProcessor.h"
#include "engine/SonoveilLayouts.h"

namespace sonoveil::standin
{
namespace
{
    constexpr int tabX = 316, tabY = 52, tabWidth = 320, tabHeight = 268;

    // Slot: button bounds, S and M toggle positions on the loudspeaker plan.
    struct SpeakerPlace
    {
        int x, y, w, h, soloX, soloY, muteX, muteY;
    };

    constexpr SpeakerPlace speakerPlaces[16] {
        { 106, 114, 16, 16, 80, 96, 98, 96 },     { 205, 114, 16, 16, 231, 96, 213, 96 },
        { 152, 110, 24, 16, 156, 74, 156, 92 },   { 156, 124, 16, 16, 156, 160, 156, 142 },
        { 45, 133, 22, 22, 9, 136, 27, 136 },     { 261, 133, 22, 22, 303, 136, 285, 136 },
        { 61, 159, 24, 24, 25, 163, 43, 163 },    { 242, 159, 24, 24, 286, 163, 268, 163 },
        { 74, 120, 18, 18, 41, 105, 59, 105 },    { 235, 120, 18, 18, 270, 105, 252, 105 },
        { 92, 45, 16, 16, 128, 45, 110, 45 },     { 219, 45, 16, 16, 183, 45, 201, 45 },
        { 66, 33, 20, 20, 68, 72, 68, 54 },       { 241, 33, 20, 20, 243, 72, 243, 54 },
        { 36, 20, 24, 24, 40, 64, 40, 46 },       { 267, 20, 24, 24, 271, 64, 271, 46 },
    };

    void addToggle (juce::Component& owner, juce::TextButton& toggle, const juce::String& id, juce::LookAndFeel* look)
    {
        toggle.setComponentID (id);
        toggle.setClickingTogglesState (true);
        toggle.setSize (17, 17);
        toggle.setLookAndFeel (look);
        owner.addAndMakeVisible (toggle);
    }
}

StripSlider::StripSlider (const juce::String& id)
{
    setComponentID (id);
}

void StripSlider::setNormalizedValue (float newValue, bool notify)
{
    value = newValue;
    repaint();

    if (notify)
        notifyValueChanged (newValue, true);
}

//==================================================================================================
StudioMenuMainSurroundTab::StudioMenuMainSurroundTab (SonoveilAudioProcessor& p, const AssetsLoader& loader,
                                                      ProductCollection<StudioInfo>& studios, BypassButtonLookAndFeel& bypassLook)
    : processor (p), catalogue (studios)
{
    setComponentID ("mainTab");
    setBounds (tabX, tabY, tabWidth, tabHeight);

    // Item index = "surroundLayout" value; the headings take no index.
    for (const auto& section : sonoveil::layoutSections)
    {
        layoutComboBox.addSectionHeading (section.heading);

        for (int item = section.firstLayout; item <= section.lastLayout; ++item)
            layoutComboBox.addItem (sonoveil::getLayoutOptionText (item), item + 1);
    }

    layoutComboBox.setComponentID ("layoutComboBox");
    layoutComboBox.setBounds (75, 209, 75, 32);
    addAndMakeVisible (layoutComboBox);

    ambienceSlider.setBounds (167, 209, 150, 40);
    addAndMakeVisible (ambienceSlider);
    addToggle (*this, ambienceToggle, "ambienceToggle", &bypassLook);
    ambienceToggle.setTopLeftPosition (167, 209);
    ambienceToggle.setSize (16, 16);

    for (int slot = 0; slot < 16; ++slot)
    {
        const auto& place = speakerPlaces[slot];
        auto button = std::make_unique<SpeakerButton> (loader, soloLook, muteLook, slot == 2);
        button->setComponentID ("speaker" + juce::String (slot));
        button->setBounds (place.x, place.y, place.w, place.h);
        button->isExclusiveSoloChosen = [this] { return processor.exclusiveSolo.load(); };
        addAndMakeVisible (*button);
        addChildComponent (button->soloToggle);
        addChildComponent (button->muteToggle);
        button->soloToggle.setTopLeftPosition (place.soloX, place.soloY);
        button->muteToggle.setTopLeftPosition (place.muteX, place.muteY);
        speakerButtons.push_back (std::move (button));
    }

    for (auto* studio : catalogue.getCollection())
        if (! studio->speakerPages.empty())
            studio->speakerPages.front()->setSpeakerButtons (speakerButtons);
}

StudioMenuMainSurroundTab::~StudioMenuMainSurroundTab()
{
    // The catalogue's pictures outlive these buttons.
    for (auto* studio : catalogue.getCollection())
        if (! studio->speakerPages.empty())
            studio->speakerPages.front()->releaseSpeakerButtons (speakerButtons);

    ambienceToggle.setLookAndFeel (nullptr);
    removeAllChildren();
}

//==================================================================================================
StudioMenuInputsTab::StudioMenuInputsTab (SonoveilAudioProcessor& p, juce::ComboBox&)
    : layoutOption (p.inputLayoutOption.load())
{
    setComponentID ("inputsTab");
    setBounds (tabX, tabY, 321, tabHeight);
}

void StudioMenuInputsTab::reorderChannels (int layoutValue, bool custom)
{
    lastLayoutValue = layoutValue;
    lastCustom = custom;
}

StudioMenuHeadphonesTab::StudioMenuHeadphonesTab (SonoveilAudioProcessor&, BypassButtonLookAndFeel& look)
{
    setComponentID ("headphonesTab");
    setBounds (tabX, tabY, tabWidth, tabHeight);
    presetAmountSlider.setComponentID ("presetAmountSlider");
    presetAmountSlider.setTopLeftPosition (0, 55);
    addAndMakeVisible (presetAmountSlider);
    addToggle (*this, headphonesBypassToggle, "headphonesBypassToggle", &look);
    headphonesBypassToggle.setTopLeftPosition (0, 55);
    downloadNotice.setBounds (0, 109, 170, 27);
    addChildComponent (downloadNotice);
}

void StudioMenuHeadphonesTab::setPresetsSupported (bool supported)
{
    auto& slider = presetAmountSlider;
    slider.disabled = ! supported;
    slider.valueLabel.setEditable (supported, false, true);
    slider.valueLabel.setColour (juce::Label::textColourId, supported ? juce::Colours::white : juce::Colour (0xff3d3d3d));
    downloadNotice.setVisible (! supported);
    slider.repaint();
}

StudioMenuHeadphonesTab::~StudioMenuHeadphonesTab()
{
    headphonesBypassToggle.setLookAndFeel (nullptr);
}

StudioMenuLimiterTab::StudioMenuLimiterTab (SonoveilAudioProcessor&, BypassButtonLookAndFeel& look)
{
    setComponentID ("limiterTab");
    setBounds (tabX, tabY, tabWidth, tabHeight);
    limiterThresholdSlider.setBounds (167, 57, 150, 40);
    limiterInputGainSlider.setBounds (0, 57, 150, 40);
    outputCeilingSlider.setBounds (167, 110, 150, 40);
    limiterReleaseSlider.setBounds (0, 110, 150, 40);

    for (auto* slider : { &limiterThresholdSlider, &limiterInputGainSlider, &outputCeilingSlider, &limiterReleaseSlider })
        addAndMakeVisible (slider);

    addToggle (*this, overloadProtectionToggle, "overloadProtectionToggle", &look);
    overloadProtectionToggle.setTopLeftPosition (0, 160);
}

StudioMenuLimiterTab::~StudioMenuLimiterTab()
{
    overloadProtectionToggle.setLookAndFeel (nullptr);
}

void StudioMenuLimiterTab::toggleState (bool bypassed)
{
    for (auto* slider : { &limiterThresholdSlider, &limiterInputGainSlider, &outputCeilingSlider, &limiterReleaseSlider })
    {
        slider->greyed = bypassed;
        slider->repaint();
    }
}

StudioMenuSettingsTab::StudioMenuSettingsTab (SonoveilAudioProcessor&, BypassButtonLookAndFeel& look,
                                              BypassButtonLookAndFeel& invertedLook)
{
    setComponentID ("settingsTab");
    setBounds (tabX, tabY, tabWidth, tabHeight);
    hrtfIntensitySlider.setBounds (0, 49, 317, 40);
    balanceSlider.setBounds (0, 96, 154, 40);
    lfeCutoffSlider.setComponentID ("lfeCutoffSlider");
    lfeCutoffSlider.setTopLeftPosition (163, 96);

    for (auto* slider : std::initializer_list<juce::Component*> { &hrtfIntensitySlider, &balanceSlider, &lfeCutoffSlider })
        addAndMakeVisible (slider);

    addToggle (*this, balanceToggle, "balanceToggle", &look);
    balanceToggle.setTopLeftPosition (0, 95);
    addToggle (*this, minimumPhaseToggle, "minimumPhaseToggle", &invertedLook);
    minimumPhaseToggle.setTopLeftPosition (0, 171);
}

StudioMenuSettingsTab::~StudioMenuSettingsTab()
{
    balanceToggle.setLookAndFeel (nullptr);
    minimumPhaseToggle.setLookAndFeel (nullptr);
}

StudioMenuDescriptionPanel::StudioMenuDescriptionPanel (PageControl&, const AssetsLoader&)
{
    setComponentID ("descriptionPanel");
    setBounds (719, 0, 281, 320);
}

//==================================================================================================
StereoDecibelMeter::StereoDecibelMeter (int height)
{
    setComponentID ("outputMeter");
    gainSlider.setBounds (20, 43, 22, height - 10 + 34);
    setSize (42, gainSlider.getHeight() + 38);
    addAndMakeVisible (gainSlider);
}

StereoDecibelMeter::~StereoDecibelMeter()
{
    stopTimer();
}

void StereoDecibelMeter::timerCallback()
{
    if (processor != nullptr)
        lastPeak = juce::jmax (processor->outputPeakLeft.load(), processor->outputPeakRight.load());
}

}
