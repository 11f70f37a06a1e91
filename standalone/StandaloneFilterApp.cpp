#include "standalone/StandaloneFilterApp.h"

namespace
{
    constexpr const char* applicationName = "Halvern Sonoveil Dorian Kessel";
}

juce::PropertiesFile::Options StandaloneFilterApp::getSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = ".settings";
    options.folderName = {};
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = true;
    return options;
}

StandaloneFilterApp::StandaloneFilterApp (StandalonePluginHolder::Hooks hooksToUse)
    : hooks (std::move (hooksToUse))
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    appProperties.setStorageParameters (getSettingsOptions());
}

const juce::String StandaloneFilterApp::getApplicationName()   { return applicationName; }
const juce::String StandaloneFilterApp::getApplicationVersion() { return SONOVEIL_VERSION_STRING; }
bool StandaloneFilterApp::moreThanOneInstanceAllowed()         { return false; }

void StandaloneFilterApp::initialise (const juce::String&)
{
    mainWindow = std::make_unique<StandaloneFilterWindow> (getApplicationName(), juce::Colour (0xff000000),
                                                           appProperties.getUserSettings(), false,
                                                           juce::String(), nullptr,
                                                           juce::Array<StandalonePluginHolder::PluginInOuts>(),
                                                           false, hooks);

    if (onHolderCreated != nullptr)
        onHolderCreated (*mainWindow->pluginHolder);

    mainWindow->setVisible (true);
    mainWindow->setLookAndFeel (&titleBarLookAndFeel);
}

void StandaloneFilterApp::shutdown()
{
    if (mainWindow != nullptr)
    {
        // Also when the loop ended without a quit request (an interrupt from the terminal).
        mainWindow->pluginHolder->savePluginState();
        mainWindow->setLookAndFeel (nullptr);
    }

    mainWindow = nullptr;
    appProperties.saveIfNeeded();
}

void StandaloneFilterApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    }
    else
    {
        quit();
    }
}
