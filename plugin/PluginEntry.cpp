#include "engine/EditorFactory.h"
#include "engine/SonoveilAudioProcessor.h"
#include "ui/editor/VantorAudioProcessorEditor.h"

// The host's way in: the VST3 client and the standalone application both build the processor
// here, for the full sixteen input channels, and ask the engine for the product's editor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    sonoveil::registerEditorFactory (&VantorAudioProcessorEditor::create);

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
