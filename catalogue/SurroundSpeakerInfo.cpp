/*
 * Builds a studio's loudspeaker page and ties its overlays to an editor's speaker buttons. The
 * page constructor makes one overlay per slot rectangle, each holding four lazily loaded looks,
 * but adds only overlays with a non-empty rectangle. setSpeakerButtons registers each overlay as a
 * state listener of the button at the same index. releaseSpeakerButtons undoes that pairing for a
 * set of buttons. updateLayout marks slots inactive through isSlotActive; an inactive overlay
 * ignores the mouse and draws only its inactive look.
 */
#include "catalogue/SurroundSpeakerInfo.h"

#include "catalogue/CatalogueAssets.h"

#include <algorithm>

SurroundSpeakerComponent::SurroundSpeakerComponent (const AssetsLoader& loader,
                                                    int inactiveImageId,
                                                    int hoveredImageId,
                                                    int silentImageId,
                                                    int soloedImageId,
                                                    juce::Rectangle<float> speakerRectangle)
    : inactiveImage (CatalogueAssets::loadImageWhenShown (loader, inactiveImageId)),
      hoveredImage (CatalogueAssets::loadImageWhenShown (loader, hoveredImageId)),
      soloedImage (CatalogueAssets::loadImageWhenShown (loader, soloedImageId)),
      silentImage (CatalogueAssets::loadImageWhenShown (loader, silentImageId))
{
    // Rounding each coordinate: a rectangle at x 10.6 starts at pixel 11.
    setBounds (speakerRectangle.toNearestInt());
}

void SurroundSpeakerComponent::speakerStateChanged (SpeakerButton*, SpeakerButtonState newState)
{
    // The state is stored even while hidden, so the overlay shows the right look once it becomes
    // visible.
    state = newState;

    if (isVisible())
        repaint();
}

void SurroundSpeakerComponent::mouseEnter (const juce::MouseEvent&)
{
    // An inactive overlay keeps its hover flag cleared, because updateLayout resets it.
    if (inactive)
        return;

    hovered = true;
    repaint();
}

void SurroundSpeakerComponent::mouseExit (const juce::MouseEvent&)
{
    if (inactive)
        return;

    hovered = false;
    repaint();
}

void SurroundSpeakerComponent::mouseDown (const juce::MouseEvent& e)
{
    // Without a paired button a click does nothing, since the overlay has no state of its own to
    // change.
    if (inactive || button == nullptr)
        return;

    if (e.mods.isPopupMenu())
    {
        // The notification is synchronous, so the button's listeners run before mouseDown returns.
        button->muteToggle.setToggleState (! button->muteToggle.getToggleState(), juce::sendNotificationSync);
    }
    else if (e.mods.isLeftButtonDown())
    {
        // The modifiers are handed over before the toggle, so the button already has them when it
        // reacts to the change.
        button->setModifiedClick (e.mods);
        button->soloToggle.setToggleState (! button->soloToggle.getToggleState(), juce::sendNotificationSync);
    }
}

void SurroundSpeakerComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // Empty images are skipped, so a look with id 0 draws nothing.
    const auto draw = [&] (const CatalogueAssets::LazyImage& picture)
    {
        if (const auto& image = picture.get(); image.isValid())
            g.drawImage (image, bounds, juce::RectanglePlacement::stretchToFit);
    };

    // An inactive overlay draws only its inactive look, with no state or hover look on top.
    if (inactive)
    {
        draw (inactiveImage);
        return;
    }

    // The normal state (0) draws no state look; soloed and silent are exclusive.
    if (state == speakerSoloed)
        draw (soloedImage);
    else if (state == speakerSilent)
        draw (silentImage);

    // The hover look is drawn last, over the state look.
    if (hovered)
        draw (hoveredImage);
}

namespace
{
    int idAt (const std::vector<int>& ids, size_t j)
    {
        // Every list should cover every rectangle; a short one leaves the look empty.
        jassert (j < ids.size());
        // 0 stands for no image; the overlay constructor turns it into an empty one.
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
    // The page matches the 1000 x 480 studio picture, so rectangles are in picture pixels.
    setBounds (0, 0, 1000, 480);
    speakers.reserve (speakerRectangles.size());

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

        // Every overlay is owned by `speakers`, whether added to the page or not, so slot j stays
        // at speakers[j].
        speakers.push_back (std::move (overlay));
    }
}

SurroundSpeakerInfo::~SurroundSpeakerInfo()
{
    // Detaches the overlays before the `speakers` member destroys them, once this body has run.
    removeAllChildren();
}

void SurroundSpeakerInfo::pageChanged (PageControl*, int page)
{
    // Only overlays added to the page are toggled; one that was never added keeps its default,
    // unset visibility.
    for (auto& overlay : speakers)
        if (overlay->getParentComponent() == this)
            overlay->setVisible (page == 0);
}

void SurroundSpeakerInfo::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

void SurroundSpeakerInfo::setSpeakerButtons (const std::vector<std::unique_ptr<SpeakerButton>>& buttons)
{
    // Overlays beyond the smaller count keep whatever button they had.
    const auto count = std::min (speakers.size(), buttons.size());

    for (size_t j = 0; j < count; ++j)
    {
        auto& overlay = *speakers[j];
        auto* button = buttons[j].get();
        overlay.button = button;

        // A null button leaves the overlay unpaired and registers no listener.
        if (button == nullptr)
            continue;

        button->addStateListener (&overlay);
        // The current state is copied now, so the look is right before any change is reported.
        overlay.state = button->getState();
        overlay.repaint();
    }
}

void SurroundSpeakerInfo::releaseSpeakerButtons (const std::vector<std::unique_ptr<SpeakerButton>>& buttons)
{
    // Each overlay is removed as a listener from each given button, paired or not, so no
    // registration with these buttons survives.
    for (auto& overlay : speakers)
    {
        for (const auto& button : buttons)
        {
            if (button == nullptr)
                continue;

            button->removeStateListener (overlay.get());

            // The pointer is cleared only when it names this button; pairings with other buttons
            // stay.
            if (overlay->button == button.get())
                overlay->button = nullptr;
        }
    }
}

bool SurroundSpeakerInfo::isSlotActive (int v, int slot)
{
    // Both ends inclusive: in (0, 5) covers slots 0 to 5.
    const auto in = [slot] (int first, int last) { return slot >= first && slot <= last; };

    // Worked cases: v 0 gives slots 0 and 1; v 8 gives 0 to 7 plus 12 and 13; v 14 gives 0 to 15
    // without 8 and 9, 14 slots. Any other value, such as 15, 17 or a negative one, makes every
    // slot inactive.
    if (v == 0)
        return in (0, 1);
    if (v >= 1 && v <= 3)
        return in (0, 5);
    if (v >= 4 && v <= 7)
        return in (0, 7);
    if (v >= 8 && v <= 11)
        return in (0, 7) || in (12, 13);
    if (v == 12 || v == 13)
        return in (0, 7) || in (10, 11) || in (14, 15);
    if (v == 14)
        return in (0, 15) && ! in (8, 9);
    if (v == 16)
        return in (0, 15);

    return false;
}

void SurroundSpeakerInfo::updateLayout (int v)
{
    for (size_t slot = 0; slot < speakers.size(); ++slot)
    {
        auto& overlay = *speakers[slot];
        // Slot numbers are positions in `speakers`, the same order as the constructor's
        // rectangles.
        overlay.inactive = ! isSlotActive (v, (int) slot);

        // An overlay that leaves the layout under the mouse would otherwise keep its hover.
        if (overlay.inactive)
            overlay.hovered = false;
    }
}
