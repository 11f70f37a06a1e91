/*
 * Builds the Main tab and keeps its loudspeaker plan, layout box and group-solo strip consistent
 * with each other and with the processor. Solo and mute state lives in each slot's S and M
 * toggles, which attachments bind to parameters; speakerSoloed and speakerMuted then derive the
 * buttons' display states from those toggles after each change. Group solos (heights or lowers)
 * first set the processor's groupSoloIsOn and lastSoloedState, then move toggles with synchronous
 * notification. setStudioIndex and inputLayoutChanged both end in comboBoxChanged, so slot
 * visibility and any group solo follow the layout box.
 */
#include "ui/studio/StudioMenuMainSurroundTab.h"
#include "ui/studio/StudioMenuTabBounds.h"

#include "engine/SonoveilLayouts.h"
#include "engine/SonoveilParameters.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/platform/LinkOpener.h"

#include <SonoveilSettings.h>

#include <algorithm>

namespace
{
    // Custom is the one item whose loudspeakers follow the host's input option rather than its own
    // value.
    constexpr int customItem = sonoveil::layoutCustom;
    constexpr juce::uint32 comboBackground = 0xff262626, greyedText = 0xff3d3d3d;

    const char* const layoutTooltip = "Select different layouts to show compatible studios. In studios with less speakers "
                                      "than your channel count, only the compatible channels will play; no additional "
                                      "downmixing is applied.";

    // Slot: button bounds, S and M toggle positions on the loudspeaker plan.
    struct SpeakerPlace
    {
        int x, y, w, h, soloX, soloY, muteX, muteY;
    };

    // One entry per slot, indexed by slot number, in the tab's coordinates; the constructor places
    // each button and its two toggles from it.
    constexpr SpeakerPlace speakerPlaces[sonoveil::numSpeakerSlots] {
        { 106, 114, 16, 16, 80, 96, 98, 96 },     { 205, 114, 16, 16, 231, 96, 213, 96 },
        { 152, 110, 24, 16, 156, 74, 156, 92 },   { 156, 124, 16, 16, 156, 160, 156, 142 },
        { 45, 133, 22, 22, 9, 136, 27, 136 },     { 261, 133, 22, 22, 303, 136, 285, 136 },
        { 61, 159, 24, 24, 25, 163, 43, 163 },    { 242, 159, 24, 24, 286, 163, 268, 163 },
        { 74, 120, 18, 18, 41, 105, 59, 105 },    { 235, 120, 18, 18, 270, 105, 252, 105 },
        { 92, 45, 16, 16, 128, 45, 110, 45 },     { 219, 45, 16, 16, 183, 45, 201, 45 },
        { 66, 33, 20, 20, 68, 72, 68, 54 },       { 241, 33, 20, 20, 243, 72, 243, 54 },
        { 36, 20, 24, 24, 40, 64, 40, 46 },       { 267, 20, 24, 24, 271, 64, 271, 46 },
    };

    /** Channels an input option carries, as the item enabling counts them: options 1 to 16 in
        turn; anything else counts as stereo. A sixteen-channel input counts as fourteen, the
        most the renderer plays. */
    int channelsForItemEnabling (int inputOption)
    {
        constexpr int counts[] { 6, 6, 6, 8, 8, 8, 8, 10, 10, 10, 10, 12, 12, 14, 2, 14 };
        // Example: option 4 gives counts[3] = 8, so the 5.1 and 7.1 families pass while 7.1.2
        // (needs more than 9) fails; option 0 or 17 falls back to 2.
        return inputOption >= 1 && inputOption <= 16 ? counts[inputOption - 1] : 2;
    }

    juce::String helpPageAddress()
    {
        return juce::String (sonoveil::settings::webSite) + "/pages/help#channel-configuration";
    }
}

//==================================================================================================
bool StudioMenuMainSurroundTab::isLayoutItemEnabled (int layoutValue, int inputOption)
{
    const auto c = channelsForItemEnabling (inputOption);

    // Stereo and Custom are offered whatever the input carries.
    if (layoutValue == sonoveil::layoutStereo || layoutValue == customItem)
        return true;

    // The checks rely on layout values rising family by family: the first bound a value fits picks
    // its family, so a 7.1 value fails this test and stops at the next one, needing more than 7
    // channels.
    if (layoutValue <= sonoveil::layout51Smpte)
        return c > 5;

    if (layoutValue <= sonoveil::layout71Smpte)
        return c > 7;

    if (layoutValue <= sonoveil::layout712Smpte)
        return c > 9;

    if (layoutValue <= sonoveil::layout714Smpte)
        return c > 11;

    // Only a count of 14 (options 14 and 16) enables 7.1.6; a value past 7.1.4 that is not 7.1.6
    // is never enabled.
    return layoutValue == sonoveil::layout716Smpte && c == 14;
}

bool StudioMenuMainSurroundTab::isSlotShown (int slot, int layoutValue, int inputOption)
{
    using namespace sonoveil;
    const auto value = layoutValue == customItem ? inputOption : layoutValue;

    // Each family is chosen by slot number: 5.1 shows slots up to Rs, 7.1 up to Rrs, the height
    // families add their named top slots, and 7.1.6 shows all but the two wide slots.
    switch (getLayoutGroup (value))
    {
        case group51:  return slot <= slotRs;
        case group71:  return slot <= slotRrs;
        case group712: return slot <= slotRrs || slot == slotLtm || slot == slotRtm;
        case group714: return slot <= slotRrs || slot == slotLtf || slot == slotRtf || slot == slotLtr || slot == slotRtr;
        case group716: return slot != slotLw && slot != slotRw;
        case groupStereo:
        // Stereo, and any value whose group is not listed, shows only the slots up to R.
        default:       return slot <= slotR;
    }
}

//==================================================================================================
StudioMenuMainSurroundTab::StudioMenuMainSurroundTab (SonoveilAudioProcessor& p, const AssetsLoader& loader,
                                                      ProductCollection<StudioInfo>& studios, BypassButtonLookAndFeel& bypassLook)
    : processor (p), catalogue (studios)
{
    setComponentID ("mainTab");
    ambienceSlider.setComponentID ("ambienceSlider");
    ambienceSlider.setTooltip ("Adjust the Ambience level to how much of the room acoustics you'd like to hear.");
    setBounds (studioMenuTab::bounds);

    groupSoloPanel.setTopLeftPosition (99, 19);
    addAndMakeVisible (groupSoloPanel);

    caption.setComponentID ("layoutCaption");
    caption.setText ("Channel Configuration", juce::dontSendNotification);
    caption.setFont (Corvex::getRegular (12.0f));
    caption.setBounds (0, 209, 75, 32);
    caption.setJustificationType (juce::Justification::centredRight);
    caption.setTooltip (layoutTooltip);
    addAndMakeVisible (caption);

    infoButton.setComponentID ("layoutInfoButton");
    infoButton.setBounds (5, 205, 15, 15);
    infoButton.setLookAndFeel (&infoLook);
    infoButton.onClick = [] { sonoveil::platform::openLink (helpPageAddress()); };
    addAndMakeVisible (infoButton);

    // Item index = "surroundLayout" value; the headings take no index.
    layoutComboBox.setComponentID ("layoutComboBox");
    layoutComboBox.setBounds (75, 209, 75, 32);
    layoutComboBox.setLookAndFeel (&comboLook);
    layoutComboBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (comboBackground));

    // Each section adds a heading, then its layouts with ID value + 1, since a ComboBox treats ID
    // 0 as no selection; headings take no index, so getSelectedItemIndex returns the layout value
    // itself.
    for (const auto& section : sonoveil::layoutSections)
    {
        layoutComboBox.addSectionHeading (section.heading);

        for (int item = section.firstLayout; item <= section.lastLayout; ++item)
            layoutComboBox.addItem (sonoveil::getLayoutOptionText (item), item + 1);
    }

    layoutComboBox.setTooltip (layoutTooltip);
    addAndMakeVisible (layoutComboBox);
    // User choices reach comboBoxChanged through this listener; it is removed in the destructor.
    layoutComboBox.addListener (this);

    ambienceSlider.setTopLeftPosition (167, 209);
    addAndMakeVisible (ambienceSlider);
    ambienceToggle.setComponentID ("ambienceToggle");
    ambienceToggle.setBounds (167, 209, 16, 16);
    ambienceToggle.setLookAndFeel (&bypassLook);
    ambienceToggle.setClickingTogglesState (true);
    // Clicking flips the toggle state first, then the slider is greyed or restored to match it.
    ambienceToggle.onClick = [this] { refreshAmbienceLook(); };
    addAndMakeVisible (ambienceToggle);

    // Each button owns its S and M toggles, but they are added hidden as children of the tab
    // itself, so their positions from the table are in tab coordinates.
    for (int slot = 0; slot < sonoveil::numSpeakerSlots; ++slot)
    {
        const auto& place = speakerPlaces[slot];
        auto button = std::make_unique<SpeakerButton> (loader, soloLook, muteLook, slot == sonoveil::slotC);
        button->setComponentID ("speaker" + juce::String (slot));
        button->setBounds (place.x, place.y, place.w, place.h);
        button->soloToggle.setComponentID ("solo" + juce::String (slot));
        button->muteToggle.setComponentID ("mute" + juce::String (slot));
        // The engine's option is the chooser's choice; it also survives a state restore.
        button->isExclusiveSoloChosen = [this] { return processor.exclusiveSolo.load(); };
        addAndMakeVisible (*button);
        addChildComponent (button->soloToggle);
        addChildComponent (button->muteToggle);
        button->soloToggle.setTopLeftPosition (place.soloX, place.soloY);
        button->muteToggle.setTopLeftPosition (place.muteX, place.muteY);
        // Routes the button's selection, solo and mute reports to this tab's overrides; cleared
        // again in the destructor.
        button->listener = this;
        // Pushed in slot order, so later code indexes speakerButtons by slot number.
        speakerButtons.push_back (std::move (button));
    }

    // The mutes first, so that a restored solo already sees every restored mute. Host automation
    // of these parameters arrives on the audio thread, hence the toolkit's attachment.
    for (int slot = 0; slot < sonoveil::numSpeakerSlots; ++slot)
        if (auto* mute = processor.parameters.getParameter (sonoveil::paramIds::channelMute (slot + 1)))
            muteAttachments.push_back (std::make_unique<ToggleAttachment> (*mute, speakerButtons[(size_t) slot]->muteToggle));

    // A slot whose parameter is missing gets no attachment, so these vectors need not line up with
    // the slots; only their lifetime matters.
    for (int slot = 0; slot < sonoveil::numSpeakerSlots; ++slot)
        if (auto* solo = processor.parameters.getParameter (sonoveil::paramIds::channelSolo (slot + 1)))
            soloAttachments.push_back (std::make_unique<ToggleAttachment> (*solo, speakerButtons[(size_t) slot]->soloToggle));

    auto& group = groupSoloPanel;
    // Upper on solos the heights; Upper off, by click or by notification, clears every solo and
    // mute, not just the heights.
    group.upperButton.onClick = [this]
    {
        if (groupSoloPanel.upperButton.getToggleState())
            soloHeights();
        else
            clearSoloesAndMutes();
    };
    group.lowerButton.onClick = [this]
    {
        if (groupSoloPanel.lowerButton.getToggleState())
            soloLowers();
        else
            clearSoloesAndMutes();
    };
    // S off clears everything. S on re-picks the last group: heights only if they were last and
    // Upper is enabled, else lowers; e.g. last heights on a 5.1 layout gives lowers. The
    // synchronous notification runs the chosen button's own handler, which does the soloing.
    group.soloButton.onClick = [this]
    {
        auto& strip = groupSoloPanel;

        if (! strip.soloButton.getToggleState())
            clearSoloesAndMutes();
        else if (processor.lastSoloedState == heightState && strip.upperButton.isEnabled())
            strip.upperButton.setToggleState (true, juce::sendNotificationSync);
        else
            strip.lowerButton.setToggleState (true, juce::sendNotificationSync);
    };
    group.resetButton.onClick = [this] { clearSoloesAndMutes(); };

    // Every studio with speaker pages gets the same button vector on its first page; the
    // destructor hands them back.
    for (auto* studio : catalogue.getCollection())
        if (! studio->speakerPages.empty())
            studio->speakerPages.front()->setSpeakerButtons (speakerButtons);

    // Paired with the erase in the destructor; inputLayoutChanged is delivered through this set.
    processor.inputLayoutListeners.insert (this);

    stateRestored();   // the chooser shows the processor's option
    // Assigned only after the chooser shows the processor's option; index 0 means non-exclusive,
    // any other index exclusive, matching stateRestored.
    soloBehaviorPanel.onSelectionChanged = [this] { processor.exclusiveSolo = soloBehaviorPanel.getSelectedIndex() != 0; };
    // Engine events bring stateRestored after a state restore.
    processor.events.addListener (this);
}

StudioMenuMainSurroundTab::~StudioMenuMainSurroundTab()
{
    // Unhooked first, so no processor callback reaches the tab while its members are torn down.
    processor.events.removeListener (this);
    processor.inputLayoutListeners.erase (this);
    layoutComboBox.removeListener (this);
    soloBehaviorPanel.onSelectionChanged = nullptr;

    // The attachments would otherwise still click the toggles while the buttons go.
    soloAttachments.clear();
    muteAttachments.clear();

    // Toggle changes during teardown can no longer call back into the tab.
    for (auto& button : speakerButtons)
        button->listener = nullptr;

    // The catalogue's pictures outlive these buttons.
    for (auto* studio : catalogue.getCollection())
        if (! studio->speakerPages.empty())
            studio->speakerPages.front()->releaseSpeakerButtons (speakerButtons);

    // No component keeps a pointer to a look object once teardown begins.
    layoutComboBox.setLookAndFeel (nullptr);
    infoButton.setLookAndFeel (nullptr);
    ambienceToggle.setLookAndFeel (nullptr);
    // Detaches every child, including the S and M toggles that sit directly on the tab although
    // the member buttons own them.
    removeAllChildren();
}

//==================================================================================================
void StudioMenuMainSurroundTab::stateRestored()
{
    // Index 1 stands for exclusive solo and 0 for non-exclusive.
    soloBehaviorPanel.setSelectedIndex (processor.exclusiveSolo.load() ? 1 : 0);
}

void StudioMenuMainSurroundTab::setStudioIndex (int index)
{
    studioIndex = index;
    refreshAmbienceLook();
    ambienceToggle.setEnabled (true);
    updateLayoutItems();
    // Called directly, so slots and group solos are refreshed even when the selection itself has
    // not changed.
    comboBoxChanged (&layoutComboBox);
}

void StudioMenuMainSurroundTab::refreshAmbienceLook()
{
    // The toggle's on state means the ambience is bypassed.
    const auto bypassed = ambienceToggle.getToggleState();
    ambienceSlider.disabled = bypassed;
    // While active, a single click edits the value and losing focus discards the edit; while
    // bypassed, the label cannot be edited.
    ambienceSlider.valueLabel.setEditable (! bypassed, false, true);
    ambienceSlider.valueLabel.setColour (juce::Label::textColourId, bypassed ? juce::Colour (greyedText) : juce::Colours::white);
    ambienceSlider.repaint();
}

void StudioMenuMainSurroundTab::updateLayoutItems()
{
    // Read once, so every item is judged against the same input option.
    const auto option = processor.inputLayoutOption.load();

    for (int item = 0; item < sonoveil::numLayoutItems; ++item)
        layoutComboBox.setItemEnabled (item + 1, processor.isStandalone || isLayoutItemEnabled (item, option));
}

void StudioMenuMainSurroundTab::inputLayoutChanged()
{
    // The group number is used directly as the item index to select.
    const auto group = sonoveil::getLayoutGroup (processor.inputLayoutOption.load());
    layoutComboBox.hidePopup();
    // The asynchronous notification reaches comboBoxChanged later; setStudioIndex below applies
    // the layout at once.
    layoutComboBox.setSelectedItemIndex (group, juce::sendNotificationAsync);
    setStudioIndex (studioIndex);
}

void StudioMenuMainSurroundTab::comboBoxChanged (juce::ComboBox*)
{
    using namespace sonoveil;
    // -1 while nothing is selected.
    const auto item = layoutComboBox.getSelectedItemIndex();
    const auto option = processor.inputLayoutOption.load();

    for (int slot = 0; slot < numSpeakerSlots; ++slot)
        speakerButtons[(size_t) slot]->setVisible (isSlotShown (slot, item, option));

    // Any selected loudspeaker is deselected, since it may now be hidden.
    deselectAll();

    // No layout yet (the editor binds the room before the layout): a group solo re-applied for
    // it would clear every solo and mute, and the layout's binding would then write them back.
    if (item < 0)
        return;

    auto& strip = groupSoloPanel;
    const auto value = item == customItem ? option : item;
    const auto group = getLayoutGroup (value);
    const auto hasHeights = group == group712 || group == group714 || group == group716;
    const auto groupSolo = processor.groupSoloIsOn.load();

    // Upper can only be used on layouts with heights.
    strip.upperButton.setEnabled (hasHeights);

    // A heights group solo is re-applied on a layout with heights. Without heights, Upper and S go
    // off quietly, since their handlers would clear everything, and persistMutes keeps the group
    // solo set with lastSoloedState still at heights, so a later height layout solos the heights
    // again.
    if (groupSolo && processor.lastSoloedState == heightState)
    {
        if (hasHeights)
        {
            soloHeights();
        }
        else
        {
            strip.upperButton.setToggleState (false, juce::dontSendNotification);
            strip.soloButton.setToggleState (false, juce::dontSendNotification);
            persistMutes();
        }
    }

    // A lowers group solo is re-applied on any layout.
    if (groupSolo && processor.lastSoloedState == lowerState)
        soloLowers();
}

//==================================================================================================
void StudioMenuMainSurroundTab::deselectAll (const SpeakerButton* except)
{
    // The excepted button keeps its selection; nullptr deselects all.
    for (auto& button : speakerButtons)
        if (button.get() != except)
            button->setSelected (false);
}

// A click on the tab's empty area clears the selection.
void StudioMenuMainSurroundTab::mouseDown (const juce::MouseEvent&)
{
    deselectAll();
}

void StudioMenuMainSurroundTab::visibilityChanged()
{
    // Hiding the tab drops any selection.
    if (! isVisible())
        deselectAll();
}

void StudioMenuMainSurroundTab::speakerSelected (SpeakerButton* button)
{
    deselectAll (button);
}

void StudioMenuMainSurroundTab::giveState (SpeakerButton& button, SpeakerButtonState state)
{
    button.setSelected (false);
    button.setState (state);
}

bool StudioMenuMainSurroundTab::thereAreMutes() const
{
    for (const auto& button : speakerButtons)
        if (button->muteToggle.getToggleState())
            return true;

    return false;
}

bool StudioMenuMainSurroundTab::thereAreSolos()
{
    for (const auto& button : speakerButtons)
        if (button->soloToggle.getToggleState())
            return true;

    // Reached only when no S toggle is on. The group buttons go off without notification because
    // their handlers would clear every solo and mute, while groupSoloIsOn stays true.
    if (processor.groupSoloIsOn.load())
    {
        auto& strip = groupSoloPanel;
        auto& groupButton = processor.lastSoloedState == heightState ? strip.upperButton : strip.lowerButton;
        groupButton.setToggleState (false, juce::dontSendNotification);
        strip.soloButton.setToggleState (false, juce::dontSendNotification);
    }

    return false;
}

void StudioMenuMainSurroundTab::speakerSoloed (SpeakerButton* button, bool soloed, bool exclusive)
{
    // A null sender is ignored.
    if (button == nullptr)
        return;

    const auto groupSolo = processor.groupSoloIsOn.load();

    // An exclusive solo outside a group solo turns the other S toggles off synchronously, so they
    // are already off when thereAreSolos counts below.
    if (soloed && exclusive && ! groupSolo)
        for (auto& other : speakerButtons)
            if (other.get() != button && other->soloToggle.getToggleState())
                other->soloToggle.setToggleState (false, juce::sendNotificationSync);

    const auto anySolo = thereAreSolos();
    // Reset stays usable while any solo or mute remains.
    groupSoloPanel.resetButton.setEnabled (anySolo || thereAreMutes());

    if (soloed)
    {
        giveState (*button, SpeakerButtonState::speakerSoloed);

        for (auto& other : speakerButtons)
        {
            if (other.get() == button)
                continue;

            // Another button keeps its display state when muted, during a group solo, or when
            // soloed in non-exclusive mode; e.g. non-exclusive with slots 0 and 1 soloed, soloing
            // slot 2 leaves 0 and 1 alone and silences the other unmuted slots.
            const auto keeps = other->muteToggle.getToggleState() || processor.groupSoloIsOn.load()
                               || (! exclusive && other->soloToggle.getToggleState());

            if (! keeps)
                giveState (*other, SpeakerButtonState::speakerSilent);
        }
    }
    else
    {
        // The unsoloed button is silent while other solos remain; once none remain it and every
        // unmuted button return to normal, and muted ones keep their state.
        giveState (*button, anySolo ? SpeakerButtonState::speakerSilent : SpeakerButtonState::speakerNormal);

        if (! anySolo)
            for (auto& other : speakerButtons)
                if (other.get() != button && ! other->muteToggle.getToggleState())
                    giveState (*other, SpeakerButtonState::speakerNormal);
    }
}

void StudioMenuMainSurroundTab::speakerMuted (SpeakerButton* button, bool muted)
{
    if (button == nullptr)
        return;

    const auto anySolo = thereAreSolos();
    groupSoloPanel.resetButton.setEnabled (anySolo || thereAreMutes());

    // A muted button, or any button while a solo exists elsewhere, is silent.
    giveState (*button, muted || anySolo ? SpeakerButtonState::speakerSilent : SpeakerButtonState::speakerNormal);

    if (! anySolo)
        for (auto& other : speakerButtons)
            if (other.get() != button && ! other->muteToggle.getToggleState())
                giveState (*other, SpeakerButtonState::speakerNormal);
}

//==================================================================================================
void StudioMenuMainSurroundTab::setSolo (int slot, bool on)
{
    // slot must lie in 0 to numSpeakerSlots - 1; the synchronous notification lets the toggle's
    // click handling finish before the next slot is set.
    speakerButtons[(size_t) slot]->soloToggle.setToggleState (on, juce::sendNotificationSync);
}

void StudioMenuMainSurroundTab::setMute (int slot, bool on)
{
    speakerButtons[(size_t) slot]->muteToggle.setToggleState (on, juce::sendNotificationSync);
}

void StudioMenuMainSurroundTab::soloHeights()
{
    using namespace sonoveil;
    auto& strip = groupSoloPanel;
    // Turned off quietly: Lower's handler would clear every solo and mute.
    strip.lowerButton.setToggleState (false, juce::dontSendNotification);

    // Set before any toggle moves, so that the loudspeakers' reactions see the group solo.
    processor.groupSoloIsOn = true;
    processor.lastSoloedState = heightState;

    const auto item = layoutComboBox.getSelectedItemIndex();
    std::vector<int> heights;

    // The selected item picks the heights; e.g. a 7.1.4 item solos Ltf, Rtf, Ltr and Rtr and mutes
    // the other twelve slots, hidden ones included.
    if (item >= layout712Logic && item <= layout712Smpte)
        heights = { slotLtm, slotRtm };
    else if (item >= layout714Logic && item <= layout714Smpte)
        heights = { slotLtf, slotRtf, slotLtr, slotRtr };
    else if (item >= layout716Smpte)
        heights = { slotLtf, slotRtf, slotLtm, slotRtm, slotLtr, slotRtr };

    // A layout without heights solos and mutes nothing, yet the group buttons below still go on.
    if (! heights.empty())
    {
        for (auto slot : heights)
            setSolo (slot, true);

        for (int slot = 0; slot < numSpeakerSlots; ++slot)
            if (std::find (heights.begin(), heights.end(), slot) == heights.end())
                setMute (slot, true);
    }

    // Set quietly: with notification, Upper's handler would call soloHeights again.
    if (! strip.soloButton.getToggleState())
        strip.soloButton.setToggleState (true, juce::dontSendNotification);

    if (! strip.upperButton.getToggleState())
        strip.upperButton.setToggleState (true, juce::dontSendNotification);

    strip.resetButton.setEnabled (true);
}

void StudioMenuMainSurroundTab::soloLowers()
{
    using namespace sonoveil;
    auto& strip = groupSoloPanel;
    // Turned off quietly, as Upper's handler would clear every solo and mute.
    strip.upperButton.setToggleState (false, juce::dontSendNotification);
    processor.groupSoloIsOn = true;
    processor.lastSoloedState = lowerState;

    const auto item = layoutComboBox.getSelectedItemIndex();
    // Stereo solos the slots up to R and mutes every later slot; 5.1 stops at Rs; every other
    // layout at Rrs.
    const auto lastLower = item >= layout51Logic && item <= layout51Smpte ? (int) slotRs
                         : item == layoutStereo                        ? (int) slotR
                                                                       : (int) slotRrs;

    for (int slot = 0; slot <= lastLower; ++slot)
        setSolo (slot, true);

    for (int slot = lastLower + 1; slot < numSpeakerSlots; ++slot)
        setMute (slot, true);

    if (! strip.soloButton.getToggleState())
        strip.soloButton.setToggleState (true, juce::dontSendNotification);

    if (! strip.lowerButton.getToggleState())
        strip.lowerButton.setToggleState (true, juce::dontSendNotification);

    strip.resetButton.setEnabled (true);
}

void StudioMenuMainSurroundTab::clearSoloesAndMutes()
{
    for (int slot = 0; slot < sonoveil::numSpeakerSlots; ++slot)
    {
        // Both go through setSolo and setMute, so the attachments write each change to its
        // parameter.
        setSolo (slot, false);
        setMute (slot, false);
    }

    // Cleared only after every toggle has moved.
    processor.groupSoloIsOn = false;

    auto& strip = groupSoloPanel;
    // Turned off quietly, since their handlers would call this method again.
    strip.upperButton.setToggleState (false, juce::dontSendNotification);
    strip.lowerButton.setToggleState (false, juce::dontSendNotification);
    strip.soloButton.setToggleState (false, juce::dontSendNotification);
    strip.resetButton.setEnabled (false);
}

void StudioMenuMainSurroundTab::persistMutes()
{
    using namespace sonoveil;
    const auto item = layoutComboBox.getSelectedItemIndex();
    // Same bounds as soloLowers: the last loudspeaker of the layout's ear level.
    const auto lastMuted = item >= layout51Logic && item <= layout51Smpte ? (int) slotRs
                         : item == layoutStereo                        ? (int) slotR
                                                                       : (int) slotRrs;

    // Only the toggles that differ move: re-applied for the layout it already shows (an editor
    // opening), nothing reaches the host.
    for (int slot = 0; slot < numSpeakerSlots; ++slot)
        setSolo (slot, false);

    // Slots up to the bound are muted and every later one unmuted; e.g. on 5.1, slots through Rs
    // mute and only slots past Rs, the heights among them, stay open.
    for (int slot = 0; slot < numSpeakerSlots; ++slot)
        setMute (slot, slot <= lastMuted);

    auto& strip = groupSoloPanel;
    strip.upperButton.setToggleState (false, juce::dontSendNotification);
    strip.lowerButton.setToggleState (false, juce::dontSendNotification);
    strip.soloButton.setToggleState (false, juce::dontSendNotification);
    // Reset stays usable and groupSoloIsOn stays set, although every group button is off.
    strip.resetButton.setEnabled (true);
    processor.groupSoloIsOn = true;
}
