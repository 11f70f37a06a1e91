/*
 * A brand header that gathers the candidate rows naming its brand, stacks them under its 50-pixel
 * header, and shows or hides them as it expands or collapses. The mouse handlers only track hover
 * and press for painting; on release they hand the group to `onClick`, and the owner decides
 * whether it opens. `paint` draws the header alone: a fill chosen from `expanded`, the press and
 * `holdsSelection`, then an outline, logo, name, a chevron turned while expanded, and a promotion
 * badge while collapsed.
 */
#include "ui/menus/HeadsetInfoGroup.h"
#include "ui/menus/MenuLook.h"

#include "catalogue/CatalogueAssets.h"
#include "ui/toolkit/Fonts.h"

namespace
{
    constexpr int groupWidth = 287;
}

HeadsetInfoGroup::HeadsetInfoGroup (const AssetsLoader& loader, const HeadsetBrand& brand,
                                    const std::vector<HeadsetInfo*>& candidateRows, const std::string& promotion)
    : brandLogo (brand.logo),
      chevron (CatalogueAssets::loadPath (loader, menuLook::chevronAssetId)),
      brandName (brand.name),
      hasPromotion (! promotion.empty() && promotion != "void"),
      promotionText (juce::String::fromUTF8 (promotion.data(), (int) promotion.size()))
{
    // Starts collapsed; `fullHeight` also starts at the header height and grows by one step per
    // row taken below.
    setSize (groupWidth, headerHeight);

    for (auto* row : candidateRows)
    {
        // Null entries are skipped, and the brand must match the group's name exactly, case
        // included.
        if (row == nullptr || row->brand != brandName)
            continue;

        // Rows join hidden and only appear when `setExpanded (true)` is called; adding them here
        // takes them from any earlier group.
        row->setVisible (false);
        addChildComponent (row);
        // Each row sits at the height reached so far: with three rows they land at y = 50, 144 and
        // 238, and `fullHeight` ends at 332.
        row->setTopLeftPosition (0, fullHeight);
        fullHeight += rowStep;
        rows.push_back (row);
    }
}

HeadsetInfoGroup::~HeadsetInfoGroup() = default;

void HeadsetInfoGroup::setExpanded (bool shouldBeExpanded)
{
    expanded = shouldBeExpanded;
    // Collapsed, the group is only its header, so the rows below lie outside its bounds as well as
    // being hidden.
    setSize (groupWidth, expanded ? fullHeight : headerHeight);

    for (auto* row : rows)
        row->setVisible (expanded);
}

void HeadsetInfoGroup::mouseEnter (const juce::MouseEvent& e)
{
    // A pointer entering exactly on the header's bottom edge (y = 50) still counts as hovering the
    // header.
    mouseState = e.y <= headerHeight ? hoveringHeader : notHovering;
    repaint();
}

void HeadsetInfoGroup::mouseExit (const juce::MouseEvent&)
{
    mouseState = notHovering;
    repaint();
}

void HeadsetInfoGroup::mouseDown (const juce::MouseEvent&)
{
    mouseState = pressedHeader;
    repaint();
}

// JUCE sends the release to the component that got the press, so `onClick` runs even if the
// pointer has left the header.
void HeadsetInfoGroup::mouseUp (const juce::MouseEvent&)
{
    mouseState = notHovering;
    repaint();

    if (onClick)
        onClick (this);
}

void HeadsetInfoGroup::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto pressed = mouseState == pressedHeader;

    // Expanded headers are black, or dark grey while pressed; collapsed ones are black while
    // pressed, blue when they hold the selection, else dark grey.
    const auto fill = expanded ? (pressed ? juce::Colour (0xff282828) : juce::Colours::black)
                    : pressed  ? juce::Colours::black
                    : holdsSelection ? juce::Colour (0xff0270ff)
                                     : juce::Colour (0xff282828);
    g.setColour (fill);
    g.fillRect (0, 0, width, headerHeight);

    if (mouseState != notHovering)
    {
        // While the list's scroll bar shows, the outline stops short of it so its right edge is
        // not drawn under the bar.
        const auto outlineWidth = scrollBar != nullptr && scrollBar->isVisible() ? width - menuLook::scrollBarThickness : width;
        // The outline is white only while a collapsed header is pressed; otherwise it is grey.
        g.setColour (pressed && ! expanded ? juce::Colours::white : juce::Colour (0xff979797));
        g.drawRect (0, 0, outlineWidth, headerHeight, 1);
    }

    g.setColour (juce::Colours::white);

    if (brandLogo.isValid())
        g.drawImage (brandLogo, juce::Rectangle<float> (0.0f, 0.0f, 56.0f, 50.0f));

    g.setFont (Corvex::getRegular (16.0f));
    g.drawText (brandName, juce::Rectangle<int> (64, 16, 187, 16), juce::Justification::centredLeft, true);

    if (! chevron.isEmpty())
    {
        // The chevron is fitted into a 6 by 6 box at (265, 21).
        auto transform = chevron.getTransformToScaleToFit (juce::Rectangle<float> (265.0f, 21.0f, 6.0f, 6.0f), true);

        if (expanded)
            transform = transform.rotated (juce::MathConstants<float>::pi, 268.0f, 24.0f);

        g.fillPath (chevron, transform);
    }

    if (! expanded && hasPromotion)
    {
        // The badge ends at x = 203 + 84 = 287, flush with the group's right edge.
        const juce::Rectangle<int> box (203, 0, 84, 18);
        g.setColour (juce::Colour::fromRGB (216, 216, 216).withAlpha (0.46f));
        g.fillRect (box);
        g.setColour (juce::Colours::black);
        g.setFont (Corvex::getRegular (11.0f));
        g.drawText (promotionText, box, juce::Justification::centred, true);
    }
}
