#pragma once

#include "catalogue/PageControl.h"
#include "catalogue/StudioInfo.h"
#include "ui/studio/TextPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class AssetsLoader;

/** The right-hand column of the control strip, 281 x 320 at (719, 0): "About" and the subtitle
    of the description that belongs to the studio picture's page, the scrolling description text,
    up to four link icons (web site, Instagram, Spotify, Facebook) on the first two descriptions,
    and a signature picture on the third and fourth. Follows the page control it is built with;
    the studio menu sets the studio. Links open through the platform's link opener. Message
    thread only. */
class StudioMenuDescriptionPanel : public juce::Component,
                                   public PageControl::Listener
{
public:
    StudioMenuDescriptionPanel (PageControl& pageControl, const AssetsLoader& loader);
    ~StudioMenuDescriptionPanel() override;

    /** Picks the description of picture page `page` and lays out the icons for it. */
    void pageChanged (PageControl* control, int page) override;

    /** Shows the icons of the current studio's non-empty links on the first two descriptions,
        lined up from the right edge 36 pixels apart; nothing without a studio. */
    void showSocialMediaIcons();

    void paint (juce::Graphics&) override;

    /** The buttons, in the order of their images. */
    enum Link : int { web = 0, instagram, spotify, facebook, numLinks };

    /** The link text of `link` in the current studio; empty without one. */
    juce::String linkOf (int link) const;

    static constexpr int iconY = 263, iconSize = 26, iconStep = 36, rightmostIconX = 238;
    static juce::Rectangle<int> headingArea() { return { 0, 17, 260, 18 }; }
    static juce::Rectangle<int> signatureArea() { return { 127, 255, 134, 47 }; }

    PageControl& pageControl;
    int pageIndex = 0;
    TextPanel textPanel;
    std::array<juce::Image, numLinks> linkImages;
    std::array<juce::ImageButton, numLinks> linkButtons;
    StudioInfo* currentStudio = nullptr;   // set by the studio menu; not owned
    int iconOffset = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StudioMenuDescriptionPanel)
};
