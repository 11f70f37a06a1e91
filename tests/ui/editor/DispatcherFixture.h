#pragma once

// The fixture of the editor's dispatcher and handler tests: a processor in a program folder with
// the built asset library and a stored profile, its service client pointed at the local test
// service, and the editor opened on it.

#include "ui/editor/VantorAudioProcessorEditor.h"

#include "identity/EncipheredFile.h"
#include "identity/SabrelAPI.h"

#include "SyncTestSupport.h"
#include "TestServiceSuite.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

namespace sonoveil::test::editor
{
const juce::String ann ("ann@example.org");

const juce::String missingComponents ("Halvern Sonoveil is missing critical components.\nPlease reinstall.");
const juce::String notFound ("Your profile could not be found, please Log In again.");
const juce::String notFoundOrReturn ("Your profile could not be found, please Log In again or Return to the existing profiles.");

using Members = juce::NamedValueSet;

/** A user whose profile is stored and loads. */
const Members finished { { "img_id", "img_1" }, { "hrtf_id", "prof-1" } };

inline Members with (Members base, const Members& more)
{
    for (const auto& m : more)
        base.set (m.name, m.value);
    return base;
}

/** A processor in a program folder with the built asset library and a stored KEMAR profile
    "prof-1", its service client pointed at the test service. */
class DispatcherTest : public TestServiceSuite
{
protected:
    void SetUp() override
    {
        TestServiceSuite::SetUp();
        const auto folder = fixture.getProgramFolder();
        ASSERT_TRUE (juce::File (SONOVEIL_ASSET_LIBRARY_FILE).copyFileTo (folder.getChildFile (getAssetsFileName())));

        storeProfile ("prof-1", getSofaFixture());
        processor = std::make_unique<SonoveilAudioProcessor> (16);
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    corvex::ComboBoxPersistenceManager& store() { return processor->renderer.userBank; }

    /** Stores a SOFA file enciphered in the program folder as the profile file `id`. */
    void storeProfile (const juce::String& id, const juce::File& sofaFile)
    {
        juce::MemoryBlock sofa;
        ASSERT_TRUE (sofaFile.loadFileAsData (sofa));
        ASSERT_TRUE (sonoveil::cipher::writeFile (profileFile (id), getEncryptionKeyData(), sofa.getData(), sofa.getSize()));
    }

    juce::File profileFile (const juce::String& id) { return fixture.getProgramFolder().getChildFile (id); }

    /** A new processor on an empty account store. */
    void renewProcessor()
    {
        editor.reset();
        processor.reset();
        fixture.getProgramFolder().getChildFile ("Presets").deleteFile();
        processor = std::make_unique<SonoveilAudioProcessor> (16);
    }

    void addUser (const juce::String& email, const Members& members)
    {
        sonoveil::test::addStoredRecord (store(), email, members);
    }

    void setMember (const juce::String& email, const juce::Identifier& key, const juce::var& value)
    {
        auto& s = store();
        const std::lock_guard<std::recursive_mutex> guard (s.lock);
        int index = -1;
        ASSERT_TRUE (s.presetExists (email, index));
        s.bank.getChild (index).setProperty (key, value, nullptr);
    }

    bool stored (const juce::String& email)
    {
        int index = -1;
        return store().presetExists (email, index);
    }

    VantorAudioProcessorEditor& open()
    {
        const ScopedScreenHeight height (1080);
        editor = std::make_unique<VantorAudioProcessorEditor> (*processor);
        return *editor;
    }

    /** Runs the loop until the dispatcher has handled everything that has arrived. */
    bool settle (int timeoutMs = 5000)
    {
        return pumpUntil ([this] { return ! editor->isDispatching(); }, timeoutMs);
    }

    /** Runs the loop until the status check the opening asked for has been answered and its
        result handled, so that it cannot land in the middle of what a test does next. */
    bool waitForTheFirstStatusCheck()
    {
        if (! pumpUntil ([] { return service->getRequests ("/status-check/v1.0").size() == 1; })
            || ! pumpUntil ([this] { return ! processor->apiHelper.passRunning.load(); }))
            return false;

        pumpMessages (4 * sonoveil::EngineEvents::pollIntervalMs);   // the hub hands the result over
        return pumpUntil ([this] { return ! editor->statusCheckPending && ! editor->isDispatching(); });
    }

    /** The one onboarding screen showing, or null. */
    juce::Component* onboardingScreen()
    {
        if (! editor->onboarding.isVisible())
            return nullptr;

        for (auto* child : editor->onboarding.getChildren())
            if (child->isVisible())
                return child;

        return nullptr;
    }

    ServiceFixture fixture { *service };
    std::unique_ptr<SonoveilAudioProcessor> processor;
    std::unique_ptr<VantorAudioProcessorEditor> editor;
};
}
