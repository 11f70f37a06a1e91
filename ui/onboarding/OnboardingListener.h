#pragma once

#include <juce_core/juce_core.h>

namespace corvex
{
    /** Told when an onboarding flow has ended (message thread). `newProfileStored`: the flow
        ends with a profile in place; `noTutorial`: the flow served a user stored before it
        began, so the guided tour is not offered. A closed flow passes both false. */
    class OnboardingListener
    {
    public:
        virtual ~OnboardingListener() = default;
        virtual void presetsChanged (const juce::String& user, bool newProfileStored, bool noTutorial) = 0;
    };
}
