/*
 * Builds the per-studio overlays drawn over the studio photograph on a 1000 x 480 layer. Each
 * SurroundSpeakerComponent loads four looks and follows a SpeakerButton as a state listener,
 * storing the new state and repainting. SurroundSpeakerInfo makes one overlay per rectangle,
 * taking the j-th id from each id list. As a PageControl listener, it shows the attached overlays
 * only on page 0.
 */
#include "ui/catalogue/SurroundSpeakerInfo.h"

#include "ui/catalogue/CatalogueAssets.h"

SurroundSpeakerComponent::SurroundSpeakerComponent (const AssetsLoader& loader,
                                                    int inactiveImageId,
                                                    int hoveredImageId,
                                                    int silentImageId,
                                                    int soloedImageId,
                                                    juce::Rectangle<float> speakerRectangle)
    : inactiveImage (CatalogueAssets::loadImage (loader, inactiveImageId)),
      hoveredImage (CatalogueAssets::loadImage (loader, hoveredImageId)),
      soloedImage (CatalogueAssets::loadImage (loader, soloedImageId)),
      silentImage (CatalogueAssets::loadImage (loader, silentImageId))
{
    setBounds (speakerRectangle.toNearestInt());
}

// The state is stored without comparing it to the old one, because SpeakerButton::setState reports
// only real changes.
void SurroundSpeakerComponent::speakerStateChanged (SpeakerButton*, SpeakerButtonState newState)
{
    state = newState;
    repaint();
}

namespace
{
    int idAt (const std::vector<int>& ids, size_t j)
    {
        // Every list should cover every rectangle; a short one leaves the look empty.
        jassert (j < ids.size());
        return j < ids.size() ? ids[j] : 0;
    }
}

SurroundSpeakerInfo::SurroundSpeakerInfo (int indexOfStudio,
                                          const AssetsLoader& loader,
                                          const std::vector<int>& inactiveImageIds,
                                          const std::vector<int>& hoveredImageIds,
                                          const std::vector<int>& silentImageIds,
                                          const std::vector<int>& soloedImageIds,
                                          const std::vector<juce::Rectangle<float>>& speakerRectangles)
    : studioIndex (indexOfStudio)
{
    setBounds (0, 0, 1000, 480);
    speakers.reserve (speakerRectangles.size());

    // For example, with three rectangles and only two hovered ids, the third overlay gets hovered
    // id 0 while the other two keep their own ids.
    for (size_t j = 0; j < speakerRectangles.size(); ++j)
    {
        const auto& rectangle = speakerRectangles[j];
        auto overlay = std::make_unique<SurroundSpeakerComponent> (loader,
                                                                   idAt (inactiveImageIds, j),
                                                                   idAt (hoveredImageIds, j),
                                                                   idAt (silentImageIds, j),
                                                                   idAt (soloedImageIds, j),
                                                                   rectangle);

        // A slot the room has no loudspeaker for keeps its overlay but never shows it.
        if (rectangle.getWidth() > 0.0f && rectangle.getHeight() > 0.0f)
            addAndMakeVisible (*overlay);

        // Every overlay is kept, whether shown or not, so entry j of speakers always matches
        // rectangle j.
        speakers.push_back (std::move (overlay));
    }
}

SurroundSpeakerInfo::~SurroundSpeakerInfo()
{
    // The overlays are detached here, before the speakers member destroys them, so the layer no
    // longer lists them as children at that point.
    removeAllChildren();
}

void SurroundSpeakerInfo::pageChanged (PageControl*, int page)
{
    // Checking the parent skips the overlays that were never added because their rectangle was
    // empty, so no page change can make them visible.
    for (auto& overlay : speakers)
        if (overlay->getParentComponent() == this)
            overlay->setVisible (page == 0);
}
