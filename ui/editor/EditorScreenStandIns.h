#pragma once

#include "ui/editor/menus/HeadsetMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class StudioMenu;
class UserMenu;

/** Placeholders for the screens the editor owns that are not built yet. Each has the size its
    screen will have, a component ID, and the public members the editor shell reads or binds.
    Nothing here is meant to stay: each is replaced by its screen, keeping these members.
    Message thread only. */
namespace sonoveil::standin
{
    /** A screen of fixed size with nothing on it. */
    class Screen : public juce::Component
    {
    public:
        Screen (const juce::String& id, int width, int height);
    };

    /** The guided tour: full size, hidden until played. */
    class TutorialManager : public Screen
    {
    public:
        TutorialManager (int editorHeight, int studioHeight, ::UserMenu&, ::HeadsetMenu&, ::StudioMenu&,
                         std::function<void()>& showAll, std::function<void()>& toggleControls);
    };
}
