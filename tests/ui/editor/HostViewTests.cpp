// The editor as a host sees it: what opening it writes and loads, what a state restore shows,
// and what automation from another thread costs that thread.
#include "ui/editor/VantorAudioProcessorEditor.h"

#include "engine/SonoveilLayouts.h"
#include "engine/SonoveilParameters.h"
#include "service/BuiltInHeadphoneNames.h"

#include "EditorTestSupport.h"
#include "UiTestSupport.h"
#include "../studio/StudioTestSupport.h"

#include <AllocationCounter.h>
#include <TestFolders.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <thread>
#include <vector>

using namespace sonoveil::test;

namespace
{
    /** The built-in headphone EQs the renderer asked for, by index (the response itself is
        withheld, so the previous EQ stays). */
    std::vector<int> builtInEqLoads;

    const void* recordBuiltInEqLoad (int modelIndex, int, int* numBytes)
    {
        builtInEqLoads.push_back (modelIndex);
        *numBytes = 0;
        return nullptr;
    }

    /** A processor in a scratch program folder with one user who has signed in, a service that
        cannot be reached, and the renderer's built-in EQ loads recorded. */
    struct HostViewFixture : public ::testing::Test
    {
        ScopedProgramFolder folder;
        ScopedServiceSettings offline { closedServiceSettings() };
        const ScopedScreenHeight height { 1080 };
        std::unique_ptr<SonoveilAudioProcessor> processor = std::make_unique<SonoveilAudioProcessor> (16);

        HostViewFixture()
        {
            addFinishedUser (processor->renderer.userBank, "ann@example.org");
            processor->renderer.assetsLoader.getMinimumHeadphoneResource = recordBuiltInEqLoad;
            builtInEqLoads.clear();
        }

        std::unique_ptr<VantorAudioProcessorEditor> open()
        {
            auto editor = std::make_unique<VantorAudioProcessorEditor> (*processor);
            pumpMessages (60);
            return editor;
        }

        void setPlain (const juce::String& id, float plain)
        {
            auto& p = *processor->parameters.getParameter (id);
            p.setValueNotifyingHost (p.convertTo0to1 (plain));
        }

        float plain (const juce::String& id) { return processor->parameters.getRawParameterValue (id)->load(); }

        /** Gives the service client a headphone list of built-in models (index = built-in index). */
        void useHeadphoneList (const std::vector<int>& models, int defaultModel)
        {
            juce::String csv;
            csv << "hdr.ver,,test-1,1\n"
                << "hdr.brands,,Acme,1\n"
                << "hdr.number,," << (int) models.size() << ",1\n"
                << "hdr.model_default,," << BuiltInHeadphoneNames[(size_t) defaultModel] << ",1\n";

            for (size_t i = 0; i < models.size(); ++i)
            {
                const auto m = "m" + juce::String ((int) i);
                csv << m << ".name,," << BuiltInHeadphoneNames[(size_t) models[i]] << ",1\n"
                    << m << ".brand,,Acme,1\n"
                    << m << ".position,," << models[i] << ",1\n";
            }

            const auto file = juce::File::createTempFile (".csv");
            ASSERT_TRUE (file.replaceWithText (csv));
            processor->apiHelper.updateHeadphoneResourcesFromFile (file.getFullPathName());
            file.deleteFile();
            pumpMessages (60);
            ASSERT_EQ (processor->apiHelper.getHeadphoneResource().models.size(), models.size());
        }
    };

    /** Every solo and mute parameter and the layout, as one comparable text. */
    juce::String soloMuteState (SonoveilAudioProcessor& p)
    {
        juce::String s;
        s << "layout " << p.parameters.getRawParameterValue ("surroundLayout")->load() << " solo ";

        for (int slot = 1; slot <= sonoveil::numSpeakerSlots; ++slot)
            s << (p.parameters.getRawParameterValue (sonoveil::paramIds::channelSolo (slot))->load() > 0.5f ? "1" : "0");

        s << " mute ";

        for (int slot = 1; slot <= sonoveil::numSpeakerSlots; ++slot)
            s << (p.parameters.getRawParameterValue (sonoveil::paramIds::channelMute (slot))->load() > 0.5f ? "1" : "0");

        return s;
    }
}

// Opening an editor only shows the stored state: a host would otherwise mark the session
// modified, and in a write mode record automation.
TEST_F (HostViewFixture, OpeningTheEditorWritesNothingToTheHostForAnyStoredState)
{
    using Editor = VantorAudioProcessorEditor;

    struct State
    {
        const char* name;
        std::function<void (Editor&)> make;
    };

    const auto chooseLayout = [] (Editor& e, int layout)
    {
        e.studioMenu.mainTab.layoutComboBox.setSelectedItemIndex (layout, juce::sendNotificationSync);
    };

    /** A group solo on a layout, as a user chooses them; then, if asked, another layout. */
    const auto groupSolo = [chooseLayout] (int layout, bool heights, int laterLayout = -1)
    {
        return [=] (Editor& e)
        {
            chooseLayout (e, layout);
            auto& strip = e.studioMenu.mainTab.groupSoloPanel;
            (heights ? strip.upperButton : strip.lowerButton).setToggleState (true, juce::sendNotificationSync);

            if (laterLayout >= 0)
                chooseLayout (e, laterLayout);
        };
    };

    const State states[] = {
        { "no solo", [] (Editor&) {} },
        { "a channel solo", [] (Editor& e) { e.studioMenu.mainTab.speakerButtons[2]->soloToggle.setToggleState (true, juce::sendNotificationSync); } },
        { "a muted channel", [] (Editor& e) { e.studioMenu.mainTab.speakerButtons[4]->muteToggle.setToggleState (true, juce::sendNotificationSync); } },
        { "the heights soloed", groupSolo (sonoveil::layout714Smpte, true) },
        { "the heights soloed, kept on a layout without heights", groupSolo (sonoveil::layout714Smpte, true, sonoveil::layout51Smpte) },
        { "the lower loudspeakers soloed", groupSolo (sonoveil::layout51Smpte, false) },
        { "the lower loudspeakers soloed on stereo", groupSolo (sonoveil::layoutStereo, false) },
        { "a custom order", [this] (Editor&)
          {
              std::vector<int> order;
              for (int slot = 0; slot < sonoveil::numSpeakerSlots; ++slot)
                  order.push_back ((slot + 1) % sonoveil::numSpeakerSlots);
              processor->setSolosAndMutesOrder (order);
          } },
    };

    for (const auto& state : states)
    {
        SCOPED_TRACE (state.name);
        processor = std::make_unique<SonoveilAudioProcessor> (16);
        auto editor = open();
        state.make (*editor);
        pumpMessages (60);
        const auto stored = soloMuteState (*processor);
        const auto groupSoloOn = processor->groupSoloIsOn.load();

        HostRecorder host (*processor);
        editor.reset();
        editor = open();
        editor.reset();
        editor = open();

        EXPECT_EQ (host.events, std::vector<juce::String>()) << "no value and no gesture";
        EXPECT_EQ (soloMuteState (*processor), stored);
        EXPECT_EQ (processor->groupSoloIsOn.load(), groupSoloOn);
        editor.reset();
    }
}

// The editor shows the stored headphone model; only a model the renderer does not hold yet is
// loaded, and never the list's default on the way.
TEST_F (HostViewFixture, OpeningTheEditorLoadsNoHeadphoneEqTheRendererAlreadyHolds)
{
    struct Case
    {
        const char* name;
        bool withList;
        int held;                  // the renderer's model before the editor opens
        std::vector<int> loads;    // built-in EQs loaded while it opens
    };

    const Case cases[] = {
        { "no list, stored model held", false, 5, {} },
        { "a list whose default is another model, stored model held", true, 5, {} },
        { "a list whose default is another model, another model held", true, 7, { 5 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor = std::make_unique<SonoveilAudioProcessor> (16);
        processor->renderer.assetsLoader.getMinimumHeadphoneResource = recordBuiltInEqLoad;

        if (c.withList)
            useHeadphoneList ({ 3, 5, 7 }, 3);

        setPlain ("headphoneModel", 5.0f);
        processor->setHeadphoneEQ (c.held);
        ASSERT_EQ (processor->renderer.headphoneModel.load(), c.held);
        builtInEqLoads.clear();

        HostRecorder host (*processor);
        auto editor = open();

        EXPECT_EQ (builtInEqLoads, c.loads);
        EXPECT_EQ (processor->renderer.headphoneModel.load(), 5);
        EXPECT_EQ (juce::roundToInt (plain ("headphoneModel")), 5);
        EXPECT_EQ (host.events, std::vector<juce::String>());
        ASSERT_NE (editor->headsetMenu.chosenRow, nullptr);
        EXPECT_EQ (editor->headsetMenu.chosenRow->modelIndex, 5);

        // A model chosen afterwards is still loaded, the same one again too.
        builtInEqLoads.clear();
        editor->headsetMenu.list.setNormalizedValue (HeadsetListModel::valueForIndex (5), true);
        EXPECT_EQ (builtInEqLoads, std::vector<int> { 5 });
    }
}

// The chooser shows the behaviour a restored state brings, and each tile then takes effect.
TEST_F (HostViewFixture, TheSoloBehaviourChooserFollowsARestoredStateAndEveryTileTakesEffect)
{
    auto editor = open();
    auto& chooser = editor->studioMenu.mainTab.soloBehaviorPanel;
    ASSERT_FALSE (processor->exclusiveSolo.load());
    ASSERT_EQ (chooser.getSelectedIndex(), 0);

    const auto stateWith = [this] (bool exclusive)
    {
        const auto before = processor->exclusiveSolo.load();
        processor->exclusiveSolo = exclusive;
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        processor->exclusiveSolo = before;
        return state;
    };

    const auto click = [] (SoloBehaviorInfo& tile)
    {
        tile.mouseEnter (mouseEventOn (tile, {}));
        tile.mouseDown (mouseEventOn (tile, leftButton));
        tile.mouseUp (mouseEventOn (tile, {}));
    };

    for (const auto exclusive : { true, false, true })
    {
        SCOPED_TRACE (exclusive ? "exclusive restored" : "latch restored");
        const auto state = stateWith (exclusive);
        processor->setStateInformation (state.getData(), (int) state.getSize());
        pumpMessages (100);

        EXPECT_EQ (processor->exclusiveSolo.load(), exclusive);
        EXPECT_EQ (chooser.getSelectedIndex(), exclusive ? 1 : 0);
        EXPECT_EQ (chooser.tiles[exclusive ? 1u : 0u]->getState(), SoloBehaviorInfo::selected);
        EXPECT_EQ (chooser.tiles[exclusive ? 0u : 1u]->getState(), SoloBehaviorInfo::normal);

        // The other tile is clickable and takes effect; then back again.
        click (*chooser.tiles[exclusive ? 0u : 1u]);
        EXPECT_EQ (processor->exclusiveSolo.load(), ! exclusive);
        click (*chooser.tiles[exclusive ? 1u : 0u]);
        EXPECT_EQ (processor->exclusiveSolo.load(), exclusive);
    }
}

// Host automation on the audio thread reaches every bound control only through the message
// loop: with the editor open, the automating thread allocates no more than it allocates without
// one (nothing, but for the bank slot, whose change recalls a profile wherever it comes from),
// and takes no lock but the parameter's own.
TEST_F (HostViewFixture, AutomatingEveryParameterFromAnotherThreadAllocatesNothingForTheEditor)
{
    const auto& parameters = processor->getParameters();
    ASSERT_GT (parameters.size(), 60);

    const auto ranged = [] (juce::AudioProcessorParameter* p) { return dynamic_cast<juce::RangedAudioParameter*> (p); };

    // The next step of the parameter's range, or the previous one at its top.
    const auto stepFrom = [] (juce::RangedAudioParameter& p, float normalised)
    {
        const auto& range = p.getNormalisableRange();
        const auto current = p.convertFrom0to1 (normalised);
        const auto step = range.interval > 0.0f ? range.interval : (range.end - range.start) / 10.0f;
        return p.convertTo0to1 (current + step <= range.end ? current + step : current - step);
    };

    /** Allocations and locks of a thread that sets the parameter as a host's audio thread does. */
    const auto automate = [] (juce::RangedAudioParameter& p, float normalised)
    {
        std::pair<long, long> counts { -1, -1 };
        std::thread automation ([&]
        {
            ScopedAllocationCount count (ScopedAllocationCount::Threads::thisThread);
            p.setValueNotifyingHost (normalised);
            counts = { count.count(), count.lockCount() };
        });
        automation.join();
        return counts;
    };

    std::map<juce::String, std::pair<long, long>> withoutEditor;

    for (auto* p : parameters)
    {
        auto* parameter = ranged (p);
        ASSERT_NE (parameter, nullptr);
        const auto start = parameter->getValue();
        withoutEditor[parameter->getParameterID()] = automate (*parameter, stepFrom (*parameter, start));
        parameter->setValueNotifyingHost (start);
        pumpMessages (5);
    }

    auto editor = open();

    for (auto* p : parameters)
    {
        auto* parameter = ranged (p);
        const auto& id = parameter->getParameterID();
        SCOPED_TRACE (id);
        const auto start = parameter->getValue();

        const auto [allocations, locks] = automate (*parameter, stepFrom (*parameter, start));
        EXPECT_LE (allocations, withoutEditor[id].first) << "the editor adds no allocation";
        EXPECT_LE (locks, withoutEditor[id].second) << "the parameter's own locks only";

        if (id != sonoveil::paramIds::hrtfBankSlot)
        {
            EXPECT_EQ (withoutEditor[id].first, 0);
        }

        pumpMessages (40);
        parameter->setValueNotifyingHost (start);
        pumpMessages (5);
    }
}
