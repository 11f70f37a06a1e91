#pragma once

#include "ui/toolkit/ParameterRelay.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Binds a combo box to a stepped parameter in both directions, item index = the parameter's
    plain value (headings take no index), like JUCE's `ComboBoxParameterAttachment` but without
    its asynchronous updater, which locks and writes to a pipe when host automation changes the
    parameter on the audio thread.

    Parameter to box: a change made on the message thread selects the item at once, telling the
    box's listeners synchronously; a change made on any other thread reaches the box through the
    toolkit's timer (see `ParameterRelay`).

    Box to parameter: a selection writes its index with host notification as one change gesture;
    a value equal to the parameter's sends nothing.

    Construct, use and destroy on the message thread; the parameter and the box must outlive the
    attachment. */
class ComboBoxAttachment : public sonoveil::detail::ParameterRelay,
                           public juce::ComboBox::Listener
{
public:
    /** Binds at once and selects the parameter's item, telling the box's listeners. */
    ComboBoxAttachment (juce::RangedAudioParameter& parameter, juce::ComboBox& box);
    ~ComboBoxAttachment() override;

    void comboBoxChanged (juce::ComboBox*) override;

private:
    void showValue (float normalisedValue) override;

    juce::ComboBox& box;
    bool selecting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBoxAttachment)
};
