/*
 * Builds the studio menu's tab components at fixed sizes and places. The Main tab fills its layout
 * combo box section by section, adds the Ambience slider and toggle, and creates sixteen
 * loudspeaker buttons from a coordinate table. It then hands those buttons to the first
 * loudspeaker page of each studio in the catalogue, and its destructor takes them back before its
 * children are removed. The Inputs tab only records the layout values it is given, and the
 * description panel only takes its ID and bounds.
 */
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

    // Indexed by slot number, which also names each button ("speaker0" to "speaker15"); the
    // constructor's loop reads all sixteen entries.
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

    // The look stays set on the toggle, so its owner has to reset it to nullptr before the look is
    // destroyed, as the Main tab's destructor does for its toggle.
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

// Stores and repaints first and only then notifies, the order AttachedComponent asks of its
// subclasses; true asks each listener to wrap this single change in a gesture of its own.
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

        // ComboBox item IDs must be non-zero, so each ID is the layout value plus one: layout 0
        // gets ID 1, and the selected ID minus one gives back the "surroundLayout" value.
        for (int item = section.firstLayout; item <= section.lastLayout; ++item)
            layoutComboBox.addItem (sonoveil::getLayoutOptionText (item), item + 1);
    }

    layoutComboBox.setComponentID ("layoutComboBox");
    layoutComboBox.setBounds (75, 209, 75, 32);
    addAndMakeVisible (layoutComboBox);

    ambienceSlider.setBounds (167, 209, 150, 40);
    addAndMakeVisible (ambienceSlider);
    addToggle (*this, ambienceToggle, "ambienceToggle", &bypassLook);
    // Sits on the slider's top-left corner, shrunk from addToggle's 17 x 17 to 16 x 16.
    ambienceToggle.setTopLeftPosition (167, 209);
    ambienceToggle.setSize (16, 16);

    for (int slot = 0; slot < 16; ++slot)
    {
        const auto& place = speakerPlaces[slot];
        // Only slot 2 passes true for the last argument.
        auto button = std::make_unique<SpeakerButton> (loader, soloLook, muteLook, slot == 2);
        button->setComponentID ("speaker" + juce::String (slot));
        button->setBounds (place.x, place.y, place.w, place.h);
        // Reads the processor's atomic flag on every call, so the button sees the current choice
        // rather than the one at construction.
        button->isExclusiveSoloChosen = [this] { return processor.exclusiveSolo.load(); };
        addAndMakeVisible (*button);
        // The solo and mute toggles are children of the tab, not of the button, so their table
        // coordinates are in tab space; they start hidden.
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

    // The toggle's look belongs to the caller; clearing it here keeps the toggle from pointing at
    // it after this tab is gone.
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

StudioMenuDescriptionPanel::StudioMenuDescriptionPanel (PageControl&, const AssetsLoader&)
{
    setComponentID ("descriptionPanel");
    setBounds (719, 0, 281, 320);
}

}
