#pragma once

#include "ui/toolkit/HelveticaButtonLookAndFeel.h"

/** The toggle styles: their image follows the toggle state (and for two of them the mouse),
    drawn by logic of their own. Constructor data never changes; message thread only. */

/** Round on/off toggle: a blue dot while active, a red slash while bypassed, a grey slash when
    disabled. An inverted instance counts an off toggle as bypassed. No label. */
class BypassButtonLookAndFeel : public HelveticaButtonLookAndFeel
{
public:
    explicit BypassButtonLookAndFeel (bool isInverted = false) : inverted (isInverted) {}

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool over, bool down) override;

    const bool inverted;
};

/** The S and M toggles: filled in the on colour (green for solo, red otherwise) while on; black
    with a rim and a label in the on colour, or in grey with `greyWhenOff`, while off. Mouse and
    enablement change nothing. */
class SoloMuteButtonFeel : public HelveticaButtonLookAndFeel
{
public:
    SoloMuteButtonFeel (bool solo, bool greyWhenOff);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool over, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool over, bool down) override;

    const juce::Colour onColour;
    const bool greyWhenOff;

private:
    juce::Font textFont;
};

/** The group-solo "Upper" and "Lower" toggles: outlined, brighter under the mouse and darker
    pressed; an untouched off toggle is plain black. */
class GroupSoloUpperLowerLookAndFeel : public HelveticaButtonLookAndFeel
{
public:
    explicit GroupSoloUpperLowerLookAndFeel (float cornerRadius = 4.0f);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool over, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool over, bool down) override;

    const float cornerRadius;
    const juce::Colour onColour { 0xff00bf80 };

private:
    juce::Font textFont;
};

/** The meter's "RMS" and "LU" toggles: blue while on, dark grey while off; Bold 8.75 labels. */
class MeterButtonLookAndFeel : public HelveticaButtonLookAndFeel
{
public:
    MeterButtonLookAndFeel() : HelveticaButtonLookAndFeel (8.75f, true) {}

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool over, bool down) override;
};
