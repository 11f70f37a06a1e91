#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sonoveil::platform
{
    /** The one family the interface draws its text in: "Arial" when it is installed, else
        "Liberation Sans" (metric-compatible with Arial and Helvetica), else JUCE's default sans.
        JUCE on Linux does not alias a family it cannot find: asked for a missing one it falls
        back to its default face and draws Bold as Regular, so the family is picked from the
        installed ones. Resolved once; any thread. */
    juce::String getInterfaceTypefaceName();

    /** A font of the interface family in a named style ("Regular", "Bold"). */
    juce::Font makeInterfaceFont (const juce::String& typefaceStyle, float height);

    /** A font of the interface family with JUCE's style flags (juce::Font::plain, bold...). */
    juce::Font makeInterfaceFont (float height, int styleFlags);
}
