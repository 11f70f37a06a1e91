#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace sonoveil::test
{
    /** A folder of this process's own in the temporary folder: made at once under a name that no
        other process can take (mkdtemp), where a name checked first and made later could be
        another process's folder by then. Invalid when none could be made; the caller removes it. */
    inline juce::File makeTemporaryFolder (const juce::String& prefix)
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile (prefix + "-XXXXXX").getFullPathName().toStdString();

        if (::mkdtemp (pattern.data()) == nullptr)
        {
            ADD_FAILURE() << "no temporary folder " << pattern << ": " << std::strerror (errno);
            return {};
        }

        return juce::File (juce::String::fromUTF8 (pattern.c_str()));
    }
}
