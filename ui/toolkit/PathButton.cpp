#include "ui/toolkit/PathButton.h"

#include "catalogue/CatalogueAssets.h"

PathButton::PathButton (const AssetsLoader& loader, int pathAssetId, int width, int height)
    : juce::Button ({}),
      path (CatalogueAssets::loadPath (loader, pathAssetId))
{
    setSize (width, height);
}

void PathButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    if (path.isEmpty())
        return;

    g.setColour (! isEnabled() ? juce::Colours::darkgrey : shouldDrawButtonAsDown ? pressedColour : normalColour);
    g.fillPath (path, path.getTransformToScaleToFit (getLocalBounds().toFloat(), true, juce::Justification::centred));
}
