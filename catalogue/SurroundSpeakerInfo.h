#pragma once

#include "catalogue/CatalogueAssets.h"
#include "catalogue/PageControl.h"
#include "catalogue/SpeakerButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class AssetsLoader;

/** Transparent overlay on one loudspeaker of a studio's photograph, with that loudspeaker's
    four looks. Message thread. */
class SurroundSpeakerComponent : public juce::Component,
                                 public SpeakerButton::StateListener
{
public:
    /** Ids below 1 (or a missing asset library) give empty images; the bounds are the
        rectangle with each coordinate taken to the nearest integer. */
    SurroundSpeakerComponent (const AssetsLoader& loader,
                              int inactiveImageId,
                              int hoveredImageId,
                              int silentImageId,
                              int soloedImageId,
                              juce::Rectangle<float> speakerRectangle);

    // Decoded when first drawn: the page is built with the processor, shown only by an editor.
    CatalogueAssets::LazyImage inactiveImage;   // the loudspeaker is not part of the current layout
    CatalogueAssets::LazyImage hoveredImage;    // under the mouse, drawn over the others
    CatalogueAssets::LazyImage soloedImage;
    CatalogueAssets::LazyImage silentImage;     // muted
    bool inactive = false;
    bool hovered = false;
    int state = 0;               // SpeakerButtonState: 0 normal, 1 soloed, 2 silent
    SpeakerButton* button = nullptr;   // the paired button of the current editor, if any

    void speakerStateChanged (SpeakerButton* source, SpeakerButtonState newState) override;

    /** Hovering shows the hovered look on an active overlay; an inactive one ignores the mouse. */
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    /** On an active, paired overlay a left click solos the paired loudspeaker (as a double click
        on its button, modifier keys included) and a right click mutes it. */
    void mouseDown (const juce::MouseEvent&) override;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SurroundSpeakerComponent)
};

/** The loudspeaker page of a studio: a 1000 x 480 layer over the studio picture holding one
    overlay per loudspeaker slot. Built once by the studio catalogue with the processor and
    shown by every editor in turn. Message thread. */
class SurroundSpeakerInfo : public juce::Component,
                            public PageControl::Listener
{
public:
    /** One overlay per rectangle j, with the j-th id of each list (0 for none). Only overlays
        whose rectangle has a width and a height above 0 are added to the page; the others stay
        in `speakers` so that slot numbers keep indexing it. */
    SurroundSpeakerInfo (int indexOfStudio,
                         const AssetsLoader& loader,
                         const std::vector<int>& inactiveImageIds,
                         const std::vector<int>& hoveredImageIds,
                         const std::vector<int>& silentImageIds,
                         const std::vector<int>& soloedImageIds,
                         const std::vector<juce::Rectangle<float>>& speakerRectangles);

    ~SurroundSpeakerInfo() override;

    /** The overlays show on the loudspeaker page (0) only. */
    void pageChanged (PageControl* control, int page) override;

    /** Calls the click function when one is installed. */
    void mouseDown (const juce::MouseEvent&) override;

    /** Pairs overlay j with button j for every j below the smaller count: the overlay follows
        the button's state from now on and takes its current one. Replaces an earlier pairing. */
    void setSpeakerButtons (const std::vector<std::unique_ptr<SpeakerButton>>& buttons);

    /** Undoes the pairing with these buttons (their owner is going): the overlays paired with
        one of them forget it. Overlays paired with other buttons keep theirs. */
    void releaseSpeakerButtons (const std::vector<std::unique_ptr<SpeakerButton>>& buttons);

    /** Marks the overlays of the loudspeakers that layout value `v` lacks inactive (a
        `LayoutGroup` value; 16 keeps every slot). Does not repaint: the caller repaints the
        picture. */
    void updateLayout (int v);

    /** Whether slot `slot` has a loudspeaker in layout value `v`. */
    static bool isSlotActive (int v, int slot);

    int studioIndex;
    std::vector<std::unique_ptr<SurroundSpeakerComponent>> speakers;   // indexed by SpeakerSlot
    std::function<void()> onClick;                                     // installed by the editor

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SurroundSpeakerInfo)
};
