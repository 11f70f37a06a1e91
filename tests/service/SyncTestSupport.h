#pragma once

#include "TestService.h"

#include "service/ComboBoxPersistenceManager.h"
#include <TestFolders.h>

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace sonoveil::test
{
    /** Runs the message loop on this thread (the test's message thread) until `done` returns
        true; false when `timeoutMs` passed first. */
    bool runMessageLoopUntil (const std::function<bool()>& done, int timeoutMs = 20000);

    /** Runs the message loop for a while, so that anything posted can arrive. */
    void runMessageLoopFor (int milliseconds);

    /** A real HRTF set (SOFA) that the profile downloads serve. */
    juce::File getSofaFixture();

    /** A test-service answer that sends the JSON object, with further answer members. */
    juce::String json (const juce::String& object, const juce::String& extraMembers = {});

    /** A test-service answer that sends a file's bytes. */
    juce::String fileAnswer (const juce::File& file, const juce::String& extraMembers = {});

    /** The program folder and the account store in it, on a fresh data folder, with requests
        sent to a test service shared by the whole suite. */
    class ServiceFixture
    {
    public:
        explicit ServiceFixture (TestService& service);

        juce::File getProgramFolder() const;
        corvex::UserData load (const juce::String& email);

        /** Adds a user whose record holds the given members, and saves. */
        void addUser (const juce::String& email, const juce::NamedValueSet& members = {});

        ScopedProgramFolder folder;
        ScopedServiceSettings settings;
        std::unique_ptr<corvex::ComboBoxPersistenceManager> store;
    };
}
