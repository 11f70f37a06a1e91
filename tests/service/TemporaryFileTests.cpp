#include "identity/platform/DataFolder.h"

#include <gtest/gtest.h>

using sonoveil::platform::removeStaleTemporaryFiles;

namespace
{
    struct Folder
    {
        Folder() { root.createDirectory(); }
        ~Folder() { root.deleteRecursively(); }

        juce::File make (const juce::String& name, bool old) const
        {
            auto f = root.getChildFile (name);
            f.replaceWithText ("x");
            if (old)
                f.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));
            return f;
        }

        juce::File root = juce::File::createTempFile ("stale");
    };
}

// Killed saves leave temporary files of two shapes beside a file: ours (mkstemp) and JUCE's
// (TemporaryFile, used for the settings and state files).
TEST (StaleTemporaryFiles, OnlyOldTemporariesOfTheTargetGo)
{
    const Folder folder;

    struct Case { const char* target; const char* name; bool old; bool removed; };
    const Case cases[] = {
        { "Presets",            "Presets.a1B2c3",              true,  true  },
        { "Presets",            "Presets.Zz09yX",              false, false },   // a save running now
        { "Presets",            "Presets_temp1f3a",            true,  true  },
        { "Presets",            "Presets.bak",                 true,  false },
        { "Presets",            "Presets.a1B2c3.keep",         true,  false },
        { "Presets",            "Headphones.a1B2c3",           true,  false },
        { "App.settings",       "App_temp9a8b.settings",       true,  true  },
        { "App.settings",       ".App_temp9a8b.settings",      true,  true  },
        { "App.settings",       "App_temp9a8b (2).settings",   true,  true  },
        { "App.settings",       "App_template.settings",       true,  false },
        { "App.settings",       "App.settings",                true,  false },
        { "state.bin",          "state_temp7c.bin",            true,  true  },
        { "state.bin",          "state_temp7c.wav",            true,  false },
    };

    for (const auto& c : cases)
    {
        const auto target = folder.root.getChildFile (c.target);
        const auto candidate = folder.make (c.name, c.old);
        removeStaleTemporaryFiles (target);
        EXPECT_EQ (! candidate.exists(), c.removed) << c.name << " beside " << c.target;
        candidate.deleteFile();
    }
}

TEST (StaleTemporaryFiles, ASaveClearsWhatAKilledSaveLeft)
{
    const Folder folder;
    const auto target = folder.root.getChildFile ("Presets");
    const auto leftover = folder.make ("Presets.Qw3rty", true);

    ASSERT_TRUE (sonoveil::platform::replaceFileAtomically (target, "abc", 3));
    EXPECT_FALSE (leftover.exists());
    EXPECT_EQ (target.loadFileAsString(), "abc");
    EXPECT_EQ (folder.root.getNumberOfChildFiles (juce::File::findFiles), 1);
}
