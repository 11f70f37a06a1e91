#pragma once

#include "engine/SonoveilParameters.h"

#include <BareProcessor.h>

namespace sonoveil::test
{
    /** The product's parameter tree on a bare processor: no program folder, no service client,
        no asset library. Built without an undo manager, as the product's is. */
    struct ParameterFixture
    {
        BareProcessor processor;
        juce::AudioProcessorValueTreeState state { processor, nullptr, "Sonoveil", sonoveil::createParameterLayout (16) };

        juce::RangedAudioParameter& parameter (const juce::String& id) { return *state.getParameter (id); }

        void setPlain (const juce::String& id, float plain)
        {
            auto& p = parameter (id);
            p.setValueNotifyingHost (p.convertTo0to1 (plain));
        }
    };
}
