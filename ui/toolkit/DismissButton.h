#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The close cross of notes, notices and onboarding pop-ups: a square shape button that darkens
    towards full colour under the pointer and when pressed. Always on top of its siblings.
    Message thread. */
class DismissButton : public juce::ShapeButton
{
public:
    /** A `size` x `size` button; the cross is drawn in `colour`, at alpha 0.8 while the pointer
        is over it and 0.65 while it is pressed. */
    DismissButton (int size, juce::Colour colour);

    /** The cross: two bars through one closed outline, in a 141.8-unit square. */
    static juce::Path makeCross();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DismissButton)
};
