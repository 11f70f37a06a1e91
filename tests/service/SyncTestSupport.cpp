/*
 * Provides shared helpers for the sync tests. A pair of fork handlers suspends each child forked
 * while a ChildStopper lives, and counts those forks in the parent. Other helpers make a SOFA
 * fixture copy with a random tail, build the JSON answer descriptions the test service is given,
 * and set up ServiceFixture, which opens the account store and creates the private program folder.
 * The handlers are registered once per process and stay installed. Each ChildStopper only raises
 * and lowers the shared flag, so stoppers must not overlap: destroying any one of them lowers the
 * flag for all.
 */
#include "SyncTestSupport.h"

#include "identity/SabrelAPI.h"
#include "identity/platform/DataFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace sonoveil::test
{
namespace
{
    // Read in a forked child before it does anything else, so only a plain flag will do.
    std::atomic<bool> stopChildren { false };
    // Counts forks made in the parent while the flag is up; each new ChildStopper resets it.
    std::atomic<int> childrenStopped { 0 };

    // Runs in the new child before fork returns there, so the child suspends itself before running
    // any of its own code and stays stopped until it receives SIGCONT.
    void stopInChild()
    {
        if (stopChildren.load())
            ::raise (SIGSTOP);
    }

    // Runs in the parent after fork, so it counts forks made under the flag rather than confirmed
    // stops.
    void countInParent()
    {
        if (stopChildren.load())
            ++childrenStopped;
    }
}

// A fork handler, not a watcher of /proc: a child that ends within a millisecond (or a slow
// sanitized build) cannot slip past it.
ChildStopper::ChildStopper()
{
    // The static makes registration happen once per process however many stoppers are built. After
    // that the handlers stay installed and do nothing while the flag is down.
    static const bool registered = ::pthread_atfork (nullptr, countInParent, stopInChild) == 0;
    EXPECT_TRUE (registered);
    // The count is reset before the flag is raised, so a fork between the two steps cannot be
    // counted and then zeroed.
    childrenStopped = 0;
    stopChildren = true;
}

ChildStopper::~ChildStopper()
{
    // Children forked after this point run normally; children already stopped stay stopped.
    stopChildren = false;
}

bool ChildStopper::stoppedOne() const
{
    return childrenStopped.load() > 0;
}

juce::MemoryBlock makeUncheckedSofaBytes()
{
    juce::MemoryBlock bytes;
    // A failed load leaves the block empty, so only the random tail would be returned.
    getSofaFixture().loadFileAsData (bytes);
    // A fresh UUID text after the SOFA data gives different bytes, and so a different digest, on
    // every call, while the SOFA data still comes first.
    const auto tail = juce::Uuid().toString();
    bytes.append (tail.toRawUTF8(), tail.getNumBytesAsUTF8());
    return bytes;
}

juce::File getSofaFixture()
{
    return juce::File ("/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa");
}

juce::String json (const juce::String& object, const juce::String& extraMembers)
{
    // For example, json ("{}", "\"delay\": 1") gives {"json": {}, "delay": 1}; with no extra
    // members only the json member is written.
    return "{\"json\": " + object + (extraMembers.isNotEmpty() ? ", " + extraMembers : juce::String()) + "}";
}

juce::String fileAnswer (const juce::File& file, const juce::String& extraMembers)
{
    // The path goes through JSON::toString so that quotes or backslashes in it stay valid JSON.
    return "{\"file\": " + juce::JSON::toString (file.getFullPathName())
         + (extraMembers.isNotEmpty() ? ", " + extraMembers : juce::String()) + "}";
}

// Members are built in declaration order (folder, settings, store), so the store's path is read
// from getPresetsFolderPath only after the folder member exists.
ServiceFixture::ServiceFixture (TestService& service)
    : settings (service.makeClientSettings()),
      store (std::make_unique<corvex::ComboBoxPersistenceManager> (getPresetsFolderPath() + "Presets"))
{
    platform::createPrivateFolder (getProgramFolder());
}

juce::File ServiceFixture::getProgramFolder() const
{
    return juce::File (getPresetsFolderPath());
}

corvex::UserData ServiceFixture::load (const juce::String& email)
{
    corvex::UserData data;
    // On a failed load the test records a failure naming the address, and the default-built record
    // is still returned.
    EXPECT_TRUE (store->loadData (email, data)) << email;
    return data;
}

void ServiceFixture::addUser (const juce::String& email, const juce::NamedValueSet& members)
{
    // The store's recursive lock is held from building the record through saving, so the saved
    // file includes the new record together with any changes made under the same lock.
    const std::lock_guard<std::recursive_mutex> guard (store->lock);
    juce::ValueTree record (store->presetType);
    record.setProperty (store->profileNameKey, email, nullptr);

    // Members are set after the address, so a member with the profile-name key would replace it.
    for (const auto& member : members)
        record.setProperty (member.name, member.value, nullptr);

    store->bank.appendChild (record, nullptr);
    store->savePresetFile();
}
}
