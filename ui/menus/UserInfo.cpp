/*
 * One row of the user list, with a clickable header and a details area holding the buttons for its
 * user. The constructor places the buttons but adds only New Image, and checkUserData then adds or
 * removes the update buttons from the record's status fields. The mouse handlers track hover and
 * press on the header alone, and mouseUp reports either a selection or a collapse/expand. Every
 * report, the buttons' included, goes through tellListeners, and paint draws the header from
 * getFillColor, the details background while selected and expanded, the name and a chevron that
 * turns over when open.
 */
#include "ui/menus/UserInfo.h"
#include "ui/menus/MenuLook.h"

#include "catalogue/CatalogueAssets.h"
#include "ui/toolkit/Fonts.h"

namespace
{
    constexpr int buttonWidth = 93, buttonHeight = 23, buttonY = 107;
    constexpr int leftButtonX = 19, rightButtonX = 135;

    const juce::Colour rowGrey (0xff282828);
    const juce::Colour otherOutline (0xff9a9a9b);

    /** The record offers a newer profile: the same rule as the store's status. */
    bool offersProfileUpdate (const corvex::UserData& u)
    {
        return (u.halvern_update_status_code == 200 && u.halvern_update_return_code != 4)
            || (u.img_id.isEmpty() && u.hrtf_requested == 1)
            || (u.isGenericMode && u.generic_hrtf_update_status_code == 200 && u.generic_hrtf_update_return_code == 1);
    }
}

UserInfo::UserInfo (const AssetsLoader& loader, int rowIndex)
    : chevron (CatalogueAssets::loadPath (loader, menuLook::chevronAssetId)),
      index (rowIndex)
{
    // Gives each row a distinct id, such as "userRow2" for index 2.
    setComponentID ("userRow" + juce::String (rowIndex));

    const auto place = [] (juce::TextButton& button, const char* id, int x, juce::LookAndFeel& look)
    {
        button.setComponentID (id);
        button.setBounds (x, buttonY, buttonWidth, buttonHeight);
        button.setLookAndFeel (&look);
    };

    place (newImageButton, "newImageButton", leftButtonX, newImageLook);
    // Update Profile takes the same slot as New Image; checkUserData removes New Image whenever it
    // adds this button, so the two never show together.
    place (updateProfileButton, "updateProfileButton", leftButtonX, updateLook);
    place (updateSoftwareButton, "updateSoftwareButton", rightButtonX, updateLook);
    addAndMakeVisible (newImageButton);

    newImageButton.onClick = [this] { tellListeners ([this] (Listener& l) { l.userRequestedNewImage (index); }); };
    updateProfileButton.onClick = [this] { tellListeners ([this] (Listener& l) { l.userHasHRTFUpdate (index); }); };
    updateSoftwareButton.onClick = [this] { tellListeners ([this] (Listener& l) { l.userHasSoftwareUpdate (index); }); };
}

UserInfo::~UserInfo()
{
    newImageButton.setLookAndFeel (nullptr);
    updateProfileButton.setLookAndFeel (nullptr);
    updateSoftwareButton.setLookAndFeel (nullptr);
}

template <typename Call>
void UserInfo::tellListeners (Call&& call)
{
    // A listener may rebuild the list, which destroys this row.
    const juce::Component::SafePointer<UserInfo> self (this);
    // The loop runs over a copy, so a listener that changes the list does not disturb it. The safe
    // pointer goes null when the row is deleted, which stops the remaining calls.
    const auto targets = listeners;

    for (auto* listener : targets)
    {
        if (self == nullptr)
            return;

        call (*listener);
    }
}

void UserInfo::checkUserData()
{
    if (user.software_update_status_code == 200 && user.software_update_return_code == 1)
        addAndMakeVisible (updateSoftwareButton);
    else
        removeChildComponent (&updateSoftwareButton);

    if (offersProfileUpdate (user))
    {
        // A forced download shows no profile button, and New Image stays as it was.
        if (user.force_download)
        {
            removeChildComponent (&updateProfileButton);
        }
        else
        {
            removeChildComponent (&newImageButton);
            addAndMakeVisible (updateProfileButton);
        }
    }
    else
    {
        removeChildComponent (&updateProfileButton);
    }

    // A generic profile has no ear photograph to replace.
    if (user.isGenericMode)
        newImageButton.setEnabled (false);
}

juce::Colour UserInfo::getFillColor() const
{
    // For example, a disabled, selected, hovered row gets the accent at 0.5. An enabled row that
    // is not selected gets the accent at 0.5 when hovered and black at 1 when pressed.
    const auto a1 = disabled ? 0.5f : 1.0f;
    const auto a2 = disabled ? 0.25f : 0.5f;

    switch (mouseState)
    {
        case hovering: return menuLook::accent.withAlpha (selected ? a1 : a2);
        case pressed:  return selected ? menuLook::accent.withAlpha (a2) : juce::Colours::black.withAlpha (a1);
        default:       return selected ? menuLook::accent.withAlpha (a1) : rowGrey.withAlpha (a1);
    }
}

void UserInfo::setHoverFrom (int y, bool alwaysRepaint)
{
    // Only the header hovers: y up to 26 counts, matching mouseDown, which ignores y above 26.
    const auto state = y < headerHeight + 1 ? hovering : normal;
    const auto changed = state != mouseState;
    mouseState = state;

    if (changed || alwaysRepaint)
        repaint();
}

void UserInfo::mouseMove (const juce::MouseEvent& e)
{
    if (! disabled)
        setHoverFrom (e.y, false);
}

void UserInfo::mouseEnter (const juce::MouseEvent& e)
{
    if (! disabled)
        setHoverFrom (e.y, true);
}

void UserInfo::mouseExit (const juce::MouseEvent&)
{
    if (disabled)
        return;

    mouseState = normal;
    repaint();
}

void UserInfo::mouseDown (const juce::MouseEvent& e)
{
    // Presses below the header, in the details area, leave the row's state alone; the buttons, as
    // children, get their own clicks.
    if (disabled || e.y > headerHeight)
        return;

    mouseState = pressed;
    repaint();
}

void UserInfo::mouseUp (const juce::MouseEvent& e)
{
    if (disabled || e.y > headerHeight)
        return;

    // Decided once: the first listener (the list) changes the selection.
    const auto wasSelected = selected;
    const auto wasExpanded = expanded;

    tellListeners ([this, wasSelected, wasExpanded] (Listener& l)
    {
        if (wasSelected)
            l.collapseOrExpandSelectedUser (index, wasExpanded);
        else
            l.userSelectionChanged (index);
    });
}

void UserInfo::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto a1 = disabled ? 0.5f : 1.0f;

    g.setColour (getFillColor());
    g.fillRect (0.0f, 0.0f, w, (float) headerHeight);

    if (! disabled && mouseState != normal)
    {
        // The outline stops 5 pixels short while the list's scroll bar shows, so its right edge
        // stays visible.
        const auto outlineWidth = scrollBar != nullptr && scrollBar->isVisible() ? w - 5.0f : w;
        g.setColour (selected ? juce::Colours::white : otherOutline);
        g.drawRect (0.0f, 0.0f, outlineWidth, (float) headerHeight, 1.0f);
    }

    if (selected && expanded)
    {
        g.setColour (juce::Colours::black.withAlpha (a1));
        // The details area is 124 pixels tall, under the 26-pixel header.
        g.fillRect (0.0f, (float) headerHeight, w, (float) detailsHeight);
    }

    const auto textColour = juce::Colours::white.withAlpha (a1);
    g.setColour (textColour);
    g.setFont (Corvex::getRegular (14.0f));
    g.drawText (user.profileName, juce::Rectangle<float> (19.0f, 5.0f, 180.0f, 16.0f), juce::Justification::centredLeft, true);

    if (! chevron.isEmpty())
    {
        auto shape = chevron;
        // The chevron is fitted into a 6-pixel box at 240.5,10, and when open it turns half a turn
        // about that box's centre, 243.5,13.
        shape.applyTransform (shape.getTransformToScaleToFit ({ 240.5f, 10.0f, 6.0f, 6.0f }, true));

        if (selected && expanded)
            shape.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi, 243.5f, 13.0f));

        g.fillPath (shape);
    }
}
