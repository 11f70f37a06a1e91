/*
 * Builds and runs the plug-in's single window. A geometry worked out from the usable screen height
 * fixes the studio and editor heights before any member exists, because the screens take those
 * heights in their constructors. The constructor places the studio picture, hide buttons, control
 * strip and menus, binds controls to parameters, links screens through callbacks and registers
 * with the processor's event hub. The destructor undoes each registration, because the processor's
 * objects outlive the editor. showControls and showStudio each flip one flag, show the other part
 * when needed, then re-place the button row and resize the window.
 */
#include "ui/editor/VantorAudioProcessorEditor.h"

#include "ui/toolkit/platform/ScreenHeight.h"

namespace
{
    constexpr int editorWidth = 1000;
    constexpr int controlStripHeight = 320;
    constexpr int fullStudioHeight = 480;
    constexpr int smallestStudioHeight = 160;
    constexpr int smallScreenLimit = 960;              // screens below this show less of the studio
    constexpr int largestStudioHeightWithStrip = 356;  // at or below it a small screen opens without the strip
    constexpr int bannerHeight = 102;
    constexpr int hiddenStudioMenuHeightLimit = 422;
    constexpr int hideControlsWidth = 79, hideStudioWidth = 70, hideButtonHeight = 23;
    constexpr int hideButtonRowOffset = 36;            // above the studio picture's bottom edge
    constexpr int studioOnlyButtonRowY = 444;
    constexpr int bannerButtonRowY = 72;
    constexpr int loneButtonX = 462;
    constexpr int watchVideoGap = 10;
    constexpr int tourStudioLimit = 320;               // a shorter studio plays the tour without the strip
}

// Screens of 960 pixels or more get the full 480-pixel studio. A smaller screen gives the studio
// what is left after 480 pixels, but never under 160: 900 gives 420 (editor 740), and 600 gives
// 120, raised to 160 (editor 480).
VantorAudioProcessorEditor::Geometry VantorAudioProcessorEditor::geometryFor (int usableScreenHeight)
{
    Geometry g;
    g.screenHeight = usableScreenHeight;
    g.isSmallScreen = usableScreenHeight < smallScreenLimit;
    g.studioHeight = ! g.isSmallScreen ? fullStudioHeight
                   : usableScreenHeight - fullStudioHeight > smallestStudioHeight - 1 ? usableScreenHeight - fullStudioHeight
                                                                                   : smallestStudioHeight;
    g.editorHeight = g.studioHeight + controlStripHeight;
    return g;
}

juce::AudioProcessorEditor* VantorAudioProcessorEditor::create (SonoveilAudioProcessor& p)
{
    return new VantorAudioProcessorEditor (p);
}

// Delegates so the geometry is computed once, before the const height members and every screen
// constructor in the initialiser list need it.
VantorAudioProcessorEditor::VantorAudioProcessorEditor (SonoveilAudioProcessor& p)
    : VantorAudioProcessorEditor (p, geometryFor (sonoveil::platform::getUsableScreenHeight()))
{
}

// Initialisers run in the header's declaration order. Each attachment is built after the control
// it binds and pushes the parameter's value into it. The tutorial receives the two callbacks
// already constructed above it.
VantorAudioProcessorEditor::VantorAudioProcessorEditor (SonoveilAudioProcessor& p, const Geometry& geometry)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p),
      parameters (p.parameters),
      assetsLoader (p.renderer.assetsLoader),
      accountStore (p.renderer.userBank),
      apiHelper (p.apiHelper),
      studios (p.studios),
      screenHeight (geometry.screenHeight),
      isSmallScreen (geometry.isSmallScreen),
      studioHeight (geometry.studioHeight),
      editorHeight (geometry.editorHeight),
      onboarding (assetsLoader, editorHeight, accountStore, audioProcessor),
      headsetCatalogue (assetsLoader),
      updatesInfoLayer (editorHeight),
      forceSoftwareUpdateLayer (editorHeight),
      headsetMenu (assetsLoader, headsetCatalogue, studioHeight),
      userMenu (assetsLoader, accountStore, *this, p.wrapperType == juce::AudioProcessor::wrapperType_Standalone),
      studioBackground (audioProcessor, studioHeight, hideControlsButton, hideStudioButton),
      studioBanner (assetsLoader),
      studioMenu (audioProcessor, assetsLoader, studios, studioBackground.pageControl),
      disabledStateLayer (assetsLoader, editorHeight),
      missingComponentsLayer (assetsLoader, editorHeight),
      masterGainAttachment (parameters, "masterGain", studioMenu.outputMeter.gainSlider),
      ambienceAttachment (parameters, "ambience", studioMenu.mainTab.ambienceSlider),
      hrtfBankSlotAttachment (parameters, "hrtfBankSlot", userMenu.userList),
      studioRoomAttachment (parameters, "room", studioBackground),
      studioListRoomAttachment (parameters, "room", studioMenu.studioList),
      surroundLayoutAttachment (*parameters.getParameter ("surroundLayout"), studioMenu.mainTab.layoutComboBox),
      balanceAttachment (parameters, "lrBalance", studioMenu.settingsTab.balanceSlider),
      hrtfIntensityAttachment (parameters, "hrtfIntensity", studioMenu.settingsTab.hrtfIntensitySlider),
      minimumPhaseAttachment (*parameters.getParameter ("minimumPhase"), studioMenu.settingsTab.minimumPhaseToggle),
      presetAmountAttachment (parameters, "presetAmount", studioMenu.headphonesTab.presetAmountSlider),
      limiterBypassAttachment (*parameters.getParameter ("pklLimiterBypass"), studioMenu.tabBar.toggleButton),
      limiterThresholdAttachment (parameters, "pklLimiterThreshold", studioMenu.limiterTab.limiterThresholdSlider),
      limiterInputGainAttachment (parameters, "pklLimiterInputGain", studioMenu.limiterTab.limiterInputGainSlider),
      outputLimiterThresholdAttachment (parameters, "pklOutputLimiterThreshold", studioMenu.limiterTab.outputCeilingSlider),
      limiterReleaseAttachment (parameters, "pklLimiterRelease", studioMenu.limiterTab.limiterReleaseSlider),
      overloadProtectionAttachment (*parameters.getParameter ("pklLimiterOverloadProtection"), studioMenu.limiterTab.overloadProtectionToggle),
      ambienceBypassAttachment (*parameters.getParameter ("ambienceBypass"), studioMenu.mainTab.ambienceToggle),
      balanceBypassAttachment (*parameters.getParameter ("lrBalanceBypass"), studioMenu.settingsTab.balanceToggle),
      tutorial (editorHeight, studioHeight, userMenu, headsetMenu, studioMenu, showAllCallback, toggleControlsCallback)
{
    setComponentID ("editor");

    setSize (editorWidth, editorHeight);

    // A click anywhere on the picture closes both menus; the loudspeaker pages belong to the
    // processor's catalogue and get the same function (taken back by the destructor).
    addAndMakeVisible (studioBackground);
    studioBackground.onClick = [this] { closeMenus(); };
    for (auto* studio : studios.getCollection())
        if (! studio->speakerPages.empty())
            studio->speakerPages.front()->onClick = studioBackground.onClick;

    addChildComponent (studioBanner);
    studioBanner.onClick = [this] { closeMenus(); };

    hideControlsButton.setComponentID ("hideControlsButton");
    // The row starts 36 pixels above the studio's bottom: 444 for a 480-pixel studio, the same row
    // studioOnlyButtonRowY uses.
    hideControlsButton.setBounds (studioBackground.hideControlsX, studioHeight - hideButtonRowOffset, hideControlsWidth, hideButtonHeight);
    hideControlsButton.setLookAndFeel (&hideButtonLook);
    hideControlsButton.onClick = [this] { showControls(); };
    addAndMakeVisible (hideControlsButton);

    hideStudioButton.setComponentID ("hideStudioButton");
    hideStudioButton.setBounds (studioBackground.hideStudioX, studioHeight - hideButtonRowOffset, hideStudioWidth, hideButtonHeight);
    hideStudioButton.setLookAndFeel (&hideButtonLook);
    hideStudioButton.onClick = [this] { showStudio(); };
    addAndMakeVisible (hideStudioButton);

    // Focus is taken only from the children present at this point; screens added further down are
    // not walked by this call.
    updateButtonLocations();
    disableAllButtonsKeyboardFocus (*this, *this);

    addChildComponent (onboarding);
    onboarding.setBounds (0, 0, editorWidth, editorHeight);
    onboarding.setAlwaysOnTop (true);
    onboarding.listener = this;
    onboarding.downloadScreenListener = this;

    addAndMakeVisible (studioMenu);
    studioMenu.setTopLeftPosition (0, studioHeight);
    studioMenu.outputMeter.processor = &audioProcessor;
    // The meters count as covered while onboarding shows; the inputs tab shares the same test.
    studioMenu.outputMeter.isCovered = [this] { return onboarding.isVisible(); };
    studioMenu.outputMeter.startTimer (StereoDecibelMeter::pollIntervalMs);
    studioMenu.inputsTab.isCovered = studioMenu.outputMeter.isCovered;

    addAndMakeVisible (headsetMenu);
    headsetMenu.setTopLeftPosition (0, 0);

    // "headphoneModel" is bound before the list the service gave is applied, so the list keeps
    // the stored model rather than choosing its default on the way. The strip listens only after
    // both, and loads the shown model's EQ only when the renderer does not hold it yet.
    headphoneModelAttachment = std::make_unique<ComponentAttachment> (parameters, "headphoneModel", headsetMenu.list);
    const auto headphoneList = apiHelper.getHeadphoneResource();
    headsetMenu.list.update (headphoneList, headsetMenu.searchBar);
    studioMenu.settingsTab.hrtfIntensitySlider.setDefaultValue ((float) headphoneList.clarity_default);
    headsetMenu.addListener (&studioMenu);   // a chosen model's EQ is applied by the strip

    // Without a chosen row the strip shows no model here.
    if (headsetMenu.chosenRow != nullptr)
        studioMenu.showHeadset (headsetMenu.chosenRow->modelIndex);

    headsetUpdateMessage.setComponentID ("headsetUpdateMessage");
    addChildComponent (headsetUpdateMessage);

    // Before the bypass toggle takes the processor's flag: with the bypass on, its handler runs
    // once now and greys the EQ amount.
    installHandlers();
    studioMenu.headphonesTab.headphonesBypassToggle.setToggleState (audioProcessor.headphoneBypass.load(), juce::sendNotification);

    if (! accountStore.isHeadphonesMessageDismissed())
        headsetUpdateMessage.update (headphoneList);

    addChildComponent (disabledStateLayer);
    addAndMakeVisible (userMenu);
    userMenu.userList.userInOnboarding = [this] { return userInOnboarding(); };

    // showControls toggles, so from the initial shown state this hides the strip and sizes the
    // editor to 480. An 800-pixel screen, for example, gives a 320-pixel studio, at or below 356,
    // and opens this way.
    if (isSmallScreen && studioHeight <= largestStudioHeightWithStrip)
        showControls();

    updatesInfoLayer.setComponentID ("updatesInfoLayer");
    forceSoftwareUpdateLayer.setComponentID ("forceSoftwareUpdateLayer");
    addChildComponent (updatesInfoLayer);
    addChildComponent (forceSoftwareUpdateLayer);

    // Results of workers, the saving thread and the audio thread come through the processor's
    // hub, which is then the service client's status-check listener.
    audioProcessor.events.addListener (this);

    makeOpeningDecision();

    addChildComponent (missingComponentsLayer);
    addChildComponent (tutorial);
    tutorial.loadImages (assetsLoader);

    // The pointer is set before the listener, because comboBoxChanged returns early without it.
    // The direct call then marks the speakers for the selection the attachment has already set.
    studioBackground.layoutComboBox = &studioMenu.mainTab.layoutComboBox;
    studioMenu.mainTab.layoutComboBox.addListener (&studioBackground);
    studioBackground.comboBoxChanged (&studioMenu.mainTab.layoutComboBox);

    studioMenu.mainTab.setStudioIndex (studioMenu.studioList.currentStudioIndex);
}

void VantorAudioProcessorEditor::showingChanged (bool showing)
{
    // Once the destructor has set closing, visibility changes neither touch pendingValues nor
    // restart timers.
    if (closing)
        return;

    pendingValues->setViewShowing (this, showing);
    auto& meter = studioMenu.outputMeter;
    auto& inputs = studioMenu.inputsTab;

    if (showing)
    {
        meter.startTimer (StereoDecibelMeter::pollIntervalMs);

        // The inputs tab polls only while it is the visible tab.
        if (inputs.isVisible())
            inputs.startTimer (StudioMenuInputsTab::pollIntervalMs);
    }
    else
    {
        meter.stopTimer();
        inputs.stopTimer();
    }
}

VantorAudioProcessorEditor::~VantorAudioProcessorEditor()
{
    // Set before anything else, so a visibility change raised during teardown is ignored by
    // showingChanged.
    closing = true;
    pendingValues->forgetView (this);
    // The dispatcher timer stops first, so no tick handles results while listeners are being
    // removed.
    stopTimer();
    headsetMenu.removeListener (&studioMenu);
    studioMenu.outputMeter.stopTimer();
    studioMenu.studioList.stopTimer();

    // The hub calls its listeners on the message thread only: once removed here, no call into
    // this editor can come, not even for an event raised before.
    audioProcessor.events.removeListener (this);
    // Onboarding and the user list are members destroyed after this body, so their hooks into the
    // editor are cleared here.
    onboarding.listener = nullptr;
    onboarding.downloadScreenListener = nullptr;
    userMenu.userList.userInOnboarding = nullptr;
    removeHandlers();

    hideControlsButton.setLookAndFeel (nullptr);
    hideStudioButton.setLookAndFeel (nullptr);

    // The layout combo box belongs to the control strip, which is destroyed before the studio
    // picture that listens to it.
    studioMenu.mainTab.layoutComboBox.removeListener (&studioBackground);
    // Cleared so the studio picture's destructor skips removeListener on a box that is already
    // destroyed.
    studioBackground.layoutComboBox = nullptr;

    // The processor's loudspeaker pages outlive this editor.
    for (auto* studio : studios.getCollection())
        if (! studio->speakerPages.empty())
            studio->speakerPages.front()->onClick = nullptr;
}

void VantorAudioProcessorEditor::paint (juce::Graphics&)
{
    // Every pixel belongs to a child.
}

//==================================================================================================
void VantorAudioProcessorEditor::showControlsAndStudio()
{
    // Both methods toggle, so each runs only for a part that is hidden; calling one for a shown
    // part would hide it.
    if (! controlsShown)
        showControls();

    if (! studioShown)
        showStudio();
}

void VantorAudioProcessorEditor::closeMenus()
{
    headsetMenu.setSelected (false);
    userMenu.setSelected (false);
}

void VantorAudioProcessorEditor::startTutorial()
{
    // A studio under 320 pixels plays the tour without the strip: a 780-pixel screen gives 300 and
    // hides it. The toggle runs only while the strip is shown.
    if (studioHeight < tourStudioLimit && controlsShown)
        showControls();

    headsetMenu.setSelected (false);
    userMenu.setSelected (true);
    tutorial.setVisible (true);
    tutorial.page1.setVisible (true);
}

void VantorAudioProcessorEditor::showControls()
{
    // Flipped first. A nested showStudio from here always shows the studio, and that branch never
    // calls back, so the two methods cannot loop.
    controlsShown = ! controlsShown;

    headsetMenu.controlsShown = controlsShown;
    // Re-applies the menu's current open state so it lays itself out for the new mode.
    headsetMenu.setSelected (headsetMenu.open);

    hideControlsButton.setButtonText (controlsShown ? "Hide Controls" : "Show Controls");
    hideControlsButton.setSize (hideControlsWidth, hideButtonHeight);

    if (controlsShown)
    {
        studioMenu.setVisible (true);
    }
    else
    {
        if (! studioShown)
            showStudio();

        studioMenu.setVisible (false);
    }

    updateButtonLocations();
    // With the strip hidden only the 480-pixel studio remains. A nested showStudio has already
    // resized the window, and this later call decides the final size.
    setSize (editorWidth, controlsShown ? editorHeight : fullStudioHeight);
    repaint();
}

void VantorAudioProcessorEditor::showStudio()
{
    studioShown = ! studioShown;

    // The headphone menu may reach 480 pixels over the studio, or 422, the banner plus strip, when
    // the studio is hidden.
    headsetMenu.heightLimit = studioShown ? fullStudioHeight : hiddenStudioMenuHeightLimit;
    headsetMenu.studioShown = studioShown;
    headsetMenu.setSelected (headsetMenu.open);

    userMenu.studioShown = studioShown;
    userMenu.setSelected (userMenu.open);

    hideStudioButton.setButtonText (studioShown ? "Hide Studio" : "Show Studio");

    if (studioShown)
    {
        studioBackground.setVisible (true);
    }
    else
    {
        if (! controlsShown)
            showControls();

        studioBackground.setVisible (false);
    }

    studioBanner.setVisible (! studioShown);
    // The strip sits under the studio or, with the studio hidden, directly under the 102-pixel
    // banner.
    studioMenu.setTopLeftPosition (0, studioShown ? studioHeight : bannerHeight);

    updateButtonLocations();
    // Banner plus strip is 102 + 320 = 422 pixels.
    setSize (editorWidth, studioShown ? editorHeight : bannerHeight + controlStripHeight);
    repaint();
}

void VantorAudioProcessorEditor::updateButtonLocations()
{
    // With one part hidden, the button that would hide the other is hidden too, so the buttons
    // never reach a state with both parts hidden.
    hideControlsButton.setVisible (studioShown);
    hideStudioButton.setVisible (controlsShown);

    // Both shown: 36 pixels above the studio's bottom; studio only: 444; strip under the banner:
    // 72.
    buttonRowY = controlsShown && studioShown ? studioHeight - hideButtonRowOffset
               : studioShown                  ? studioOnlyButtonRowY
                                              : bannerButtonRowY;

    auto& pageControl = studioBackground.pageControl;

    // With studio only and the selector hidden, the hide-studio button is invisible, so the
    // hide-controls button stands alone at 462.
    hideControlsButton.setTopLeftPosition (hideStudioButton.isVisible() || pageControl.isVisible() ? studioBackground.hideControlsX
                                                                                                    : loneButtonX,
                                           buttonRowY);
    // Under the banner only the hide-studio button shows, so it goes to 462.
    hideStudioButton.setTopLeftPosition (hideControlsButton.isVisible() ? studioBackground.hideStudioX : loneButtonX, buttonRowY);

    // The selector keeps its x and moves to the row; the video button follows 10 pixels right of
    // it.
    pageControl.setTopLeftPosition (pageControl.getX(), buttonRowY);
    studioBackground.watchVideoButton.setTopLeftPosition (pageControl.getRight() + watchVideoGap, buttonRowY);
}

void VantorAudioProcessorEditor::disableAllButtonsKeyboardFocus (VantorAudioProcessorEditor& editor, juce::Component& root)
{
    // Depth first over every descendant present at the call; components added later keep their
    // focus settings.
    for (auto* child : root.getChildren())
    {
        child->setWantsKeyboardFocus (false);
        child->setMouseClickGrabsKeyboardFocus (false);
        disableAllButtonsKeyboardFocus (editor, *child);
    }
}

bool VantorAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray&) { return false; }
void VantorAudioProcessorEditor::filesDropped (const juce::StringArray&, int, int) {}
