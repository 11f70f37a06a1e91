/*
 * Checks SonoveilAudioProcessor's host-facing contract: its construction defaults with 16 channels
 * and the bus layouts it accepts or refuses. It also checks how a new input bus sets the input
 * option, active channel count, renderer state and the surroundLayout parameter, and that each bus
 * change notifies layout listeners once. The remaining tests cover the one-entry program list, how
 * a save result drives the presetsNotSaved gate, and that an editor is created and handed back.
 * Each test builds its own ProcessorFixture, so no state carries from one test to the next.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace sonoveil;
using namespace sonoveil::test;
using Set = juce::AudioChannelSet;

namespace
{
    // A disabled set adds no bus on that side, so a disabled input gives a layout with zero input
    // buses. The layout test expects that case to be refused.
    juce::AudioProcessor::BusesLayout makeLayout (const Set& in, const Set& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        if (! in.isDisabled())
            layout.inputBuses.add (in);
        if (! out.isDisabled())
            layout.outputBuses.add (out);
        return layout;
    }
}

TEST (Processor, BuiltBySixteenChannelsWithNamedSetsAndNames)
{
    ProcessorFixture f;
    auto& p = *f.processor;

    EXPECT_EQ (p.getName(), "Halvern Studio Dorian Kessel");
    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getChannelLayoutOfBus (true, 0), Set::create9point1point6());
    EXPECT_FALSE (p.getChannelLayoutOfBus (true, 0).isDiscreteLayout());
    EXPECT_EQ (p.getTotalNumInputChannels(), 16);

    EXPECT_EQ (p.parameters.state.getType().toString(), "Sonoveil");
    // Counts every parameter in the host list, so adding or removing any parameter changes this
    // total.
    EXPECT_EQ (p.getParameters().size(), 69);
    EXPECT_EQ (p.inputLayoutOption.load(), 16);
    EXPECT_EQ (p.activeInputChannels.load(), 16);
    // The raw value is a float, so it is rounded first. 11 is also the layout that the 9.1.6 bus
    // selects in InputOptionFollowsTheHostBus.
    EXPECT_EQ (roundParameterToInt (f.plain ("surroundLayout")), 11);
    EXPECT_FALSE (p.isStandalone);
    EXPECT_TRUE (p.speakerDelayBypass.load());
    EXPECT_FALSE (p.headphoneBypass.load());
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi() || p.producesMidi() || p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.currentChannelOrder, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 8, 9, 10, 11, 14, 15 }));
}

TEST (Processor, BusLayoutsAcceptedAndRefused)
{
    ProcessorFixture f;
    auto& p = *f.processor;

    struct Case { Set in, out; bool accepted; };
    // Stereo output is accepted behind every named input set from stereo up. Mono, quadraphonic,
    // and three, five, seven or eighteen discrete channels are refused, as are 5.1 into 7.1 and
    // any disabled side.
    const Case cases[] = {
        { Set::mono(), Set::stereo(), false },
        { Set::discreteChannels (3), Set::stereo(), false },
        { Set::quadraphonic(), Set::stereo(), false },
        { Set::discreteChannels (5), Set::stereo(), false },
        { Set::discreteChannels (7), Set::stereo(), false },
        { Set::discreteChannels (18), Set::stereo(), false },
        { Set::create5point1(), Set::create7point1(), false },
        { Set::create5point1(), Set::disabled(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::stereo(), true },
        { Set::create5point1(), Set::stereo(), true },
        { Set::create5point1(), Set::create5point1(), true },
        { Set::create7point1(), Set::stereo(), true },
        { Set::create7point1point2(), Set::stereo(), true },
        { Set::create7point1point4(), Set::stereo(), true },
        { Set::create7point1point6(), Set::stereo(), true },
        { Set::create9point1point6(), Set::create9point1point6(), true },
        { Set::create9point1point6(), Set::stereo(), true },
    };

    for (const auto& c : cases)
    {
        // All cases share one expectation, so this names the failing case in the gtest output.
        SCOPED_TRACE (c.in.getDescription() + " -> " + c.out.getDescription());
        EXPECT_EQ (p.checkBusesLayoutSupported (makeLayout (c.in, c.out)), c.accepted);
    }
}

TEST (Processor, InputOptionFollowsTheHostBus)
{
    ProcessorFixture f;
    auto& p = *f.processor;

    struct Case { Set in; int option, active, layout; };
    // Each case gives the expected input option, active channel count and surroundLayout plain
    // value. 9.1.6 is the only case whose layout, 11, differs from its option, 16.
    const Case cases[] = {
        { Set::create5point1(), 3, 6, 3 },
        { Set::stereo(), 0, 2, 0 },
        { Set::create7point1(), 7, 8, 7 },
        { Set::create7point1point2(), 11, 10, 11 },
        { Set::create7point1point4(), 13, 12, 13 },
        { Set::create7point1point6(), 14, 14, 14 },
        { Set::create9point1point6(), 16, 16, 11 },
    };

    int notified = 0;
    struct Counter : SonoveilAudioProcessor::InputLayoutListener
    {
        int& n;
        explicit Counter (int& count) : n (count) {}
        void inputLayoutChanged() override { ++n; }
    } counter { notified };
    // The listener is inserted as a raw pointer to a local object and erased at the end of the
    // test while counter is still alive.
    p.inputLayoutListeners.insert (&counter);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in.getDescription());
        const auto before = notified;
        // ASSERT stops the test if a layout is refused, because the checks below would otherwise
        // read the previous layout's state.
        ASSERT_TRUE (p.setBusesLayout (makeLayout (c.in, Set::stereo())));
        EXPECT_EQ (p.inputLayoutOption.load(), c.option);
        EXPECT_EQ (p.activeInputChannels.load(), c.active);
        EXPECT_EQ (p.renderer.inputLayoutOption, c.option);
        EXPECT_EQ (p.renderer.inputChannelCount, c.active);
        EXPECT_EQ (roundParameterToInt (f.plain ("surroundLayout")), c.layout);
        // The default is stored normalised over 0 to 15. For example, 5.1 gives 3 / 15 = 0.2, and
        // 9.1.6 gives 11 / 15.
        EXPECT_FLOAT_EQ (f.parameter ("surroundLayout").getDefaultValue(), (float) c.layout / 15.0f);
        // Each bus change must notify the listener exactly once.
        EXPECT_EQ (notified, before + 1);
    }

    // A custom layout survives a bus change and keeps the user's order.
    std::vector<int> order { 1, 0, 2, 3, 5, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    // Setting a custom order switches surroundLayout to 15, the custom value asserted next.
    p.setSolosAndMutesOrder (order);
    ASSERT_EQ (roundParameterToInt (f.plain ("surroundLayout")), 15);
    ASSERT_TRUE (p.setBusesLayout (makeLayout (Set::create5point1(), Set::stereo())));
    EXPECT_EQ (roundParameterToInt (f.plain ("surroundLayout")), 15);
    EXPECT_EQ (p.channelOrder, order);
    // The input option still follows the new 5.1 bus, while the layout parameter and channelOrder
    // keep the custom choice.
    EXPECT_EQ (p.inputLayoutOption.load(), 3);

    p.inputLayoutListeners.erase (&counter);
}

TEST (Processor, ProgramInterfaceServesTheFactoryList)
{
    ProcessorFixture f;
    auto& p = *f.processor;

    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), "Factory Default");
    EXPECT_EQ (p.getProgramName (5), "");
    EXPECT_EQ (p.getProgramName (-1), "");
    EXPECT_EQ (p.getCurrentProgram(), 0);

    HostNotifications notes (p);
    p.setCurrentProgram (5);
    // An out-of-range program index leaves the current program at 0 and sends the host no
    // parameter notification.
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_TRUE (notes.ids.empty());
}

TEST (Processor, SaveOutcomeDrivesTheGate)
{
    ProcessorFixture f;
    auto& p = *f.processor;

    p.presetsSaved (false);
    EXPECT_TRUE (p.presetsNotSaved.load());
    p.presetsSaved (true);
    // presetsSaved stores the inverse of its argument in presetsNotSaved, one of the gates that
    // openGates clears.
    EXPECT_FALSE (p.presetsNotSaved.load());

    // The processor listens to the account store's saves.
    EXPECT_EQ (p.renderer.userBank.listeners.count (&p), 1u);
}

TEST (Processor, EditorIsAGenericEditorUntilTheProductsOwn)
{
    ProcessorFixture f;
    std::unique_ptr<juce::AudioProcessorEditor> editor (f.processor->createEditor());
    ASSERT_NE (editor, nullptr);
    // The editor must refer back to the fixture's processor.
    EXPECT_EQ (&editor->processor, f.processor.get());
    // Called before the unique_ptr deletes the editor, as a host would, so the processor drops it
    // while the editor still exists.
    f.processor->editorBeingDeleted (editor.get());
}
