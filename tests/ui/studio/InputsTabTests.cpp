/*
 * Drives the Inputs tab of the studio strip through a fixture and checks its per-channel columns:
 * the label row and greyed meters for each input bus and layout, the gain faders bound to
 * channelGain parameters, the polled peak and RMS bar heights, and dragging labels into a custom
 * channel order. Helpers read the tab's state back as plain values, such as a row of label names,
 * a set of inactive meter indices, or the set of host channels that pass the input stage, so each
 * case compares against a literal. Several tests go on into the processor: the order a drop writes
 * must decide which host channel a solo lets through and which loudspeaker path the renderer
 * feeds.
 */
#include "ui/studio/StudioMenuInputsTab.h"

#include "StudioTabFixture.h"

#include <RendererSettling.h>

#include <algorithm>
#include <set>

using namespace sonoveil;
using namespace sonoveil::test;

namespace
{
    using Set = juce::AudioChannelSet;

    /** The names over the columns, left to right; "" where no label shows. */
    juce::StringArray labelRow (StudioMenuInputsTab& tab)
    {
        juce::StringArray row;

        // Column j's label must sit at x = 18 + 19 * j, y = 4, so column 2 is matched at x = 56. A
        // hidden label, or one placed elsewhere, leaves that column's entry empty. If several
        // visible labels share the spot, the last one in tab.labels wins.
        for (int j = 0; j < tab.channelCount; ++j)
        {
            juce::String name;

            for (auto& label : tab.labels)
                if (label->isVisible() && label->getX() == 18 + 19 * j && label->getY() == 4)
                    name = label->name;

            row.add (name);
        }

        return row;
    }

    std::set<int> inactiveMeters (StudioMenuInputsTab& tab)
    {
        std::set<int> grey;

        // Index j is the strip's position on screen, not a host channel, so after a reorder the
        // set names columns.
        for (size_t j = 0; j < tab.meters.size(); ++j)
            if (tab.meters[j]->inactive)
                grey.insert ((int) j);

        return grey;
    }

    /** Presses the label row at column `from`, drags to column `to` in one move and lets go. */
    void dragLabel (StudioMenuInputsTab& tab, int from, int to)
    {
        // x = 20 + 19 * column lands 2 pixels inside the label that starts at 18 + 19 * column,
        // and y = 10 stays within the label row; column 4, for example, is pressed at x = 96.
        tab.mouseDown (mouseAt (tab, 20.0f + 19.0f * (float) from, 10.0f));
        // No drag event is sent for a drop on the same column, so that case exercises a plain
        // press and release.
        if (to != from)
            tab.mouseDrag (mouseAt (tab, 20.0f + 19.0f * (float) to, 10.0f));
        tab.mouseUp (mouseAt (tab, 20.0f + 19.0f * (float) to, 10.0f));
        // Lets posted asynchronous updates, such as parameter writes and the layout change, run
        // before the processor is read.
        pumpMessages (30);
    }

    /** Host channels that pass the input stage (gain ramps settled at 0 dB first). */
    std::set<int> audibleChannels (SonoveilAudioProcessor& p, int channels)
    {
        // Two silent 8-sample blocks run first so the gain ramps reach their target before the
        // measured block; without them, a ramp from another gain could still be under way.
        for (int block = 0; block < 2; ++block)
        {
            juce::AudioBuffer<float> warm (channels, 8);
            warm.clear();
            p.applyInputStage (warm, channels, 8);
        }

        // Every channel gets a constant 0.25 over 64 samples, so any nonzero magnitude afterwards
        // means the stage let that channel through, whatever its gain.
        juce::AudioBuffer<float> buffer (channels, 64);
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, 64);

        p.applyInputStage (buffer, channels, 64);

        std::set<int> audible;
        for (int ch = 0; ch < channels; ++ch)
            if (buffer.getMagnitude (ch, 0, 64) > 0.0f)
                audible.insert (ch);

        return audible;
    }
}

TEST (InputsTab, StripsAndLabelsFollowTheInputAndTheLayout)
{
    // Each case sets an input bus and, optionally, a layout index. It then gives the expected
    // label name per column ("" for a blank column) and the indices of greyed meters.
    struct Case
    {
        const char* name;
        Set input;
        int layout;   // -1: the one the input selects
        juce::StringArray row;
        std::set<int> grey;
    };

    // With 16 host channels and 7.1.6, columns 14 and 15 have no label and grey meters. Choosing
    // layout 3 keeps 16 columns but blanks and greys everything past column 5. Layout 6 on a 7.1
    // bus shows the same eight channels in its own display order.
    const Case cases[] = {
        { "stereo", Set::stereo(), -1, { "L", "R" }, {} },
        { "16 channels, 7.1.6 SMPTE", Set::create9point1point6(), -1,
          { "L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs", "Ltf", "Rtf", "Ltm", "Rtm", "Ltr", "Rtr", "", "" }, { 14, 15 } },
        { "16 channels, 5.1 SMPTE", Set::create9point1point6(), 3,
          { "L", "R", "C", "LFE", "Ls", "Rs", "", "", "", "", "", "", "", "", "", "" }, { 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } },
        { "7.1 Meridel Bus", Set::create7point1(), 6, { "L", "C", "R", "Ls", "Rs", "Lrs", "Rrs", "LFE" }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh fixture per case, so one case's layout or order cannot leak into the next.
        StudioTabFixture f;
        f.setInput (c.input);

        if (c.layout >= 0)
            f.selectLayout (c.layout);

        auto& tab = f.strip->inputsTab;
        // ASSERT rather than EXPECT, because the loop below indexes attachments and meters up to
        // channelCount.
        ASSERT_EQ (tab.channelCount, c.row.size());
        EXPECT_EQ (labelRow (tab), c.row);
        EXPECT_EQ (inactiveMeters (tab), c.grey);

        // Strip j carries "channelGain_" j + 1 in every layout, the bus layouts included.
        for (int j = 0; j < tab.channelCount; ++j)
        {
            EXPECT_EQ (tab.attachments[(size_t) j]->getParameterID(), paramIds::channelGain (j + 1));
            // Meters are 18 pixels wide on a 19-pixel pitch, at the same x as the labels above
            // them.
            EXPECT_EQ (tab.meters[(size_t) j]->getBounds(), juce::Rectangle<int> (18 + 19 * j, 18, 18, 225));
        }
    }

    // A strip's fader and its parameter move together.
    StudioTabFixture f;
    f.setInput (Set::stereo());
    auto& tab = f.strip->inputsTab;
    auto& gain = *f.processor->parameters.getParameter ("channelGain_2");
    // Set through the parameter, so the fader must follow a host-side change.
    gain.setValueNotifyingHost (gain.convertTo0to1 (-10.0f));
    // At -10 dB the fader reads 5/9 of its travel, while strip 0, left at its initial gain, reads
    // 7/9; here 10 dB spans 2/9.
    EXPECT_NEAR (tab.meters[1]->slider.getNormalizedValue(), 5.0f / 9.0f, 1.0e-4f);
    EXPECT_NEAR (tab.meters[0]->slider.getNormalizedValue(), 7.0f / 9.0f, 1.0e-4f);
}

TEST (InputsTab, BarsFollowTheLastBlockOnTheLevelScale)
{
    StudioTabFixture f;
    f.setInput (Set::create7point1());
    auto& tab = f.strip->inputsTab;
    auto& p = *f.processor;

    // Tab index 1 shows the Inputs tab, and the meter timer runs only while the tab is shown.
    f.strip->tabBar.selectTab (1);
    EXPECT_TRUE (tab.isTimerRunning()) << "polls while shown";

    // Peak bar height per dB: nothing at -60 dB or below, then 2 pixels per dB up to -10 dB (-59
    // gives 6, -10 gives 104), and 4 pixels per dB up to 0 dB (144). The next 3 dB add 40 pixels
    // (184), and the 3 dB after that add only 4 (188).
    const struct { float db; float height; } cases[] = {
        { -100.0f, 0.0f }, { -60.0f, 0.0f }, { -59.0f, 6.0f }, { -10.0f, 104.0f }, { 0.0f, 144.0f }, { 3.0f, 184.0f }, { 6.0f, 188.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.db);
        // The -200 dB floor keeps -100 dB a tiny nonzero gain, so the first case checks the bottom
        // of the scale rather than a zero input.
        const auto level = juce::Decibels::decibelsToGain (c.db, -200.0f);
        p.inputPeakLevels[0] = level;
        // An RMS of half the peak is 6.0206 dB lower, which is why the RMS bar is checked against
        // barHeightOf at c.db - 6.0206.
        p.inputRmsLevels[0] = level * 0.5f;
        // The timer callback is called directly, so each poll reads exactly the levels just
        // written.
        tab.timerCallback();
        EXPECT_NEAR (tab.meters[0]->peakHeight, c.height, 0.01f);
        EXPECT_NEAR (tab.meters[0]->rmsHeight, StudioMenuInputsTab::barHeightOf (c.db - 6.0206f), 0.01f);
    }

    // Silence draws nothing; the bus layout shows the channels in its display order.
    p.inputRmsLevels[0] = 0.0f;
    tab.timerCallback();
    EXPECT_EQ (tab.meters[0]->rmsHeight, 0.0f);

    // Layout 6 shows host channel 2 at strip 1 and host channel 3 at strip 7 (C second, LFE last,
    // as in the first test), so full-scale peaks on those two channels must raise strips 1 and 7
    // only.
    f.selectLayout (6);
    // Every peak is zeroed first, so only the two channels written can raise a strip.
    std::fill (p.inputPeakLevels.begin(), p.inputPeakLevels.end(), 0.0f);
    p.inputPeakLevels[2] = 1.0f;
    p.inputPeakLevels[3] = 1.0f;
    tab.timerCallback();
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ (tab.meters[(size_t) j]->peakHeight, j == 1 || j == 7 ? 144.0f : 0.0f) << "strip " << j;

    // At 0 dB the opaque RMS bar reaches the 0 dB mark (62 pixels from the top) and no further.
    p.inputRmsLevels[7] = 1.0f;
    tab.timerCallback();
    auto& meter = *tab.meters[0];
    // The meter's fields are set by hand after the poll, so the probes below depend only on
    // barHeightOf (0.0f) and the inactive flag.
    meter.rmsHeight = StudioMenuInputsTab::barHeightOf (0.0f);
    meter.inactive = false;
    // y = 100 lies inside a 0 dB RMS bar and shows the bar colour; y = 50 lies above the 0 dB mark
    // and shows the empty track.
    EXPECT_TRUE (near (probe (meter, 5.0f, 100.0f, 1.0f), juce::Colour (0xff006fff)));
    EXPECT_TRUE (near (probe (meter, 5.0f, 50.0f, 1.0f), juce::Colour (0xff282828)));
    // An inactive meter paints the same spot in a grey instead of the bar colour.
    meter.inactive = true;
    EXPECT_TRUE (near (probe (meter, 5.0f, 100.0f, 1.0f), juce::Colour (0xff3d3d3d)));

    // Selecting tab 0 hides the Inputs tab, which must stop the timer.
    f.strip->tabBar.selectTab (0);
    EXPECT_FALSE (tab.isTimerRunning()) << "stops when hidden";
}

TEST (InputsTab, ADroppedLabelWritesOneCustomOrderThatPlaysAsItReads)
{
    struct Case
    {
        const char* name;
        Set input;
        int from, to;
        std::vector<int> order;   // the first entries written; the rest are 0
        juce::StringArray row;
    };

    // A drop removes the dragged label and reinserts it at the target column, shifting the labels
    // between; moving column 0 to 4 on 5.1 gives the order 1, 2, 3, 4, 0, 5. On 16 channels,
    // entries 8 and 9 already sit at the end with no label. A drop between columns 8 and 9 swaps
    // only the entries there (10 and 11), and 8 and 9 stay last.
    const Case cases[] = {
        { "a neighbour", Set::create5point1(), 0, 1, { 1, 0, 2, 3, 4, 5 }, { "R", "L", "C", "LFE", "Ls", "Rs" } },
        { "back onto its own column", Set::create5point1(), 2, 2, { 0, 1, 2, 3, 4, 5 }, { "L", "R", "C", "LFE", "Ls", "Rs" } },
        { "a jump of four columns moves one label", Set::create5point1(), 0, 4, { 1, 2, 3, 4, 0, 5 },
          { "R", "C", "LFE", "Ls", "L", "Rs" } },
        { "16 channels keep Lw and Rw unheard", Set::create9point1point6(), 8, 9,
          { 0, 1, 2, 3, 4, 5, 6, 7, 11, 10, 12, 13, 14, 15, 8, 9 },
          { "L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs", "Rtf", "Ltf", "Ltm", "Rtm", "Ltr", "Rtr", "", "" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StudioTabFixture f;
        f.setInput (c.input);
        auto& tab = f.strip->inputsTab;
        auto& p = *f.processor;
        // Records what the processor reports to the host, so layout notifications can be counted.
        HostRecorder host (p);

        dragLabel (tab, c.from, c.to);

        auto expected = c.order;
        // The processor keeps 16 entries whatever the channel count, and entries past the bus are
        // 0.
        expected.resize (16, 0);
        EXPECT_EQ (p.customOrder, expected);
        // Both the stored custom order and the order in use must hold the result.
        EXPECT_EQ (p.currentChannelOrder, expected);
        EXPECT_EQ (f.layout(), layoutCustom);
        EXPECT_EQ (f.strip->mainTab.layoutComboBox.getText(), "Custom");
        // The layout parameter must reach the host at 1.0000 exactly once per drop, including a
        // drop back onto the label's own column.
        EXPECT_EQ (std::count (host.events.begin(), host.events.end(), "v:surroundLayout=1.0000"), 1)
            << "one switch to Custom: " << host.events.size() << " events";
        EXPECT_EQ (labelRow (tab), c.row);
        // Labels are indexed by channel entry, so the dropped label is the one the order names at
        // the target column. It must not be left dragging.
        EXPECT_FALSE (tab.labels[(size_t) expected[(size_t) c.to]]->isDragging());

        // The loudspeaker soloed is the one whose name now sits over the channel.
        const auto channels = tab.channelCount;
        for (int j : { 0, c.to })
        {
            // The solo slot comes from the entry at column j through getSoloMuteIndex, for the
            // custom layout and the current input option; parameter ids count from 1.
            const auto slot = getSoloMuteIndex (expected[(size_t) j], layoutCustom, p.inputLayoutOption.load());
            auto& solo = *p.parameters.getParameter (paramIds::channelSolo (slot + 1));
            solo.setValueNotifyingHost (1.0f);
            // With that loudspeaker soloed, only host channel j passes the input stage, so the
            // solo follows the label to its new column.
            EXPECT_EQ (audibleChannels (p, channels), std::set<int> { j }) << c.row[j] << " soloed";
            // The solo is cleared before the next column; otherwise both solos would be on.
            solo.setValueNotifyingHost (0.0f);
        }
    }
}

TEST (InputsTab, TheRendererPlaysAChannelAsTheLoudspeakerDroppedOverIt)
{
    // The fixture is built with its second flag true, and the test stops unless the fixture
    // reports the asset library installed.
    StudioTabFixture f (false, true);
    ASSERT_TRUE (f.assetLibraryInstalled);
    f.setInput (Set::create5point1());
    auto& tab = f.strip->inputsTab;
    auto& p = *f.processor;

    // A 4 kHz tone on the first channel: the LFE's low-pass (160 Hz, 12th order) takes it out,
    // every other loudspeaker's path lets it through.
    p.prepareToPlay (48000.0, 512);
    // All four status flags are set false before any block is processed.
    p.apiHelper.noUserStored = false;
    p.presetsNotSaved = false;
    p.profileRecallFailed = false;
    p.hrtfMissing = false;

    // Measured once the responses the renderer's loader builds are in use: on a busy machine
    // they land long after the first blocks.
    int sample = 0;
    const auto earsFromChannel0 = [&]
    {
        // The settling result is checked, but measuring goes on either way, so a false result
        // shows next to the measured levels.
        EXPECT_TRUE (settleRenderer (p, 6, 512));

        juce::AudioBuffer<float> buffer (6, 512);
        juce::MidiBuffer midi;

        for (int block = 0; block < 16; ++block)
        {
            buffer.clear();
            // At 48 kHz a 4 kHz tone repeats every 12 samples. Only channel 0 carries it; the
            // other five stay silent.
            for (int i = 0; i < 512; ++i, ++sample)
                buffer.setSample (0, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 4000.0 * sample / 48000.0));

            p.processBlock (buffer, midi);
        }

        // Peaks of output channels 0 and 1 over the last of the 16 blocks.
        return std::make_pair (buffer.getMagnitude (0, 0, 512), buffer.getMagnitude (1, 0, 512));
    };

    const auto [leftBefore, rightBefore] = earsFromChannel0();
    EXPECT_GT (leftBefore, 0.01f) << "channel 1 feeds L";
    EXPECT_GT (rightBefore, 0.01f);

    // Dropping column 3 (LFE) on column 0 moves the LFE label to the front and shifts L, R and C
    // one column right, so host channel 0 now feeds the LFE path.
    dragLabel (tab, 3, 0);
    ASSERT_EQ (labelRow (tab), juce::StringArray ({ "LFE", "L", "R", "C", "Ls", "Rs" }));

    const auto [left, right] = earsFromChannel0();
    // The LFE path's low-pass removes the 4 kHz tone, so both ears fall under 1e-4.
    EXPECT_LT (left, 1.0e-4f) << "channel 1 now feeds the LFE";
    EXPECT_LT (right, 1.0e-4f);
}
