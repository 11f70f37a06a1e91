// HRTF profile bytes, as stored or downloaded: judged in a child process, then read here only
// when the child read them whole.
#include "FuzzTarget.h"
#include "engine/SofaBuffer.h"
#include "storage/SofaProbe.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // A hanging input costs the probe's whole time limit; the sets read here take milliseconds.
    // Its refusals are no user's profiles: none is kept in the program folder.
    static const bool shortLimit = (sonoveil::setSofaProbeTimeLimit (1000), sonoveil::setSofaProbeKeepsRefusals (false), true);
    (void) shortLimit;

    static SofaBuffer store (14);
    (void) store.loadSofaData (data, size);
    return 0;
}
