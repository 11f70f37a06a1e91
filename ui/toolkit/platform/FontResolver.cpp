/*
 * Picks the interface family once and builds fonts from it: resolveFamily checks the installed
 * typeface names for the preferred families in order, and both makeInterfaceFont overloads use the
 * cached name.
 */
#include "ui/toolkit/platform/FontResolver.h"

namespace sonoveil::platform
{
namespace
{
    juce::String resolveFamily()
    {
        const auto installed = juce::Font::findAllTypefaceNames();

        for (const auto* wanted : { "Arial", "Liberation Sans" })
            if (installed.contains (wanted))
                return wanted;

        return juce::Font::getDefaultSansSerifFontName();
    }
}

juce::String getInterfaceTypefaceName()
{
    // Initialised once, thread-safely, on the first call, so the typeface scan runs a single time.
    static const juce::String family = resolveFamily();
    return family;
}

juce::Font makeInterfaceFont (const juce::String& typefaceStyle, float height)
{
    return juce::Font (getInterfaceTypefaceName(), typefaceStyle, height);
}

juce::Font makeInterfaceFont (float height, int styleFlags)
{
    return juce::Font (getInterfaceTypefaceName(), height, styleFlags);
}
}
