#pragma once

#include "ui/studio/ChannelLabel.h"
#include "ui/studio/ChannelMeter.h"
#include "ui/toolkit/ComponentAttachment.h"
#include "ui/toolkit/ViewPoll.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class SonoveilAudioProcessor;

/** The Inputs tab of the control strip, 321 x 268: one strip per channel of the host's input
    (number, peak and RMS bar, gain fader bound to "channelGain_N") and above them a row of
    loudspeaker names that says which loudspeaker each input channel feeds. Dragging a name
    along the row and dropping it writes a custom channel order to the processor, which turns
    the layout to "Custom".

    The strip calls `init` when the processor's input option changed and `reorderChannels` at
    every layout change. The levels are polled every 50 ms while the tab is visible, from the
    processor's input meters, which the audio thread writes. Message thread only. */
class StudioMenuInputsTab : public juce::Component,
                            public juce::Timer
{
public:
    /** Builds the strips for the processor's input option. The layout box is the Main tab's,
        whose changes reach this tab through the strip. */
    StudioMenuInputsTab (SonoveilAudioProcessor& processor, juce::ComboBox& layoutComboBox);
    ~StudioMenuInputsTab() override;

    /** Rebuilds the strips, labels and gain bindings for an input option (hidden, unplaced labels
        until the next `reorderChannels`). */
    void init (int inputOption);

    /** Places and shows the labels and greys the strips that the layout does not play; `custom`
        takes the processor's current channel order and its loudspeaker ranks. */
    void reorderChannels (int layoutValue, bool custom);

    void timerCallback() override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** Strips of a layout value or input option (16 for a sixteen-channel input). */
    static int channelCountOf (int layoutValue);

    /** Label names, label index first, for an input option. */
    static juce::StringArray labelNamesOf (int inputOption);

    /** Bar height in pixels of a level in dB: nothing at -60 dB or below, the level scale above
        it, 4 pixels above the scale's top at most. */
    static float barHeightOf (float levelDb);

    /** The meters' poll while the tab is on view; slower while the window is hidden or
        `isCovered` (set by the editor) tells that a screen lies over it. */
    static constexpr int pollIntervalMs = 50;
    std::function<bool()> isCovered;

    static constexpr int firstColumnX = 18, columnStep = 19, labelY = 4, meterY = 18;

    /** Where dragging a label starts: presses at or above this y. */
    static constexpr int labelRowBottom = 22;

    SonoveilAudioProcessor& processor;

    /** The input option the strips were built for. */
    int layoutOption = 0;
    int channelCount = 0;
    const std::array<const char*, 10> scaleTexts { "+3", "+1.5", "0", "-5", "-10", "-20", "-30", "-40", "-50", "-60" };

    /** Per column (host input channel), the label index shown above it. */
    std::vector<int> order;
    std::vector<std::unique_ptr<ChannelLabel>> labels;

    /** The same labels, re-sorted by position at every drop. */
    std::vector<ChannelLabel*> positionalList;
    ChannelLabel* draggedLabel = nullptr;
    std::vector<std::unique_ptr<ChannelMeter>> meters;
    std::vector<std::unique_ptr<ComponentAttachment>> attachments;

    /** The layout shown is one of the two "Meridel Bus" orders, whose strips show the input
        channels in `displayOrder`. */
    bool busLayout = false;
    const std::array<int, 16> displayOrder { 0, 2, 1, 4, 5, 6, 7, 3, 8, 9, 10, 11, 12, 13, 14, 15 };

    /** What the last `reorderChannels` showed. */
    int lastLayoutValue = -1;
    bool lastCustom = false;

private:
    static int columnX (int column) noexcept { return firstColumnX + columnStep * column; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StudioMenuInputsTab)
};
