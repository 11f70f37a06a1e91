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

StudioMenuDescriptionPanel::StudioMenuDescriptionPanel (PageControl&, const AssetsLoader&)
{
    setComponentID ("descriptionPanel");
    setBounds (719, 0, 281, 320);
}

}
