#include "ui/toolkit/PathButton.h"

#include "engine/storage/AssetsLoader.h"

PathButton::PathButton (const AssetsLoader& loader, int pathAssetId, int width, int height)
    : juce::Button ({})
{
    if (pathAssetId > 0)
    {
        int numBytes = 0;

        if (const auto* data = loader.getImageAsset (pathAssetId, numBytes); data != nullptr && numBytes > 0)
            path.loadPathFromData (data, (size_t) numBytes);
    }

    setSize (width, height);
}

void PathButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    if (path.isEmpty())
        return;

    g.setColour (! isEnabled() ? juce::Colours::darkgrey : shouldDrawButtonAsDown ? pressedColour : normalColour);
    g.fillPath (path, path.getTransformToScaleToFit (getLocalBounds().toFloat(), true, juce::Justification::centred));
}
