#include "ui/toolkit/ComboBoxAttachment.h"

ComboBoxAttachment::ComboBoxAttachment (juce::RangedAudioParameter& p, juce::ComboBox& b)
    : ParameterRelay (p), box (b)
{
    box.addListener (this);
    showValue (parameter.getValue());
}

ComboBoxAttachment::~ComboBoxAttachment()
{
    box.removeListener (this);
}

void ComboBoxAttachment::showValue (float normalisedValue)
{
    const auto index = juce::roundToInt (parameter.convertFrom0to1 (normalisedValue));

    if (index == box.getSelectedItemIndex())
        return;

    const juce::ScopedValueSetter<bool> setting (selecting, true);
    box.setSelectedItemIndex (index, juce::sendNotificationSync);
}

void ComboBoxAttachment::comboBoxChanged (juce::ComboBox*)
{
    const auto index = box.getSelectedItemIndex();

    if (! selecting && index >= 0)
        writeAsGesture (parameter.convertTo0to1 ((float) index));
}
