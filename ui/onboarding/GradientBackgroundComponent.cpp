#include "ui/onboarding/GradientBackgroundComponent.h"

#include "catalogue/CatalogueAssets.h"
#include "ui/toolkit/DismissButton.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/platform/LinkOpener.h"

#include <SonoveilSettings.h>

namespace
{
    constexpr int logoAssetId = 19;
    constexpr int logoWidth = 700, compactLogoHeight = 126, logoHeight = 189;
    constexpr float pressedLogoOpacity = 0.65f;
    const juce::Colour crossColour (0xff777777);
}

TextLine::TextLine (juce::String t, juce::Justification j, float fontSize, const juce::String& style,
                    const juce::String& c, int x_, int y_, int w, int h)
    : text (std::move (t)),
      justification (j),
      font (style == "Regular" ? SBfonts::getPlain (fontSize) : style == "Bold" ? SBfonts::getBold (fontSize) : juce::Font()),
      colour (juce::Colour::fromString (c)),
      x (x_), y (y_), width (w), height (h)
{
}

GradientBackgroundComponent::GradientBackgroundComponent (const AssetsLoader& loader, int height)
    : compact (height < compactLimit),
      logoButton ("HalvernixLogoButton")
{
    setSize (1000, height);

    logo = CatalogueAssets::loadImage (loader, logoAssetId);
    logoButton.setImages (false, true, true,
                          logo, 1.0f, juce::Colours::transparentBlack,
                          logo, 1.0f, juce::Colours::transparentBlack,
                          logo, pressedLogoOpacity, juce::Colours::transparentBlack, 0.0f);
    logoButton.setBounds (0, 0, logoWidth, compact ? compactLogoHeight : logoHeight);
    logoButton.onClick = [] { sonoveil::platform::openLink (getProductPageAddress()); };
    addAndMakeVisible (logoButton);
}

GradientBackgroundComponent::~GradientBackgroundComponent() = default;

void GradientBackgroundComponent::setInfo (const juce::String& user)
{
    info = user;
}

void GradientBackgroundComponent::drawTextLines (juce::Graphics& g, const std::vector<TextLine>& lines)
{
    for (const auto& line : lines)
    {
        g.setColour (line.colour);
        g.setFont (line.font);
        g.drawText (line.text, line.x, line.y, line.width, line.height, line.justification, false);
    }
}

void GradientBackgroundComponent::makeCloseCross (juce::ShapeButton& button)
{
    button.setColours (crossColour, crossColour.brighter (0.4f), crossColour.darker (0.4f));

    auto cross = DismissButton::makeCross();
    cross.scaleToFit (0.0f, 0.0f, 50.0f, 25.0f, true);

    button.setShape (cross, false, true, false);
}

juce::String GradientBackgroundComponent::getProductPageAddress()
{
    return juce::String (sonoveil::settings::webSite) + "/pages/proaudio";
}
