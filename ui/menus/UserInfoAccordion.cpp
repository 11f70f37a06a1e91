/*
 * Keeps one UserInfo row per stored user inside a viewport it owns and turns a normalised value
 * (index / 127) into a selected row. Selection goes through setNormalizedValue: it writes the
 * store's selected index, tells the owner listener, lays the rows out so the selected one opens
 * its details area, and can then report the value back. Each row also reports to this accordion,
 * so a click comes back into setNormalizedValue. reloadUserData prunes unfinished users, rebuilds
 * the rows and selects one again.
 */
#include "ui/menus/UserInfoAccordion.h"
#include "ui/menus/MenuLook.h"

#include "service/ComboBoxPersistenceManager.h"

UserInfoAccordion::UserInfoAccordion (const AssetsLoader& loader, corvex::ComboBoxPersistenceManager& accountStore,
                                      UserInfo::Listener& owner)
    : assetsLoader (loader), store (accountStore), ownerListener (&owner)
{
    setComponentID ("userList");
    viewport.setComponentID ("userListViewport");
    // Passing false means the viewport does not delete this component, which owns the viewport as
    // a member.
    viewport.setViewedComponent (this, false);
    viewport.setScrollBarsShown (true, false, true, false);
    viewport.setScrollBarThickness (menuLook::scrollBarThickness);
    // The scroll bar points at the scrollBarLook member, so the destructor has to clear that
    // pointer.
    viewport.getVerticalScrollBar().setLookAndFeel (&scrollBarLook);

    // The rows are there before "hrtfBankSlot" is bound, so its first value selects one.
    rebuildRows();
}

UserInfoAccordion::~UserInfoAccordion()
{
    // scrollBarLook is declared after viewport, so it is destroyed first; clearing the
    // look-and-feel here keeps the scroll bar from pointing at it.
    viewport.getVerticalScrollBar().setLookAndFeel (nullptr);
    // Detaching here stops the viewport from still pointing at this half-destroyed component while
    // it is torn down.
    viewport.setViewedComponent (nullptr, false);
}

void UserInfoAccordion::rebuildRows()
{
    // Each row is detached before clear() lets its unique_ptr delete it.
    for (auto& row : rows)
        removeChildComponent (row.get());

    rows.clear();

    const auto names = store.getUserNames();
    const auto n = (int) names.size();

    for (int j = 0; j < n; ++j)
    {
        // A row's index is its position in store order, and its data is loaded from the store by
        // that index.
        auto row = std::make_unique<UserInfo> (assetsLoader, j);
        // A row's events reach both this accordion, which lays the rows out, and the owner.
        row->listeners = { this, ownerListener };
        row->scrollBar = &viewport.getVerticalScrollBar();
        store.loadData (j, row->user);
        row->checkUserData();
        // Every row starts collapsed at header height, one step per index: row 3 sits at y 3 * 28
        // = 84.
        row->setBounds (0, UserInfo::rowStep * j, UserInfo::width, UserInfo::headerHeight);
        addAndMakeVisible (*row);
        rows.push_back (std::move (row));
    }

    // The height keeps room for one open details area, so with 3 users it is 3 * 28 + 124 = 208.
    setSize (UserInfo::width, UserInfo::rowStep * n + UserInfo::detailsHeight);
}

void UserInfoAccordion::reloadUserData (int selectedIndex)
{
    // With an empty store nothing is pruned or rebuilt, and the existing rows stay.
    if (store.getUserNames().empty())
        return;

    // Pruning comes before the rebuild so that removed users get no row.
    checkForUnfinishedUsers();
    rebuildRows();
    // Index 5 becomes 5 / 127 ≈ 0.0394; indexFor multiplies by 127 and rounds, which gives 5
    // again.
    setNormalizedValue ((float) selectedIndex / 127.0f, true);
}

void UserInfoAccordion::checkForUnfinishedUsers()
{
    // An unset callback is treated the same as an empty name: no user is spared.
    const auto keep = userInOnboarding != nullptr ? userInOnboarding() : juce::String();

    store.removeUsersAfterFirst ([&keep] (const corvex::UserData& user)
    {
        const auto& profileSource = user.isGenericMode ? user.id : user.img_id;
        // The predicate is true (remove) only for a user who is not first-time, has no profile
        // source, and is not the onboarding user.
        return ! user.isFirstTimeUser && profileSource.isEmpty() && (keep.isEmpty() || user.profileName != keep);
    });
}

void UserInfoAccordion::setNormalizedValue (float newValue, bool notify)
{
    // The value is stored even when no row matches, so getNormalizedValue returns the last value
    // that was set.
    value = newValue;

    if (rows.empty())
        return;

    // A value of 0.5 gives 63.5, which rounds to 64; with fewer rows than that, the next check
    // drops it.
    const auto i = indexFor (newValue);

    if (i < 0 || i >= (int) rows.size())
        return;

    store.setSelectedIndex (i);

    // A change from the host or a state restore reaches the editor as a click does.
    const juce::Component::SafePointer<UserInfoAccordion> self (this);

    // The owner's handler runs before the layout step; the safe pointer taken above tells the
    // method whether the handler deleted this component.
    if (ownerListener != nullptr)
        ownerListener->userSelectionChanged (i);

    if (self == nullptr)
        return;

    layOutSelection (i);

    if (notify)
        notifyValueChanged (newValue, true);
}

void UserInfoAccordion::layOutSelection (int selectedIndex)
{
    if (selectedIndex < 0 || selectedIndex >= (int) rows.size())
        return;

    for (int j = 0; j < (int) rows.size(); ++j)
    {
        auto& row = *rows[(size_t) j];
        // Exactly one row ends up selected and expanded, and all the others are cleared.
        row.selected = row.expanded = (j == selectedIndex);
        row.mouseState = UserInfo::normal;
        // Rows below the selection move down by the 124-pixel details area, and only the selected
        // row gets the extra height.
        row.setBounds (0, UserInfo::rowStep * j + (j > selectedIndex ? UserInfo::detailsHeight : 0), UserInfo::width,
                       j == selectedIndex ? UserInfo::headerHeight + UserInfo::detailsHeight : UserInfo::headerHeight);
        row.repaint();
    }
}

void UserInfoAccordion::userSelectionChanged (int index)
{
    // A click is turned into the normalised value so that it takes the same path as a change from
    // the host.
    setNormalizedValue ((float) index / 127.0f, true);
}

void UserInfoAccordion::collapseOrExpandSelectedUser (int index, bool expanded)
{
    const auto n = (int) rows.size();
    // With expanded set, every row closes to its header and the list drops the details space.
    // Otherwise the selected row opens again. The size is set even when there are no rows.
    setSize (UserInfo::width, UserInfo::rowStep * n + (expanded ? 0 : UserInfo::detailsHeight));

    if (rows.empty())
        return;

    for (int j = 0; j < n; ++j)
    {
        auto& row = *rows[(size_t) j];
        row.mouseState = UserInfo::normal;

        if (expanded)
        {
            row.expanded = false;
            row.setBounds (0, UserInfo::rowStep * j, UserInfo::width, UserInfo::headerHeight);
        }
        else
        {
            // Only a row that is still selected reopens. Rows after index move down by the details
            // height.
            row.expanded = row.selected;
            row.setBounds (0, UserInfo::rowStep * j + (j > index ? UserInfo::detailsHeight : 0), UserInfo::width,
                           row.selected ? UserInfo::headerHeight + UserInfo::detailsHeight : UserInfo::headerHeight);
        }

        row.repaint();
    }
}

void UserInfoAccordion::setDisabled (bool disabled)
{
    // The buttons follow the flag, and each row re-runs checkUserData and repaints with the new
    // state.
    for (auto& row : rows)
    {
        row->disabled = disabled;
        row->newImageButton.setEnabled (! disabled);
        row->updateProfileButton.setEnabled (! disabled);
        row->updateSoftwareButton.setEnabled (! disabled);
        row->checkUserData();
        row->repaint();
    }
}
