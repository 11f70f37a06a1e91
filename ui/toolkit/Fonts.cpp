#include "ui/toolkit/Fonts.h"

#include "ui/toolkit/TypedNumber.h"
#include "ui/toolkit/platform/FontResolver.h"

juce::Font Corvex::getRegular (float height)
{
    return sonoveil::platform::makeInterfaceFont ("Regular", height);
}

juce::Font Corvex::getBold (float height)
{
    return sonoveil::platform::makeInterfaceFont ("Bold", height);
}

void Corvex::configureLabel (juce::Label& label, float height)
{
    const auto text = juce::Colour (height > 12.0f ? 0xffffffff : 0xffc8c8c9);

    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::textColourId, text);
    label.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::textWhenEditingColourId, text);
    label.setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setFont (getRegular (height));
    label.setBorderSize (juce::BorderSize<int> (0));
}

bool Corvex::valueVerification (const std::string& text)
{
    return isPlainSignedDecimal (text);
}

juce::Font SBfonts::getPlain (float height)
{
    return sonoveil::platform::makeInterfaceFont (height, juce::Font::plain);
}

juce::Font SBfonts::getBold (float height)
{
    return sonoveil::platform::makeInterfaceFont (height, juce::Font::bold);
}
