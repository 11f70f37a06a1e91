/*
 * The brand-grouped headphone list shown inside its own viewport. The constructor wires every
 * catalogue row to the viewport's scroll bar and to `setNormalizedValue`, and builds the groups
 * collapsed. `initWithGroups` turns a set of rows into brand groups, and `stackGroups` lays them
 * out and sizes the panel. `selectionGroupChanged` is the accordion, `filterSearchResults` picks
 * the rows a search names, and `update` applies a downloaded list. The stored `value` is the
 * selection all of these read; `onSelection` and `onResize` hand selections and size changes to
 * the owner.
 */
#include "ui/menus/HeadsetInfoPanel.h"
#include "ui/menus/MenuLook.h"

#include "service/HeadphoneResource.h"

#include <algorithm>

namespace
{
    constexpr int panelWidth = 287;
    constexpr int collapsedStep = HeadsetInfoGroup::headerHeight + 2;
    const juce::String genericBrand { "Other Headphones" };
}

HeadsetInfoPanel::HeadsetInfoPanel (ProductCollection<HeadsetInfo>& builtInCatalogue, const AssetsLoader& loader)
    : model (builtInCatalogue, loader),
      assetsLoader (loader)
{
    // The viewport shows this panel without taking ownership (`false`).
    viewport.setViewedComponent (this, false);
    // A vertical bar appears only when needed, there is never a horizontal bar, and vertical
    // scrolling also works while the bar is hidden.
    viewport.setScrollBarsShown (true, false, true, false);
    viewport.setScrollBarThickness (menuLook::scrollBarThickness);
    viewport.getVerticalScrollBar().setLookAndFeel (&scrollBarLook);

    // Kept so the destructor can unwire exactly the catalogue's rows, which outlive the panel.
    builtInRows = model.getRows();

    for (auto* row : builtInRows)
        wireRow (*row);

    initWithGroups (model.getRows(), false);
}

HeadsetInfoPanel::~HeadsetInfoPanel()
{
    // Groups go first, then the views, as the header's ordering comment requires; the rows
    // themselves stay alive.
    groups.clear();
    views.clear();

    // The catalogue's rows outlive this panel: they keep nothing of it.
    for (auto* row : builtInRows)
    {
        row->onClick = nullptr;
        row->scrollBar = nullptr;
        row->state = HeadsetInfo::normal;
    }

    // Detaches the custom look before the panel's members are destroyed.
    viewport.getVerticalScrollBar().setLookAndFeel (nullptr);
    // Leaves the viewport holding no pointer to this panel while it is being destroyed.
    viewport.setViewedComponent (nullptr, false);
}

void HeadsetInfoPanel::wireRow (HeadsetInfo& row)
{
    row.scrollBar = &viewport.getVerticalScrollBar();
    // A click reports the row's index as a normalised value: index 5 gives 5 / 127 ≈ 0.0394, which
    // `indexForValue` rounds back to 5.
    row.onClick = [this] (int modelIndex) { setNormalizedValue (HeadsetListModel::valueForIndex (modelIndex), true); };
    // Each row is wired once: the catalogue's rows here in the constructor, downloaded rows in
    // `update` when they are made.
    views.push_back (std::make_unique<HeadsetRowView> (row, assetsLoader));
}

//==================================================================================================
void HeadsetInfoPanel::initWithGroups (const std::vector<HeadsetInfo*>& rowsToShow, bool expanded)
{
    // Clears the panel's children before the groups, which hold the rows, are destroyed.
    removeAllChildren();
    groups.clear();

    for (auto* brand : model.brands.getCollection())
    {
        const auto brandName = brand->name.toStdString();
        auto group = std::make_unique<HeadsetInfoGroup> (assetsLoader, *brand, rowsToShow, model.brands.promotions[brandName]);

        // A brand left with no rows, for example by a search, gets no group.
        if (group->rows.empty())
            continue;

        group->setExpanded (expanded);
        group->scrollBar = &viewport.getVerticalScrollBar();
        // Passing the group's own `expanded` flag as `collapseAll` makes a click on an open header
        // close everything and a click on a closed one open it alone.
        group->onClick = [this] (HeadsetInfoGroup* clicked) { selectionGroupChanged (clicked, clicked->expanded); };
        addAndMakeVisible (*group);
        groups.push_back (std::move (group));
    }

    // Null lays the groups out without moving the scroll position.
    stackGroups (nullptr);
}

void HeadsetInfoPanel::stackGroups (HeadsetInfoGroup* scrollTo)
{
    // A collapsed group takes its header plus a 2-pixel gap (52), an expanded one its
    // `fullHeight`. With three groups and the second open with two rows (238), the panel is 52 +
    // 238 + 52 = 342 tall and `scrollY` is 52.
    int y = 0, scrollY = 0;

    for (auto& group : groups)
    {
        if (group.get() == scrollTo)
            scrollY = y;

        group->setTopLeftPosition (0, y);
        y += group->expanded ? group->fullHeight : collapsedStep;
    }

    setSize (panelWidth, y);

    if (scrollTo != nullptr)
        viewport.setViewPosition (0, scrollY);
}

void HeadsetInfoPanel::selectionGroupChanged (HeadsetInfoGroup* group, bool collapseAll)
{
    // The selected row is looked up from the stored value; it only matters when no group is given.
    const auto* selectedRow = model.getRow (HeadsetListModel::indexForValue (value));
    HeadsetInfoGroup* expandedGroup = nullptr;

    for (auto& g : groups)
    {
        // With `collapseAll`, or with a null group (which no group pointer equals), nothing opens.
        const auto expand = ! collapseAll && g.get() == group;
        g->setExpanded (expand);
        // Every highlight is cleared here; only the null-group case below sets one again.
        g->holdsSelection = false;

        if (expand)
            expandedGroup = g.get();

        // The menu opening or closing shows which brand holds the selection.
        if (group == nullptr && selectedRow != nullptr)
            g->holdsSelection = std::find (g->rows.begin(), g->rows.end(), selectedRow) != g->rows.end();

        g->repaint();
    }

    // Scrolls only when a group opened.
    stackGroups (expandedGroup);

    // The owner resizes itself to the new panel height.
    if (onResize)
        onResize();
}

void HeadsetInfoPanel::filterSearchResults (const juce::StringArray& terms, bool empty)
{
    if (empty)
    {
        // An empty search shows every row again, all groups collapsed.
        initWithGroups (model.getRows(), false);
        return;
    }

    std::vector<HeadsetInfo*> found;

    for (auto* row : model.getRows())
    {
        for (const auto& term : terms)
        {
            // Name, brand and type must match exactly, case included; tags match ignoring case.
            // The `break` stops one row being added twice when several terms match it.
            if (term == row->name || term == row->brand || term == row->type || row->tags.contains (term, true))
            {
                found.push_back (row);
                break;
            }
        }
    }

    // With no match, the rows of the generic brand are shown instead.
    if (found.empty())
        for (auto* row : model.getRows())
            if (row->brand == genericBrand)
                found.push_back (row);

    // Search results are shown with every group open.
    initWithGroups (found, true);
}

//==================================================================================================
void HeadsetInfoPanel::setNormalizedValue (float newValue, bool notify)
{
    // Stored even when no row has this index, so `getNormalizedValue` returns it unchanged.
    value = newValue;

    // For example the initial value -1 scales to -127, which `indexForValue` turns into -1, so
    // `getRow` gives null and nothing else happens.
    auto* row = model.getRow (HeadsetListModel::indexForValue (newValue));

    if (row == nullptr)
        return;

    for (auto& group : groups)
    {
        // Highlights the group whose brand name equals the row's brand.
        group->holdsSelection = group->brandName == row->brand;
        group->repaint();
    }

    for (auto* listed : model.getRows())
    {
        // Every listed row is set, including rows that the current search leaves out of the
        // groups, so exactly one listed row is marked selected.
        listed->state = listed == row ? HeadsetInfo::selected : HeadsetInfo::normal;
        listed->repaint();
    }

    if (onSelection)
        onSelection (row);

    // Only clicks and `update` pass `notify`; a value arriving from the parameter selects without
    // writing it back.
    if (notify)
        notifyValueChanged (newValue, true);
}

void HeadsetInfoPanel::update (const HeadphoneResource& list, const std::function<void (const juce::String&)>& addSearchTerm)
{
    // A list without models is ignored before the lock is taken.
    if (list.models.empty())
        return;

    const std::lock_guard<std::mutex> lock (updateLock);

    // The current value lets the model keep the selected model selected.
    const auto result = model.update (list, value);

    for (auto* row : result.createdRows)
        wireRow (*row);

    if (addSearchTerm)
        for (const auto& term : result.newSearchTerms)
            addSearchTerm (term);

    // Rebuilds every group collapsed, dropping any active search filter.
    initWithGroups (model.getRows(), false);

    if (result.reselect != nullptr)
        setNormalizedValue (HeadsetListModel::valueForIndex (result.reselect->modelIndex), true);

    if (onResize)
        onResize();
}

void HeadsetInfoPanel::update (const HeadphoneResource& list, SearchBar& searchBar)
{
    // Adapts the search bar's term set to the callback form of `update`.
    update (list, [&searchBar] (const juce::String& term) { searchBar.searchTerms.insert (term); });
}
