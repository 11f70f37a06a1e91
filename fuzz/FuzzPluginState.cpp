// The plug-in state a host hands back: any bytes must leave the processor working.
#include "FuzzTarget.h"
#include "FuzzSupport.h"

#include "engine/SonoveilAudioProcessor.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Built once and never destroyed: a fuzz run ends by exiting.
    static SonoveilAudioProcessor* const processor = []
    {
        sonoveil::fuzz::useOwnProgramFolder();
        juce::MessageManager::getInstance();
        return new SonoveilAudioProcessor();
    }();

    processor->setStateInformation (data, (int) std::min (size, (size_t) 1 << 20));
    return 0;
}
