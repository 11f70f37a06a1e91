/*
 * Runs a six-step guided tour over the editor as a full-size overlay. Each step is a bubble
 * pointing at a fixed tip. A step's "OK" hides it, drives the menus the next step explains
 * (headset menu, studio tabs, layout popup, control strip), then shows the next step. A step's
 * close cross hides it and shows the skip bubble, remembering a key so "Continue" can rebuild that
 * step. Each step's backdrop is kept as encoded bytes, and only the shown step's picture is
 * decoded; `paint` draws it scaled down with a scrim over the rest.
 */
#include "ui/onboarding/TutorialManager.h"

#include "ui/menus/HeadsetMenu.h"
#include "ui/studio/StudioMenu.h"

namespace
{
    // Tab indices on the studio strip's bar.
    constexpr int mainTab = 0, settingsTab = 4;

    /** Selects a tab of the strip's bar only when the bar has it. */
    void selectTab (StudioMenu& strip, int index)
    {
        // Out-of-range indices are ignored: settingsTab 4 is selected only when the bar has at
        // least five tabs.
        if ((int) strip.tabBar.getTabs().size() > index)
            strip.tabBar.selectTab (index);
    }
}

TutorialManager::TutorialManager (int editorHeight, int studioHeightIn, std::function<void (bool)> setUserMenuOpen,
                                  HeadsetMenu& headsetMenu, StudioMenu& studioMenu, std::function<void()> showAll,
                                  std::function<void()> toggleControls)
    : page6 (editorHeight <= 519),
      studioHeight (studioHeightIn)
{
    setComponentID ("tutorial");
    setSize (1000, editorHeight);

    auto& layoutList = studioMenu.mainTab.layoutComboBox;
    // On a strip under 200 px tall, step 5 points below the strip and the control strip is toggled
    // around that step.
    const auto shortStudio = studioHeight < 200;

    // addChildComponent leaves each bubble hidden; only one step or the skip bubble is shown at a
    // time.
    const auto place = [this] (juce::BubbleComponent& bubble, juce::Point<int> tip, int arrowLength)
    {
        addChildComponent (bubble);
        bubble.setPosition (tip, arrowLength);
    };

    // The key stored here is the only thing the skip bubble's "Continue" handler uses to pick
    // which step to restore.
    const auto offerSkip = [this] (TutorialPage& page, const char* key)
    {
        page.setVisible (false);
        skipBubble.setVisible (true);
        returnKey = key;
        repaint();
    };

    // Centred across the overlay, 55 px below its vertical middle, with no arrow.
    place (skipBubble, { getWidth() / 2, editorHeight / 2 + 55 }, 0);

    place (page1, { 709, 113 }, 10);
    // Step 2 explains the headset menu, so the user menu is closed and the headset menu opened
    // before it shows.
    page1.okButton.onClick = [this, setUserMenuOpen, &headsetMenu]
    {
        setUserMenuOpen (false);
        headsetMenu.setSelected (true);
        page1.setVisible (false);
        page2.setVisible (true);
        repaint();
    };
    page1.closeButton.onClick = [offerSkip, this, setUserMenuOpen]
    {
        setUserMenuOpen (false);
        offerSkip (page1, "HRTF");
    };

    place (page2, { 297, 113 }, 10);
    // The headset menu is closed again, and the main tab is selected before step 3.
    page2.okButton.onClick = [this, &headsetMenu, &studioMenu, showAll]
    {
        headsetMenu.setSelected (false);
        selectTab (studioMenu, mainTab);
        showAll();
        page2.setVisible (false);
        page3.setVisible (true);
        repaint();
    };
    page2.closeButton.onClick = [offerSkip, this, &headsetMenu]
    {
        headsetMenu.setSelected (false);
        offerSkip (page2, "Headphone");
    };

    place (page3, { 560, studioHeight + 237 }, 10);
    // The layout list's popup is opened so step 4 can point into it; both of step 4's buttons
    // close it again.
    page3.okButton.onClick = [this, &studioMenu, &layoutList]
    {
        page3.setVisible (false);
        selectTab (studioMenu, mainTab);
        page4.setVisible (true);
        layoutList.showPopup();
        repaint();
    };
    page3.closeButton.onClick = [offerSkip, this] { offerSkip (page3, "Ambience"); };

    place (page4, { 350, studioHeight + 120 }, 0);
    // toggleControls runs here and again on step 5's "OK", so on a short strip the two calls
    // cancel out once step 5 is passed.
    page4.okButton.onClick = [this, &layoutList, shortStudio, toggleControls]
    {
        page4.setVisible (false);
        layoutList.hidePopup();

        if (shortStudio)
            toggleControls();

        page5.setVisible (true);
        repaint();
    };
    page4.closeButton.onClick = [offerSkip, this, &layoutList]
    {
        layoutList.hidePopup();
        offerSkip (page4, "ChannelConfig");
    };

    // Step 5's tip is 50 px below the strip's top edge on a short strip, otherwise 100 px above
    // it.
    place (page5, shortStudio ? juce::Point<int> (697, studioHeight + 50) : juce::Point<int> (697, studioHeight - 100), 10);
    page5.okButton.onClick = [this, &studioMenu, shortStudio, toggleControls]
    {
        page5.setVisible (false);

        if (shortStudio)
            toggleControls();

        selectTab (studioMenu, settingsTab);
        page6.setVisible (true);
        repaint();
    };
    page5.closeButton.onClick = [offerSkip, this] { offerSkip (page5, "SpeakerControl"); };

    // Page 6's "OK" is the editor's: the tour ends the way the editor ends it.
    place (page6, editorHeight > 519 ? juce::Point<int> (379, studioHeight + 68) : juce::Point<int> (309, studioHeight + 80), 10);
    // The last step has no skip bubble: its cross does whatever "OK" does, if that is set.
    page6.closeButton.onClick = [this]
    {
        if (page6.okButton.onClick != nullptr)
            page6.okButton.onClick();
    };

    // A picture is decoded when its step shows.
    for (auto* page : pages())
        page->addComponentListener (this);

    // Hiding the whole overlay reaches visibilityChanged, which releases every decoded picture.
    skipBubble.skipButton.onClick = [this]
    {
        skipBubble.setVisible (false);
        setVisible (false);
        repaint();
    };
    skipBubble.continueButton.onClick = [this, &headsetMenu, &studioMenu, &layoutList, showAll]
    {
        // Each branch redoes what the previous step's "OK" set up before showing the step again; a
        // key matching none of them only hides the bubble.
        if (returnKey == "HRTF")
        {
            page1.setVisible (true);
        }
        else if (returnKey == "Headphone")
        {
            headsetMenu.setSelected (true);
            page2.setVisible (true);
        }
        else if (returnKey == "Ambience")
        {
            selectTab (studioMenu, mainTab);
            showAll();
            page3.setVisible (true);
        }
        else if (returnKey == "ChannelConfig")
        {
            selectTab (studioMenu, mainTab);
            layoutList.showPopup();
            page4.setVisible (true);
        }
        else if (returnKey == "SpeakerControl")
        {
            page5.setVisible (true);
        }

        skipBubble.setVisible (false);
        repaint();
    };
}

TutorialManager::~TutorialManager()
{
    // Mirrors the listeners added in the constructor.
    for (auto* page : pages())
        page->removeComponentListener (this);
}

void TutorialManager::loadImages (const AssetsLoader& loader)
{
    // Backdrop ids are consecutive from firstBackdropId, one per step; clearing the cached
    // pictures makes prepareBackdrop decode the new bytes.
    for (int k = 0; k < numPages; ++k)
    {
        backdropBytes[(size_t) k] = CatalogueAssets::getImageBytes (loader, firstBackdropId + k);
        backdrops[(size_t) k] = {};
    }

    prepareBackdrop();
}

// Returns the first visible step, 0 to numPages - 1, or -1 when none shows, as while the skip
// bubble is up.
int TutorialManager::shownPage()
{
    const auto all = pages();

    for (int k = 0; k < numPages; ++k)
        if (all[(size_t) k]->isVisible())
            return k;

    return -1;
}

void TutorialManager::prepareBackdrop()
{
    // While the overlay is hidden no step counts as shown, so every picture is released; at most
    // one decoded picture is held at a time.
    const auto shown = isVisible() ? shownPage() : -1;

    for (int k = 0; k < numPages; ++k)
    {
        auto& picture = backdrops[(size_t) k];

        if (k != shown)
            picture = {};
        else if (! picture.isValid())
            picture = CatalogueAssets::decode (backdropBytes[(size_t) k]);
    }
}

void TutorialManager::visibilityChanged()
{
    prepareBackdrop();
}

void TutorialManager::componentVisibilityChanged (juce::Component&)
{
    prepareBackdrop();
}

void TutorialManager::paint (juce::Graphics& g)
{
    const auto shown = shownPage();

    // With only the skip bubble up, the whole editor is dimmed; with nothing up, nothing is drawn.
    if (shown < 0)
    {
        if (skipBubble.isVisible())
            g.fillAll (scrimColour());

        return;
    }

    const auto& picture = backdrops[(size_t) shown];

    // A picture that failed to decode leaves the step drawn without a backdrop.
    if (! picture.isValid())
        return;

    // The pictures are drawn at a third of their size. The first two steps explain the menus at
    // the top, so their pictures hang from the top edge; the others explain the control strip and
    // stand on the bottom edge. A picture shorter than three editor heights leaves a strip at the
    // other edge, which gets the scrim's colour so the editor is dimmed there too.
    const auto width = (float) getWidth(), height = (float) getHeight();
    // If pictureScale is 3 on a 1000 x 600 overlay, the source is capped at 3000 x 1800. A 3000 x
    // 1500 picture for step 3 gives sourceY 0, drawnHeight 500 and drawnY 100, so a 100 px scrim
    // strip fills the top.
    const auto sourceWidth = juce::jmin (picture.getWidth(), pictureScale * getWidth());
    const auto sourceHeight = juce::jmin (picture.getHeight(), pictureScale * getHeight());
    const auto fromTop = shown < 2;
    // Bottom-standing pictures taller than the cap lose their top rows; top-hanging ones lose
    // their bottom rows.
    const auto sourceY = fromTop ? 0 : picture.getHeight() - sourceHeight;
    const auto drawnWidth = (float) sourceWidth / (float) pictureScale;
    const auto drawnHeight = (float) sourceHeight / (float) pictureScale;
    const auto drawnY = fromTop ? 0.0f : height - drawnHeight;

    g.drawImageTransformed (picture.getClippedImage ({ 0, sourceY, sourceWidth, sourceHeight }),
                            juce::AffineTransform::scale (1.0f / (float) pictureScale).translated (0.0f, drawnY));

    g.setColour (scrimColour());

    // The strip lies below a top-hanging picture or above a bottom-standing one.
    if (drawnHeight < height)
        g.fillRect (juce::Rectangle<float> (0.0f, fromTop ? drawnHeight : 0.0f, width, height - drawnHeight));

    // A picture narrower than the overlay leaves a strip to its right, level with the picture.
    if (drawnWidth < width)
        g.fillRect (juce::Rectangle<float> (drawnWidth, drawnY, width - drawnWidth, drawnHeight));
}
