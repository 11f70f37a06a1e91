#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

/** Fonts of the interface by style name, the caption styling of the option panels and the
    check of typed numbers. Every font is of the family the platform layer resolves (Arial or
    its metric-compatible stand-in). Stateless; message thread. */
struct Corvex
{
    static juce::Font getRegular (float height);
    static juce::Font getBold (float height);

    /** Transparent label, left and vertically centred, no border, Regular at `height`; text
        white above 12 pixels, grey (0xffc8c8c9) at 12 and below. */
    static void configureLabel (juce::Label& label, float height);

    /** True when the whole text is a plain signed decimal number: optional sign, digits, then
        optionally a point followed by at least one digit. A sign alone passes, so callers must
        still cope with a text that does not convert. Any length, without recursion. */
    static bool valueVerification (const std::string& text);
};

/** The same fonts chosen by JUCE's style flags. Stateless; message thread. */
struct SBfonts
{
    static juce::Font getPlain (float height);
    static juce::Font getBold (float height);
};
