#include "standalone/StandaloneFilterApp.h"
#include "standalone/platform/QuitSignals.h"

#include "identity/platform/DataFolder.h"

#include <iostream>
#include <utility>

namespace
{
    constexpr const char* applicationName = "Halvern Sonoveil Dorian Kessel";
    constexpr const char* missingComponentsTitle = "Halvern Sonoveil";
    constexpr const char* missingComponentsText = "Halvern Sonoveil is missing critical components.\nPlease reinstall.";

    // Why no window can open here, in one line with the way out; empty when the display opened.
    // The name is looked at first: an unset DISPLAY means no display, never some other one.
    juce::String findDisplayProblem()
    {
        const auto name = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});

        if (name.isEmpty())
            return "cannot open the display: DISPLAY is not set. scripts/start.sh runs the application "
                   "on a virtual display of its own when none is set.";

        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            return "cannot open the display \"" + name + "\". To run without a display, unset DISPLAY and use "
                   "scripts/start.sh, which then gives the application a virtual display of its own.";

        return {};
    }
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
// JUCE's own single-instance lock is machine-wide (/var/tmp); ours is per user (initialise).
bool StandaloneFilterApp::moreThanOneInstanceAllowed()         { return true; }

void StandaloneFilterApp::onQuitSignalWake (int)
{
    if (! sonoveil::platform::takeQuitRequest())
        return;

    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

void StandaloneFilterApp::removeKilledSaves (juce::PropertiesFile& settings)
{
    using namespace sonoveil::platform;

    // JUCE saves the settings through a temporary file of its own shape, in the program's own
    // folder; beside the user's state file only names of our own prefix are ours.
    removeStaleTemporaryFiles (settings.getFile(), TemporaryNames::alsoOthersInOwnFolder);

    const auto lastState = settings.getValue ("lastStateFile");
    if (juce::File::isAbsolutePath (lastState))
        removeStaleTemporaryFiles (juce::File (lastState), TemporaryNames::ownOnly);
}

void StandaloneFilterApp::initialise (const juce::String&)
{
    using namespace sonoveil::platform;

    // Before anything is made or locked: nothing of the application can run without a window.
    if (const auto problem = findDisplayProblem(); problem.isNotEmpty())
    {
        std::cerr << getApplicationName() << ": " << problem << std::endl;
        setApplicationReturnValue (1);
        quit();
        return;
    }

    installQuitSignalHandlers();
    watchedQuitDescriptor = getQuitWakeDescriptor();

    if (watchedQuitDescriptor >= 0)
        juce::LinuxEventLoop::registerFdCallback (watchedQuitDescriptor, onQuitSignalWake);

    instanceLock = std::make_unique<InstanceLock> (InstanceLock::getDefaultLockFile());

    switch (instanceLock->getState())
    {
        case InstanceLock::State::held:
            break;

        case InstanceLock::State::heldByAnotherCopy:
            // Leave the running copy alone and end at once; a start from a terminal says why.
            std::cerr << "A copy of " << getApplicationName() << " is already running for this user." << std::endl;
            quit();
            return;

        case InstanceLock::State::unavailable:
            // Without its program folder nothing of the application can work: a broken
            // installation, said as the editor says it, and the reason for whoever looks.
            std::cerr << getApplicationName() << ": " << instanceLock->getProblem() << std::endl;
            setApplicationReturnValue (1);
            juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                              .withIconType (juce::MessageBoxIconType::WarningIcon)
                                              .withTitle (missingComponentsTitle)
                                              .withMessage (missingComponentsText)
                                              .withButton ("OK"),
                                          [] (int) { quit(); });
            return;
    }

    if (auto* settings = appProperties.getUserSettings())
        removeKilledSaves (*settings);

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
    if (watchedQuitDescriptor >= 0)
        juce::LinuxEventLoop::unregisterFdCallback (std::exchange (watchedQuitDescriptor, -1));

    if (mainWindow != nullptr)
    {
        // Also when the loop ended without a quit request (an interrupt from the terminal).
        mainWindow->pluginHolder->savePluginState();
        mainWindow->setLookAndFeel (nullptr);
    }

    mainWindow = nullptr;
    appProperties.saveIfNeeded();
    instanceLock = nullptr;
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
