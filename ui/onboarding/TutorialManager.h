#pragma once

#include "catalogue/CatalogueAssets.h"
#include "ui/onboarding/SkipTutorial.h"
#include "ui/onboarding/TutorialPage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <utility>

class AssetsLoader;
class HeadsetMenu;
class StudioMenu;

/** The six-step guided tour, played over the whole editor: one bubble at a time over a scrim
    picture that leaves the explained control visible. "OK" moves on, opening and closing the
    menus, tabs and lists each step explains; a step's cross offers to skip the rest, and
    "Continue" returns to that step. The editor shows the tour and page 1 to start it and
    installs what page 6's "OK" does (its cross does the same).

    The scrim pictures are large (3000 x 2370): `loadImages` keeps only where their bytes are,
    a picture is decoded when its step shows and the others are let go, and all are let go when
    the tour is hidden. While shown, the tour takes every click outside its bubbles. Message
    thread only. */
class TutorialManager : public juce::Component,
                        private juce::ComponentListener
{
public:
    /** Both callbacks must be set: `showAll` shows the control strip and then the studio picture
        where either is hidden; `toggleControls` shows or hides the control strip. The tour opens
        and closes the user menu through its `setSelected`; the menu outlives the tour. */
    template <typename UserMenuType>
    TutorialManager (int editorHeight, int studioPictureHeight, UserMenuType& userMenu, HeadsetMenu& headsetMenu,
                     StudioMenu& studioMenu, std::function<void()> showAll, std::function<void()> toggleControls)
        : TutorialManager (editorHeight, studioPictureHeight, [&userMenu] (bool open) { userMenu.setSelected (open); },
                           headsetMenu, studioMenu, std::move (showAll), std::move (toggleControls))
    {
    }

    TutorialManager (int editorHeight, int studioPictureHeight, std::function<void (bool)> setUserMenuOpen,
                     HeadsetMenu& headsetMenu, StudioMenu& studioMenu, std::function<void()> showAll,
                     std::function<void()> toggleControls);
    ~TutorialManager() override;

    /** Finds the six scrim pictures in the asset library; without it the steps show no scrim. */
    void loadImages (const AssetsLoader& loader);

    /** The scrim of the first visible step, or the dimming behind the skip question. */
    void paint (juce::Graphics&) override;

    /** Picture rows are three per editor row. */
    static constexpr int pictureScale = 3;
    static constexpr int firstBackdropId = 104;
    static constexpr int numPages = 6;

    /** The dimming behind the skip question, and the fill of any strip a picture leaves. */
    static juce::Colour scrimColour() { return juce::Colours::black.withAlpha (0.6f); }

    HRTFTutorial page1;
    HeadphoneTutorial page2;
    StudioAmbienceTutorial page3;
    ChannelConfigTutorial page4;
    SpeakerControlTutorial page5;
    SkipTutorial skipBubble;
    std::array<juce::Image, numPages> backdrops;   // only the shown step's picture is decoded
    juce::String returnKey { "HRTF" };
    HRTFIntensityTutorial page6;
    const int studioHeight;

    /** The steps in order. */
    std::array<TutorialPage*, numPages> pages() { return { &page1, &page2, &page3, &page4, &page5, &page6 }; }

private:
    void visibilityChanged() override;
    void componentVisibilityChanged (juce::Component&) override;

    /** Index of the first visible step, or -1. */
    int shownPage();

    /** Decodes the picture of the shown step and lets the others go. */
    void prepareBackdrop();

    std::array<CatalogueAssets::Bytes, numPages> backdropBytes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TutorialManager)
};
