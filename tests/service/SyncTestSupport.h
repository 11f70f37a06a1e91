#pragma once

#include "TestService.h"

#include "service/ComboBoxPersistenceManager.h"
#include <MessageLoop.h>
#include <TestFolders.h>

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace sonoveil::test
{
    /** Users of the tests, and the service's status check. */
    inline const juce::String ada ("ada@example.org");
    inline const juce::String bob ("bob@example.org");
    inline const juce::String statusPath ("/status-check/v1.0");

    /** A real HRTF set (SOFA) that the profile downloads serve. */
    juce::File getSofaFixture();

    /** A test-service answer that sends the JSON object, with further answer members. */
    juce::String json (const juce::String& object, const juce::String& extraMembers = {});

    /** A test-service answer that sends a file's bytes. */
    juce::String fileAnswer (const juce::File& file, const juce::String& extraMembers = {});

    /** Stops (SIGSTOP) every child process this process starts while the object lives, as a
        profile reader that loops would sit: the profile check then waits on it. One at a time. */
    class ChildStopper
    {
    public:
        ChildStopper();
        ~ChildStopper();

        bool stoppedOne() const;

        ChildStopper (const ChildStopper&) = delete;
        ChildStopper& operator= (const ChildStopper&) = delete;
    };

    /** A copy of the SOFA fixture that no profile check of this process has seen: a verdict is
        remembered by the bytes' digest. */
    juce::MemoryBlock makeUncheckedSofaBytes();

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
