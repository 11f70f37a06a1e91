#pragma once

#include "ui/toolkit/ButtonComponentCommonLookAndFeel.h"
#include "ui/toolkit/HelveticaButtonLookAndFeel.h"

/** The plain button styles of the interface. Each fixes a shape and the image of each button
    state; the first state that applies, in the order disabled, down, over, decides the image
    (a style without a disabled image draws a disabled button like an enabled one). The colour
    JUCE passes in is ignored. Labels are JUCE's standard text-button text with the base's font
    unless a class draws its own. Constructor data never changes; message thread only. */

/** Dark grey pill of the editor's hide buttons. */
class GrayButtonLookAndFeel : public HelveticaButtonLookAndFeel
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool over, bool down) override;
};

/** Blue pill of the notices' main buttons. */
class BlueButtonOBLookAndFeel : public ButtonComponentCommonLookAndFeel
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool over, bool down) override;
};

/** Blue rounded rectangle of the onboarding screens' main buttons. */
class BlueButtonOBLookAndFeel_v3 : public ButtonComponentCommonLookAndFeel
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool over, bool down) override;
};

/** Grey rounded rectangle of the onboarding screens' second buttons. */
class GrayButtonOBLookAndFeel_v3 : public ButtonComponentCommonLookAndFeel
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool over, bool down) override;
};

/** Faint white pill of the notices' second buttons. */
class GrayButtonOBLookAndFeel : public ButtonComponentCommonLookAndFeel
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool over, bool down) override;
};

/** Square outline with a dark veil, for a button laid over a picture. */
class TransparentButtonOBLookAndFeel : public ButtonComponentCommonLookAndFeel
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool over, bool down) override;
};

/** Translucent white pill. */
class LightGrayButtonLookAndFeel : public HelveticaButtonLookAndFeel
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool over, bool down) override;
};

/** The translucent white pill with Regular 15 labels ("+" and "-"). */
class LightGrayButtonWithLargerTextLookAndFeel : public LightGrayButtonLookAndFeel
{
public:
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
};

/** Yellow pill of the update buttons. */
class YellowButtonLookAndFeel : public HelveticaButtonLookAndFeel
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool over, bool down) override;
};

/** Black pill with a yellow rim. Sets its own label colour (textColourOffId) at each paint:
    yellow, white when over, darker yellow when down. */
class YellowBlackButtonLookAndFeel : public HelveticaButtonLookAndFeel
{
public:
    explicit YellowBlackButtonLookAndFeel (float cornerRadius = 11.5f) : corner (cornerRadius) {}
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool over, bool down) override;

private:
    float corner;
};

/** Translucent blue disc or pill of the information buttons. */
class InfoButtonLookAndFeel : public HelveticaButtonLookAndFeel
{
public:
    explicit InfoButtonLookAndFeel (float cornerRadius = 11.5f) : corner (cornerRadius) {}
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool over, bool down) override;

private:
    float corner;
};

/** Translucent white pill of the tutorial's buttons. */
class TutorialButtonLookAndFeel : public HelveticaButtonLookAndFeel
{
public:
    explicit TutorialButtonLookAndFeel (float cornerRadius = 11.5f) : corner (cornerRadius) {}
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool over, bool down) override;

private:
    float corner;
};

/** Blue pill; a button labelled exactly "Email Support" also shows an envelope and its label
    moves right to make room for it. */
class BlueButtonLookAndFeel : public HelveticaButtonLookAndFeel
{
public:
    BlueButtonLookAndFeel (float cornerRadius = 11.5f, float labelHeight = 10.0f);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool over, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool over, bool down) override;

    static constexpr const char* emailSupportText = "Email Support";

private:
    float corner;
    juce::Path envelope;
};

/** Outline-only rounded square. */
class SquareButtonLookAndFeel : public HelveticaButtonLookAndFeel
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool over, bool down) override;
};

/** Small blue filled button; brighter under the mouse (even while pressed), darker pressed. */
class ResetButtonLookAndFeel : public HelveticaButtonLookAndFeel
{
public:
    ResetButtonLookAndFeel() : HelveticaButtonLookAndFeel (8.0f) {}
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool over, bool down) override;

    const float cornerRadius = 4.0f;
    const juce::Colour disabledColour { 0xff262626 };
    const juce::Colour colour { 0xff0270ff };
};

/** The link strip of a headphone row: a grey rectangle with a black, left-aligned label. */
class PromoButtonLookAndFeel : public HelveticaButtonLookAndFeel
{
public:
    PromoButtonLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool over, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool over, bool down) override;

private:
    juce::Font textFont;
};
