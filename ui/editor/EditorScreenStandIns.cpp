#include "ui/editor/EditorScreenStandIns.h"

#include "engine/SonoveilAudioProcessor.h"

namespace sonoveil::standin
{
ValueControl::ValueControl (const juce::String& id)
{
    setComponentID (id);
}

void ValueControl::setNormalizedValue (float newValue, bool notify)
{
    value = newValue;
    repaint();

    if (notify)
        notifyValueChanged (newValue, true);
}

Screen::Screen (const juce::String& id, int width, int height)
{
    setComponentID (id);
    setSize (width, height);
}

//==================================================================================================
StudioBackground::StudioBackground (SonoveilAudioProcessor&, int studioHeight, juce::TextButton& hideControls,
                                    juce::TextButton& hideStudio)
    : hideControlsButton (hideControls), hideStudioButton (hideStudio)
{
    setComponentID ("studioBackground");
    setSize (1000, 480);

    pageControl.setComponentID ("pageControl");
    pageControl.setBounds (453, studioHeight - 36, 253, 23);
    addAndMakeVisible (pageControl);

    watchVideoButton.setComponentID ("watchVideoButton");
    watchVideoButton.setSize (79, 23);
    addChildComponent (watchVideoButton);   // shown only when the studio has a video link
    watchVideoButton.setEnabled (false);
}

StudioBackground::~StudioBackground()
{
    if (layoutComboBox != nullptr)
        layoutComboBox->removeListener (this);
}

void StudioBackground::setNormalizedValue (float newValue, bool notify)
{
    value = newValue;
    hideStudioButton.setTopLeftPosition (hideStudioX, hideStudioButton.getY());
    hideControlsButton.setTopLeftPosition (hideControlsX, hideControlsButton.getY());

    if (notify)
        notifyValueChanged (newValue, true);

    repaint();
}

void StudioBackground::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

StudioBanner::StudioBanner (const AssetsLoader&) : Screen ("studioBanner", 1000, 102) {}

void StudioBanner::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

//==================================================================================================
UserMenu::UserMenu (const AssetsLoader&, corvex::ComboBoxPersistenceManager&, corvex::ApiHelper&, UserInfoListener&, bool)
{
    setComponentID ("userMenu");
    addChildComponent (userList);
    setBounds (713, 0, 287, 63);
}

void UserMenu::setSelected (bool shouldBeOpen)
{
    open = shouldBeOpen;
    setSize (287, open ? (studioShown ? 480 : 422) : 63);
    userList.setBounds (0, 63, 287, juce::jmax (getHeight() - 63, 0));
    userList.setVisible (open);
}

//==================================================================================================
OutputMeter::OutputMeter()
{
    setComponentID ("outputMeter");
    addAndMakeVisible (gainSlider);
}

OutputMeter::~OutputMeter()
{
    stopTimer();
}

void OutputMeter::timerCallback()
{
    if (processor != nullptr)
        lastPeak = juce::jmax (processor->outputPeakLeft.load(), processor->outputPeakRight.load());
}

StudioMenu::StudioMenu (SonoveilAudioProcessor&, HeadsetMenu&, const AssetsLoader&, ProductCollection<StudioInfo>&, PageControl&)
    : Screen ("studioMenu", 1000, 320)
{
    // The layout items in parameter order, so that item index = "surroundLayout".
    for (int item = 0; item < 16; ++item)
        layoutComboBox.addItem (juce::String (item), item + 1);

    layoutComboBox.setComponentID ("layoutComboBox");
    minimumPhaseToggle.setComponentID ("minimumPhaseToggle");
    limiterToggle.setComponentID ("limiterToggle");
    overloadProtectionToggle.setComponentID ("overloadProtectionToggle");
    ambienceToggle.setComponentID ("ambienceToggle");
    balanceToggle.setComponentID ("balanceToggle");
    headphonesBypassToggle.setComponentID ("headphonesBypassToggle");

    for (auto* child : std::initializer_list<juce::Component*> {
             &outputMeter, &ambienceSlider, &studioList, &layoutComboBox, &balanceSlider, &hrtfIntensitySlider,
             &minimumPhaseToggle, &presetAmountSlider, &limiterToggle, &limiterThresholdSlider,
             &limiterInputGainSlider, &outputCeilingSlider, &limiterReleaseSlider, &overloadProtectionToggle,
             &ambienceToggle, &balanceToggle, &headphonesBypassToggle })
        addChildComponent (child);
}

OnboardingManager::OnboardingManager (const AssetsLoader&, int editorHeight, corvex::ComboBoxPersistenceManager&, SonoveilAudioProcessor&)
    : Screen ("onboarding", 1000, editorHeight)
{
}

TutorialManager::TutorialManager (int editorHeight, int, UserMenu&, HeadsetMenu&, StudioMenu&, std::function<void()>&,
                                  std::function<void()>&)
    : Screen ("tutorial", 1000, editorHeight)
{
}
}
