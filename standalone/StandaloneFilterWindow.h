#pragma once

#include "standalone/StandalonePluginHolder.h"

/** The application's one window: a document window with the host's own title bar, an
    "OPTIONS" button in it, and the processor's editor as its content (with the input-muted
    notice above it while the input is muted). Message thread only. */
class StandaloneFilterWindow : public juce::DocumentWindow,
                               private juce::Button::Listener
{
public:
    StandaloneFilterWindow (const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settings,
                            bool takeOwnershipOfSettings, const juce::String& preferredDefaultDeviceName,
                            const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                            const juce::Array<StandalonePluginHolder::PluginInOuts>& channels,
                            bool autoOpenMidiDevices, StandalonePluginHolder::Hooks hooks);
    ~StandaloneFilterWindow() override;

    void resized() override;
    void closeButtonPressed() override;

    /** Replaces the processor by a new one with its default state; the device keeps running and
        only "filterState" is removed from the settings. */
    void resetToDefaultState();

    void handleMenuResult (int itemId);
    static void menuCallback (int result, StandaloneFilterWindow* window);

    std::unique_ptr<StandalonePluginHolder> pluginHolder;

    /** The editor and the notice that the input is muted. */
    class MainContentComponent : public juce::Component,
                                 private juce::Value::Listener,
                                 private juce::Button::Listener,
                                 private juce::ComponentListener
    {
    public:
        explicit MainContentComponent (StandaloneFilterWindow& filterWindow);
        ~MainContentComponent() override;

        void resized() override;

        juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
        bool isNoticeShown() const noexcept { return shouldShowNotification; }

    private:
        class NotificationArea : public juce::Component
        {
        public:
            static constexpr int height = 30;

            explicit NotificationArea (juce::Button::Listener* settingsButtonListener);
            void paint (juce::Graphics& g) override;
            void resized() override;

        private:
            juce::Label notification;
            juce::TextButton settingsButton;
        };

        void inputMutedChanged (bool newInputMutedValue);
        juce::Rectangle<int> getSizeToContainEditor() const
        {
            return editor != nullptr ? getLocalArea (editor.get(), editor->getLocalBounds()) : juce::Rectangle<int>();
        }
        void valueChanged (juce::Value& value) override;
        void buttonClicked (juce::Button*) override;
        void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

        StandaloneFilterWindow& owner;
        NotificationArea notification;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        bool shouldShowNotification = false;
    };

    MainContentComponent* getMainContent() const noexcept
    {
        return dynamic_cast<MainContentComponent*> (getContentComponent());
    }

private:
    void buttonClicked (juce::Button*) override;

    juce::PopupMenu optionsMenu;
    OptionsMenuLookAndFeel optionsMenuLookAndFeel;
    juce::TextButton optionsButton { "OPTIONS" };
    OptionsButtonLookAndFeel optionsButtonLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneFilterWindow)
};
