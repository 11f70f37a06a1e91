/*
 * Tests the platform helpers. isOpenableLink decides which addresses may be opened, openLink
 * passes accepted ones to the xdg-open found on PATH, and getUsableScreenHeight reports the height
 * of the primary display's user area. Both PATH tests change PATH for a single openLink call and
 * restore it before checking the result.
 */
#include "ui/toolkit/platform/LinkOpener.h"
#include "ui/toolkit/platform/ScreenHeight.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace sonoveil;

TEST (LinkOpener, AcceptsOnlyPlainWebAddressesWithAHost)
{
    struct Case { const char* address; bool openable; };
    // Accepted addresses are http or https in any letter case with a host, which may carry user
    // info, a port or a bracketed IPv6 literal. Refused: empty text, no scheme, other schemes, and
    // no host or an empty one. Also refused are any dollar-paren, backquote, quote, backslash,
    // angle bracket, space, tab or newline, and the \x7f case.
    const Case cases[] = {
        { "https://www.example.com/pages/proaudio#hrtf", true },
        { "http://example.com", true },
        { "HTTPS://Example.com/a?b=1&c=2;d", true },
        { "https://user@example.com:8443/path", true },
        { "https://[::1]:8080/", true },
        { "", false },
        { "example.com", false },
        { "ftp://example.com/file", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "mailto:support@example.com", false },
        { "https://", false },
        { "https:///path", false },
        { "https://:443/", false },
        { "https://user@/", false },
        { "https://[]/", false },
        { "https://example.com/$(touch /tmp/x)", false },
        { "https://example.com/`id`", false },
        { "https://example.com/\"; id; \"", false },
        { "https://example.com/'x'", false },
        { "https://example.com/a\\b", false },
        { "https://example.com/<script>", false },
        { "https://example.com/a b", false },
        { "https://example.com/a\tb", false },
        { "https://example.com/a\nb", false },
        { "https://example.com/\x7f", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (platform::isOpenableLink (c.address), c.openable) << c.address;

    // A character with code point 0x85, above the ASCII range, also makes the address unopenable.
    EXPECT_FALSE (platform::isOpenableLink (juce::String ("https://example.com/") + juce::String::charToString (0x85)));
}

TEST (LinkOpener, RefusedAddressesNeverReachTheLauncher)
{
    // While the recorder exists, only the accepted address reaches it, and openLink returns false
    // for both refused ones.
    test::ScopedLinkRecorder recorder;

    EXPECT_FALSE (platform::openLink ("https://example.com/$(id)"));
    EXPECT_FALSE (platform::openLink (""));
    EXPECT_TRUE (platform::openLink ("https://example.com/help"));

    ASSERT_EQ (recorder.addresses.size(), 1u);
    EXPECT_EQ (recorder.addresses[0], "https://example.com/help");
}

// A stand-in `xdg-open` first on PATH records how it was called: the address arrives as one
// argument, untouched by any shell (a shell would split it at ";" or expand "*").
TEST (LinkOpener, StartsXdgOpenWithTheAddressAsItsOneArgument)
{
    // TemporaryFile supplies only a unique path; a directory is created there and deleted at the
    // end.
    const juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto log = folder.getChildFile ("calls.txt");
    const auto fake = folder.getChildFile ("xdg-open");

    // The script writes its argument count and first argument to calls.txt.part, then renames the
    // file to calls.txt. The log therefore appears only when complete, and the wait below cannot
    // read half of it.
    ASSERT_TRUE (fake.replaceWithText ("#!/bin/sh\n"
                                       "printf '%s\\n%s' \"$#\" \"$1\" > \"" + log.getFullPathName() + ".part\"\n"
                                       "mv \"" + log.getFullPathName() + ".part\" \"" + log.getFullPathName() + "\"\n",
                                       false, false, "\n"));
    ASSERT_TRUE (fake.setExecutePermission (true));

    // Putting the folder first on PATH means this xdg-open is found before any other.
    const juce::String oldPath (std::getenv ("PATH"));
    ::setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    // The address holds *, ?, &, ;, | and #, which a shell would glob, split at or treat as
    // special.
    const juce::String address ("https://example.com/a*b?c=1&d=2;e|f#g");
    const auto started = platform::openLink (address);
    ::setenv ("PATH", oldPath.toRawUTF8(), 1);
    // PATH was already restored on the line above, so this assertion cannot leave it changed.
    ASSERT_TRUE (started);

    // The script runs as a separate process, so the test keeps pumping until the log exists.
    ASSERT_TRUE (test::pumpUntil ([&] { return log.existsAsFile(); }));
    const auto lines = juce::StringArray::fromLines (log.loadFileAsString());
    ASSERT_EQ (lines.size(), 2);
    // Exactly one argument arrived, equal to the address character for character.
    EXPECT_EQ (lines[0], "1");
    EXPECT_EQ (lines[1], address);

    folder.deleteRecursively();
}

// With only a nonexistent directory on PATH, openLink reports that nothing was started.
TEST (LinkOpener, FailsWithoutXdgOpen)
{
    const juce::String oldPath (std::getenv ("PATH"));
    ::setenv ("PATH", "/nonexistent", 1);
    const auto started = platform::openLink ("https://example.com/");
    ::setenv ("PATH", oldPath.toRawUTF8(), 1);

    EXPECT_FALSE (started);
}

TEST (ScreenHeight, IsThePrimaryDisplaysUserAreaInLogicalPixels)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr) << "the interface tests run on a virtual display";

    // The value is read the same way on the message thread, so it must match the display's
    // userArea exactly.
    EXPECT_EQ (platform::getUsableScreenHeight(), display->userArea.getHeight());
    EXPECT_GE (platform::getUsableScreenHeight(), 960) << "a 1080-line screen is not a small screen";
}

TEST (ScreenHeight, IsZeroOffTheMessageThreadWithoutTheLock)
{
    // Starting at -1 shows the worker really wrote the result.
    int height = -1;
    // The worker holds no message-manager lock, so the height comes back as 0.
    std::thread worker ([&] { height = platform::getUsableScreenHeight(); });
    worker.join();
    EXPECT_EQ (height, 0);
}

TEST (ScreenHeight, TestsCanInjectIt)
{
    {
        // The injected height lasts only for this block. Afterwards the real height returns, and
        // on this display it differs from 837.
        test::ScopedScreenHeight injected (837);
        EXPECT_EQ (platform::getUsableScreenHeight(), 837);
    }
    EXPECT_NE (platform::getUsableScreenHeight(), 837);
}
