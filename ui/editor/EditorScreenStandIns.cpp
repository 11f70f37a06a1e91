#include "ui/editor/EditorScreenStandIns.h"

#include "engine/SonoveilAudioProcessor.h"

namespace sonoveil::standin
{
ValueControl::ValueControl (const juce::String& id)
{
    setComponentID (id);
}

void ValueControl::setNormalizedValue (float newValue, bool notify)
{
    value = newValue;
    repaint();

    if (notify)
        notifyValueChanged (newValue, true);
}

Screen::Screen (const juce::String& id, int width, int height)
{
    setComponentID (id);
    setSize (width, height);
}

//==================================================================================================
UserMenu::UserMenu (const AssetsLoader&, corvex::ComboBoxPersistenceManager&, corvex::ApiHelper&, UserInfoListener&, bool)
{
    setComponentID ("userMenu");
    addChildComponent (userList);
    setBounds (713, 0, 287, 63);
}

void UserMenu::setSelected (bool shouldBeOpen)
{
    open = shouldBeOpen;
    setSize (287, open ? (studioShown ? 480 : 422) : 63);
    userList.setBounds (0, 63, 287, juce::jmax (getHeight() - 63, 0));
    userList.setVisible (open);
}

TutorialManager::TutorialManager (int editorHeight, int, UserMenu&, ::HeadsetMenu&, ::StudioMenu&, std::function<void()>&,
                                  std::function<void()>&)
    : Screen ("tutorial", 1000, editorHeight)
{
}
}
