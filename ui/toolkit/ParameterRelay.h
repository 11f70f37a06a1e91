#pragma once

#include "ui/toolkit/PendingValueTimer.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace sonoveil::detail
{
    /** What a control's attachment does with a parameter's changes: one made on the message
        thread (or under its lock) is shown at once; one made on any other thread (host
        automation on the audio thread) only stores the value and raises an atomic flag, which the
        toolkit's timer (about 30 Hz) turns into one showing of the last value. Nothing else
        happens on that thread: no lock, no allocation, no message posted (JUCE's AsyncUpdater
        locks and writes to a pipe on Linux).

        The subclass shows the parameter's value at the end of its constructor. Construct and
        destroy on the message thread; the parameter must outlive the relay. */
    class ParameterRelay : public juce::AudioProcessorParameter::Listener,
                           private PendingValue
    {
    public:
        explicit ParameterRelay (juce::RangedAudioParameter& parameter);
        ~ParameterRelay() override;

        /** Any thread, with the normalised value. */
        void parameterValueChanged (int parameterIndex, float newValue) override;
        void parameterGestureChanged (int, bool) override {}

        /** Shows a value stored by another thread, if one is waiting (message thread; the
            toolkit timer calls it). */
        bool applyPendingValue() override;

    protected:
        /** Shows a normalised value in the control without writing it back (message thread). */
        virtual void showValue (float normalisedValue) = 0;

        /** Writes a normalised value with host notification as one change gesture; a value
            equal to the parameter's sends nothing. */
        void writeAsGesture (float normalisedValue);

        juce::RangedAudioParameter& parameter;

    private:
        ValueHandoff handoff;
        juce::SharedResourcePointer<PendingValueTimer> pendingValueTimer;

        JUCE_DECLARE_NON_COPYABLE (ParameterRelay)
    };
}
