/*
 * Draws the studio picture and keeps it in step with the "room" value. setNormalizedValue maps the
 * value to a studio, swaps that studio's loudspeaker page in as the back child and resizes the
 * page selector. It also moves the editor's two hide buttons and the video button, and frees the
 * old studio's photographs. pageChanged follows the selector, painting the loudspeaker background
 * on page 0 or a photograph otherwise, and keeps only nearby photographs decoded. Pages and
 * photographs belong to the processor's catalogue, so the destructor unhooks and detaches them
 * without deleting anything. StudioBanner is the plain strip with the same logo button.
 */
#include "ui/editor/StudioBackground.h"

#include "engine/SonoveilAudioProcessor.h"
#include "engine/SonoveilLayouts.h"
#include "catalogue/CatalogueAssets.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/platform/LinkOpener.h"

#include <cstdlib>

namespace
{
    constexpr int logoId = 20;
    constexpr int surroundBackgroundId = 21;
    constexpr int customLayoutItem = 15;

    // All three button states use the logo, the pressed one at 65% opacity. The images scale into
    // the 412 x 63 bounds keeping their proportions, and a click opens the product page through
    // the platform link opener.
    void setUpLogoButton (juce::Component& owner, juce::ImageButton& button, const juce::Image& logo)
    {
        button.setImages (false, true, true, logo, 1.0f, {}, logo, 1.0f, {}, logo, 0.65f, {}, 0.0f);
        button.setBounds (294, 0, 412, 63);
        button.onClick = [] { sonoveil::platform::openLink (productPageAddress); };
        owner.addAndMakeVisible (button);
    }
}

// The studio list is read once from the catalogue; the first studio is current until the attached
// "room" value picks another, and an empty list leaves currentStudio null.
StudioBackground::StudioBackground (SonoveilAudioProcessor& p, int studioHeight, juce::TextButton& hideControls,
                                    juce::TextButton& hideStudio)
    : processor (p),
      hideControlsButton (hideControls),
      hideStudioButton (hideStudio),
      logo (CatalogueAssets::loadImage (p.renderer.assetsLoader, logoId)),
      studios (p.studios.getCollection()),
      currentStudio (studios.empty() ? nullptr : studios.front()),
      maximumRoomValue (p.studios.getParameterRange()),
      pageControl (studioHeight, true, Corvex::getRegular (10.0f)),
      loudspeakerBackground (CatalogueAssets::loadImageWhenShown (p.renderer.assetsLoader, surroundBackgroundId)),
      apiHelper (p.apiHelper)
{
    setComponentID ("studioBackground");
    setSize (1000, 480);

    setUpLogoButton (*this, logoButton, logo);

    pageControl.setComponentID ("pageControl");
    addAndMakeVisible (pageControl);
    pageControl.addListener (this);

    // Every studio's first loudspeaker page listens to the selector, not only the shown one, so a
    // page swapped in later already follows page changes.
    for (auto* studio : studios)
        if (auto* page = speakerPageOf (studio))
            pageControl.addListener (page);

    watchVideoButton.setComponentID ("watchVideoButton");
    watchVideoButton.setSize (79, 23);
    watchVideoButton.setLookAndFeel (&buttonLook);
    addAndMakeVisible (watchVideoButton);
    watchVideoButton.onClick = [this]
    {
        if (currentStudio == nullptr)
            return;

        // The link is asked for at click time, so it reflects the service's answer now rather than
        // when the button was last shown.
        const auto link = apiHelper.getVideoURL (currentStudio->index);

        // The link comes from the service: only the link opener may hand it to the desktop.
        if (link.isNotEmpty())
            sonoveil::platform::openLink (link);
    };
}

StudioBackground::~StudioBackground()
{
    if (layoutComboBox != nullptr)
        layoutComboBox->removeListener (this);

    pageControl.removeListener (this);

    for (auto* studio : studios)
    {
        if (auto* page = speakerPageOf (studio))
        {
            pageControl.removeListener (page);

            // The page belongs to the processor and outlives this picture.
            if (page->getParentComponent() == this)
                removeChildComponent (page);
        }
    }

    watchVideoButton.setLookAndFeel (nullptr);

    // The photographs belong to the processor's catalogue, which outlives every editor.
    releasePhotographs (currentStudio, noPage);
}

// Photograph i is page i + 1, because page 0 is the loudspeaker page. For shownPage 3, indices 1,
// 2 and 3 (pages 2 to 4) stay decoded and the rest are released; for shownPage 0 only index 0
// stays; noPage releases all.
void StudioBackground::releasePhotographs (StudioInfo* studio, int shownPage)
{
    if (studio == nullptr)
        return;

    // A photograph is a large picture: only the page showing and the pages beside it stay decoded.
    for (size_t i = 0; i < studio->descriptionPages.size(); ++i)
        if (shownPage == noPage || std::abs ((int) i + 1 - shownPage) > 1)
            studio->descriptionPages[i]->release();
}

SurroundSpeakerInfo* StudioBackground::speakerPageOf (StudioInfo* studio)
{
    return studio != nullptr && ! studio->speakerPages.empty() ? studio->speakerPages.front() : nullptr;
}

void StudioBackground::setNormalizedValue (float newValue, bool notify)
{
    // Stored even when the value is then ignored, so getNormalizedValue returns what was last set.
    value = newValue;
    // The value scales to 0..127: 0.25 gives 31.75, rounded to room 32.
    const auto room = juce::roundToInt (newValue * 127.0f);

    // A room above the catalogue's range leaves the current studio and page as they are.
    if ((float) room > maximumRoomValue)
        return;

    size_t index = 0;

    // Scans from the last studio down to index 1 for the first whose firstRoomValue is at or below
    // the room; no match leaves index 0. With first room values 0, 30 and 60, room 32 stops at
    // index 1 and room 10 falls through to 0.
    for (auto i = studios.size(); i-- > 1;)
    {
        if (studios[i]->firstRoomValue <= room)
        {
            index = i;
            break;
        }
    }

    // Only an empty catalogue gets here, with index 0 and size 0.
    if (index >= studios.size())
        return;

    // The old page is detached before the new one is added, so only the current studio's page
    // stays a child through this path.
    if (auto* page = speakerPageOf (currentStudio))
        removeChildComponent (page);

    // Reselecting the same studio keeps its decoded photographs.
    if (currentStudio != studios[index])
        releasePhotographs (currentStudio, noPage);

    currentStudio = studios[index];

    if (auto* page = speakerPageOf (currentStudio))
    {
        // Behind the logo, the page selector and "Watch Video".
        addChildComponent (page, 0);
        page->setVisible (true);
    }

    pageControl.setNumButtons ((int) currentStudio->descriptionPages.size());
    pageControl.setVisible (currentStudio != nullptr);

    // Without the selector the hide buttons move right to 421 and 501; enableOrDisableVideoButton
    // overwrites both when the video button shows.
    hideStudioX = pageControl.isVisible() ? 284 : 421;
    hideControlsX = pageControl.isVisible() ? 364 : 501;
    hideStudioButton.setTopLeftPosition (hideStudioX, hideStudioButton.getY());
    hideControlsButton.setTopLeftPosition (hideControlsX, hideControlsButton.getY());

    enableOrDisableVideoButton();

    // Runs the first page button's handler as a click would, taking a photograph view back to page
    // 0.
    if (currentPage > 0)
        pageControl.buttons.front()->onClick();

    if (notify)
        notifyValueChanged (newValue, true);

    repaint();
}

void StudioBackground::pageChanged (PageControl*, int page)
{
    currentPage = page;
    // The new page's neighbours stay decoded; photographs further away are freed.
    releasePhotographs (currentStudio, page);
    repaint();
}

void StudioBackground::comboBoxChanged (juce::ComboBox*)
{
    if (layoutComboBox == nullptr || currentStudio == nullptr)
        return;

    auto item = layoutComboBox->getSelectedItemIndex();

    // The custom entry uses the layout the processor holds instead of the box's own index.
    if (item == customLayoutItem)
        item = processor.inputLayoutOption.load();

    const auto group = sonoveil::getLayoutGroup (item);
    repaint();

    if (auto* page = speakerPageOf (currentStudio))
    {
        page->updateLayout (group);
        page->repaint();
    }
}

void StudioBackground::enableOrDisableVideoButton()
{
    const auto link = currentStudio != nullptr ? apiHelper.getVideoURL (currentStudio->index) : juce::String();
    const auto shown = link.isNotEmpty();

    watchVideoButton.setEnabled (shown);
    watchVideoButton.setVisible (shown);

    if (! shown)
        return;

    // With the selector shown the video button sits 10 pixels right of it. Without the selector it
    // sits at the hide button's width plus 466, which is 545 for the editor's 79-pixel button, and
    // the hide buttons shift to 376 and 456.
    if (pageControl.isVisible())
    {
        hideControlsX = 364;
        hideStudioX = 284;
        watchVideoButton.setTopLeftPosition (pageControl.getRight() + 10, hideControlsButton.getY());
    }
    else
    {
        hideControlsX = 456;
        hideStudioX = 376;
        watchVideoButton.setTopLeftPosition (hideControlsButton.getWidth() + 466, hideControlsButton.getY());
    }
}

// Only clicks on the picture itself land here; its child buttons take their own.
void StudioBackground::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

void StudioBackground::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    // On page 0 the index is 0 and serves only the range check, so the loudspeaker background also
    // needs at least one description page.
    const auto imageIndex = getDescriptionImageIndex();

    if (currentStudio != nullptr && (size_t) imageIndex < currentStudio->descriptionPages.size())
    {
        // A photograph is painted only while the selector shows; otherwise the loudspeaker
        // background is drawn, if it is valid.
        if (currentPage > 0 && pageControl.isVisible())
            currentStudio->descriptionPages[(size_t) imageIndex]->drawImage (g, false);
        else if (const auto& background = loudspeakerBackground.get(); background.isValid())
            g.drawImage (background, { 0.0f, 0.0f, 1000.0f, 500.0f }, juce::RectanglePlacement::stretchToFit);
    }

    // Half-transparent black bars darken the top strip and the logo area over whatever was drawn.
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRect (0, 0, 1000, 63);
    g.fillRect (294, 0, 412, 60);
}

//==================================================================================================
StudioBanner::StudioBanner (const AssetsLoader& loader)
    : logo (CatalogueAssets::loadImage (loader, logoId))
{
    setComponentID ("studioBanner");
    setSize (1000, 102);
    setUpLogoButton (*this, logoButton, logo);
}

void StudioBanner::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

void StudioBanner::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRect (0, 0, 1000, 63);
    g.fillRect (294, 0, 412, 69);
}
