#pragma once

#include "ui/catalogue/HeadsetCollections.h"
#include "ui/catalogue/ProductCollection.h"
#include "ui/catalogue/StudioInfo.h"
#include "ui/editor/menus/HeadsetMenu.h"
#include "ui/toolkit/AttachedComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class AssetsLoader;
class HeadphoneResource;
class SonoveilAudioProcessor;
class StudioMenu;

namespace corvex
{
    class ApiHelper;
    class ComboBoxPersistenceManager;
}

/** Placeholders for the screens the editor owns that are not built yet. Each has the size its
    screen will have, a component ID, and the public members the editor shell reads or binds
    (the hide-button positions, the menus' layout flags, the controls the parameters are bound
    to). Nothing here is meant to stay: each is replaced by its screen, keeping these members.
    Message thread only. */
namespace sonoveil::standin
{
    /** The editor's view of the user list's notifications. */
    class UserInfoListener
    {
    public:
        virtual ~UserInfoListener() = default;
        virtual void userSelectionChanged (int index) = 0;
        virtual void userRequestedNewImage (int index) = 0;
        virtual void userRequestedRemoval (int index) = 0;
        virtual void userHasHRTFUpdate (int index) = 0;
        virtual void userHasSoftwareUpdate (int index) = 0;
        virtual void collapseOrExpandSelectedUser (int, bool) {}
    };

    /** A custom value control: holds its normalised value; a value set with `notify` reaches the
        listeners as one discrete user change. */
    class ValueControl : public AttachedComponent
    {
    public:
        explicit ValueControl (const juce::String& id);

        void setNormalizedValue (float value, bool notify) override;
        float getNormalizedValue() override { return value; }

        /** The value a reset restores (plain units of the bound parameter). */
        float defaultValue = 0.0f;

    private:
        float value = 0.0f;
    };

    /** A screen of fixed size with nothing on it. */
    class Screen : public juce::Component
    {
    public:
        Screen (const juce::String& id, int width, int height);
    };

    /** The user drop-down in the top-right corner: 287 wide, 63 high while closed. */
    class UserMenu : public juce::Component
    {
    public:
        UserMenu (const AssetsLoader&, corvex::ComboBoxPersistenceManager&, corvex::ApiHelper&, UserInfoListener&,
                  bool standalone);

        void setSelected (bool shouldBeOpen);

        ValueControl userList { "userList" };   // bound to "hrtfBankSlot"
        bool open = false;
        bool studioShown = true;
    };

    /** The guided tour: full size, hidden until played. */
    class TutorialManager : public Screen
    {
    public:
        TutorialManager (int editorHeight, int studioHeight, UserMenu&, ::HeadsetMenu&, ::StudioMenu&,
                         std::function<void()>& showAll, std::function<void()>& toggleControls);
    };
}
