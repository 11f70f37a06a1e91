#pragma once

#include "ui/onboarding/ConfirmGenericHRTFPopUp.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The dimming layer behind the generic-profile confirmation: it holds the panel and, while
    visible, keeps clicks from the screen beneath. Its owner sizes it, places the panel and shows
    or hides it. Message thread only. */
class ConfirmGenericHRTFLayer : public juce::Component
{
public:
    ConfirmGenericHRTFLayer();

    void paint (juce::Graphics&) override;

    ConfirmGenericHRTFPopUp popUp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfirmGenericHRTFLayer)
};
