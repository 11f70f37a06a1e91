#pragma once

#include "service/UserData.h"
#include "ui/menus/UserInfoAccordion.h"
#include "ui/toolkit/ButtonLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

class AssetsLoader;

namespace corvex
{
    class ComboBoxPersistenceManager;
}

/** The user drop-down in the editor's top-right corner, 281 wide at x 719. Closed, a 63-pixel
    header with the user icon, the chevron and, as the selected user calls for it, the user's
    name, a "Personalize" button and an "UPDATE AVAILABLE" badge. Open, the user list with "+" and
    "-" above it and a footer with "Help", "Email Support", "Play Tutorial", the maker's logo and
    the version line. It decides only its geometry and drawing: the editor installs the actions
    of "+", "-", "Personalize" and "Play Tutorial" and keeps the header up to date. Links open
    through the platform's link opener. Message thread only. */
class UserMenu : public juce::Component,
                 public juce::Button::Listener
{
public:
    static constexpr int x = 719;
    static constexpr int width = 281;
    static constexpr int closedHeight = 63;
    static constexpr int openHeight = 461;
    static constexpr int openHeightWithoutStudio = 422;

    /** `standalone`: the program runs as the standalone application (the support link says so). */
    UserMenu (const AssetsLoader& loader, corvex::ComboBoxPersistenceManager& store, UserInfo::Listener& owner,
              bool standalone);
    ~UserMenu() override;

    /** Opens or closes the menu and lays the open menu out for `studioShown`. */
    void setSelected (bool shouldBeOpen);

    /** The header's user: the name up to its first "@", whether an update is available, and
        whether "Personalize" shows (the user is on the generic profile). */
    void setSelectedUser (const juce::String& email, bool updateAvailable, bool showPersonalize);

    /** A press in the header (y up to 63) toggles the menu. */
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** The buttons act through their `onClick`. */
    void buttonClicked (juce::Button*) override {}

    /** The addresses the footer opens. */
    static juce::String getWebSiteAddress();
    static juce::String getHelpPageAddress();

    juce::Image logo;
    juce::ImageButton logoButton { "SabrelLogoButton" };
    juce::Path userIcon;
    juce::Path chevron;
    bool busy = false;
    bool open = false;
    bool studioShown = true;
    bool updateAvailable = false;
    bool showPersonalize = true;
    const bool standalone;
    YellowBlackButtonLookAndFeel personalizeLook { 11.5f };
    LightGrayButtonWithLargerTextLookAndFeel plusMinusLook;
    BlueButtonLookAndFeel footerLook { 11.5f, 10.0f };
    juce::String shownName;
    juce::TextButton helpButton { "Help" };
    juce::TextButton emailSupportButton { BlueButtonLookAndFeel::emailSupportText };
    corvex::UserData currentUser;
    int nameWidth = 0;
    int badgeWidth = 0;
    int badgeX = 0;
    juce::TextButton minusButton { "-" };
    juce::TextButton plusButton { "+" };
    UserInfoAccordion userList;
    juce::TextButton playTutorialButton { "Play Tutorial" };
    juce::TextButton personalizeButton { "Personalize" };

private:
    corvex::ComboBoxPersistenceManager& store;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserMenu)
};
