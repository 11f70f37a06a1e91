/*
 * Dims the whole editor area with a translucent dark fill, draws the logo across the top and
 * writes `text` centred below it. It also places two hidden buttons at fixed coordinates; the
 * owner fills `text`, shows the layer and its buttons, and wires their clicks.
 */
#include "ui/editor/MissingComponentsLayer.h"

#include "catalogue/CatalogueAssets.h"
#include "ui/toolkit/Fonts.h"

namespace
{
    constexpr int layerLogoAssetId = 20;
}

MissingComponentsLayer::MissingComponentsLayer (const AssetsLoader& loader, int height)
{
    setComponentID ("missingComponentsLayer");
    setSize (width, height);
    // The logo is loaded once here; paint draws it only if this load produced a valid image.
    logo = CatalogueAssets::loadImage (loader, layerLogoAssetId);

    // Fixed places, whatever the editor's height.
    beginButton.setComponentID ("beginButton");
    beginButton.setBounds (buttonX, beginY, buttonWidth, buttonHeight);
    beginButton.setLookAndFeel (&buttonLook);
    // addChildComponent leaves the buttons invisible until the owner shows the ones the case
    // needs.
    addChildComponent (beginButton);

    returnButton.setComponentID ("returnButton");
    returnButton.setBounds (buttonX, returnY, buttonWidth, buttonHeight);
    returnButton.setLookAndFeel (&buttonLook);
    addChildComponent (returnButton);
}

MissingComponentsLayer::~MissingComponentsLayer()
{
    // Both buttons drop the shared look-and-feel member before the members are destroyed.
    beginButton.setLookAndFeel (nullptr);
    returnButton.setLookAndFeel (nullptr);
}

void MissingComponentsLayer::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour::fromRGB (26, 26, 26).withAlpha (0.8f));

    if (logo.isValid())
        g.drawImage (logo, juce::Rectangle<float> (288.0f, 0.0f, 412.0f, 60.0f), juce::RectanglePlacement::stretchToFit);

    g.setColour (juce::Colours::white);
    g.setFont (Corvex::getRegular (18.0f));
    g.drawMultiLineText (text, 300, 318, 400, juce::Justification::centred, 18.0f);
}
