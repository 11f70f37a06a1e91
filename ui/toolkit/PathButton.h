#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class AssetsLoader;

/** A button that draws one vector path of the asset library, scaled to fit and centred, in the
    normal or pressed colour (dark grey when disabled); hover changes nothing. A path the library
    does not hold leaves the button drawing nothing. Message thread. */
class PathButton : public juce::Button
{
public:
    /** Reads the path of `pathAssetId` from the loader's asset library at once; ids of 0 or less
        ask for nothing. */
    PathButton (const AssetsLoader& loader, int pathAssetId, int width, int height);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    const juce::Path& getPath() const noexcept { return path; }

private:
    juce::Path path;

public:
    /** Both transparent until the owner sets them. */
    juce::Colour pressedColour { juce::Colours::transparentBlack };
    juce::Colour normalColour { juce::Colours::transparentBlack };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PathButton)
};
