/*
 * Shows, beside the studio picture, an "About" heading, a scrolling text panel, link buttons and a
 * signature image for the picture's current page. The page control calls `pageChanged`, which maps
 * the picture page to a description index, lays out the link buttons for it and repaints; the text
 * panel listens to the same control. Each button reads its link from the current studio only when
 * clicked, so the buttons do not need to be set up again when the studio changes.
 */
#include "ui/studio/StudioMenuDescriptionPanel.h"

#include "catalogue/CatalogueAssets.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/platform/LinkOpener.h"

namespace
{
    // Indexed by `Link` value, like the names below; the constructor pairs entry i with button i.
    constexpr int linkImageIds[] { 115, 112, 114, 113 };
    const char* const linkButtonNames[] { "webGlobeButton", "instagramButton", "spotifyButton", "facebookButton" };

    // Laid out from the right edge leftwards.
    constexpr StudioMenuDescriptionPanel::Link layoutOrder[] {
        // The first link that is present takes the rightmost slot, and each later present link
        // sits one step further left.
        StudioMenuDescriptionPanel::facebook, StudioMenuDescriptionPanel::spotify,
        StudioMenuDescriptionPanel::instagram, StudioMenuDescriptionPanel::web
    };

    /** Picture pages 0 and 1 (the loudspeakers and the first photograph) share description 0. */
    int descriptionOfPage (int page) { return page <= 1 ? 0 : page - 1; }
}

StudioMenuDescriptionPanel::StudioMenuDescriptionPanel (PageControl& control, const AssetsLoader& loader)
    : pageControl (control)
{
    setComponentID ("descriptionPanel");
    setBounds (719, 0, 281, 320);

    // The destructor removes both listeners again, because the control outlives this panel.
    pageControl.addListener (this);
    pageControl.addListener (&textPanel);

    textPanel.setTopLeftPosition (0, 42);
    addAndMakeVisible (textPanel);

    for (int i = 0; i < numLinks; ++i)
    {
        linkImages[(size_t) i] = CatalogueAssets::loadImage (loader, linkImageIds[i]);

        auto& button = linkButtons[(size_t) i];
        const auto& image = linkImages[(size_t) i];
        button.setName (linkButtonNames[i]);
        button.setComponentID (linkButtonNames[i]);
        // Normal and hover show the image at full opacity and pressed at 65%; the image scales
        // with the button and keeps its proportions.
        button.setImages (false, true, true, image, 1.0f, {}, image, 1.0f, {}, image, 0.65f, {});
        // The link is looked up at click time, so a click follows whichever studio is current
        // then; an empty link does nothing.
        button.onClick = [this, i]
        {
            const auto link = linkOf (i);

            if (link.isNotEmpty())
                sonoveil::platform::openLink (link);
        };
        // Hidden until `showSocialMediaIcons` decides which buttons to show.
        addChildComponent (button);
    }
}

StudioMenuDescriptionPanel::~StudioMenuDescriptionPanel()
{
    // The page control belongs to the studio picture, which outlives the strip.
    pageControl.removeListener (&textPanel);
    pageControl.removeListener (this);
}

juce::String StudioMenuDescriptionPanel::linkOf (int link) const
{
    if (currentStudio == nullptr)
        return {};

    switch (link)
    {
        case web:       return currentStudio->webLink;
        case instagram: return currentStudio->instagramLink;
        case spotify:   return currentStudio->spotifyLink;
        case facebook:  return currentStudio->facebookLink;
        default:        return {};
    }
}

void StudioMenuDescriptionPanel::pageChanged (PageControl*, int page)
{
    // Worked example: picture pages 0 and 1 both give description 0, page 2 gives 1 and page 4
    // gives 3.
    pageIndex = descriptionOfPage (page);
    showSocialMediaIcons();
    repaint();
}

void StudioMenuDescriptionPanel::showSocialMediaIcons()
{
    if (currentStudio == nullptr)
        return;

    // Reset on every layout, so the first present link always starts at x = 238.
    iconOffset = 0;

    for (const auto link : layoutOrder)
    {
        auto& button = linkButtons[(size_t) link];
        const auto present = linkOf (link).isNotEmpty();
        // Hidden buttons are placed too, but only present links advance the offset. With Facebook
        // empty and the other three set: Spotify is at 238, Instagram at 202 and web at 166.
        button.setBounds (rightmostIconX - iconOffset, iconY, iconSize, iconSize);
        // Only descriptions 0 and 1 show icons, which means picture pages 0 to 2.
        button.setVisible (pageIndex <= 1 && present);

        if (present)
            iconOffset += iconStep;
    }
}

void StudioMenuDescriptionPanel::paint (juce::Graphics& g)
{
    if (currentStudio == nullptr)
        return;

    const auto& pages = currentStudio->descriptionPages;

    // An index past the studio's descriptions draws no heading; the signature below is still
    // checked.
    if (pageIndex >= 0 && pageIndex < (int) pages.size())
    {
        g.setColour (juce::Colours::white);
        g.setFont (Corvex::getRegular (16.0f));
        g.drawText ("About " + pages[(size_t) pageIndex]->subtitle, headingArea(), juce::Justification::centredLeft, true);
    }

    // The third and fourth descriptions are signed by the engineer they introduce.
    const auto signature = pageIndex - 2;

    // Description 2 uses image 0 and description 3 uses image 1; any other description, or a
    // studio with too few images, draws none.
    if (signature >= 0 && signature < 2 && signature < (int) currentStudio->pageImages.size())
    {
        const auto& image = currentStudio->pageImages[(size_t) signature].get();

        if (image.isValid())
            g.drawImage (image, signatureArea().toFloat(), juce::RectanglePlacement::stretchToFit);
    }
}
