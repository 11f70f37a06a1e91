#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace sonoveil
{
/** True when bytes hold one value tree in JUCE's binary stream form that JUCE can read without
    harm: every count fits in the bytes that are left, every type and property name is a
    non-empty, terminated UTF-8 string, every string value is valid UTF-8, and nesting stays
    shallow. JUCE's reader checks none of this: a huge count makes it reserve gigabytes, an empty
    name asserts once per property, and a string cut inside a multi-byte character makes a later
    XML parse read past its end. Bytes after the tree are allowed, as JUCE ignores them.
    Pure function; any thread. */
bool isSafeValueTreeStream (const void* data, size_t numBytes) noexcept;

/** Parses XML kept in a stored text (the users' program lists), or null when the text is not
    valid UTF-8: JUCE's XML reader runs past the end of a text cut inside a character. */
std::unique_ptr<juce::XmlElement> parseStoredXml (const juce::String& text);
} // namespace sonoveil
