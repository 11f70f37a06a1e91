#include "plugin/PluginEntry.h"

#include "engine/EditorFactory.h"
#include "engine/SonoveilAudioProcessor.h"
#include "service/ServiceRequests.h"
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

extern "C" int sonoveil_setServiceOrigin (const char* origin, const char* authorityFile)
{
    if (origin == nullptr)
        return 0;

    const auto address = juce::String::fromUTF8 (origin).trimCharactersAtEnd ("/");
    const juce::URL url (address);

    if (! address.startsWith ("https://") || url.getDomain().isEmpty() || url.getSubPath().isNotEmpty()
        || address.containsAnyOf ("?#@ \t\r\n"))
        return 0;

    juce::File authority;

    if (authorityFile != nullptr && *authorityFile != 0)
    {
        const auto path = juce::String::fromUTF8 (authorityFile);

        if (! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile())
            return 0;

        authority = juce::File (path);
    }

    auto settings = corvex::getServiceSettings();
    settings.origin = address;
    settings.certificateAuthorityFile = authority;
    corvex::setServiceSettings (settings);
    return 1;
}
