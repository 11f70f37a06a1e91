#pragma once

#include "ui/menus/UserInfo.h"
#include "ui/toolkit/AttachedComponent.h"
#include "ui/toolkit/WhiteScrollBarLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class AssetsLoader;

namespace corvex
{
    class ComboBoxPersistenceManager;
}

/** The scrolling list of the stored users inside the open user menu, one `UserInfo` row per
    account-store record in store order. Bound to "hrtfBankSlot" (user index / 127): a value from
    the parameter selects a row exactly as a click does, and only a click (or a reload) writes the
    parameter back. Selecting also stores the bank's "lastSelectedPreset" and tells the owner (the
    editor). Rows are 267 wide at 28-pixel steps; the selected row opens a 124-pixel details area.

    The store is read through its copies and changed only through its locked operations. Message
    thread only. */
class UserInfoAccordion : public AttachedComponent,
                          public UserInfo::Listener
{
public:
    UserInfoAccordion (const AssetsLoader& loader, corvex::ComboBoxPersistenceManager& store, UserInfo::Listener& owner);
    ~UserInfoAccordion() override;

    /** Removes the users whose sign-in never finished (with more than one user stored), rebuilds
        the rows from the store and selects `selectedIndex`, writing "hrtfBankSlot". Nothing when
        the store holds no user. */
    void reloadUserData (int selectedIndex);

    /** Disables or enables every row and its buttons (while the editor waits for a check). */
    void setDisabled (bool disabled);

    /** Removes every user after the first whose record has no profile source yet (its generic
        "id" in generic mode, else its "img_id") and who is not a first-time user, except the user
        `userInOnboarding` names: a sign-in in progress has no profile source yet either. */
    void checkForUnfinishedUsers();

    void setNormalizedValue (float value, bool notify) override;
    float getNormalizedValue() override { return value; }

    void userSelectionChanged (int index) override;
    void userRequestedNewImage (int) override {}
    void userRequestedRemoval (int) override {}
    void userHasHRTFUpdate (int) override {}
    void userHasSoftwareUpdate (int) override {}
    void collapseOrExpandSelectedUser (int index, bool expanded) override;

    /** The index a normalised value selects. */
    static int indexFor (float normalisedValue) noexcept { return juce::roundToInt (normalisedValue * 127.0f); }

    const AssetsLoader& assetsLoader;
    juce::Viewport viewport;
    WhiteScrollBarLookAndFeel scrollBarLook;
    std::vector<std::unique_ptr<UserInfo>> rows;
    float value = -1.0f;
    corvex::ComboBoxPersistenceManager& store;
    UserInfo::Listener* ownerListener;

    /** The e-mail of the user an onboarding flow is serving (the owner installs it); that user is
        never removed as unfinished. Empty or unset: none. */
    std::function<juce::String()> userInOnboarding;

private:
    void rebuildRows();
    void layOutSelection (int selectedIndex);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserInfoAccordion)
};
