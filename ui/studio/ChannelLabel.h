#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A loudspeaker name above an input strip of the Inputs tab, 18 x 16. It takes no clicks
    itself: the tab picks labels up and drags them. Message thread only. */
class ChannelLabel : public juce::Component
{
public:
    ChannelLabel (int labelIndex, juce::String name);

    void paint (juce::Graphics&) override;

    /** Sets the dragging flag (outlined while dragged) and repaints. */
    void setDragging (bool isDragging);
    bool isDragging() const noexcept { return dragging; }

    /** The position in the tab's name list: what a custom order is made of. */
    const int labelIndex;
    const juce::String name;

    static constexpr int width = 18, height = 16;

private:
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelLabel)
};
