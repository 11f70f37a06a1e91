#include "ui/studio/StudioTabStandIns.h"

#include "engine/SonoveilAudioProcessor.h"
#include "engine/SonoveilLayouts.h"

namespace sonoveil::standin
{
namespace
{
    constexpr int tabX = 316, tabY = 52, tabWidth = 320, tabHeight = 268;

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
