#pragma once

#include "engine/EngineEvents.h"
#include "engine/SonoveilAudioProcessor.h"
#include "service/ApiHelper.h"
#include "catalogue/HeadsetCollections.h"
#include "ui/editor/DisabledStateLayer.h"
#include "ui/editor/MissingComponentsLayer.h"
#include "ui/onboarding/OnboardingManager.h"
#include "ui/onboarding/TutorialManager.h"
#include "ui/onboarding/UpdateNotices.h"
#include "ui/editor/StudioBackground.h"
#include "ui/studio/StudioMenu.h"
#include "ui/menus/HeadsetMenu.h"
#include "ui/menus/HeadsetUpdateMessage.h"
#include "ui/menus/UserMenu.h"
#include "ui/toolkit/ButtonLookAndFeels.h"
#include "ui/toolkit/ComboBoxAttachment.h"
#include "ui/toolkit/ComponentAttachment.h"
#include "ui/toolkit/ToggleAttachment.h"
#include "ui/toolkit/WhileShowing.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

/** The plug-in editor: the one window of the interface, 1000 pixels wide, in the VST3 plug-in
    and in the standalone application. It owns every screen by value, binds their controls to
    the processor's parameters, and listens to the account store and the service client while
    it lives.

    Its height follows the usable screen height: a screen under 960 pixels shows less of the
    480-pixel studio picture above the 320-pixel control strip, and at 836 or less the editor
    opens with the strip hidden. The two hide buttons cycle three layouts (everything; studio
    only; strip under the banner).

    Built and destroyed on the message thread (or with the message manager locked). Results of
    the service client's worker, the account store's saving thread and the audio thread reach it
    only through the processor's event hub, on the message thread; the dispatcher timer (500 ms)
    then handles them in a fixed order: status check, save, missing profile. */
class VantorAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public UserInfo::Listener,
                                   public corvex::OnboardingListener,
                                   public juce::FileDragAndDropTarget,
                                   public sonoveil::EngineEvents::Listener,
                                   private juce::Timer
{
public:
    explicit VantorAudioProcessorEditor (SonoveilAudioProcessor& processor);
    ~VantorAudioProcessorEditor() override;

    /** Builds the editor for the processor's editor factory. */
    static juce::AudioProcessorEditor* create (SonoveilAudioProcessor& processor);

    void paint (juce::Graphics&) override;

    // User list (message thread).
    void userSelectionChanged (int index) override;
    void userRequestedNewImage (int index) override;
    void userRequestedRemoval (int index) override;
    void userHasHRTFUpdate (int index) override;
    void userHasSoftwareUpdate (int index) override;

    // Onboarding (message thread).
    void presetsChanged (const juce::String& user, bool newProfileStored, bool noTutorial) override;

    // The engine's events (message thread, from the processor's hub).
    void statusCheckFinished() override;
    void headphoneListChanged() override;
    void headphoneLibrariesChecked() override;
    void presetsSaved (bool fileWritten) override;

    // No file dropped on the editor is ever taken.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** Shows or hides the control strip and resizes the editor; hiding it while the studio is
        hidden shows the studio first. */
    void showControls();

    /** Shows or hides the studio picture (the banner takes its place) and resizes the editor;
        hiding it while the strip is hidden shows the strip first. */
    void showStudio();

    /** Places the row of buttons on the studio picture for the current layout. */
    void updateButtonLocations();

    /** Takes keyboard focus away from every component under root, depth first. */
    static void disableAllButtonsKeyboardFocus (VantorAudioProcessorEditor& editor, juce::Component& root);

    /** Shows the strip, then the studio, where either is hidden. */
    void showControlsAndStudio();

    /** Closes the headphone and the user menu. */
    void closeMenus();

    /** Plays the guided tour from its first step with the user menu open, hiding the control
        strip first where the studio is too short for both ("Play Tutorial"). */
    void startTutorial();

    /** The tour a new user was due to see, started at the notice check. */
    void startPendingTutorial();

    /** What the tour's last step does: back to the Main tab, tour hidden, then the update
        notice the selected user still has to see. */
    void tutorialFinished();

    //==============================================================================================
    // The dispatcher (message thread).

    /** The first screen: onboarding, waiting layer or studio, as the stored users call for. */
    void makeOpeningDecision();

    /** Recalls the selected user's profile, or resumes an unfinished onboarding; then the
        notices. */
    void initializeForFTUI();

    void handleStatusCheck();
    void handlePresetsSaved();
    void handleHrtfMissing();

    /** The notices for the selected user; recalls its profile first. */
    void setOtherInfo();

    /** Recalls the profile of the user at `index` with processing suspended; false (and the
        processor's audio gate closed) when it cannot be loaded. */
    bool recallProfile (int index);

    void triggerUpdateAlert (const corvex::UserStatus& status, const corvex::UserData& user);

    /** The user asked whether a newer profile exists: waits for a status check. */
    void checkStatusForUpdate();

    /** Asks the service client for a status check of the selected user within 500 ms. */
    void requestStatusCheck();

    /** Busy: "+", "-", "Personalize" and the user list disabled while a check is awaited. */
    void setUserMenuBusy (bool busy);

    /** The selected user's index (the bank's "lastSelectedPreset", 0 when out of range) and
        record (empty without one). */
    int getSelectedIndex();
    corvex::UserData loadSelectedUser (int& index);

    /** The user an onboarding flow is serving right now; empty while none is. */
    juce::String userInOnboarding() const;

    /** The dispatcher timer runs: a result waits for its tick. */
    bool isDispatching() const { return isTimerRunning(); }

    //==============================================================================================
    // What the buttons of other screens do (message thread). The constructor installs each.

    /** "Update" of the forced notice and "Update Software" of the update notice: the selected
        user's download page; the update notice goes first, the forced one stays. */
    void openSoftwareDownload (bool fromUpdateNotice);

    /** "Update Profile": a forced profile download, or a check for a newer profile. */
    void updateProfile();

    /** "OK": ends the notice; for the removal question removes the selected user. */
    void confirmNotice();

    /** "Do Not Remind Me": marks the selected user's pending updates as shown. */
    void dismissUpdates();

    /** The notice's close cross; closing the removal question raises the notices it held back. */
    void cancelNotice();

    /** "+": a new sign-in. */
    void addUser();

    /** "-": asks whether to remove the selected user; notices wait until it is answered. */
    void askToRemoveSelectedUser();

    /** The update notice shows the removal question. */
    bool isRemovalQuestionOpen() const;

    /** "Personalize": back to the QR screen for the ear photograph, without the skip offer. */
    void resumeAtQrScreen();

    /** The error layer's "Begin": the selected user goes, and a new sign-in starts. */
    void signInAgain();

    /** The error layer's "Return": the selected user goes, and the first remaining one is
        selected and loaded. */
    void returnToStoredUsers();

    /** The headphone-list message's dismiss button: hidden in this and every later editor. */
    void dismissHeadphoneListMessage();

    /** The Headphones tab's bypass toggle: stores the flag, greys the EQ amount and shows the
        headphone menu's badge. */
    void headphoneBypassClicked();

    /** Removes the selected user from the store (and its profile files no other user names),
        saving in any case. */
    void removeSelectedUser();

    /** After a removal that leaves users: the first one selected, its profile loaded (the bank
        slot may not have changed, so nothing else loads it) and its status checked. */
    void selectFirstUserAfterRemoval();

    //==============================================================================================
    SonoveilAudioProcessor& audioProcessor;   // JUCE's base holds it too, as `processor` of a plain type
    juce::AudioProcessorValueTreeState& parameters;
    AssetsLoader& assetsLoader;
    corvex::ComboBoxPersistenceManager& accountStore;
    corvex::ApiHelper& apiHelper;
    CorvexStudios& studios;

    // Members in construction order.
    GrayButtonLookAndFeel hideButtonLook;

    const int screenHeight;
    const bool isSmallScreen;
    const int studioHeight;
    const int editorHeight;
    int buttonRowY = 0;

    juce::TextButton hideControlsButton { "Hide Controls" };
    bool controlsShown = true;
    juce::TextButton hideStudioButton { "Hide Studio" };
    bool studioShown = true;
    bool deferredOpening = false;
    bool suppressNotices = false;
    bool skipNextUserCheck = false;
    bool updateCheckRequested = false;
    bool tutorialPending = false;
    std::atomic<bool> lastSaveFailed { false };
    std::atomic<bool> statusCheckPending { false };
    std::atomic<bool> presetsSavedPending { false };
    std::atomic<bool> hrtfMissingPending { false };

    OnboardingManager onboarding;
    int lastUserIndex = -1;
    BrellicHeadsets headsetCatalogue;
    UpdatesInfoLayer updatesInfoLayer;
    ForceSoftwareUpdateLayer forceSoftwareUpdateLayer;
    HeadsetMenu headsetMenu;
    HeadsetUpdateMessage headsetUpdateMessage;
    UserMenu userMenu;
    StudioBackground studioBackground;
    StudioBanner studioBanner;
    StudioMenu studioMenu;
    DisabledStateLayer disabledStateLayer;
    MissingComponentsLayer missingComponentsLayer;

    // Parameter bindings: each pushes the parameter's value into its control as it is built.
    // All are the toolkit's: host automation reaches them without a lock or an allocation.
    ComponentAttachment masterGainAttachment;
    ComponentAttachment ambienceAttachment;
    std::unique_ptr<ComponentAttachment> headphoneModelAttachment;
    ComponentAttachment hrtfBankSlotAttachment;
    ComponentAttachment studioRoomAttachment;
    ComponentAttachment studioListRoomAttachment;
    ComboBoxAttachment surroundLayoutAttachment;
    ComponentAttachment balanceAttachment;
    ComponentAttachment hrtfIntensityAttachment;
    ToggleAttachment minimumPhaseAttachment;
    ComponentAttachment presetAmountAttachment;
    ToggleAttachment limiterBypassAttachment;
    ComponentAttachment limiterThresholdAttachment;
    ComponentAttachment limiterInputGainAttachment;
    ComponentAttachment outputLimiterThresholdAttachment;
    ComponentAttachment limiterReleaseAttachment;
    ToggleAttachment overloadProtectionAttachment;
    ToggleAttachment ambienceBypassAttachment;
    ToggleAttachment balanceBypassAttachment;

    // Polls the pointer while it exists: only while the editor shows.
    sonoveil::WhileShowing<juce::TooltipWindow> tooltipWindow { *this, [] { return std::make_unique<juce::TooltipWindow> (nullptr, 700); } };

    // While the editor is off screen (its window hidden or minimised) the meters do not poll and
    // the values other threads leave for the controls wait; they are applied the moment it shows.
    juce::SharedResourcePointer<sonoveil::detail::PendingValueTimer> pendingValues;
    bool closing = false;
    sonoveil::ShowingWatcher showingWatcher { *this, [this] (bool showing) { showingChanged (showing); } };

    std::function<void()> showAllCallback = [this] { showControlsAndStudio(); };
    std::function<void()> toggleControlsCallback = [this] { showControls(); };
    TutorialManager tutorial;

    /** The geometry of a usable screen height (all in pixels). */
    struct Geometry
    {
        int screenHeight;
        bool isSmallScreen;
        int studioHeight;
        int editorHeight;
    };

    static Geometry geometryFor (int usableScreenHeight);

private:
    /** How often the editor handles what its workers and the engine left for it. */
    static constexpr int dispatchIntervalMs = 500;

    VantorAudioProcessorEditor (SonoveilAudioProcessor& processor, const Geometry& geometry);

    void showingChanged (bool showing);

    void timerCallback() override;

    /** Puts the editor's handlers into the buttons of its screens, and takes them out again. */
    void installHandlers();
    void removeHandlers();

    /** Minimum Phase toggle and HRTF intensity slider from the loaded profile's data. */
    void updateProfileControls();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorAudioProcessorEditor)
};
