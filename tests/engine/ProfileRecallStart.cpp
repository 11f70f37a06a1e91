// One start of a program that recalls a stored profile: reads a SOFA file through the engine's
// reader, with the program folder under the given data folder, and ends. Exit status 0 when the
// profile loaded, 1 when it was refused, 2 for wrong arguments.
#include "engine/SofaBuffer.h"
#include "identity/platform/DataFolder.h"

int main (int argc, char** argv)
{
    if (argc != 3)
        return 2;

    const juce::File dataFolder (juce::String::fromUTF8 (argv[1]));
    sonoveil::platform::setApplicationDataFolderProvider ([dataFolder] { return dataFolder; });

    SofaBuffer store (14);
    return store.loadSofaFile (juce::String::fromUTF8 (argv[2])) ? 0 : 1;
}
