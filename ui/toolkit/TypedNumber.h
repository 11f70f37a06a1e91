#pragma once

#include "ui/toolkit/Fonts.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

/** The number a user typed into a slider's value editor: the text must be a plain signed
    decimal number (`Corvex::valueVerification`) that converts to a finite float. A sign alone
    or a number beyond a float's range gives nothing. Independent of the C locale. */
inline std::optional<float> parseTypedNumber (const juce::String& text)
{
    const auto s = text.toStdString();

    if (! Corvex::valueVerification (s))
        return std::nullopt;

    // from_chars takes no leading plus.
    const auto* first = s.data() + (s.rfind ('+', 0) == 0 ? 1 : 0);
    const auto* last = s.data() + s.size();
    float value = 0.0f;
    const auto [end, error] = std::from_chars (first, last, value);

    if (error != std::errc() || end != last || ! std::isfinite (value))
        return std::nullopt;

    return value;
}
