#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace sonoveil::fuzz
{
/** Gives the fuzz run a program folder of its own, so that nothing of the user's is read or
    written. */
inline void useOwnProgramFolder()
{
    static const bool done = []
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("sonoveil-fuzz-" + juce::String (juce::Time::currentTimeMillis()));
        folder.createDirectory();
        ::setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
        return true;
    }();
    (void) done;
}
} // namespace sonoveil::fuzz
