#include "engine/SonoveilAudioProcessor.h"

// The host's way in: the VST3 client and the standalone application both build the processor
// here, for the full sixteen input channels.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // On Linux a VST3 host creates the plug-in on its own thread while JUCE's message loop runs
    // on another; the processor builds the studio catalogue's components, which need the
    // message manager's lock.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && ! juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        const juce::MessageManagerLock lock;
        return new SonoveilAudioProcessor (sonoveil::maxChannels);
    }

    return new SonoveilAudioProcessor (sonoveil::maxChannels);
}
