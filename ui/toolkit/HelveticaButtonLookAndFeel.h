#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Base of the button look-and-feels that fix the label font: the interface family (Corvex's
    fonts) at a stored height, bold or regular, whatever height JUCE asks for. Message thread
    only. */
class HelveticaButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit HelveticaButtonLookAndFeel (float fontHeight = 10.0f, bool bold = false);

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    float getFontHeight() const noexcept { return fontHeight; }
    bool isBold() const noexcept { return bold; }

private:
    float fontHeight;
    bool bold;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelveticaButtonLookAndFeel)
};
