/*
 * Tests the cipher helpers: encipher against a fixed known answer, and padding that fills every
 * plaintext out to whole 8-byte blocks with bytes equal to the pad length. They also cover
 * decipher's refusal of bad lengths and bad pads, and writeFile keeping the earlier file when a
 * write fails. Each test builds its own key with knownKey, so no state is shared between them. The
 * write test also takes a program folder from TestFolders and sets a temporary file-size limit.
 */
#include "identity/EncipheredFile.h"
#include <TestFolders.h>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <csignal>

namespace
{
// Fixed 10-byte key, so the known-answer test can compare exact bytes.
juce::BlowFish knownKey()
{
    return juce::BlowFish ("M012345678", 10);
}

// Deciphers every block without touching the padding, to look at what was stored.
juce::MemoryBlock rawDecipher (const juce::BlowFish& key, juce::MemoryBlock block)
{
    // Treats the block as 32-bit words; BlowFish deciphers them in pairs, one 8-byte block at a
    // time.
    auto* words = static_cast<juce::uint32*> (block.getData());

    // The block holds size / 4 words, stepped two at a time; a 24-byte block gives words 0 to 5,
    // three blocks. The bound i + 1 < count stops before a lone trailing word.
    for (size_t i = 0; i + 1 < block.getSize() / 4; i += 2)
        key.decrypt (words[i], words[i + 1]);

    return block;
}

TEST (Cipher, MatchesTheKnownAnswer)
{
    // 16 bytes of plaintext are stored as 24 because an exact multiple of 8 still gets a full
    // block of padding; the expected hex therefore has 48 digits.
    const auto enciphered = sonoveil::cipher::encipher (knownKey(), "ABCDEFGHIJKLMNOP", 16);
    EXPECT_EQ (juce::String::toHexString (enciphered.getData(), (int) enciphered.getSize(), 0),
               "2d2e4843e7cbde3ab110f25276d94a803b68881e5bf378a2");
}

TEST (Cipher, PadsWithOneToEightBytesOfThePadLength)
{
    struct Case { size_t plain; size_t stored; };

    // Each stored size is the next multiple of 8 strictly above the plain size: 0 gives 8, 7 gives
    // 8 with one pad byte, and 8 gives 16 with eight pad bytes.
    for (const auto c : { Case { 0, 8 }, Case { 1, 8 }, Case { 7, 8 }, Case { 8, 16 }, Case { 16, 24 }, Case { 17, 24 } })
    {
        juce::MemoryBlock plain (c.plain);
        for (size_t i = 0; i < c.plain; ++i)
            plain[i] = static_cast<char> ('a' + i);

        const auto enciphered = sonoveil::cipher::encipher (knownKey(), plain.getData(), plain.getSize());
        ASSERT_EQ (enciphered.getSize(), c.stored);

        const auto raw = rawDecipher (knownKey(), enciphered);
        // The pad value is the number of pad bytes; plain 17 stored as 24 gives seven bytes of
        // value 7.
        const auto pad = static_cast<juce::uint8> (c.stored - c.plain);
        for (size_t i = c.plain; i < c.stored; ++i)
            EXPECT_EQ (static_cast<juce::uint8> (raw[i]), pad) << "plain " << c.plain << " byte " << i;

        // Round trip: decipher must strip exactly the padding and give back the original bytes.
        const auto back = sonoveil::cipher::decipher (knownKey(), enciphered);
        ASSERT_TRUE (back.has_value());
        EXPECT_EQ (*back, plain);
    }
}

TEST (Cipher, RejectsBadLengthsAndPads)
{
    // Empty input and 13 bytes, which is not a whole number of 8-byte blocks, are both rejected.
    EXPECT_FALSE (sonoveil::cipher::decipher (knownKey(), juce::MemoryBlock()).has_value());
    EXPECT_FALSE (sonoveil::cipher::decipher (knownKey(), juce::MemoryBlock (13, true)).has_value());

    // A block whose last deciphered byte is 0 fails the check.
    juce::MemoryBlock zeros (8, true);
    // Enciphers a block of zeros by hand, so its deciphered last byte, read as the pad length, is
    // 0, which no valid padding has.
    auto* words = static_cast<juce::uint32*> (zeros.getData());
    knownKey().encrypt (words[0], words[1]);
    EXPECT_FALSE (sonoveil::cipher::decipher (knownKey(), zeros).has_value());
}

TEST (Cipher, FailedWriteKeepsThePreviousFile)
{
    const sonoveil::test::ScopedProgramFolder folder;
    const auto file = folder.getDataFolder().getChildFile ("sub/store");
    ASSERT_TRUE (sonoveil::cipher::writeFile (file, knownKey(), "old", 3));

    juce::MemoryBlock before;
    file.loadFileAsData (before);

    // A file-size limit stands in for a full disk; it holds for root as well.
    std::signal (SIGXFSZ, SIG_IGN);
    // Keeps the current limit so it can be put back right after the write. The 16-byte soft limit
    // is far below the 4096-byte plaintext, and SIGXFSZ is ignored above, so going past the limit
    // makes the write fail without ending the process.
    rlimit old {};
    getrlimit (RLIMIT_FSIZE, &old);
    rlimit tight = old;
    tight.rlim_cur = 16;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &tight), 0);

    const std::string large (4096, 'x');
    const bool written = sonoveil::cipher::writeFile (file, knownKey(), large.data(), large.size());
    // Restored before any expectation runs, so a failing check cannot leave the limit in force for
    // later tests.
    setrlimit (RLIMIT_FSIZE, &old);

    EXPECT_FALSE (written);
    juce::MemoryBlock after;
    file.loadFileAsData (after);
    EXPECT_EQ (after, before);
    // Only the original file may be left in its folder, so the failed write must not leave a
    // second file beside it.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "no temporary file may be left behind";
}
}
