#pragma once

#include <juce_core/juce_core.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

/** The longest text taken as a typed number. A float's largest value has 39 digits; with a
    sign, a point and more decimals than a float tells apart, no number a user means comes near
    it. Longer text (a paste) is refused as a whole, before anything reads it. */
inline constexpr int maxTypedNumberLength = 64;

/** True when the whole text is a plain signed decimal number: optional sign, digits, then
    optionally a point followed by at least one digit; never empty. A sign alone passes, so
    callers must still cope with a text that does not convert. One pass over the text, without
    recursion, whatever its length. */
inline bool isPlainSignedDecimal (std::string_view text) noexcept
{
    const auto isDigit = [&text] (size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };

    if (text.empty())
        return false;

    size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;

    while (isDigit (i))
        ++i;

    if (i < text.size() && text[i] == '.')
    {
        const auto firstDecimal = ++i;

        while (isDigit (i))
            ++i;

        if (i == firstDecimal)
            return false;
    }

    return i == text.size();
}

/** The number a user typed into a slider's value editor: the text must be a plain signed
    decimal number (`isPlainSignedDecimal`) of at most `maxTypedNumberLength` characters that
    converts to a finite float. A sign alone or a number beyond a float's range gives nothing.
    Independent of the C locale. */
inline std::optional<float> parseTypedNumber (const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > (size_t) maxTypedNumberLength)
        return std::nullopt;

    const auto s = text.toStdString();

    if (! isPlainSignedDecimal (s))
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
