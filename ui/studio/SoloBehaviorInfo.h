#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** One choice tile of the solo-behaviour chooser ("Latch" or "Exclusive"): as wide as its name
    plus 12 pixels, 23 high. A press released on a tile that is not the chosen one reports the
    tile's index; the owner then marks the tiles. Message thread only. */
class SoloBehaviorInfo : public juce::Component
{
public:
    enum State : int
    {
        selected = 0,
        hovered = 1,
        pressed = 2,
        normal = 3
    };

    SoloBehaviorInfo (int index, juce::String name);

    /** Sets the state and repaints. */
    void setState (int newState);
    int getState() const noexcept { return state; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    const int index;
    const juce::String name;

    /** Called with `index` when the tile is chosen. */
    std::function<void (int)> onChosen;

private:
    /** Hover and press only show on a tile that is not the chosen one. */
    void setStateUnlessSelected (int newState);

    int state = normal;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoloBehaviorInfo)
};
