#pragma once

#include "service/UserData.h"
#include "ui/toolkit/ButtonLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class AssetsLoader;

/** One row of the user list: the stored user's e-mail in a 26-pixel header and, while the row is
    the selected one and expanded, a 124-pixel details area with the buttons that act on that user
    ("New Image", "Update Profile", "Update Software"). Clicks are told to the row's listeners
    (the list and the editor); the row decides nothing itself. Message thread only. */
class UserInfo : public juce::Component
{
public:
    /** Told what the user does with the rows (message thread). */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A click on the header of a row that is not selected. */
        virtual void userSelectionChanged (int index) = 0;
        virtual void userRequestedNewImage (int index) = 0;

        /** Raised by no control of the list: users are removed through the user menu. */
        virtual void userRequestedRemoval (int index) = 0;
        virtual void userHasHRTFUpdate (int index) = 0;
        virtual void userHasSoftwareUpdate (int index) = 0;

        /** A click on the selected row's header, with the row's expanded state before it. */
        virtual void collapseOrExpandSelectedUser (int rowIndex, bool wasExpanded) { juce::ignoreUnused (rowIndex, wasExpanded); }
    };

    enum MouseState { hovering = 0, pressed = 1, normal = 2 };

    static constexpr int width = 267;
    static constexpr int headerHeight = 26;
    static constexpr int detailsHeight = 124;
    static constexpr int rowStep = 28;

    UserInfo (const AssetsLoader& loader, int index);
    ~UserInfo() override;

    /** Shows, removes and disables the buttons the record calls for. Never re-adds "New Image"
        and never enables a button: `UserInfoAccordion::setDisabled` does that. */
    void checkUserData();

    juce::Colour getFillColor() const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    juce::Path chevron;
    const int index;
    corvex::UserData user;
    bool disabled = false;
    bool selected = false;
    bool expanded = false;
    LightGrayButtonLookAndFeel newImageLook;
    YellowButtonLookAndFeel updateLook;
    juce::TextButton newImageButton { "New Image" };
    juce::TextButton updateProfileButton { "Update Profile" };
    juce::TextButton updateSoftwareButton { "Update Software" };
    juce::ScrollBar* scrollBar = nullptr;   // the list viewport's, not owned
    std::vector<Listener*> listeners;       // the list, then the editor; not owned
    int mouseState = normal;

private:
    void setHoverFrom (int y, bool alwaysRepaint);

    template <typename Call>
    void tellListeners (Call&& call);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserInfo)
};
