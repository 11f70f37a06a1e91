#pragma once

#include "TemporaryFolder.h"

#include <juce_core/juce_core.h>

namespace sonoveil::test
{
    /** A fresh temporary folder that stands in for the user's data folder and a fixed platform
        UUID, both restored when the object goes. */
    class ScopedProgramFolder
    {
    public:
        explicit ScopedProgramFolder (const juce::String& platformUUID = "4C4C4544-0042-3510-8052-B4C04F4E4D32");
        ~ScopedProgramFolder();

        const juce::File& getDataFolder() const noexcept { return root; }

    private:
        juce::File root;
    };

    /** Copies an asset library into the program folder of the current data folder (made when
        missing), where the installer puts it; false when it could not be copied. */
    bool installAssetLibrary (const juce::File& library);

    /** The repository's source folder (for fixtures). */
    juce::File getSourceFolder();

    /** The build folder the tests were built in. */
    juce::File getBuildFolder();

    /** The Python interpreter of the test fixtures and the test service. */
    juce::File getPython();
}
