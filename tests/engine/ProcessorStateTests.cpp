/*
 * Tests the processor's saved state: that its root attributes are written in a fixed order, that
 * it restores exactly into a fresh processor, how hand-edited states are handled attribute by
 * attribute, and that malformed data leaves the processor unchanged. The helpers in the anonymous
 * namespace move a processor's state between the raw block, JUCE's binary XML wrapper and an
 * XmlElement. makeDistinct pushes parameters, dictionaries, the channel order and the option flags
 * off their defaults, so a restore that drops any of them shows up as a difference. Each test
 * builds its reference state in one fixture and restores it into a separate fresh fixture. It then
 * compares either single fields or the whole re-written block byte for byte.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace sonoveil;
using namespace sonoveil::test;

namespace
{
    // Unwraps the saved block from JUCE's binary XML form; a null result means the block was not
    // in that form, which the first test asserts against.
    std::unique_ptr<juce::XmlElement> stateXml (SonoveilAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    // Inverse of stateXml: wraps edited XML in the binary form so setStateInformation receives the
    // same kind of data a host passes.
    void restore (SonoveilAudioProcessor& p, const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    // Raw block, for tests that compare whole states byte for byte rather than field by field.
    juce::MemoryBlock stateBlock (SonoveilAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    // Searches only direct children, by their id attribute, and returns null when none matches;
    // the edit lambdas dereference the result directly, so the id they name must be present in the
    // saved state.
    juce::XmlElement* paramChild (juce::XmlElement& xml, const juce::String& id)
    {
        for (auto* child : xml.getChildIterator())
            if (child->getStringAttribute ("id") == id)
                return child;
        return nullptr;
    }

    /** A processor with every kind of state away from its defaults. */
    void makeDistinct (ProcessorFixture& f)
    {
        auto& p = *f.processor;
        f.setPlain ("masterGain", -7.5f);
        f.setPlain ("headphoneModel", 17.0f);
        f.setPlain ("lrBalance", 0.25f);
        f.setPlain ("pklLimiterOverloadProtection", 0.0f);
        f.setPlain ("pklLimiterRelease", 320.0f);
        f.setPlain ("channelGain_3", -20.0f);
        f.setPlain ("channelSolo_5", 1.0f);
        f.setPlain ("lfeCutoff", 95.0f);
        f.setPlain ("hrtfIntensity", 2.0f);
        f.setPlain ("ambience", 33.3f);
        // A reversed order, so a restore that drops it or resets it differs visibly from the saved
        // state.
        p.setSolosAndMutesOrder ({ 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 });
        p.ambienceDictionary[5] = 12.75f;
        p.hrtfIntensityDictionary[9] = 1;
        // Index 127 puts a changed value at the far end of the LFE dictionary, next to the index 5
        // and 9 entries in the other two.
        p.lfeCutoffDictionary[127] = 999.5f;
        p.groupSoloIsOn = true;
        p.lastSoloedState = "Height";
        p.exclusiveSolo = true;
        p.speakerDelayBypass = false;
        p.studioLockOn = true;
        p.headphoneBypass = true;
    }
}

// Checks the exact sequence of root attribute names, not just their presence, because later tests
// compare written blocks byte for byte.
TEST (ProcessorState, RootAttributesAreWrittenInOrder)
{
    ProcessorFixture f;
    makeDistinct (f);
    const auto xml = stateXml (*f.processor);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Sonoveil"));

    const juce::StringArray expected { "lastSelectedAmbienceDictionary", "lastSelectedHRTFIntensityDictionary",
                                       "channelOrder", "lastSelectedLFECutoffDictionary", "groupSoloIsOn",
                                       "lastSoloedState", "exclusiveSolo", "speakerDelayBypass", "studioLockOn",
                                       "headphoneBypass" };
    juce::StringArray names;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        names.add (xml->getAttributeName (i));
    EXPECT_EQ (names, expected);

    // Token lists are written with a space after every value, including the last; the hand-written
    // orders below follow the same format.
    EXPECT_TRUE (xml->getStringAttribute ("lastSelectedAmbienceDictionary").endsWith (" "));
    EXPECT_EQ (xml->getStringAttribute ("channelOrder"), "15 14 13 12 11 10 9 8 7 6 5 4 3 2 1 0 ");
    // The flags are written in two styles, studioLockOn as the text true and groupSoloIsOn as 1,
    // and both are pinned here.
    EXPECT_EQ (xml->getStringAttribute ("studioLockOn"), "true");
    EXPECT_EQ (xml->getStringAttribute ("groupSoloIsOn"), "1");

    // No custom layout, no order.
    f.setPlain ("surroundLayout", 3.0f);
    // The state is written again after the layout change rather than reusing xml, so the
    // attribute's absence reflects the new layout.
    EXPECT_FALSE (stateXml (*f.processor)->hasAttribute ("channelOrder"));
}

TEST (ProcessorState, RoundTripThroughAFreshProcessor)
{
    ProcessorFixture f;
    makeDistinct (f);
    auto& source = *f.processor;
    const auto block = stateBlock (source);

    // Constructed directly rather than through a fixture, so only the restored block can supply
    // its state.
    SonoveilAudioProcessor fresh (16);
    fresh.setStateInformation (block.getData(), (int) block.getSize());

    // Compares the normalised value of every source parameter by its id, so a parameter the
    // restore skipped fails with its id in the message.
    for (auto* parameter : source.getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        auto* restored = fresh.parameters.getParameter (withId->paramID);
        ASSERT_NE (restored, nullptr);
        EXPECT_NEAR (restored->getValue(), parameter->getValue(), 1.0e-6f) << withId->paramID;
    }

    EXPECT_EQ (fresh.ambienceDictionary, source.ambienceDictionary);
    EXPECT_EQ (fresh.hrtfIntensityDictionary, source.hrtfIntensityDictionary);
    EXPECT_EQ (fresh.lfeCutoffDictionary, source.lfeCutoffDictionary);
    EXPECT_EQ (fresh.customOrder, source.customOrder);
    // The restore is expected to make the live channelOrder equal to the saved custom order, not
    // only to store customOrder.
    EXPECT_EQ (fresh.channelOrder, source.customOrder);
    EXPECT_EQ (fresh.groupSoloIsOn.load(), true);
    EXPECT_EQ (fresh.lastSoloedState, "Height");
    EXPECT_EQ (fresh.exclusiveSolo.load(), true);
    EXPECT_EQ (fresh.speakerDelayBypass.load(), false);
    EXPECT_EQ (fresh.studioLockOn.load(), true);
    EXPECT_EQ (fresh.headphoneBypass.load(), true);

    // A release saved with protection off survives the restore.
    EXPECT_NEAR (fresh.parameters.getRawParameterValue ("pklLimiterRelease")->load(), 320.0f, 0.01f);

    // And the restored processor writes the same state again.
    EXPECT_TRUE (stateBlock (fresh) == block);
}

// Each case edits a copy of a valid state, restores it into a fresh fixture and checks which parts
// were taken and which were kept.
TEST (ProcessorState, HandWrittenStatesFollowTheRules)
{
    ProcessorFixture base;
    makeDistinct (base);
    const auto good = stateXml (*base.processor);

    // Differs from the saved reversed order, so a check can tell whether the saved order was taken
    // or the processor's current order was kept.
    const std::vector<int> keptOrder { 1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };

    struct Case
    {
        const char* name;
        std::function<void (juce::XmlElement&)> edit;
        std::function<void (ProcessorFixture&)> check;
    };

    const Case cases[] = {
        { "fixed layout: no order, custom order kept",
          [] (juce::XmlElement& x) { paramChild (x, "surroundLayout")->setAttribute ("value", 3.0); x.removeAttribute ("channelOrder"); },
          [&] (ProcessorFixture& f) {
              EXPECT_EQ (f.processor->customOrder, keptOrder);
              EXPECT_EQ (roundParameterToInt (f.plain ("surroundLayout")), 3); } },
        { "127 ambience tokens: dictionary kept, no extra room reaction",
          [] (juce::XmlElement& x) {
              auto text = x.getStringAttribute ("lastSelectedAmbienceDictionary").trimEnd();
              // Removes the final token but keeps the trailing space, leaving one token too few;
              // the whole dictionary is expected to be rejected, so index 5 stays at 40 instead of
              // the saved 12.75.
              x.setAttribute ("lastSelectedAmbienceDictionary", text.upToLastOccurrenceOf (" ", false, false) + " "); },
          [] (ProcessorFixture& f) {
              EXPECT_FLOAT_EQ (f.processor->ambienceDictionary[5], 40.0f);
              // The ambience parameter keeps its saved 33.3 even though its dictionary was
              // rejected.
              EXPECT_NEAR (f.plain ("ambience"), 33.3f, 0.01f); } },
        { "no speakerDelayBypass: off",
          [] (juce::XmlElement& x) { x.removeAttribute ("speakerDelayBypass"); },
          [] (ProcessorFixture& f) { EXPECT_FALSE (f.processor->speakerDelayBypass.load()); } },
        { "legacy presetBypass child decides the headphone bypass",
          [] (juce::XmlElement& x) {
              // headphoneBypass is set to off here, but the added legacy child with value 1 is
              // expected to win, so the check expects the bypass on.
              x.setAttribute ("headphoneBypass", "0");
              auto* legacy = x.createNewChildElement ("PARAM");
              legacy->setAttribute ("id", "presetBypass");
              legacy->setAttribute ("value", 1.0); },
          [] (ProcessorFixture& f) { EXPECT_TRUE (f.processor->headphoneBypass.load()); } },
        { "a smaller input's order, padded with zeros: taken with the rest",
          [] (juce::XmlElement& x) { x.setAttribute ("channelOrder", "1 0 2 3 5 4 0 0 0 0 0 0 0 0 0 0 "); },
          [&] (ProcessorFixture& f) {
              // Repeated zeros do not cause rejection: all sixteen values are taken as written.
              EXPECT_EQ (f.processor->customOrder, (std::vector<int> { 1, 0, 2, 3, 5, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
              // Confirms that the attributes after the order, such as studioLockOn, are still
              // restored.
              EXPECT_TRUE (f.processor->studioLockOn.load()); } },
        { "order one entry short: current order kept",
          [] (juce::XmlElement& x) { x.setAttribute ("channelOrder", "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 "); },
          [&] (ProcessorFixture& f) { EXPECT_EQ (f.processor->customOrder, keptOrder); } },
        { "order with an entry out of range: current order kept",
          [] (juce::XmlElement& x) { x.setAttribute ("channelOrder", "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 99 "); },
          [&] (ProcessorFixture& f) { EXPECT_EQ (f.processor->customOrder, keptOrder); } },
        { "order with words: current order kept",
          [] (juce::XmlElement& x) { x.setAttribute ("channelOrder", "a b c d e f g h i j k l m n o p "); },
          [&] (ProcessorFixture& f) { EXPECT_EQ (f.processor->customOrder, keptOrder); } },
        { "dictionary with a word: that dictionary kept",
          [] (juce::XmlElement& x) {
              auto text = x.getStringAttribute ("lastSelectedLFECutoffDictionary");
              // A letter in front of the first token spoils only the LFE dictionary: it falls back
              // to 160 at index 127 rather than the saved 999.5, while the ambience dictionary
              // still takes its saved 12.75.
              x.setAttribute ("lastSelectedLFECutoffDictionary", "x" + text); },
          [] (ProcessorFixture& f) {
              EXPECT_FLOAT_EQ (f.processor->lfeCutoffDictionary[127], 160.0f);
              EXPECT_FLOAT_EQ (f.processor->ambienceDictionary[5], 12.75f); } },
        { "surplus tokens are ignored",
          [] (juce::XmlElement& x) { x.setAttribute ("channelOrder", x.getStringAttribute ("channelOrder") + "3 4 5 "); },
          [] (ProcessorFixture& f) { EXPECT_EQ (f.processor->customOrder[0], 15); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorFixture f;
        // Set before the restore so that every kept-order check compares against a known value
        // rather than the fixture's default.
        f.processor->customOrder = keptOrder;
        // Each case edits its own copy, so edits never carry over from one case to the next.
        auto xml = std::make_unique<juce::XmlElement> (*good);
        c.edit (*xml);
        restore (*f.processor, *xml);
        c.check (f);
    }
}

// Feeds bad blocks to a fixture with known state and requires the whole re-written state to be
// unchanged afterwards.
TEST (ProcessorState, MalformedStatesLeaveTheProcessorAsItWas)
{
    ProcessorFixture base;
    makeDistinct (base);
    const auto good = stateXml (*base.processor);
    const auto goodBlock = stateBlock (*base.processor);

    const auto binaryOf = [] (const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block;
    };

    const auto edited = [&] (std::function<void (juce::XmlElement&)> edit)
    {
        juce::XmlElement xml (*good);
        edit (xml);
        return binaryOf (xml);
    };

    std::vector<std::pair<const char*, juce::MemoryBlock>> cases;
    // 26 is the length of the literal without its terminator.
    cases.emplace_back ("not XML", juce::MemoryBlock ("just some bytes of nothing", 26));
    cases.emplace_back ("empty", juce::MemoryBlock());
    // Half of a valid block, so the declared length runs past the data actually present.
    cases.emplace_back ("truncated binary", juce::MemoryBlock (goodBlock.getData(), goodBlock.getSize() / 2));
    // Eight bytes covers only the two 32-bit values that rawState writes before the text.
    cases.emplace_back ("header only", juce::MemoryBlock (goodBlock.getData(), 8));
    cases.emplace_back ("wrong root tag", edited ([] (juce::XmlElement& x) { x.setTagName ("Other"); }));
    cases.emplace_back ("value out of range", edited ([] (juce::XmlElement& x) { paramChild (x, "masterGain")->setAttribute ("value", 40.0); }));
    cases.emplace_back ("value not a number", edited ([] (juce::XmlElement& x) { paramChild (x, "room")->setAttribute ("value", "lots"); }));
    cases.emplace_back ("value infinite", edited ([] (juce::XmlElement& x) { paramChild (x, "ambience")->setAttribute ("value", "inf"); }));
    cases.emplace_back ("value missing", edited ([] (juce::XmlElement& x) { paramChild (x, "lrBalance")->removeAttribute ("value"); }));

    // JUCE's binary XML form written by hand: what a damaged project file can hold.
    const auto rawState = [] (const std::string& text)
    {
        juce::MemoryOutputStream out;
        // Writes the header value, then the text length counting one trailing zero byte, then the
        // text and that zero.
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size() + 1);
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    };
    // The text stops inside an attribute value, on a byte that does not complete a character, with
    // no closing tags.
    cases.emplace_back ("text cut inside a character", rawState ("<Sonoveil speakerDelayBypass=\"0\"><PARAM id=\"room\" value=\"0\xc1"));
    // A second declaration inside the document: JUCE's reader loops for ever on it.
    cases.emplace_back ("a declaration inside the document",
                        rawState ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Sonoveil a=\"0,5\"><PARAM id=\"mast0\"/>"
                                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\nVC2!%\x01"));
    // The element name starts with a digit.
    cases.emplace_back ("a name JUCE reads but refuses", rawState ("<Sonoveil speakerDelayBypass=\"0\"><1PARAM id=\"room\" value=\"0\"/></Sonoveil>"));

    for (const auto& [name, block] : cases)
    {
        SCOPED_TRACE (name);
        ProcessorFixture f;
        f.setPlain ("masterGain", -3.0f);
        f.processor->customOrder = { 1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
        // Snapshot taken after the fixture is moved off its defaults, so a rejected restore that
        // reset the processor would also fail the comparison.
        const auto before = stateBlock (*f.processor);
        const auto optionsBefore = f.processor->speakerDelayBypass.load();

        f.processor->setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_TRUE (stateBlock (*f.processor) == before);
        // Checks the order and a flag directly as well, so a failure points at the field that
        // changed.
        EXPECT_EQ (f.processor->customOrder[0], 1);
        EXPECT_EQ (f.processor->speakerDelayBypass.load(), optionsBefore);
    }

    // A state that is fine after all of that still restores.
    ProcessorFixture f;
    // The unedited state restores into a fresh fixture, which shows that each rejection above came
    // from its edit.
    f.processor->setStateInformation (goodBlock.getData(), (int) goodBlock.getSize());
    EXPECT_TRUE (stateBlock (*f.processor) == goodBlock);
}

// Leniencies of JUCE's reader that the restore keeps, without JUCE's assertions: a root tag that
// differs only in case, and text between the elements (which a value tree cannot hold).
TEST (ProcessorState, TextAndTheRootTagsCaseAreForgiven)
{
    ProcessorFixture base;
    makeDistinct (base);
    const auto good = stateXml (*base.processor);
    const auto goodBlock = stateBlock (*base.processor);

    // The false pass puts text inside the first child; the true pass upper-cases the root tag
    // instead. Both passes add text under the root.
    for (const bool upperCase : { false, true })
    {
        juce::XmlElement xml (*good);
        if (upperCase)
            xml.setTagName (xml.getTagName().toUpperCase());
        else
            xml.getChildElement (0)->addTextElement ("stray text");
        xml.addTextElement ("more text");

        ProcessorFixture f;
        restore (*f.processor, xml);
        // Matching the unedited block means the text was dropped and the root tag's case was
        // ignored.
        EXPECT_TRUE (stateBlock (*f.processor) == goodBlock) << (upperCase ? "upper case" : "text");
    }
}
