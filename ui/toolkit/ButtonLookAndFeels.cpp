/*
 * Draws the backgrounds, and for some styles the labels, of the interface's text buttons. Most
 * styles describe their normal, hovered, pressed and sometimes disabled images as Look values
 * built by fill, outline and fillAndOutline; drawState picks one and draw paints it as a rounded
 * rectangle inset inside the button. The blue pill is shared through drawBluePill, and
 * BlueButtonLookAndFeel adds an envelope and shifts the label when the text equals
 * emailSupportText. A few styles paint directly without Look values.
 */
#include "ui/toolkit/ButtonLookAndFeels.h"

#include "ui/toolkit/Fonts.h"

namespace
{
    /** One state's image: a fill on inset 1 and/or an outline on the given inset. */
    struct Look
    {
        // A default Look draws nothing: hasFill and hasOutline both start false, and only the
        // helpers below turn a part on.
        juce::Colour fill;
        bool hasFill = false;
        juce::Colour outline;
        float thickness = 1.0f;
        // Separate from the fill's fixed inset of 1, so a thicker stroke can be moved inward, as
        // the 2-pixel outlines at inset 2 are.
        float outlineInset = 1.0f;
        bool hasOutline = false;
    };

    Look fill (juce::uint32 argb, float alpha = 1.0f)
    {
        Look look;
        // The alpha replaces the colour's own alpha; with the default 1 the fill is fully opaque.
        look.fill = juce::Colour (argb).withAlpha (alpha);
        look.hasFill = true;
        return look;
    }

    Look outline (juce::uint32 argb, float thickness = 1.0f, float inset = 1.0f)
    {
        Look look;
        look.outline = juce::Colour (argb);
        look.thickness = thickness;
        look.outlineInset = inset;
        look.hasOutline = true;
        return look;
    }

    // Only the fill takes the alpha argument; the outline keeps its colour as given.
    Look fillAndOutline (juce::uint32 fillArgb, float alpha, juce::uint32 outlineArgb, float thickness = 1.0f, float inset = 1.0f)
    {
        auto look = outline (outlineArgb, thickness, inset);
        look.fill = juce::Colour (fillArgb).withAlpha (alpha);
        look.hasFill = true;
        return look;
    }

    /** The bounds shrunk on every side, width and height not below 0. */
    juce::Rectangle<float> inset (const juce::Button& button, float amount)
    {
        // Example: a 17 x 17 button reduced by 1 gives 15 x 15 at (1, 1); a 2 x 2 button reduced
        // by 1 is empty and draw skips it.
        return button.getLocalBounds().toFloat().reduced (amount);
    }

    // An inset with no width or height draws nothing: stroked, its empty rectangle would
    // still show as a line.
    void draw (juce::Graphics& g, const juce::Button& button, float corner, const Look& look)
    {
        // The fill is painted first so the outline lies on top of it.
        if (look.hasFill && ! inset (button, 1.0f).isEmpty())
        {
            g.setColour (look.fill);
            g.fillRoundedRectangle (inset (button, 1.0f), corner);
        }

        if (look.hasOutline && ! inset (button, look.outlineInset).isEmpty())
        {
            g.setColour (look.outline);
            g.drawRoundedRectangle (inset (button, look.outlineInset), corner, look.thickness);
        }
    }

    /** Disabled, down, over, normal: the first that applies. */
    void drawState (juce::Graphics& g, const juce::Button& button, float corner, bool over, bool down,
                    const Look& normal, const Look& overLook, const Look& downLook, const Look* disabled = nullptr)
    {
        // A pressed button under the mouse has both flags set, and down is tested first so the
        // pressed image wins. Without a disabled image, a disabled button still shows its normal,
        // over or down image.
        if (disabled != nullptr && ! button.isEnabled())
            draw (g, button, corner, *disabled);
        else if (down)
            draw (g, button, corner, downLook);
        else if (over)
            draw (g, button, corner, overLook);
        else
            draw (g, button, corner, normal);
    }

    // The blue pill's images, shared by the notices' style and the menus' one.
    void drawBluePill (juce::Graphics& g, const juce::Button& button, float corner, bool over, bool down, bool greyWhenDisabled)
    {
        // BlueButtonOBLookAndFeel passes false and BlueButtonLookAndFeel true, so only the latter
        // darkens a disabled pill.
        const auto disabled = fill (0xff000000, 0.6f);
        drawState (g, button, corner, over, down,
                   fill (0xff006fff),
                   fillAndOutline (0xff006fff, 0.5f, 0xff979797),
                   fillAndOutline (0xff000000, 1.0f, 0xffffffff),
                   greyWhenDisabled ? &disabled : nullptr);
    }
}

//==================================================================================================
void GrayButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool over, bool down)
{
    // No disabled image: a disabled button of this style draws like an enabled one.
    drawState (g, b, 11.5f, over, down, fill (0xff404040), fill (0xff014399), fill (0xff002c66));
}

void BlueButtonOBLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool over, bool down)
{
    drawBluePill (g, b, 16.0f, over, down, false);
}

void BlueButtonOBLookAndFeel_v3::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool over, bool down)
{
    // Hover keeps the normal fill and adds a 2-pixel outline at inset 2, inside the fill's edge;
    // pressed is the same fill colour at 0.6 alpha.
    drawState (g, b, 4.0f, over, down,
               fill (0xff0270ff),
               fillAndOutline (0xff0270ff, 1.0f, 0xffffffff, 2.0f, 2.0f),
               fill (0xff0270ff, 0.6f));
}

void GrayButtonOBLookAndFeel_v3::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool over, bool down)
{
    drawState (g, b, 4.0f, over, down,
               fill (0xff404040),
               fillAndOutline (0xff404040, 1.0f, 0xffffffff, 2.0f, 2.0f),
               fill (0xff262626));
}

void GrayButtonOBLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool over, bool down)
{
    // Hover and pressed share the 0.2 fill and differ only in outline colour; normal has a fainter
    // fill and no outline.
    drawState (g, b, 16.0f, over, down,
               fill (0xffffffff, 0.1f),
               fillAndOutline (0xffffffff, 0.2f, 0xff979797),
               fillAndOutline (0xffffffff, 0.2f, 0xffffffff));
}

void TransparentButtonOBLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool down)
{
    // Hover is ignored; only pressing changes the fill alpha, from 0.4 to 0.8. The outline is
    // drawn first and the translucent fill over it within the same rectangle.
    if (inset (b, 1.0f).isEmpty())
        return;

    g.setColour (juce::Colour (0xff979797));
    g.drawRoundedRectangle (inset (b, 1.0f), 0.0f, 1.0f);
    g.setColour (juce::Colour (0xff272727).withAlpha (down ? 0.8f : 0.4f));
    g.fillRoundedRectangle (inset (b, 1.0f), 1.0f);
}

void LightGrayButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool over, bool down)
{
    drawState (g, b, 11.5f, over, down,
               fill (0xffffffff, 0.25f),
               fillAndOutline (0xffffffff, 0.25f, 0xff979797),
               fillAndOutline (0xffffffff, 0.4f, 0xffffffff));
}

// Regular 15 for every label, whatever the button's height.
juce::Font LightGrayButtonWithLargerTextLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return Corvex::getRegular (15.0f);
}

void YellowButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool over, bool down)
{
    drawState (g, b, 11.5f, over, down,
               fill (0xffdca002),
               fillAndOutline (0xffdca002, 0.75f, 0xffffffff),
               fillAndOutline (0xffdca002, 0.5f, 0xffffffff));
}

void YellowBlackButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool over, bool down)
{
    // The label is drawn after the background and takes this colour unless the button has its own.
    auto text = juce::Colour (0xffdca002);

    // Pressed and hovered change the label colour only while enabled, so a disabled button keeps
    // the first colour; pressed is tested before hover.
    if (b.isEnabled() && down)
        text = juce::Colour (0xffdc9f00);
    else if (b.isEnabled() && over)
        text = juce::Colours::white;

    setColour (juce::TextButton::textColourOffId, text);

    const auto disabled = fill (0xff000000, 0.6f);
    drawState (g, b, corner, over, down,
               fillAndOutline (0xff000000, 1.0f, 0xffdca002, 2.0f, 2.0f),
               fillAndOutline (0xff5c4301, 1.0f, 0xffdc9f00, 2.0f, 2.0f),
               fillAndOutline (0xff423000, 1.0f, 0xffdc9f00, 2.0f, 2.0f),
               &disabled);
}

void InfoButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool over, bool down)
{
    const auto disabled = fill (0xff000000, 0.6f);
    // Hover, pressed and disabled images are the blue pill's; only the normal fill differs, at 0.6
    // alpha.
    drawState (g, b, corner, over, down,
               fill (0xff0270ff, 0.6f),
               fillAndOutline (0xff006fff, 0.5f, 0xff979797),
               fillAndOutline (0xff000000, 1.0f, 0xffffffff),
               &disabled);
}

void TutorialButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool over, bool down)
{
    const auto disabled = fill (0xff000000, 0.6f);
    // Pressed and disabled match the blue pill's images; normal and hover use translucent fills.
    drawState (g, b, corner, over, down,
               fill (0xffffffff, 0.25f),
               fillAndOutline (0xffffffff, 0.125f, 0xff979797),
               fillAndOutline (0xff000000, 1.0f, 0xffffffff),
               &disabled);
}

//==================================================================================================
BlueButtonLookAndFeel::BlueButtonLookAndFeel (float cornerRadius, float labelHeight)
    : HelveticaButtonLookAndFeel (labelHeight), corner (cornerRadius)
{
    // An envelope: a rounded body with three triangles cut out (they wind against it) and the
    // closed top flap left filled.
    envelope.setUsingNonZeroWinding (true);
    envelope.addRoundedRectangle (0.0f, 0.0f, 16.0f, 10.0f, 1.0f);
    envelope.addTriangle (8.0f, 5.36f, 1.33f, 2.14f, 1.33f, 7.86f);
    envelope.addTriangle (8.0f, 5.36f, 14.67f, 7.86f, 14.67f, 2.14f);
    envelope.addTriangle (8.0f, 5.36f, 2.0f, 8.57f, 14.0f, 8.57f);
    envelope.addTriangle (8.0f, 4.29f, 2.0f, 1.43f, 14.0f, 1.43f);
    // Fitted into the 20 x 10 area at (12, 7) with proportions kept: the 16 x 10 path fits at
    // scale 1 and is centred horizontally, ending at x 14 to 30 and y 7 to 17.
    envelope.applyTransform (envelope.getTransformToScaleToFit ({ 12.0f, 7.0f, 20.0f, 10.0f }, true));
}

void BlueButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool over, bool down)
{
    drawBluePill (g, b, corner, over, down, true);

    // The envelope is drawn over the pill only for the email-support label; any other text gets
    // the plain pill.
    if (b.getButtonText() == emailSupportText)
    {
        g.setColour (juce::Colours::white);
        g.fillPath (envelope);
    }
}

void BlueButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // JUCE's standard text-button layout, with room on the left for the envelope.
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // For a 120 x 32 button: yIndent is min(4, 10) = 4, cornerSize is 16, and the right indent is
    // min(indentLimit, 2 + 16 / 2 = 10) when not connected on the right. The email label instead
    // starts at a fixed 25.
    const auto yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const auto cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const auto indentLimit = juce::roundToInt (font.getHeight() * 0.6f);
    const auto leftIndent = button.getButtonText() == emailSupportText
                                ? 25
                                : juce::jmin (indentLimit, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (indentLimit, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = button.getWidth() - leftIndent - rightIndent;

    // A button too narrow for any text width draws no label; otherwise the text is fitted on at
    // most two lines.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, button.getHeight() - yIndent * 2,
                          juce::Justification::centred, 2);
}

//==================================================================================================
void SquareButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool over, bool down)
{
    const auto disabled = outline (0xff3d3d3d);
    // Outline only: every state, disabled included, changes just the outline colour.
    drawState (g, b, 4.0f, over, down, outline (0xff0270ff), outline (0xff9a9a9b), outline (0xffffffff), &disabled);
}

void ResetButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool over, bool down)
{
    auto c = disabledColour;

    // Hover is tested before pressed, so the darker colour shows only when pressed without hover;
    // a disabled button uses disabledColour whatever the flags.
    if (b.isEnabled())
        c = over ? colour.brighter (0.4f) : down ? colour.darker (0.4f) : colour;

    g.setColour (c);
    g.fillRoundedRectangle (b.getLocalBounds().toFloat(), cornerRadius);
}

PromoButtonLookAndFeel::PromoButtonLookAndFeel()
    : textFont (Corvex::getRegular (11.0f))
{
}

void PromoButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool over, bool down)
{
    // Brighter only while hovered and not pressed; pressed looks like normal.
    g.setColour (juce::Colour (0xffd8d8d8).withAlpha (over && ! down ? 0.69f : 0.46f));
    g.fillRect (b.getLocalBounds().toFloat());
}

void PromoButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto bounds = button.getLocalBounds();
    g.setColour (juce::Colours::black);
    g.setFont (textFont);
    // The label starts 5 pixels in and stops 39 pixels short of the right edge: on a 200-wide
    // button it gets x 5 to 161, and text that does not fit is cut with an ellipsis.
    g.drawText (button.getButtonText(), bounds.withTrimmedLeft (5).withWidth (bounds.getWidth() - 44),
                juce::Justification::centredLeft, true);
}
