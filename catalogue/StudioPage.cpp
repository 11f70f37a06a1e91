#include "catalogue/StudioPage.h"

#include "catalogue/CatalogueAssets.h"

juce::Image StudioPage::getImage (bool second)
{
    auto& decoded = second ? decodedSecond : decodedFirst;

    // Decoded once: a 1000 x 480 photograph is too large to decode at every paint.
    if (! decoded.isValid())
        decoded = second ? CatalogueAssets::decode ({ secondImage, secondImageSize })
                         : CatalogueAssets::decode ({ firstImage, firstImageSize });

    return decoded;
}

void StudioPage::drawImage (juce::Graphics& g, bool second)
{
    const auto image = getImage (second);

    if (! image.isValid())
        return;

    // An image takes the opacity of the current colour; the caller's may be any.
    const juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    g.drawImage (image, { 0.0f, 0.0f, 1000.0f, 480.0f }, juce::RectanglePlacement::stretchToFit);
}
