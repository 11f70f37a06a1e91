/*
 * Draws the Inputs tab: one meter with a gain fader per input channel and a draggable row of
 * loudspeaker labels above them. `init` builds the labels, meters and gain bindings for an input
 * option. `reorderChannels` places the labels by channel order and marks the meters the layout
 * leaves unused. While the tab is visible, a timer reads the processor's peak and RMS levels and
 * turns them into bar heights. Dropping a label sorts the labels by x, writes the resulting order
 * to the processor and shows it again as a custom layout.
 */
#include "ui/studio/StudioMenuInputsTab.h"
#include "ui/studio/StudioMenuTabBounds.h"

#include "engine/SonoveilAudioProcessor.h"
#include "engine/SonoveilLayouts.h"
#include "engine/SonoveilParameters.h"
#include "ui/toolkit/Fonts.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Scale text j is drawn at y = 36 + 20·j, so "+3" sits at 36 and "-60" at 216.
    constexpr int scaleTextY = 36, scaleTextStep = 20, scaleTextWidth = 16, scaleTextHeight = 8;
    // At or below -60 dB the bar is empty. The RMS floor of -100 dB stands in for silence, so a
    // zero level never reaches the log.
    constexpr float barFloorDb = -60.0f, rmsFloorDb = -100.0f;
    constexpr float barBase = 4.0f, barSpan = 180.0f;

    /** The level scale's three pieces, without the clamp at +3 dB: louder levels keep rising
        until the bar's own limit. */
    float uncappedPosition (float db)
    {
        // The pieces meet where they change over: -60 dB gives 0, -10 dB gives 50/90 = 25/45 ≈
        // 0.556, 0 dB gives 35/45 = 10.5/13.5 ≈ 0.778, and +3 dB gives 1.
        if (db < -10.0f)
            return (db + 60.0f) / 90.0f;

        if (db < 0.0f)
            return (db + 35.0f) / 45.0f;

        return (db + 10.5f) / 13.5f;
    }

    float levelInDecibels (float level)
    {
        // A zero level gives minus infinity; `barHeightOf` turns that into an empty bar.
        return 20.0f * std::log10 (level);
    }
}

//==================================================================================================
int StudioMenuInputsTab::channelCountOf (int layoutValue)
{
    using namespace sonoveil;

    // Each range assumes that a family's values lie between its Logic and its Smpte entry.
    if (layoutValue >= layout51Logic && layoutValue <= layout51Smpte)
        return 6;

    if (layoutValue >= layout71Logic && layoutValue <= layout71Smpte)
        return 8;

    if (layoutValue >= layout712Logic && layoutValue <= layout712Smpte)
        return 10;

    if (layoutValue >= layout714Logic && layoutValue <= layout714Smpte)
        return 12;

    if (layoutValue == layout716Smpte)
        return 14;

    if (layoutValue == layoutSixteenChannels)
        return 16;

    // Stereo and every unknown value get two strips.
    return 2;
}

juce::StringArray StudioMenuInputsTab::labelNamesOf (int inputOption)
{
    using namespace sonoveil;
    juce::StringArray names;

    if (inputOption == layoutSixteenChannels)
    {
        // A sixteen-channel input takes the speaker-slot labels in slot order.
        for (int slot = 0; slot < numSpeakerSlots; ++slot)
            names.add (getSpeakerSlotLabel (slot));

        return names;
    }

    // The fourteen-channel list; smaller families keep the heights they have, in this order.
    names = { "L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs" };

    switch (getLayoutGroup (inputOption))
    {
        case groupStereo: return { "L", "R" };
        case group51:     return { "L", "R", "C", "LFE", "Ls", "Rs" };
        case group71:     return names;
        case group712:    names.addArray ({ "Ltm", "Rtm" }); return names;
        case group714:    names.addArray ({ "Ltf", "Rtf", "Ltr", "Rtr" }); return names;
        case group716:    names.addArray ({ "Ltf", "Rtf", "Ltm", "Rtm", "Ltr", "Rtr" }); return names;
        // Unknown groups fall back to the stereo names.
        default:          return { "L", "R" };
    }
}

float StudioMenuInputsTab::barHeightOf (float levelDb)
{
    // Written as a negated comparison, so NaN and minus infinity also give an empty bar.
    if (! (levelDb > barFloorDb))
        return 0.0f;

    // Worked numbers: 0 dB gives 4 + 180·0.778 = 144 px, and +3 dB gives 184 px; louder levels
    // keep rising until `ChannelMeter::scaleHeight` caps them.
    return std::min ((float) ChannelMeter::scaleHeight, barBase + barSpan * uncappedPosition (levelDb));
}

//==================================================================================================
StudioMenuInputsTab::StudioMenuInputsTab (SonoveilAudioProcessor& p, juce::ComboBox&)
    : processor (p)
{
    setComponentID ("inputsTab");
    setBounds (studioMenuTab::bounds.withWidth (321));
    init (processor.inputLayoutOption.load());
}

StudioMenuInputsTab::~StudioMenuInputsTab()
{
    // Stops the polling before the meters it writes to are destroyed.
    stopTimer();

    // The bindings go before the faders they hold.
    attachments.clear();
    removeAllChildren();
}

void StudioMenuInputsTab::init (int inputOption)
{
    // Children are removed and bindings dropped before the meters go, and the drag pointer is
    // cleared before the labels it may point at are freed.
    removeAllChildren();
    attachments.clear();
    meters.clear();
    positionalList.clear();
    draggedLabel = nullptr;
    labels.clear();
    order.clear();

    layoutOption = inputOption;
    channelCount = channelCountOf (inputOption);
    // All zeros until `reorderChannels` fills in a real order.
    order.assign ((size_t) channelCount, 0);

    const auto names = labelNamesOf (inputOption);

    for (int i = 0; i < channelCount; ++i)
    {
        // Channels with no name in the list are labelled with their number starting at 1, for
        // example "9" for channel index 8.
        auto label = std::make_unique<ChannelLabel> (i, i < names.size() ? names[i] : juce::String (i + 1));
        // Hidden and not yet placed; `reorderChannels` shows and positions the labels.
        addChildComponent (*label);
        positionalList.push_back (label.get());
        labels.push_back (std::move (label));

        auto meter = std::make_unique<ChannelMeter> (i);
        meter->setTopLeftPosition (columnX (i), meterY);
        addAndMakeVisible (*meter);
        // Parameter IDs count from 1, so strip i binds to channel gain i + 1.
        attachments.push_back (std::make_unique<ComponentAttachment> (processor.parameters, sonoveil::paramIds::channelGain (i + 1),
                                                                      meter->slider));
        meters.push_back (std::move (meter));
    }
}

void StudioMenuInputsTab::reorderChannels (int layoutValue, bool custom)
{
    using namespace sonoveil;
    lastLayoutValue = layoutValue;
    lastCustom = custom;

    const auto speakers = channelCountOf (layoutValue);
    busLayout = layoutValue == layout71MeridelBus || layoutValue == layout712MeridelBus;

    // The bus orders read like the Film orders; their gains follow the strips instead.
    const auto orderLayout = layoutValue == layout71MeridelBus    ? (int) layout71Film
                           : layoutValue == layout712MeridelBus ? (int) layout712Film
                                                                  : layoutValue;
    // Grown to the full slot count before the layout's order is written into it.
    order.resize ((size_t) numSpeakerSlots, 0);
    getChannelOrderForLayout (order, orderLayout, channelCount);

    if (custom)
        order = processor.currentChannelOrder;

    const auto& ranks = processor.speakerRanks;
    // A channel outside the rank table ranks as itself.
    const auto rankOf = [&ranks] (int channel) { return channel >= 0 && channel < (int) ranks.size() ? ranks[(size_t) channel] : channel; };

    // Column j shows label `order[j]`; entries that name no existing label are skipped, and their
    // column stays empty.
    for (int j = 0; j < channelCount && j < (int) order.size(); ++j)
    {
        const auto k = order[(size_t) j];

        if (k < 0 || k >= channelCount)
            continue;

        auto& label = *labels[(size_t) k];
        label.setTopLeftPosition (columnX (j), labelY);

        if (custom)
        {
            label.setVisible (rankOf (j) < speakers);
            meters[(size_t) k]->inactive = rankOf (k) >= speakers;
        }
        else
        {
            // Example: a 5.1 layout on an 8-channel input has 6 speakers, so columns 6 and 7 lose
            // their labels and meters 6 and 7 are marked inactive.
            label.setVisible (j < speakers);
            meters[(size_t) k]->inactive = k >= speakers;
        }

        meters[(size_t) k]->repaint();
    }
}

//==================================================================================================
void StudioMenuInputsTab::visibilityChanged()
{
    // The meters are polled only while the tab is visible.
    if (isVisible())
        startTimer (pollIntervalMs);
    else
        stopTimer();
}

void StudioMenuInputsTab::timerCallback()
{
    // Sets the poll's pace first; it is slower while the window is hidden or `isCovered` reports
    // that something is over it.
    sonoveil::paceViewPoll (*this, *this, pollIntervalMs, isCovered);
    bool moved = false;

    for (int j = 0; j < (int) meters.size(); ++j)
    {
        // Under a bus layout, strip j shows channel `displayOrder[j]`; for example strip 1 shows
        // channel 2 and strip 7 shows channel 3.
        const auto channel = busLayout ? displayOrder[(size_t) j] : j;

        if (channel < 0 || channel >= (int) processor.inputPeakLevels.size())
            continue;

        const auto peak = processor.inputPeakLevels[(size_t) channel].load (std::memory_order_relaxed);
        const auto rms = processor.inputRmsLevels[(size_t) channel].load (std::memory_order_relaxed);
        const auto rmsDb = rms > 0.0f ? std::max (rmsFloorDb, levelInDecibels (rms)) : rmsFloorDb;

        auto& meter = *meters[(size_t) j];
        const auto peakHeight = barHeightOf (levelInDecibels (peak)), rmsHeight = barHeightOf (rmsDb);
        // Exact comparison, so the tab repaints only when at least one bar has actually changed.
        moved = moved || peakHeight != meter.peakHeight || rmsHeight != meter.rmsHeight;
        meter.peakHeight = peakHeight;
        meter.rmsHeight = rmsHeight;
    }

    if (moved)
        repaint();
}

void StudioMenuInputsTab::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff999999));
    g.setFont (Corvex::getRegular (8.0f));

    for (size_t j = 0; j < scaleTexts.size(); ++j)
        g.drawText (scaleTexts[j], 0, scaleTextY + scaleTextStep * (int) j, scaleTextWidth, scaleTextHeight,
                    juce::Justification::centredRight, false);
}

//==================================================================================================
void StudioMenuInputsTab::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (e.y <= labelRowBottom ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
}

void StudioMenuInputsTab::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void StudioMenuInputsTab::mouseDown (const juce::MouseEvent& e)
{
    const auto x = (int) e.position.x;

    for (auto& label : labels)
    {
        // Hit-testing uses x alone, and the first visible label whose span contains the press is
        // the one dragged.
        if (label->isVisible() && label->getX() <= x && x <= label->getX() + ChannelLabel::width)
        {
            draggedLabel = label.get();
            draggedLabel->setDragging (true);
            return;
        }
    }
}

void StudioMenuInputsTab::mouseDrag (const juce::MouseEvent& e)
{
    if (draggedLabel == nullptr || channelCount <= 0)
        return;

    // Clamped to the row: with 8 channels, x stays between 0 and 133 + `ChannelLabel::width`.
    const auto x = juce::jlimit (0.0f, (float) (columnStep * (channelCount - 1) + ChannelLabel::width), e.position.x);
    // Integer division truncates toward zero. For example, x = 60 gives 42/19 = column 2 at x =
    // 56, and any x below 18 still gives column 0.
    const auto column = ((int) x - firstColumnX) / columnStep;
    const auto newX = columnX (column);
    const auto previousX = draggedLabel->getX();
    draggedLabel->setTopLeftPosition (newX, labelY);

    // Only the label found in the target column gives way, by one column toward the gap.
    for (auto& label : labels)
    {
        if (label.get() == draggedLabel || label->getX() != newX)
            continue;

        // Moving left pushes the label in that column one step right. Moving right by more than a
        // label's width pushes it one step left.
        if (newX < previousX)
            label->setTopLeftPosition (newX + columnStep, labelY);
        else if (newX - ChannelLabel::width > previousX)
            label->setTopLeftPosition (newX - columnStep, labelY);

        break;
    }
}

void StudioMenuInputsTab::mouseUp (const juce::MouseEvent&)
{
    if (draggedLabel == nullptr)
        return;

    draggedLabel->setDragging (false);
    draggedLabel = nullptr;

    // Sorting by x gives the new column order; labels at the same x keep their earlier relative
    // order.
    std::stable_sort (positionalList.begin(), positionalList.end(),
                      [] (const ChannelLabel* a, const ChannelLabel* b) { return a->getX() < b->getX(); });

    // Slots beyond the channel count stay 0.
    std::vector<int> newOrder ((size_t) sonoveil::numSpeakerSlots, 0);

    for (int j = 0; j < channelCount && j < (int) positionalList.size(); ++j)
        newOrder[(size_t) j] = positionalList[(size_t) j]->labelIndex;

    processor.setSolosAndMutesOrder (newOrder);

    // If the input option changed in the meantime, the strips are built again before the order is
    // shown.
    if (processor.inputLayoutOption.load() != layoutOption)
        init (processor.inputLayoutOption.load());

    reorderChannels (sonoveil::getLayoutGroup (layoutOption), true);
}
