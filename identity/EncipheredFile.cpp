/*
 * Wraps juce::BlowFish with the padding scheme of the program's enciphered files and moves whole
 * files through it: writeFile pads and enciphers, then hands the bytes to the atomic replace, and
 * readFile loads and deciphers, turning a bad length or pad into an empty result.
 */
#include "identity/EncipheredFile.h"
#include "identity/platform/DataFolder.h"

namespace sonoveil::cipher
{
juce::MemoryBlock encipher (const juce::BlowFish& key, const void* data, size_t numBytes)
{
    // Always adds 1 to 8 bytes: 13 bytes pad to 16, and 16 bytes pad to 24, since an exact
    // multiple of 8 gets a full extra block.
    const auto paddedSize = numBytes + 8 - (numBytes % 8);
    juce::MemoryBlock block (paddedSize, false);

    if (numBytes > 0)
        block.copyFrom (data, 0, numBytes);

    [[maybe_unused]] const auto written = key.encrypt (block.getData(), numBytes, paddedSize);
    jassert (written == static_cast<int> (paddedSize));
    return block;
}

std::optional<juce::MemoryBlock> decipher (const juce::BlowFish& key, const juce::MemoryBlock& enciphered)
{
    juce::MemoryBlock plain (enciphered);
    // The int-returning form: the MemoryBlock overload asserts on a bad pad, which is an
    // expected outcome here (another machine's file).
    const auto plainSize = key.decrypt (plain.getData(), plain.getSize());

    if (plainSize < 0)
        return std::nullopt;

    plain.setSize (static_cast<size_t> (plainSize));
    return plain;
}

std::optional<juce::MemoryBlock> readFile (const juce::File& file, const juce::BlowFish& key)
{
    juce::MemoryBlock content;

    if (! file.existsAsFile() || ! file.loadFileAsData (content))
        return std::nullopt;

    return decipher (key, content);
}

bool writeFile (const juce::File& file, const juce::BlowFish& key, const void* data, size_t numBytes)
{
    const auto enciphered = encipher (key, data, numBytes);
    return platform::replaceFileAtomically (file, enciphered.getData(), enciphered.getSize());
}
}
