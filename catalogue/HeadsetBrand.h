#pragma once

#include <juce_graphics/juce_graphics.h>

class AssetsLoader;

/** One headphone brand of the headphone menu: its place in the brand order, its name and its
    logo (empty when none could be had). Message thread. */
struct HeadsetBrand
{
    /** A built-in brand: the logo is the asset library's image of `logoImageAssetId` (empty
        below id 1 or without the library). */
    HeadsetBrand (int brandIndex, juce::String brandName, const AssetsLoader& loader, int logoImageAssetId);

    /** A downloaded brand: the logo is the image that the brand's EQ library gives for
        image index -1; empty when the library name is empty or the library cannot be opened. */
    HeadsetBrand (int brandIndex, juce::String brandName, const AssetsLoader& loader, const juce::String& libraryName);

    int index;
    juce::String name;
    juce::Image logo;
};
