// One start of a program that recalls a stored profile: reads a SOFA file through the engine's
// reader, with the program folder under the given data folder, and ends. Prints "readers N", the
// number of child processes the start forked to judge the bytes, and exits with status 0 when the
// profile loaded, 1 when it was refused, 2 for wrong arguments.
#include "engine/SofaBuffer.h"
#include "identity/platform/DataFolder.h"

#include <atomic>
#include <cstdio>
#include <pthread.h>

namespace
{
std::atomic<int> readers { 0 };
}

int main (int argc, char** argv)
{
    if (argc != 3)
        return 2;

    // The program forks for nothing else: every fork is a reader that judges profile bytes.
    ::pthread_atfork (nullptr, [] { ++readers; }, nullptr);

    const juce::File dataFolder (juce::String::fromUTF8 (argv[1]));
    sonoveil::platform::setApplicationDataFolderProvider ([dataFolder] { return dataFolder; });

    SofaBuffer store (14);
    const bool loaded = store.loadSofaFile (juce::String::fromUTF8 (argv[2]));
    std::printf ("readers %d\n", readers.load());
    return loaded ? 0 : 1;
}
