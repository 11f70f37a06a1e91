#pragma once

// What the interface benchmarks share: a scratch program folder with the asset library and a
// signed-in user's profile, an unreachable service, and the product's editor in a window.

#include "engine/EditorFactory.h"
#include "engine/SonoveilAudioProcessor.h"
#include "identity/EncipheredFile.h"
#include "identity/SabrelAPI.h"
#include "identity/platform/DataFolder.h"
#include "service/ServiceRequests.h"
#include "ui/editor/VantorAudioProcessorEditor.h"
#include "ui/toolkit/platform/ScreenHeight.h"

#include "X11Display.h"

#include <cstdio>

namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace sonoveil::bench
{
    inline double residentMegabytes()
    {
        const auto status = juce::File ("/proc/self/status").loadFileAsString();
        const auto line = status.fromFirstOccurrenceOf ("VmRSS:", false, false).upToFirstOccurrenceOf ("\n", false, false);
        return line.trim().getDoubleValue() / 1024.0;
    }

    inline void reportResident (const char* name, double targetMb = -1.0)
    {
        std::printf ("%-8s resident %6.1f MB", name, residentMegabytes());

        if (targetMb >= 0.0)
            std::printf ("   (target <= %.0f MB)", targetMb);

        std::printf ("\n");
        std::fflush (stdout);
    }

    /** Runs the message loop as an application does (blocking between messages). */
    inline void runMessageLoop (int milliseconds)
    {
        bool done = false;
        juce::Timer::callAfterDelay (milliseconds, [&done] { done = true; });

        while (! done)
            juce::dispatchNextMessageOnSystemQueue (false);
    }

    struct EditorWindow : juce::DocumentWindow
    {
        explicit EditorWindow (juce::AudioProcessor& p)
            : juce::DocumentWindow ("Editor at rest", juce::Colours::black, 0), processor (p)
        {
            setUsingNativeTitleBar (true);
            setContentOwned (processor.createEditorIfNeeded(), true);
            setTopLeftPosition (40, 20);
            setVisible (true);
        }

        ~EditorWindow() override
        {
            if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (getContentComponent()))
                processor.editorBeingDeleted (editor);

            clearContentComponent();
        }

        juce::AudioProcessor& processor;
    };

    /** The program folder, data folder, service and editor of a run; undone when it goes. */
    class EditorBenchSetUp
    {
    public:
        EditorBenchSetUp()
        {
            // A console program on a bare X server must not be ended by its harmless errors.
            sonoveil::test::x11::ignoreServerErrors();

            // The product's editor, as the plug-in's entry point registers it (none: JUCE's generic one).
            sonoveil::registerEditorFactory (&VantorAudioProcessorEditor::create);

            const auto dataFolder = scratch.getFile();
            sonoveil::platform::setApplicationDataFolderProvider ([dataFolder] { return dataFolder; });
            sonoveil::platform::setScreenHeightProvider ([] { return 1080; });

            corvex::ServiceSettings offline;
            offline.origin = "https://127.0.0.1:9";   // nothing listens: the opening's requests fail at once
            offline.timeoutMs = 2000;
            corvex::setServiceSettings (offline);

            programFolder = juce::File (getPresetsFolderPath());
            sonoveil::platform::createPrivateFolder (programFolder);
            juce::File (SONOVEIL_ASSET_LIBRARY_FILE).copyFileTo (programFolder.getChildFile (getAssetsFileName()));

            juce::MemoryBlock sofa;
            juce::File ("/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa").loadFileAsData (sofa);
            sonoveil::cipher::writeFile (programFolder.getChildFile ("prof-1"), getEncryptionKeyData(), sofa.getData(),
                                         sofa.getSize());
        }

        ~EditorBenchSetUp()
        {
            sonoveil::registerEditorFactory (nullptr);
            sonoveil::platform::setApplicationDataFolderProvider ({});
        }

        /** Stores a signed-in user with the profile, so that the editor opens on the studio. */
        static void storeSignedInUser (SonoveilAudioProcessor& processor)
        {
            auto& store = processor.renderer.userBank;
            const std::lock_guard<std::recursive_mutex> guard (store.lock);
            juce::ValueTree record (store.presetType);
            record.setProperty (store.profileNameKey, "rest@example.org", nullptr);
            record.setProperty ("img_id", "img_1", nullptr);
            record.setProperty ("hrtf_id", "prof-1", nullptr);
            store.bank.appendChild (record, nullptr);
            store.savePresetFile();
        }

        /** Forgets the stored users: the next editor asks for the e-mail. */
        void forgetUsers() const { programFolder.getChildFile ("Presets").deleteFile(); }

    private:
        const juce::TemporaryFile scratch;
        juce::File programFolder;
    };
}
