/*
 * Builds the standalone main window: a custom title bar with an OPTIONS button, a plug-in holder
 * owning the processor and audio device, and a content component showing the processor's editor
 * above an optional input-muted banner. The holder is made before the content, because the content
 * reads the processor and the mute value from it; teardown runs in the reverse order. Menu choices
 * go through `handleMenuResult` to the holder. Resetting replaces the content so the old editor is
 * gone before the processor changes. The window position is restored from and saved to the
 * holder's settings under windowX and windowY.
 */
#include "standalone/StandaloneFilterWindow.h"

StandaloneFilterWindow::StandaloneFilterWindow (const juce::String& title, juce::Colour backgroundColour,
                                                juce::PropertySet* settings, bool takeOwnershipOfSettings,
                                                const juce::String& preferredDefaultDeviceName,
                                                const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                                const juce::Array<StandalonePluginHolder::PluginInOuts>& channels,
                                                bool autoOpenMidiDevices, StandalonePluginHolder::Hooks hooks)
    : juce::DocumentWindow (title, backgroundColour,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true)
{
    // The JUCE-drawn title bar is what the title-bar look-and-feel paints and the options button
    // sits in.
    setUsingNativeTitleBar (false);

    // The button lives in the title bar, so it is the window's own child, not the content's.
    juce::Component::addAndMakeVisible (optionsButton);
    optionsButton.addListener (this);
    // The menu opens on press, not on release.
    optionsButton.setTriggeredOnMouseDown (true);
    optionsButton.setLookAndFeel (&optionsButtonLookAndFeel);

    // Must exist before `setContentOwned`: the content's constructor reads the processor and the
    // mute value from the holder.
    pluginHolder = std::make_unique<StandalonePluginHolder> (settings, takeOwnershipOfSettings,
                                                             preferredDefaultDeviceName, preferredSetupOptions,
                                                             channels, autoOpenMidiDevices, std::move (hooks));

    // The true argument sizes the window to the content, so `getWidth`/`getHeight` below already
    // hold the content size plus borders.
    setContentOwned (new MainContentComponent (*this), true);

    const auto* props = pluginHolder->getSettings();
    // -100 marks "never saved"; a window actually saved at -100 on either axis is centred again.
    const int x = props != nullptr ? props->getIntValue ("windowX", -100) : -100;
    const int y = props != nullptr ? props->getIntValue ("windowY", -100) : -100;

    // `setBoundsConstrained` keeps a saved position on a screen that exists now, for example after
    // a monitor is removed.
    if (x != -100 && y != -100)
        setBoundsConstrained ({ x, y, getWidth(), getHeight() });
    else
        centreWithSize (getWidth(), getHeight());

    // Resizability follows the editor; false leaves out the bottom-right corner resizer.
    if (auto* content = getMainContent(); content != nullptr && content->getEditor() != nullptr)
        setResizable (content->getEditor()->isResizable(), false);

    optionsMenu.setLookAndFeel (&optionsMenuLookAndFeel);
}

StandaloneFilterWindow::~StandaloneFilterWindow()
{
    if (auto* props = pluginHolder->getSettings())
    {
        props->setValue ("windowX", getX());
        props->setValue ("windowY", getY());
    }

    // The look-and-feels are members of this window, so they are detached before those members are
    // destroyed.
    optionsButton.setLookAndFeel (nullptr);
    optionsMenu.setLookAndFeel (nullptr);
    // The content goes before the holder: its destructor unregisters from the holder's mute value
    // and hands the editor back to the processor.
    clearContentComponent();
    pluginHolder = nullptr;
}

void StandaloneFilterWindow::resized()
{
    juce::DocumentWindow::resized();
    // Left end of the title bar: 8 px in, 6 px down, 60 px wide and 8 px shorter than the bar, so
    // 22 px tall for a 30 px bar.
    optionsButton.setBounds (8, 6, 60, getTitleBarHeight() - 8);
}

void StandaloneFilterWindow::closeButtonPressed()
{
    pluginHolder->savePluginState();
    juce::JUCEApplicationBase::quit();
}

void StandaloneFilterWindow::buttonClicked (juce::Button*)
{
    // Rebuilt on each press; the ids are what `handleMenuResult` switches on, and 0 is left for a
    // dismissed menu.
    optionsMenu.clear();
    optionsMenu.addItem (1, TRANS ("Audio/MIDI Settings..."));
    optionsMenu.addSeparator();
    optionsMenu.addItem (2, TRANS ("Save current state..."));
    optionsMenu.addItem (3, TRANS ("Load a saved state..."));
    optionsMenu.addSeparator();
    optionsMenu.addItem (4, TRANS ("Reset to default state"));
    optionsMenu.addSeparator();
    optionsMenu.addItem (5, TRANS ("Render audio file..."));

    // `forComponent` hands the callback a null window if the window is deleted while the menu is
    // open, which `menuCallback` checks.
    optionsMenu.showMenuAsync (juce::PopupMenu::Options(),
                               juce::ModalCallbackFunction::forComponent (menuCallback, this));
}

void StandaloneFilterWindow::menuCallback (int result, StandaloneFilterWindow* window)
{
    if (window != nullptr && result != 0)
        window->handleMenuResult (result);
}

void StandaloneFilterWindow::handleMenuResult (int itemId)
{
    switch (itemId)
    {
        case 1: pluginHolder->showAudioSettingsDialog(); break;
        case 2: pluginHolder->askUserToSaveState ({}); break;
        case 3: pluginHolder->askUserToLoadState ({}); break;
        case 4: resetToDefaultState(); break;
        case 5: pluginHolder->askUserToRenderAudioFile(); break;
        default: break;
    }
}

void StandaloneFilterWindow::resetToDefaultState()
{
    // The content and its editor are deleted first, so no editor of the old processor outlives the
    // reset.
    clearContentComponent();

    // The device keeps running; it has the new processor prepared before it can reach it.
    pluginHolder->resetProcessorToDefaultState();

    setContentOwned (new MainContentComponent (*this), true);
}

//==================================================================================================
StandaloneFilterWindow::MainContentComponent::MainContentComponent (StandaloneFilterWindow& filterWindow)
    : owner (filterWindow), notification (this)
{
    // A processor without its own editor gets JUCE's generic parameter editor; without a
    // processor, the content stays empty apart from the banner.
    auto* processor = owner.pluginHolder->getProcessor();

    if (processor != nullptr)
        editor.reset (processor->hasEditor() ? processor->createEditorIfNeeded()
                                             : new juce::GenericAudioProcessorEditor (*processor));

    if (editor != nullptr)
    {
        editor->addComponentListener (this);
        // Sizes the content to the editor once, before any listener callback arrives.
        componentMovedOrResized (*editor, false, true);
        addAndMakeVisible (editor.get());
    }

    addChildComponent (notification);

    auto& muteValue = owner.pluginHolder->shouldMuteInput;
    muteValue.addListener (this);
    // Applies the current mute state at once, showing the banner if input is already muted.
    inputMutedChanged ((bool) muteValue.getValue());
}

StandaloneFilterWindow::MainContentComponent::~MainContentComponent()
{
    // The holder outlives the content (the window destroys the content first), so the mute value
    // is still there to unregister from.
    owner.pluginHolder->shouldMuteInput.removeListener (this);

    if (editor != nullptr)
    {
        editor->removeComponentListener (this);

        // The processor is told its editor is going before the `unique_ptr` deletes it.
        if (auto* processor = owner.pluginHolder->getProcessor())
            processor->editorBeingDeleted (editor.get());

        editor = nullptr;
    }
}

void StandaloneFilterWindow::MainContentComponent::resized()
{
    auto r = getLocalBounds();

    // The banner takes `NotificationArea::height` from the top, and the editor gets the rest.
    if (shouldShowNotification)
        notification.setBounds (r.removeFromTop (NotificationArea::height));

    if (editor != nullptr)
    {
        // The editor may carry a transform, so the position is mapped through its inverse; for
        // example, a top-left of (0, 20) under a 2x scale becomes (0, 10).
        const auto newPos = r.getTopLeft().toFloat().transformedBy (editor->getTransform().inverted());

        // Resizable or constrained editors are stretched to the free space, clipped to the
        // constrainer's limits; other editors only move and keep their own size.
        if (editor->isResizable() || editor->getConstrainer() != nullptr)
        {
            auto editorBounds = juce::Rectangle<int> (r.getWidth(), r.getHeight());
            editorBounds = editorBounds.transformedBy (editor->getTransform().inverted());

            if (auto* constrainer = editor->getConstrainer())
            {
                auto limited = editorBounds;
                constrainer->checkBounds (limited, editor->getBounds(), {}, false, false, false, false);
                editorBounds = limited;
            }

            editor->setBounds (editorBounds.withPosition (newPos.roundToInt()));
        }
        else
        {
            editor->setTopLeftPosition (newPos.roundToInt());
        }
    }
}

void StandaloneFilterWindow::MainContentComponent::inputMutedChanged (bool newInputMutedValue)
{
    shouldShowNotification = newInputMutedValue;
    notification.setVisible (shouldShowNotification);

    if (editor == nullptr)
        return;

    const int extraHeight = shouldShowNotification ? NotificationArea::height : 0;
    const auto rect = getSizeToContainEditor();

    if (auto* constrainer = editor->getConstrainer())
    {
        const auto borders = owner.getContentComponentBorder();
        const int borderW = borders.getLeftAndRight(), borderH = borders.getTopAndBottom();
        // Window limits are the constrainer's limits plus the border and banner, with minimums of
        // at least 10. For example, a 4 by 6 border and a 200 by 100 minimum editor give 204 by
        // 106 plus the banner height.
        owner.setResizeLimits (juce::jmax (10, borderW + constrainer->getMinimumWidth()),
                               juce::jmax (10, borderH + constrainer->getMinimumHeight() + extraHeight),
                               borderW + constrainer->getMaximumWidth(),
                               borderH + constrainer->getMaximumHeight() + extraHeight);
    }

    // `resized` is called directly because `setSize` does not call it when the size stays the
    // same.
    setSize (rect.getWidth(), rect.getHeight() + extraHeight);
    resized();
}

void StandaloneFilterWindow::MainContentComponent::valueChanged (juce::Value& value)
{
    // Any change to the holder's mute value, wherever it is set, arrives here.
    inputMutedChanged ((bool) value.getValue());
}

void StandaloneFilterWindow::MainContentComponent::buttonClicked (juce::Button*)
{
    // Reached only from the banner's Settings button, the one button this content listens to.
    owner.pluginHolder->showAudioSettingsDialog();
}

void StandaloneFilterWindow::MainContentComponent::componentMovedOrResized (juce::Component&, bool, bool)
{
    if (editor == nullptr)
        return;

    const auto rect = getSizeToContainEditor();
    // Follows the editor's own resizes, adding the banner's height while it is shown.
    setSize (rect.getWidth(), rect.getHeight() + (shouldShowNotification ? NotificationArea::height : 0));
}

//==================================================================================================
StandaloneFilterWindow::MainContentComponent::NotificationArea::NotificationArea (juce::Button::Listener* listener)
    : notification ("notification", TRANS ("Audio input is muted to avoid feedback loop")),
      settingsButton (TRANS ("Settings..."))
{
    setOpaque (true);
    notification.setColour (juce::Label::textColourId, juce::Colours::black);
    settingsButton.addListener (listener);
    addAndMakeVisible (notification);
    addAndMakeVisible (settingsButton);
}

void StandaloneFilterWindow::MainContentComponent::NotificationArea::paint (juce::Graphics& g)
{
    auto r = getLocalBounds();
    // A 1 px line across the bottom in the darker colour, with the rest filled in the lighter one.
    g.setColour (juce::Colour (0xffb8860b));
    g.fillRect (r.removeFromBottom (1));
    g.setColour (juce::Colour (0xfffafad2));
    g.fillRect (r);
}

void StandaloneFilterWindow::MainContentComponent::NotificationArea::resized()
{
    auto r = getLocalBounds().reduced (5);
    // Inside a 5 px margin, the button takes 70 px at the right and the label gets the remainder.
    settingsButton.setBounds (r.removeFromRight (70));
    notification.setBounds (r);
}
