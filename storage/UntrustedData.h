#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace sonoveil
{
/** Checks of data that came from outside (files a user or a host hands back, damaged or
    crafted) before JUCE's readers see it: JUCE's readers trust their input. */

/** True when bytes hold one value tree in JUCE's binary stream form that JUCE can read without
    harm: every count fits in the bytes that are left, every type and property name is a
    non-empty, terminated UTF-8 string, every string value is valid UTF-8, and nesting stays
    shallow. JUCE's reader checks none of this: a huge count makes it reserve gigabytes, an empty
    name asserts once per property, and a string cut inside a multi-byte character makes a later
    XML parse read past its end. Bytes after the tree are allowed, as JUCE ignores them.
    Pure function; any thread. */
bool isSafeValueTreeStream (const void* data, size_t numBytes) noexcept;

/** Parses XML that came from outside (a stored program list, a host's state), or null unless
    the text is valid UTF-8 and every tag and attribute name is one JUCE accepts: JUCE's XML
    reader runs past the end of a text cut inside a character, and asserts on each element or
    attribute whose name it read but does not consider valid. */
std::unique_ptr<juce::XmlElement> parseStoredXml (const juce::String& text);

/** The same for JUCE's binary XML form (AudioProcessor::copyXmlToBinary). */
std::unique_ptr<juce::XmlElement> parseXmlFromBinary (const void* data, size_t numBytes);
} // namespace sonoveil
