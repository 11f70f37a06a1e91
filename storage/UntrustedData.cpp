#include "storage/UntrustedData.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace sonoveil
{
namespace
{
    // The markers JUCE writes before each value.
    enum Marker : uint8_t
    {
        markerInt = 1, markerTrue, markerFalse, markerDouble, markerString,
        markerInt64, markerArray, markerBinary, markerUndefined
    };

    constexpr int maximumDepth = 32;

    /** Walks the stream exactly as JUCE's reader does, refusing at the first doubt. */
    class Walker
    {
    public:
        Walker (const uint8_t* start, size_t size) noexcept : position (start), end (start + size) {}

        bool tree (int depth) noexcept
        {
            if (depth > maximumDepth || ! name())
                return false;

            int numProperties = 0;

            // A property takes at least three bytes: a one-character name, its terminator, and
            // a value's length.
            if (! count (numProperties, 3))
                return false;

            for (int i = 0; i < numProperties; ++i)
                if (! name() || ! value (depth))
                    return false;

            int numChildren = 0;

            // A child takes at least three bytes: a type name and two counts.
            if (! count (numChildren, 4))
                return false;

            for (int i = 0; i < numChildren; ++i)
                if (! tree (depth + 1))
                    return false;

            return true;
        }

    private:
        size_t left() const noexcept { return (size_t) (end - position); }

        bool compressedInt (int& result) noexcept
        {
            if (left() < 1)
                return false;

            const auto sizeByte = *position++;
            const int numBytes = sizeByte & 0x7f;

            if (numBytes > 4 || left() < (size_t) numBytes)
                return false;

            uint32_t magnitude = 0;

            for (int i = 0; i < numBytes; ++i)
                magnitude |= (uint32_t) position[i] << (8 * i);

            position += numBytes;

            if (magnitude > (uint32_t) std::numeric_limits<int>::max())
                return false;

            result = (sizeByte & 0x80) != 0 ? -(int) magnitude : (int) magnitude;
            return true;
        }

        /** A count that the bytes left can hold, at `minimumBytesEach` bytes per item. */
        bool count (int& result, size_t minimumBytesEach) noexcept
        {
            return compressedInt (result) && result >= 0 && (size_t) result * minimumBytesEach <= left();
        }

        /** A non-empty, terminated UTF-8 string (a type or property name). */
        bool name() noexcept
        {
            const auto* terminator = static_cast<const uint8_t*> (std::memchr (position, 0, left()));

            if (terminator == nullptr || terminator == position)
                return false;

            const auto length = (size_t) (terminator - position);
            const bool valid = juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (position), (int) length);
            position = terminator + 1;
            return valid;
        }

        bool value (int depth) noexcept
        {
            int numBytes = 0;

            if (! compressedInt (numBytes) || numBytes < 0 || (size_t) numBytes > left())
                return false;

            if (numBytes == 0)
                return true;

            const auto marker = *position++;
            const auto payload = (size_t) numBytes - 1;

            switch (marker)
            {
                case markerTrue:
                case markerFalse:   return payload == 0;
                case markerInt:     return skip (payload, 4);
                case markerInt64:
                case markerDouble:  return skip (payload, 8);
                case markerBinary:
                case markerUndefined:
                    position += payload;
                    return true;

                case markerString:
                {
                    // Written with its terminator; read back up to the first zero.
                    if (payload == 0 || position[payload - 1] != 0)
                        return false;

                    const auto* text = reinterpret_cast<const char*> (position);
                    const bool valid = juce::CharPointer_UTF8::isValidString (text, (int) std::strlen (text));
                    position += payload;
                    return valid;
                }

                case markerArray:
                {
                    if (depth > maximumDepth)
                        return false;

                    const auto* arrayEnd = position + payload;
                    int numItems = 0;

                    // Every item takes at least its length byte.
                    if (! count (numItems, 1))
                        return false;

                    for (int i = 0; i < numItems; ++i)
                        if (! value (depth + 1))
                            return false;

                    return position == arrayEnd;
                }

                default:
                    // JUCE skips values it does not know.
                    position += payload;
                    return true;
            }
        }

        bool skip (size_t payload, size_t expected) noexcept
        {
            if (payload != expected)
                return false;

            position += payload;
            return true;
        }

        const uint8_t* position;
        const uint8_t* const end;
    };
}

bool isSafeValueTreeStream (const void* data, size_t numBytes) noexcept
{
    if (data == nullptr || numBytes == 0 || numBytes > (size_t) std::numeric_limits<int>::max())
        return false;

    Walker walker (static_cast<const uint8_t*> (data), numBytes);
    return walker.tree (0);
}

namespace
{
    bool isNameStart (juce::juce_wchar c) noexcept
    {
        return juce::CharacterFunctions::isLetter (c) || c == '_' || c == ':' || c >= 0x80;
    }

    bool isNameCharacter (juce::juce_wchar c) noexcept
    {
        return isNameStart (c) || juce::CharacterFunctions::isDigit (c) || c == '-' || c == '.';
    }

    /** Walks the markup and accepts only tags of the plain form <name attr="v" ...> with names
        that JUCE's own name check takes; anything unusual is refused, which costs nothing for
        the program's own documents. */
    bool hasOnlyValidNames (juce::String::CharPointerType p)
    {
        const auto skipSpace = [&p] { while (p.isWhitespace()) ++p; };
        const auto name = [&p]
        {
            if (! isNameStart (*p))
                return false;

            while (isNameCharacter (*p))
                ++p;

            return true;
        };

        bool seenMarkup = false;

        while (! p.isEmpty())
        {
            if (*p != '<')
            {
                ++p;
                continue;
            }

            ++p;

            // The declaration may open the text; any other processing instruction, comment,
            // DOCTYPE or CDATA is refused (JUCE's reader loops forever on some of them, and the
            // program's own documents have none).
            if (*p == '?' && ! seenMarkup)
            {
                seenMarkup = true;

                while (! p.isEmpty() && *p != '>')
                    ++p;
                continue;
            }

            if (*p == '?' || *p == '!')
                return false;

            seenMarkup = true;

            if (*p == '/')
                ++p;

            if (! name())
                return false;

            for (;;)
            {
                skipSpace();

                if (*p == '>' || *p == '/' || p.isEmpty())
                    break;

                if (! name())
                    return false;

                skipSpace();

                if (*p != '=')
                    return false;

                ++p;
                skipSpace();
                const auto quote = *p;

                if (quote != '"' && quote != '\'')
                    return false;

                ++p;

                while (! p.isEmpty() && *p != quote)
                    ++p;

                if (p.isEmpty())
                    return false;

                ++p;
            }
        }

        return true;
    }

    std::unique_ptr<juce::XmlElement> parseCheckedUtf8 (const char* bytes, size_t numBytes)
    {
        if (! juce::CharPointer_UTF8::isValidString (bytes, (int) numBytes))
            return nullptr;

        const auto text = juce::String::fromUTF8 (bytes, (int) numBytes);

        if (! hasOnlyValidNames (text.getCharPointer()))
            return nullptr;

        return juce::parseXML (text);
    }
}

std::unique_ptr<juce::XmlElement> parseStoredXml (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    return parseCheckedUtf8 (bytes, std::strlen (bytes));
}

std::unique_ptr<juce::XmlElement> parseXmlFromBinary (const void* data, size_t numBytes)
{
    // The form of copyXmlToBinary: a magic number, the text's length, the text.
    constexpr uint32_t magic = 0x21324356;

    if (data == nullptr || numBytes <= 8 || numBytes > (size_t) std::numeric_limits<int>::max()
        || juce::ByteOrder::littleEndianInt (data) != magic)
        return nullptr;

    const auto declared = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const auto* text = static_cast<const char*> (data) + 8;
    const auto length = std::min ((size_t) declared, numBytes - 8);

    if (declared == 0 || declared > (uint32_t) std::numeric_limits<int>::max())
        return nullptr;

    // JUCE's reader stops at the first zero byte.
    const auto* terminator = static_cast<const char*> (std::memchr (text, 0, length));
    return parseCheckedUtf8 (text, terminator != nullptr ? (size_t) (terminator - text) : length);
}
} // namespace sonoveil
