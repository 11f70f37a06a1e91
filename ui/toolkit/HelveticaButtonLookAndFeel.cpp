#include "ui/toolkit/HelveticaButtonLookAndFeel.h"

#include "ui/toolkit/Fonts.h"

HelveticaButtonLookAndFeel::HelveticaButtonLookAndFeel (float height, bool shouldBeBold)
    : fontHeight (height), bold (shouldBeBold)
{
}

juce::Font HelveticaButtonLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return bold ? Corvex::getBold (fontHeight) : Corvex::getRegular (fontHeight);
}
