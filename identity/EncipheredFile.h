#pragma once

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>
#include <optional>

/** The cipher of every enciphered file of the program folder: Blowfish in electronic-codebook
    mode over 8-byte blocks (little-endian halves, as juce::BlowFish reads them), padded with
    1 to 8 bytes of the pad length. No header, length or checksum. */
namespace sonoveil::cipher
{
    /** Pads and enciphers the bytes; the result is a multiple of 8 bytes long. */
    juce::MemoryBlock encipher (const juce::BlowFish& key, const void* data, size_t numBytes);

    /** Deciphers the bytes and removes the padding. Returns nothing when the length is not a
        multiple of 8 or the last deciphered byte is not a pad length of 1 to 8. */
    std::optional<juce::MemoryBlock> decipher (const juce::BlowFish& key, const juce::MemoryBlock& enciphered);

    /** Reads and deciphers a whole file; nothing when it is missing, unreadable or fails the
        padding check. */
    std::optional<juce::MemoryBlock> readFile (const juce::File& file, const juce::BlowFish& key);

    /** Enciphers the bytes and replaces the file's content atomically (owner-only file);
        false when it could not be written, in which case the old file is untouched. */
    bool writeFile (const juce::File& file, const juce::BlowFish& key, const void* data, size_t numBytes);
}
