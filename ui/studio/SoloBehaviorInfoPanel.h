#pragma once

#include "ui/studio/SoloBehaviorInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** The solo-behaviour chooser, 174 x 50: the caption "Solo Behavior" and the tiles "Latch" (0)
    and "Exclusive" (1), exactly one of them chosen. The Main tab owns it and keeps the engine's
    option in step through `onSelectionChanged`; the Settings tab shows it. Message thread only. */
class SoloBehaviorInfoPanel : public juce::Component
{
public:
    SoloBehaviorInfoPanel();

    /** Marks tile `index` chosen and the others plain, without telling anyone. */
    void setSelectedIndex (int index);

    /** What a click on a tile does: marks it chosen, then calls `onSelectionChanged`. */
    void select (int index);

    int getSelectedIndex() const noexcept { return selectedIndex; }

    std::vector<std::unique_ptr<SoloBehaviorInfo>> tiles;
    const juce::StringArray names { "Latch", "Exclusive" };
    juce::Label caption;

    /** Called after every selection made on a tile. */
    std::function<void()> onSelectionChanged;

private:
    int selectedIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoloBehaviorInfoPanel)
};
