#pragma once

#include <juce_core/juce_core.h>

/** HRTF profile files of the program folder: SOFA files enciphered with the device key, named by
    their profile id. A file is only ever written whole, so a crash leaves either the previous
    state or the complete new file. Any thread. */
namespace corvex::profiles
{
    /** The bytes are a SOFA file that the SOFA reader accepts. */
    bool isReadableProfile (const void* data, size_t numBytes);

    /** The file exists and deciphers with the device key to a readable profile. A file cut short
        or left empty by an interrupted write does not count. */
    bool isUsableProfileFile (const juce::File& file);

    /** Checks that the downloaded bytes are a readable profile and that their enciphered form
        deciphers back to them, then writes that form to a temporary file beside `file` and
        renames it into place. False, with nothing changed, when any step fails. */
    bool storeProfile (const juce::File& file, const juce::MemoryBlock& profile);
}
