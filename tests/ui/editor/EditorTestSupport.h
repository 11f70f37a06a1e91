#pragma once

#include "service/ComboBoxPersistenceManager.h"
#include "service/ServiceRequests.h"

#include "TestService.h"

namespace sonoveil::test
{
    /** Service settings whose requests fail at once on this machine: a local port on which
        nothing listens. For editors whose tests need no answers and must reach no network. */
    inline corvex::ServiceSettings closedServiceSettings()
    {
        corvex::ServiceSettings settings;
        settings.origin = "https://127.0.0.1:" + juce::String (findClosedPort());
        settings.timeoutMs = 2000;
        return settings;
    }

    /** Stores a user who has finished signing in (an ear photograph and a profile id), so that
        an editor opens onto the studio rather than the onboarding; the profile file itself is
        not there. */
    inline void addFinishedUser (corvex::ComboBoxPersistenceManager& store, const juce::String& email)
    {
        const std::lock_guard<std::recursive_mutex> guard (store.lock);
        juce::ValueTree record (store.presetType);
        record.setProperty (store.profileNameKey, email, nullptr);
        record.setProperty ("img_id", "img_1", nullptr);
        record.setProperty ("hrtf_id", "profile-1", nullptr);
        store.bank.appendChild (record, nullptr);
        store.savePresetFile();
    }
}
