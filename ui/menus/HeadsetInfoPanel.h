#pragma once

#include "catalogue/HeadsetInfo.h"
#include "catalogue/ProductCollection.h"
#include "ui/menus/HeadsetInfoGroup.h"
#include "ui/menus/HeadsetListModel.h"
#include "ui/menus/HeadsetRowView.h"
#include "ui/menus/SearchBar.h"
#include "ui/toolkit/AttachedComponent.h"
#include "ui/toolkit/WhiteScrollBarLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class AssetsLoader;
class HeadphoneResource;

/** The headphone list of the headphone menu: the rows grouped under brand headers that open
    one at a time, filtered by the menu's search, and bound to "headphoneModel" (model index /
    127). A value whose model index has no row changes only the stored value; every other value,
    from a click or from the parameter, selects that row and hands it to the menu, and only a
    click reports the value back, as one gesture. Lives in the menu, which shows `viewport`.
    Message thread. */
class HeadsetInfoPanel : public AttachedComponent
{
public:
    HeadsetInfoPanel (ProductCollection<HeadsetInfo>& builtInCatalogue, const AssetsLoader& loader);
    ~HeadsetInfoPanel() override;

    /** Rebuilds the rows from a downloaded list (nothing for a list without models) and calls
        `addSearchTerm` with the model and brand names of every row it made. The model selected
        before stays selected when the list still names it, else the list's default model is
        selected; either closes the menu, tells its listeners and writes the parameter. */
    void update (const HeadphoneResource& list, const std::function<void (const juce::String&)>& addSearchTerm);

    /** The same, adding the new names to the menu's search bar. */
    void update (const HeadphoneResource& list, SearchBar& searchBar);

    void setNormalizedValue (float value, bool notify) override;
    float getNormalizedValue() override { return value; }

    /** Shows the rows grouped by brand, in brand order; groups without rows are left out. */
    void initWithGroups (const std::vector<HeadsetInfo*>& rowsToShow, bool expanded);

    /** The accordion: with `collapseAll` (or no group) every group closes; otherwise `group`
        opens alone and scrolls to the top. */
    void selectionGroupChanged (HeadsetInfoGroup* group, bool collapseAll);

    /** Shows the rows some term names (name, brand or type exactly, or a tag in any case); the
        generic models when none matches; every row again for an empty search. */
    void filterSearchResults (const juce::StringArray& terms, bool empty);

    /** The row currently listed at a model index, or null. */
    HeadsetInfo* getRow (int modelIndex) const noexcept { return model.getRow (modelIndex); }

    const std::vector<HeadsetInfo*>& getRows() const noexcept { return model.getRows(); }

    WhiteScrollBarLookAndFeel scrollBarLook;
    juce::Viewport viewport;
    HeadsetListModel model;
    std::vector<std::unique_ptr<HeadsetInfoGroup>> groups;
    std::function<void (HeadsetInfo*)> onSelection;   // installed by the menu
    std::function<void()> onResize;                   // installed by the menu

private:
    void wireRow (HeadsetInfo& row);
    void stackGroups (HeadsetInfoGroup* scrollTo);

    const AssetsLoader& assetsLoader;
    std::mutex updateLock;
    float value = -1.0f;

    // The views of every row this panel wired (the catalogue's and its own): destroyed before the
    // model's rows and after the groups, which show the rows.
    std::vector<std::unique_ptr<HeadsetRowView>> views;
    std::vector<HeadsetInfo*> builtInRows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetInfoPanel)
};
