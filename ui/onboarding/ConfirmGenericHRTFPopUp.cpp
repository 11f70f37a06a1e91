/*
 * Lays out the confirmation panel's buttons, close cross and two text lines at fixed positions in
 * its 400 x 198 area. It paints a translucent rounded card with a border, the bold title and the
 * stored lines.
 */
#include "ui/onboarding/ConfirmGenericHRTFPopUp.h"

#include "ui/toolkit/Fonts.h"

ConfirmGenericHRTFPopUp::ConfirmGenericHRTFPopUp()
{
    setSize (width, height);

    backButton.setBounds (76, 119, 99, 38);
    backButton.setLookAndFeel (&grayLook);
    addAndMakeVisible (backButton);

    confirmButton.setBounds (195, 119, 130, 38);
    confirmButton.setLookAndFeel (&blueLook);
    addAndMakeVisible (confirmButton);

    GradientBackgroundComponent::makeCloseCross (closeButton);
    // The cross's right edge is at x 385, 15 pixels in from the panel's right side.
    closeButton.setBounds (385 - 10, 15, 10, 10);
    // Always-on-top keeps the cross above the other children where they overlap.
    closeButton.setAlwaysOnTop (true);
    addAndMakeVisible (closeButton);

    textLines.emplace_back ("For the best experience we recommend personalizing", juce::Justification::centred, 14.0f,
                            "Regular", "FFFFFFFF", 22, 70, 357, 16);
    textLines.emplace_back ("your audio.", juce::Justification::centred, 14.0f, "Regular", "FFFFFFFF", 22, 86, 357, 16);
}

ConfirmGenericHRTFPopUp::~ConfirmGenericHRTFPopUp()
{
    // Each button's pointer to a look-and-feel member is cleared before those members are
    // destroyed.
    backButton.setLookAndFeel (nullptr);
    confirmButton.setLookAndFeel (nullptr);
}

void ConfirmGenericHRTFPopUp::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();

    g.setColour (juce::Colour (0xff1a1a1a).withAlpha (0.9f));
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (juce::Colour (0xff404040));
    g.drawRoundedRectangle (area, 6.0f, 1.0f);

    g.setColour (juce::Colours::white);
    g.setFont (SBfonts::getBold (18.0f));
    // The title box is centred on the panel: 138 + 124 / 2 = 200, half of the 400 width.
    g.drawText (title, 138, 37, 124, 21, juce::Justification::centred, true);

    GradientBackgroundComponent::drawTextLines (g, textLines);
}
