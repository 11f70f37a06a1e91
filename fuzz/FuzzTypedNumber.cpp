// Text typed or pasted into a slider's value field. The check is compared with the regular
// expression that defines the language of typed numbers, on texts short enough for a
// backtracking matcher; a number is only ever taken from text of at most the length limit.
#include "FuzzTarget.h"
#include "ui/toolkit/TypedNumber.h"

#include <cstdlib>
#include <regex>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string text (reinterpret_cast<const char*> (data), size);
    const auto accepted = isPlainSignedDecimal (text);

    if (size <= 256)
    {
        static const std::regex number ("^(?=.)([+-]?([0-9]*)(\\.([0-9]+))?)$", std::regex::ECMAScript);

        if (accepted != std::regex_match (text, number))
            std::abort();
    }

    // A text editor holds valid text without NUL characters.
    if (text.find ('\0') != std::string::npos || ! juce::CharPointer_UTF8::isValidString (text.data(), (int) size))
        return 0;

    const auto value = parseTypedNumber (juce::String::fromUTF8 (text.data(), (int) size));

    if (value.has_value() && (! accepted || size > (size_t) maxTypedNumberLength || ! std::isfinite (*value)))
        std::abort();

    return 0;
}
