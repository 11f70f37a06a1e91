#include "StandaloneFilterApp.h"

// JUCE's application wrapper calls this to make the application object.
juce::JUCEApplicationBase* juce_CreateApplication()
{
    StandalonePluginHolder::Hooks hooks;
    // createPluginFilter is the engine's plug-in factory; the holder owns what it returns.
    hooks.createProcessor = [] { return std::unique_ptr<juce::AudioProcessor> (createPluginFilter()); };
    return new StandaloneFilterApp (std::move (hooks));
}
