/*
 * Gives a headphone row its description text, promotion button and shopping link as child widgets,
 * and draws the row's fill, outline, glow, picture and name. The constructor wires the widgets,
 * installs itself as the row's view and applies the record once. recordChanged then refreshes
 * text, colours and visibility whenever the record changes, and both buttons go through openLink,
 * which checks isClickable again.
 */
#include "ui/menus/HeadsetRowView.h"
#include "ui/menus/MenuLook.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/platform/LinkOpener.h"

namespace
{
    constexpr int shoppingCartAssetId = 129;
}

HeadsetRowView::HeadsetRowView (HeadsetInfo& r, const AssetsLoader& loader)
    : row (r),
      linkButton (loader, shoppingCartAssetId, 20, 18)
{
    // The text is part of the row: the pointer over it lights the row, and a press that is not
    // on a link chooses the row.
    descriptionBox.setBounds (94, 26, 187, 40);
    descriptionBox.onMouseEnter = [this] (const juce::MouseEvent& e) { row.mouseEnter (e); };
    descriptionBox.onMouseExit = [this] (const juce::MouseEvent& e) { row.mouseExit (e); };
    // The press is forwarded as the row's mouseUp rather than its mouseDown, so the row acts on
    // the press without waiting for a release inside the text.
    descriptionBox.onMouseDown = [this] (const juce::MouseEvent& e) { row.mouseUp (e); };
    descriptionBox.setTextWithHyperlinks (row.description);
    row.addAndMakeVisible (descriptionBox);

    promotionButton.setBounds (93, 67, 194, 24);
    promotionButton.setLookAndFeel (&promotionLook);
    promotionButton.onClick = [this] { openLink(); };
    row.addChildComponent (promotionButton);

    linkButton.setTopLeftPosition (257, 70);
    linkButton.onClick = [this] { openLink(); };
    row.addChildComponent (linkButton);

    // The view is installed before the first recordChanged, and passing false there keeps the
    // description just set.
    row.view = this;
    recordChanged (row, false);
}

HeadsetRowView::~HeadsetRowView()
{
    // Cleared only while this is still the row's view, so a view installed later on the same row
    // stays attached.
    if (row.view == this)
        row.view = nullptr;

    promotionButton.setLookAndFeel (nullptr);
    row.removeChildComponent (&descriptionBox);
    row.removeChildComponent (&promotionButton);
    row.removeChildComponent (&linkButton);
}

bool HeadsetRowView::isClickable() const
{
    return row.showPromotion && row.link.isNotEmpty();
}

void HeadsetRowView::openLink() const
{
    // A promotion without a link shows but opens nothing; the opener refuses unsafe addresses.
    if (isClickable())
        sonoveil::platform::openLink (row.link);
}

void HeadsetRowView::recordChanged (HeadsetInfo& r, bool descriptionChanged)
{
    if (descriptionChanged)
        descriptionBox.setTextWithHyperlinks (r.description + " ");

    promotionButton.setButtonText (r.promotionText);
    // The promotion button needs the flag and a text, while the link button needs the flag and a
    // link. With the flag set, no text and a link, only the link shows, and it shows in the light
    // grey colour.
    promotionButton.setVisible (r.showPromotion && r.promotionText.isNotEmpty());

    const auto colour = r.promotionText.isNotEmpty() ? juce::Colours::black : juce::Colour (0xffc8c8c9);
    linkButton.normalColour = colour;
    linkButton.pressedColour = colour.withAlpha (0.5f);
    linkButton.repaint();
    linkButton.setVisible (isClickable());
}

void HeadsetRowView::paintRow (juce::Graphics& g, HeadsetInfo& r)
{
    const auto width = r.getWidth(), height = r.getHeight();

    g.setColour (r.getFillColor());
    g.fillRect (0, 0, width, height);

    if (r.state == HeadsetInfo::pressed || r.state == HeadsetInfo::hovering)
    {
        // While the list's scroll bar is visible, the outline stops scrollBarThickness pixels
        // early so its right edge is not hidden under the bar.
        const auto outlineWidth = r.scrollBar != nullptr && r.scrollBar->isVisible() ? width - menuLook::scrollBarThickness : width;
        g.setColour (r.state == HeadsetInfo::pressed ? juce::Colours::white : juce::Colour (0xff979797));
        g.drawRect (0, 0, outlineWidth, height, 1);
    }

    g.setOpacity (1.0f);

    // The glow goes first, inset at 4,3 and 84 pixels square, so the 92-pixel picture is drawn
    // over it.
    if (r.glowImage.isValid())
        g.drawImage (r.glowImage, juce::Rectangle<float> (4.0f, 3.0f, 84.0f, 84.0f));

    if (r.picture.isValid())
        g.drawImage (r.picture, juce::Rectangle<float> (0.0f, 0.0f, 92.0f, 92.0f));

    g.setColour (juce::Colours::white);
    g.setFont (Corvex::getRegular (14.0f));
    g.drawText (r.name, juce::Rectangle<int> (95, 6, 173, 16), juce::Justification::centredLeft, true);
}
