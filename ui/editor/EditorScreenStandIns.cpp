/*
 * Defines the placeholder screens. Screen only sets its ID and size, while TutorialManager ignores
 * its other arguments and becomes a 1000-wide screen with the ID "tutorial" and the editor's
 * height.
 */
#include "ui/editor/EditorScreenStandIns.h"

namespace sonoveil::standin
{
Screen::Screen (const juce::String& id, int width, int height)
{
    setComponentID (id);
    setSize (width, height);
}

//==================================================================================================
TutorialManager::TutorialManager (int editorHeight, int, ::UserMenu&, ::HeadsetMenu&, ::StudioMenu&, std::function<void()>&,
                                  std::function<void()>&)
    : Screen ("tutorial", 1000, editorHeight)
{
}
}
