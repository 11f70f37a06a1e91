/*
 * Gives every text button using this look the Regular 15 interface font.
 */
#include "ui/toolkit/ButtonComponentCommonLookAndFeel.h"

#include "ui/toolkit/Fonts.h"

juce::Font ButtonComponentCommonLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return Corvex::getRegular (15.0f);
}
