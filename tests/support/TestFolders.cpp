/*
 * Installs a throwaway data folder and a fixed platform UUID as providers while a
 * ScopedProgramFolder lives, and passes empty providers when it goes; the free functions install
 * an asset library there and return paths fixed at build time.
 */
#include "TestFolders.h"

#include "identity/SabrelAPI.h"
#include "identity/platform/DataFolder.h"
#include "identity/platform/MachineId.h"

namespace sonoveil::test
{
ScopedProgramFolder::ScopedProgramFolder (const juce::String& platformUUID)
    : root (makeTemporaryFolder ("sonoveil-test"))
{
    platform::setApplicationDataFolderProvider ([folder = root] { return folder; });
    platform::setPlatformUUIDProvider ([platformUUID] { return platformUUID; });
}

ScopedProgramFolder::~ScopedProgramFolder()
{
    platform::setApplicationDataFolderProvider ({});
    platform::setPlatformUUIDProvider ({});
    // Write permission comes back on the whole tree first, so that anything a test made read-only
    // can still be deleted.
    root.setReadOnly (false, true);
    root.deleteRecursively();
}

bool installAssetLibrary (const juce::File& library)
{
    const juce::File programFolder (getPresetsFolderPath());
    platform::createPrivateFolder (programFolder);
    return library.copyFileTo (programFolder.getChildFile (getAssetsFileName()));
}

juce::File getSourceFolder()
{
    return juce::File (SONOVEIL_SOURCE_DIR);
}

juce::File getBuildFolder()
{
    return juce::File (SONOVEIL_BINARY_DIR);
}

juce::File getPython()
{
    return juce::File (SONOVEIL_PYTHON);
}
}
