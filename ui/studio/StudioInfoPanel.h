#pragma once

#include "catalogue/ProductCollection.h"
#include "catalogue/StudioInfo.h"
#include "ui/toolkit/AttachedComponent.h"
#include "ui/toolkit/OneWaySlider.h"
#include "ui/toolkit/WhiteScrollBarLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The studio list of the control strip and, above all, the control bound to "room": its
    value picks the current studio, which it reports to the strip. The tiles are the catalogue's
    studio records; the list lends them its scroll bar and click function and takes both back
    when it goes, since the records outlive every editor. Message thread only. */
class StudioInfoPanel : public AttachedComponent,
                        private juce::Timer
{
public:
    StudioInfoPanel (ProductCollection<StudioInfo>& catalogue, OneWaySlider& lfeSlider, bool standalone);
    ~StudioInfoPanel() override;

    /** Picks the studio of the room value: the last studio (from the second on) whose first room
        value is not above it, else the first. A value past the catalogue's range is stored and
        changes nothing else. Notifies the studio-changed function only when the studio
        changes; with `notify` the listeners hear of the value as one discrete change. */
    void setNormalizedValue (float value, bool notify) override;
    float getNormalizedValue() override { return currentValue; }

    /** A new layout was chosen: every tile is enabled again, without tooltip. */
    void surroundLayoutChanged (int layoutItemIndex, int inputLayoutOption);

    /** The list's timer runs nothing; its owner stops it before the list goes. */
    using juce::Timer::stopTimer;

    /** The current studio, or null before the first value. */
    StudioInfo* getCurrentStudio() const;

    WhiteScrollBarLookAndFeel scrollBarLook;
    juce::Viewport viewport;
    std::vector<StudioInfo*> studios;
    std::vector<StudioInfo*> listedStudios;
    float maximumRoomValue = 0.0f;
    float currentValue = -1.0f;
    int currentStudioIndex = -1;
    std::vector<int> rememberedRoomValues;
    bool standalone;
    OneWaySlider* lfeSlider;
    std::function<void (StudioInfo*, bool)> studioChanged;

private:
    void timerCallback() override {}

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StudioInfoPanel)
};
