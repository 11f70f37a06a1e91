/*
 * Tests removeStaleTemporaryFiles and replaceFileAtomically against files made in a throwaway
 * folder. Folder creates named files holding one character, optionally backdated an hour so they
 * count as old, and deletes its whole folder when it goes. The table test creates each candidate
 * beside a target, runs the cleanup with the row's TemporaryNames mode, checks whether the
 * candidate is gone, then deletes it so the next row starts without it. The second test checks
 * that a real save sweeps a leftover with our prefix and keeps a user's look-alike.
 */
#include "identity/platform/DataFolder.h"
#include <TestFolders.h>

#include <gtest/gtest.h>

using sonoveil::platform::removeStaleTemporaryFiles;
using sonoveil::platform::TemporaryNames;

namespace
{
    struct Folder
    {
        // Removes the folder with whatever the cases left in it, so no run leaks files into the
        // temporary area.
        ~Folder() { root.deleteRecursively(); }

        juce::File make (const juce::String& name, bool old) const
        {
            auto f = root.getChildFile (name);
            f.replaceWithText ("x");
            if (old)
                f.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));
            return f;
        }

        juce::File root = sonoveil::test::makeTemporaryFolder ("sonoveil-stale");
    };
}

// Killed saves leave temporary files beside a file: ours, named with a prefix no user file has,
// anywhere; and, in the program's own folders only, JUCE's (TemporaryFile, used for the settings
// file) and those of earlier versions ("<name>.XXXXXX"). Beside a user's file a look-alike of
// those shapes is the user's own.
TEST (StaleTemporaryFiles, OnlyOldTemporariesOfTheTargetGo)
{
    const Folder folder;
    constexpr auto own = TemporaryNames::ownOnly;
    constexpr auto programs = TemporaryNames::alsoOthersInOwnFolder;

    // Each row gives the mode, the file a save targets, a name beside it, whether that file is
    // backdated, and whether cleanup should delete it.
    struct Case { TemporaryNames names; const char* target; const char* name; bool old; bool removed; };
    const Case cases[] = {
        { own,      "mix.wav",      ".sonoveil-partial.mix.wav.a1B2c3",  true,  true  },
        { own,      "mix.wav",      ".sonoveil-partial.mix.wav.a1B2c3",  false, false },   // a save running now
        { own,      "mix.wav",      ".sonoveil-partial.mix.wav.bak",     true,  false },
        { own,      "mix.wav",      ".sonoveil-partial.take.wav.a1B2c3", true,  false },
        { own,      "mix.wav",      "mix.wav.backup",                    true,  false },
        { own,      "mix.wav",      "mix.wav.take02",                    true,  false },
        { own,      "mix.wav",      "mix_temp1.wav",                     true,  false },
        { own,      "mix.wav",      ".mix_temp9a8b.wav",                 true,  false },
        { programs, "Presets",      ".sonoveil-partial.Presets.Zz09yX",  true,  true  },
        { programs, "Presets",      "Presets.a1B2c3",                    true,  true  },
        { programs, "Presets",      "Presets.Zz09yX",                    false, false },
        { programs, "Presets",      "Presets_temp1f3a",                  true,  true  },
        { programs, "Presets",      "Presets.bak",                       true,  false },
        { programs, "Presets",      "Presets.a1B2c3.keep",               true,  false },
        { programs, "Presets",      "Headphones.a1B2c3",                 true,  false },
        { programs, "App.settings", "App_temp9a8b.settings",             true,  true  },
        { programs, "App.settings", ".App_temp9a8b.settings",            true,  true  },
        { programs, "App.settings", "App_temp9a8b (2).settings",         true,  true  },
        { programs, "App.settings", "App_template.settings",             true,  false },
        { programs, "App.settings", "App.settings",                      true,  false },
        { programs, "state.bin",    "state_temp7c.bin",                  true,  true  },
        { programs, "state.bin",    "state_temp7c.wav",                  true,  false },
    };

    for (const auto& c : cases)
    {
        const auto target = folder.root.getChildFile (c.target);
        const auto candidate = folder.make (c.name, c.old);
        removeStaleTemporaryFiles (target, c.names);
        // The message names the row, so a failing case can be found among the many in the loop.
        EXPECT_EQ (! candidate.exists(), c.removed) << c.name << " beside " << c.target;
        // Removing the survivor keeps rows independent, since every row shares one folder.
        candidate.deleteFile();
    }
}

TEST (StaleTemporaryFiles, ASaveClearsWhatAKilledSaveLeftAndNothingElse)
{
    const Folder folder;
    const auto target = folder.root.getChildFile ("Presets");
    const auto leftover = folder.make (".sonoveil-partial.Presets.Qw3rty", true);
    const auto usersOwn = folder.make ("Presets.take02", true);

    // Saving three bytes to Presets is expected to sweep the old leftover carrying our prefix
    // while "Presets.take02" stays.
    ASSERT_TRUE (sonoveil::platform::replaceFileAtomically (target, "abc", 3));
    EXPECT_FALSE (leftover.exists());
    EXPECT_TRUE (usersOwn.exists());
    EXPECT_EQ (target.loadFileAsString(), "abc");
    // Exactly two files remain, the saved target and the user's file, so the save left no
    // temporary of its own.
    EXPECT_EQ (folder.root.getNumberOfChildFiles (juce::File::findFiles), 2);
}
