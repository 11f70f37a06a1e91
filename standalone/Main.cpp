#include "standalone/EngineRender.h"
#include "standalone/StandaloneFilterApp.h"

// JUCE's application wrapper calls this to make the application object.
juce::JUCEApplicationBase* juce_CreateApplication()
{
    StandalonePluginHolder::Hooks hooks;
    // createPluginFilter is the engine's plug-in factory; the holder owns what it returns.
    hooks.createProcessor = [] { return std::unique_ptr<juce::AudioProcessor> (createPluginFilter()); };
    auto* app = new StandaloneFilterApp (std::move (hooks));
    app->onHolderCreated = [] (StandalonePluginHolder& holder)
    {
        holder.renderAudioFile = [&holder] (const juce::File& input, const juce::File& output)
        {
            renderWithSecondProcessor (holder, input, output);
        };
    };
    return app;
}
