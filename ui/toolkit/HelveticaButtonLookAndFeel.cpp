#include "ui/toolkit/HelveticaButtonLookAndFeel.h"

HelveticaButtonLookAndFeel::HelveticaButtonLookAndFeel (float height, bool shouldBeBold)
    : fontHeight (height), bold (shouldBeBold)
{
}

juce::Font HelveticaButtonLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    // The same faces as the toolkit's font helpers give: requested by name so that a
    // metric-compatible face stands in where Arial itself is missing.
    return juce::Font ("Arial", bold ? "Bold" : "Regular", fontHeight);
}
