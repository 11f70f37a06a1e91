/*
 * Holds the Headphones tab: a preset-amount slider, a bypass toggle and a "still downloading"
 * notice. The amount slider is greyed while the toggle is on or presets are unsupported. Support
 * is worked out again from the processor's renderer when the tab is built and whenever the engine
 * reports that the headphone libraries were checked. The notice appears only when presets are
 * unsupported and the chosen model's library is still downloading. A state restore copies the
 * processor's bypass flag into the toggle with notification, which greys the slider again.
 */
#include "ui/studio/StudioMenuHeadphonesTab.h"
#include "ui/studio/StudioMenuTabBounds.h"

#include "engine/SonoveilAudioProcessor.h"
#include "ui/studio/GreyedSlider.h"
#include "ui/toolkit/Fonts.h"

namespace
{
    // Used both for the notice's bounds and for its text field, so the text fills the notice
    // exactly.
    constexpr int noticeWidth = 170, noticeHeight = 27;
}

StudioMenuHeadphonesTab::StudioMenuHeadphonesTab (SonoveilAudioProcessor& p, BypassButtonLookAndFeel& look)
    : processor (p)
{
    setComponentID ("headphonesTab");
    setBounds (studioMenuTab::bounds);

    downloadNotice.setComponentID ("downloadNotice");
    addChildComponent (downloadNotice);
    downloadNotice.setBounds (0, 109, noticeWidth, noticeHeight);
    downloadNotice.textField.setSize (noticeWidth, noticeHeight);
    downloadNotice.textField.setText ("Please wait, still downloading.", false);
    // Dismissing only hides the notice; the next `setPresetsSupported` can show it again.
    downloadNotice.dismissButton.onClick = [this] { downloadNotice.setVisible (false); };

    presetAmountSlider.setComponentID ("presetAmountSlider");
    addAndMakeVisible (presetAmountSlider);
    presetAmountSlider.setTopLeftPosition (0, 55);
    presetAmountSlider.setTooltip ("Change the amount of headphone filter preset applied.");

    // The toggle already exists and is off here, so until a click or a state restore the greying
    // depends on preset support alone.
    refreshPresetSupport();

    headphonesBypassToggle.setComponentID ("headphonesBypassToggle");
    headphonesBypassToggle.setSize (17, 17);
    headphonesBypassToggle.setTopLeftPosition (0, 55);
    headphonesBypassToggle.setLookAndFeel (&look);
    headphonesBypassToggle.setClickingTogglesState (true);
    // Through `buttonClicked` every click greys or ungreys the amount slider again; the editor's
    // own click handler stores the flag.
    headphonesBypassToggle.addListener (this);
    addAndMakeVisible (headphonesBypassToggle);

    // Delivers `stateRestored` and `headphoneLibrariesChecked`; the destructor removes this
    // listener first.
    processor.events.addListener (this);
}

StudioMenuHeadphonesTab::~StudioMenuHeadphonesTab()
{
    processor.events.removeListener (this);
    headphonesBypassToggle.removeListener (this);
    // The look-and-feel belongs to the caller, so the toggle lets go of it before this tab goes
    // away.
    headphonesBypassToggle.setLookAndFeel (nullptr);
    downloadNotice.dismissButton.onClick = nullptr;
}

void StudioMenuHeadphonesTab::setPresetsSupported (bool supported)
{
    presetsSupported = supported;

    // Only a download that runs for the chosen model makes "still downloading" true: built-in
    // models never use downloaded presets, and without a list nothing downloads.
    auto& renderer = processor.renderer;
    const auto libraryName = renderer.getModel (renderer.headphoneModel.load()).libraryName;
    // Shown only when presets are unsupported and the download for that library is still running;
    // in every other case it is hidden.
    downloadNotice.setVisible (! supported && processor.apiHelper.isDownloadingLibrary (libraryName));
    updateAmountSlider();
}

void StudioMenuHeadphonesTab::refreshPresetSupport()
{
    // A model whose library is not in the program folder yet (or that the list does not know)
    // has nothing the amount could change.
    auto& renderer = processor.renderer;
    const auto model = renderer.headphoneModel.load();
    const auto libraryName = renderer.getModel (model).libraryName;

    // Both must hold: the library is on disk, and the renderer says the model supports presets.
    setPresetsSupported (renderer.assetsLoader.headphoneLibraryWasDownloaded (libraryName)
                         && renderer.selectedHeadphoneSupportsPresets (model));
}

void StudioMenuHeadphonesTab::headphoneLibrariesChecked()
{
    refreshPresetSupport();
}

void StudioMenuHeadphonesTab::updateAmountSlider()
{
    // Greyed when bypassed or when presets are unsupported; only both off leaves the slider live.
    sonoveil::studio::setGreyed (presetAmountSlider, headphonesBypassToggle.getToggleState() || ! presetsSupported);
}

void StudioMenuHeadphonesTab::buttonClicked (juce::Button*)
{
    updateAmountSlider();
}

void StudioMenuHeadphonesTab::stateRestored()
{
    // With notification: the editor's handler and the greying run as after a click.
    headphonesBypassToggle.setToggleState (processor.headphoneBypass.load(), juce::sendNotificationSync);
}

void StudioMenuHeadphonesTab::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white);
    g.setFont (Corvex::getRegular (15.0f));
    g.drawText ("Headphone Settings", juce::Rectangle<int> (0, 21, 200, 15), juce::Justification::centredLeft, false);
}
