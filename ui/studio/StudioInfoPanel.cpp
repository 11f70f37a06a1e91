/*
 * Turns a normalised room value into the current studio among the catalogue's records, which this
 * panel shows as tiles inside a viewport that views it without owning it. `setNormalizedValue`
 * picks the studio and remembers the room value per studio. It then updates the tile states, the
 * studio-changed function and the LFE slider's default. A tile click replays the value last
 * remembered for that studio. The destructor takes back what the constructor lent the records.
 */
#include "ui/studio/StudioInfoPanel.h"

#include "ui/toolkit/Fonts.h"

namespace
{
    constexpr int studioTileHeight = 58;
    constexpr int tileSpacing = 60;
    constexpr int listWidth = 287;
}

StudioInfoPanel::StudioInfoPanel (ProductCollection<StudioInfo>& catalogue, OneWaySlider& lfe, bool isStandalone)
    : studios (catalogue.getCollection()),
      maximumRoomValue (catalogue.getParameterRange()),
      standalone (isStandalone),
      lfeSlider (&lfe)
{
    setComponentID ("studioList");
    viewport.setComponentID ("studioListViewport");
    viewport.setViewedComponent (this, false);
    viewport.setScrollBarsShown (true, false, true, false);
    viewport.setScrollBarThickness (5);
    viewport.getVerticalScrollBar().setLookAndFeel (&scrollBarLook);

    auto* scrollBar = &viewport.getVerticalScrollBar();

    for (auto* studio : studios)
    {
        listedStudios.push_back (studio);
        studio->scrollBar = scrollBar;
        studio->regularFont = &Corvex::getRegular;
        // A click restores the room value last chosen within that studio, which starts out as its
        // first room value.
        studio->onClick = [this] (int index)
        {
            if (index >= 0 && (size_t) index < rememberedRoomValues.size())
                setNormalizedValue ((float) rememberedRoomValues[(size_t) index] / 127.0f, true);
        };
    }

    for (auto* studio : studios)
        rememberedRoomValues.push_back (studio->firstRoomValue);

    for (size_t k = 0; k < listedStudios.size(); ++k)
    {
        addAndMakeVisible (*listedStudios[k]);
        // The tiles stand 60 px apart and the panel is exactly as tall as they need, so the
        // viewport can scroll through all of them.
        listedStudios[k]->setTopLeftPosition (0, tileSpacing * (int) k);
    }

    setSize (listWidth, tileSpacing * (int) listedStudios.size());
}

StudioInfoPanel::~StudioInfoPanel()
{
    stopTimer();

    // The records belong to the processor's catalogue and outlive this list. A list of a newer
    // editor may have taken them over already; its pointers stay.
    for (auto* studio : listedStudios)
    {
        if (studio->scrollBar == &viewport.getVerticalScrollBar())
        {
            studio->scrollBar = nullptr;
            studio->onClick = nullptr;
            studio->regularFont = nullptr;
        }

        if (studio->getParentComponent() == this)
            removeChildComponent (studio);
    }

    viewport.setViewedComponent (nullptr, false);
    viewport.getVerticalScrollBar().setLookAndFeel (nullptr);
}

StudioInfo* StudioInfoPanel::getCurrentStudio() const
{
    // Null while the index is still -1, that is, before any value has been accepted.
    return currentStudioIndex >= 0 && (size_t) currentStudioIndex < studios.size() ? studios[(size_t) currentStudioIndex]
                                                                                   : nullptr;
}

void StudioInfoPanel::setNormalizedValue (float value, bool notify)
{
    currentValue = value;
    // A value of 0.3 gives room = roundToInt(38.1) = 38.
    const auto room = juce::roundToInt (value * 127.0f);

    if ((float) room > maximumRoomValue || studios.empty())
        return;

    size_t chosen = 0;

    // Searches from the last studio down to index 1, with index 0 as the fallback. With first room
    // values 0, 20 and 50, room 38 stops at index 1.
    for (auto i = studios.size(); i-- > 1;)
    {
        if (studios[i]->firstRoomValue <= room)
        {
            chosen = i;
            break;
        }
    }

    // The room is remembered for the chosen studio even when the studio stays the same.
    rememberedRoomValues[chosen] = room;

    if ((int) chosen != currentStudioIndex)
    {
        currentStudioIndex = (int) chosen;

        for (auto* studio : listedStudios)
            studio->setTileState (studio == studios[chosen] ? StudioInfo::tileSelected : StudioInfo::tileNormal);

        if (studioChanged)
            studioChanged (studios[chosen], notify);

        if (lfeSlider != nullptr)
            lfeSlider->setDefaultValue (studios[chosen]->defaultLfeCutoff);
    }

    if (notify)
        notifyValueChanged (value, true);
}

void StudioInfoPanel::surroundLayoutChanged (int, int)
{
    for (auto* studio : listedStudios)
    {
        studio->setEnabled (true);
        studio->setTooltip ({});
        studio->repaint();
    }
}
