#pragma once

#include "catalogue/HeadsetInfo.h"
#include "catalogue/ProductCollection.h"
#include "ui/menus/HeadsetInfoPanel.h"
#include "ui/menus/SearchBar.h"
#include "ui/toolkit/AttachedComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

class AssetsLoader;

/** The headphone drop-down in the editor's top-left corner. Closed, a 63-pixel header with the
    chosen model's picture and name, and an "EQ Bypassed" badge while the headphone EQ is
    bypassed; open, the search field and the headphone list below it. Every selection closes it
    and tells its listeners which model to load. Its own value only carries the bypass state;
    nothing attaches it to a parameter. Message thread. */
class HeadsetMenu : public AttachedComponent,
                    public SearchBar::Listener
{
public:
    /** Told the model index of every chosen row (the studio menu loads its EQ). */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void headsetChanged (int modelIndex) = 0;
    };

    static constexpr int closedHeight = 63;
    static constexpr int searchBarHeight = 25;
    static constexpr int width = 287;

    HeadsetMenu (const AssetsLoader& loader, ProductCollection<HeadsetInfo>& builtInCatalogue, int maximumOpenHeight);
    ~HeadsetMenu() override;

    /** Opens or closes the menu. Closing clears the search; both collapse the list's groups. */
    void setSelected (bool shouldBeOpen);

    /** Lays the menu out for its open state, the list's height and the editor's flags. */
    void relayout();

    /** A press on the header toggles the menu. */
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** 1 while the headphone EQ is bypassed (shows the badge), 0 otherwise; tells nobody. */
    void setNormalizedValue (float value, bool notify) override;
    float getNormalizedValue() override { return bypassed ? 1.0f : 0.0f; }

    void tabSelectionChanged (int tabIndex, const SearchBar* bar) override;
    void searchProducedResults (const juce::StringArray& results, bool empty) override;

    void addListener (Listener* listener) { modelListeners.insert (listener); }
    void removeListener (Listener* listener) { modelListeners.erase (listener); }

    juce::Image glowImage;
    juce::Path chevron;
    bool open = false;
    SearchBar searchBar;
    bool filterActive = false;
    HeadsetInfoPanel list;
    HeadsetInfo* chosenRow = nullptr;         // alive as long as the list
    const int maximumOpenHeight;
    int listHeight = 0;
    int openHeight = closedHeight;
    int heightLimit = 480;                    // the editor's: 422 while the studio is hidden
    bool controlsShown = true;                // the editor's
    bool studioShown = true;                  // the editor's
    bool bypassed = false;
    std::set<HeadsetMenu::Listener*> modelListeners;   // not owned; each removes itself

private:
    using AttachedComponent::addListener;
    using AttachedComponent::removeListener;

    void rowChosen (HeadsetInfo* row);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetMenu)
};
