#pragma once

#include "standalone/StandaloneFilterWindow.h"
#include "standalone/platform/InstanceLock.h"

/** The standalone application: opens the settings file, builds the one window with its holder
    and quits cleanly, storing the processor state, the window position, the audio set-up and
    the input-mute flag, also when SIGTERM or SIGHUP ends it. Only one instance per user runs at
    a time. Message thread. */
class StandaloneFilterApp : public juce::JUCEApplication
{
public:
    /** `hooks` supplies the processor (and, in tests, the device types). */
    explicit StandaloneFilterApp (StandalonePluginHolder::Hooks hooks);

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    /** The settings file's options: per user, with a machine-wide file of the same name that
        supplies the keys the user's file lacks and is never written. */
    static juce::PropertiesFile::Options getSettingsOptions();

    /** Deletes what saves killed half-way left beside the settings file and the last state
        file, and nothing of the user's. */
    static void removeKilledSaves (juce::PropertiesFile& settings);

    /** The window exists from `initialise` to `shutdown`. */
    StandaloneFilterWindow* getWindow() const noexcept { return mainWindow.get(); }

    /** Called with the window's holder once it exists, before it is shown. */
    std::function<void (StandalonePluginHolder&)> onHolderCreated;

private:
    /** Turns a quit signal into the close button's quit, on the message thread: the loop
        watches the signal's wake descriptor from `initialise` to `shutdown`. */
    static void onQuitSignalWake (int);
    int watchedQuitDescriptor = -1;

    juce::ApplicationProperties appProperties;
    std::unique_ptr<sonoveil::platform::InstanceLock> instanceLock;
    std::unique_ptr<StandaloneFilterWindow> mainWindow;
    TitleBarLookAndFeel titleBarLookAndFeel;
    StandalonePluginHolder::Hooks hooks;
};

/** Makes the application object with the product's processor and its offline render; JUCE's
    standalone wrapper calls it once at start (defined in standalone/Main.cpp). */
juce::JUCEApplicationBase* juce_CreateApplication();
