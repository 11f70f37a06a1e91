/*
 * Lays out the group-solo strip from one table of button, ID, bounds, look and toggle flag, so the
 * same loop sets up all four buttons. Only Reset is momentary; the other three flip their toggle
 * state on a click. Each button borrows a look-and-feel owned by the panel, and the destructor
 * clears these before those members are destroyed.
 */
#include "ui/studio/SoloGroupInfoPanel.h"

namespace
{
    constexpr int stripWidth = 130, stripHeight = 20;
    constexpr juce::uint32 backgroundColour = 0xff262626;
}

SoloGroupInfoPanel::SoloGroupInfoPanel()
{
    setComponentID ("soloGroupPanel");
    setSize (stripWidth, stripHeight);

    const struct
    {
        juce::TextButton* button;
        const char* id;
        juce::Rectangle<int> bounds;
        juce::LookAndFeel* look;
        bool toggles;
    } buttons[] = {
        { &soloButton, "groupSoloButton", { 2, 2, 16, 16 }, &soloLook, true },
        { &upperButton, "upperButton", { 20, 2, 34, 16 }, &upperLowerLook, true },
        { &lowerButton, "lowerButton", { 56, 2, 34, 16 }, &upperLowerLook, true },
        { &resetButton, "resetButton", { 94, 0, 36, 20 }, &resetLook, false },
    };

    for (const auto& b : buttons)
    {
        b.button->setComponentID (b.id);
        b.button->setBounds (b.bounds);
        b.button->setLookAndFeel (b.look);
        b.button->setClickingTogglesState (b.toggles);
        addAndMakeVisible (b.button);
    }

    resetButton.setEnabled (false);
}

SoloGroupInfoPanel::~SoloGroupInfoPanel()
{
    for (auto* button : { &soloButton, &upperButton, &lowerButton, &resetButton })
        button->setLookAndFeel (nullptr);
}

void SoloGroupInfoPanel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (backgroundColour));
    // The dark rounded box spans only x 0–92, behind S, Upper and Lower; Reset at x 94 lies
    // outside it.
    g.fillRoundedRectangle (0.0f, 0.0f, 92.0f, (float) stripHeight, 2.0f);
}
