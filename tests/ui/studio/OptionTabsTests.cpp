/*
 * Binds the Headphones, Limiter and Settings tabs of a studio strip to a processor's parameters as
 * the editor does. It then checks their placement, the stepped sliders, the limiter's Reset and
 * greying rules, and the settings bypass toggles. It also checks how state restores and headphone
 * library downloads show on the tabs. The fixture owns a scratch program folder, the processor,
 * the strip and an attachment per bound control; tests write parameters with setPlain and read
 * them with plain. isGreyed also requires that a slider's value label follows its greyed state.
 * Attachments are declared after the strip, so they bind to controls that already exist and are
 * destroyed before them.
 */
#include "ui/studio/StudioMenu.h"

#include "engine/SonoveilAudioProcessor.h"
#include "ui/toolkit/ComponentAttachment.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/ToggleAttachment.h"

#include "StudioTestSupport.h"
#include "UiTestSupport.h"

#include <TestFolders.h>

#include <gtest/gtest.h>

using namespace sonoveil::test;

namespace
{
    /** A toggle bound by parameter id, as the editor binds one. */
    struct ButtonAttachment : public ToggleAttachment
    {
        // The id must name one of the state's parameters; the toggle and that parameter are then
        // kept in step.
        ButtonAttachment (juce::AudioProcessorValueTreeState& state, const char* id, juce::Button& toggle)
            : ToggleAttachment (*state.getParameter (id), toggle) {}
    };

    // The value-label colour every greyed slider must show.
    const juce::Colour greyText { OneWaySlider::greyedColour };

    /** A processor in a scratch program folder and its strip, with the Headphones, Limiter and
        Settings tabs bound as the editor binds them. */
    struct OptionTabsFixture : public ::testing::Test
    {
        // Declared first, so the scratch folder exists before the processor is built and, since
        // members are destroyed in reverse order, outlives it.
        ScopedProgramFolder folder;
        std::unique_ptr<SonoveilAudioProcessor> processor = std::make_unique<SonoveilAudioProcessor> (16);
        juce::AudioProcessorValueTreeState& parameters = processor->parameters;
        // Built before the strip, which takes it by reference.
        PageControl pageControl { 480, true, juce::Font (10.0f) };
        std::unique_ptr<StudioMenu> strip = std::make_unique<StudioMenu> (*processor, processor->renderer.assetsLoader,
                                                                          processor->studios, pageControl);
        StudioMenuHeadphonesTab& headphones = strip->headphonesTab;
        StudioMenuLimiterTab& limiter = strip->limiterTab;
        StudioMenuSettingsTab& settings = strip->settingsTab;

        // lfeBypass, lfeCutoff and the speaker delay are not bound here, so tests that use them
        // check the tab's own binding.
        ComponentAttachment presetAmount { parameters, "presetAmount", headphones.presetAmountSlider };
        ButtonAttachment limiterBypass { parameters, "pklLimiterBypass", strip->tabBar.toggleButton };
        ComponentAttachment threshold { parameters, "pklLimiterThreshold", limiter.limiterThresholdSlider };
        ComponentAttachment inputGain { parameters, "pklLimiterInputGain", limiter.limiterInputGainSlider };
        ComponentAttachment ceiling { parameters, "pklOutputLimiterThreshold", limiter.outputCeilingSlider };
        ComponentAttachment release { parameters, "pklLimiterRelease", limiter.limiterReleaseSlider };
        ButtonAttachment protection { parameters, "pklLimiterOverloadProtection", limiter.overloadProtectionToggle };
        ComponentAttachment balance { parameters, "lrBalance", settings.balanceSlider };
        ComponentAttachment intensity { parameters, "hrtfIntensity", settings.hrtfIntensitySlider };
        ButtonAttachment minimumPhase { parameters, "minimumPhase", settings.minimumPhaseToggle };
        ButtonAttachment balanceBypass { parameters, "lrBalanceBypass", settings.balanceToggle };

        void setPlain (const juce::String& id, float plain)
        {
            auto* p = parameters.getParameter (id);
            // The plain value is converted to the parameter's 0-1 range, then set with the host
            // notified, as a host change would be.
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
        }

        // Reads the raw plain value, with no conversion.
        float plain (const juce::String& id) { return parameters.getRawParameterValue (id)->load(); }

        /** Restores the processor's own state with two root attributes changed, and lets the
            engine's events reach the interface. */
        void restoreWith (bool speakerDelayBypass, bool headphoneBypass)
        {
            juce::MemoryBlock block;
            // Starts from the processor's own saved state, so every other attribute is restored
            // unchanged.
            processor->getStateInformation (block);
            auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
            // A failing ASSERT here returns from restoreWith only, not from the calling test.
            ASSERT_NE (xml, nullptr);
            xml->setAttribute ("speakerDelayBypass", speakerDelayBypass ? "1" : "0");
            xml->setAttribute ("headphoneBypass", headphoneBypass ? "1" : "0");
            // Cleared before the edited XML is written back into the same block.
            block.reset();
            juce::AudioProcessor::copyXmlToBinary (*xml, block);
            processor->setStateInformation (block.getData(), (int) block.getSize());
            // Delivers the queued engine events now, so the tabs show the restored flags when they
            // are read.
            processor->events.deliverPendingEvents();
        }
    };

    bool isGreyed (OneWaySlider& slider)
    {
        // The result comes from the slider's disabled flag; the two checks then require the value
        // label to match it.
        const auto greyed = slider.disabled;
        // Greyed means not editable on single click and grey text; live means editable and white.
        EXPECT_EQ (slider.valueLabel.isEditableOnSingleClick(), ! greyed) << slider.getComponentID();
        EXPECT_EQ (slider.valueLabel.findColour (juce::Label::textColourId), greyed ? greyText : juce::Colours::white)
            << slider.getComponentID();
        return greyed;
    }

    /** The tooltip of a slider's caption (the slider shows it only there). */
    juce::String captionTooltip (OneWaySlider& slider)
    {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getName() == "paramLabel")
                return label->getTooltip();

        // A marker that matches neither expected tooltip, so a slider without a caption fails the
        // comparison.
        return "<no caption>";
    }

    juce::Component* childWithText (juce::Component& parent, const juce::String& text)
    {
        for (auto* child : parent.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == text)
                return label;

        return nullptr;
    }
}

TEST_F (OptionTabsFixture, ControlsSitWhereTheTabsPlaceThem)
{
    // The speaker delay and minimum phase captions are as wide as the offline-bounce text in the
    // 12-point regular font, although that row is not built.
    const auto w = Corvex::getRegular (12.0f).getStringWidth ("Bypass During Offline Bounce To Disk");
    const auto protectionWidth = Corvex::getRegular (12.0f).getStringWidth ("Limiter Overload Protection");

    // Each part is checked for its parent as well as its bounds within that parent.
    const struct { juce::Component* part; juce::Component* parent; juce::Rectangle<int> bounds; } parts[] = {
        { &headphones.presetAmountSlider, &headphones, { 0, 55, 317, 40 } },
        { &headphones.headphonesBypassToggle, &headphones, { 0, 55, 17, 17 } },
        { &headphones.downloadNotice, &headphones, { 0, 109, 170, 27 } },
        { &limiter.title, &limiter, { 0, 20, Corvex::getRegular (15.0f).getStringWidth ("Peak Limiter"), 20 } },
        { &limiter.resetButton, &limiter, { 270, 20, 47, 20 } },
        { &limiter.limiterThresholdSlider, &limiter, { 167, 57, 150, 40 } },
        { &limiter.limiterInputGainSlider, &limiter, { 0, 57, 150, 40 } },
        { &limiter.outputCeilingSlider, &limiter, { 167, 110, 150, 40 } },
        { &limiter.limiterReleaseSlider, &limiter, { 0, 110, 150, 40 } },
        { &limiter.protectionCaption, &limiter, { 0, 160, protectionWidth, 17 } },
        { &limiter.overloadProtectionToggle, &limiter, { protectionWidth + 8, 160, 17, 17 } },
        { &settings.hrtfIntensitySlider, &settings, { 0, 49, 317, 40 } },
        { &settings.balanceSlider, &settings, { 0, 96, 154, 53 } },
        { &settings.balanceToggle, &settings, { 0, 95, 17, 17 } },
        { &settings.lfeCutoffSlider, &settings, { 163, 96, 154, 40 } },
        { &settings.lfeToggle, &settings, { 163, 95, 17, 17 } },
        { &settings.speakerDelayToggle, &settings, { 0, 143, 17, 17 } },
        { &settings.speakerDelayCaption, &settings, { 24, 143, w, 17 } },
        { &settings.minimumPhaseToggle, &settings, { 0, 171, 17, 17 } },
        { &settings.minimumPhaseCaption, &settings, { 24, 171, w, 17 } },
    };

    for (const auto& p : parts)
    {
        EXPECT_EQ (p.part->getParentComponent(), p.parent) << p.part->getComponentID();
        EXPECT_EQ (p.part->getBounds(), p.bounds) << p.part->getComponentID();
    }

    EXPECT_EQ (headphones.downloadNotice.textField.getText(), "Please wait, still downloading.");
    EXPECT_EQ (headphones.downloadNotice.textField.getBounds().getWidth(), 170);
    EXPECT_EQ (headphones.downloadNotice.textField.getBounds().getHeight(), 27);
    EXPECT_EQ (settings.speakerDelayCaption.getText(), "Speaker Delays");
    EXPECT_EQ (settings.minimumPhaseCaption.getText(), "Minimum Phase Response");

    // The offline-bounce row is not built: the solo-behaviour chooser takes the place below the
    // option rows in both forms.
    EXPECT_EQ (childWithText (settings, "Bypass During Offline Bounce To Disk"), nullptr);
    juce::Component chooser;
    chooser.setSize (174, 50);
    // A bare component of the chooser's size, 174 by 50, must be placed at (0, 195) and made
    // visible.
    settings.addSoloBehaviourPanel (chooser);
    EXPECT_EQ (chooser.getParentComponent(), &settings);
    EXPECT_EQ (chooser.getBounds(), juce::Rectangle<int> (0, 195, 174, 50));
    EXPECT_TRUE (chooser.isVisible());
    // The placed panel starts at or below the minimum phase caption's bottom, 171 + 17 = 188.
    EXPECT_LE (settings.minimumPhaseCaption.getBottom(), chooser.getY());
    // Removed before the local component goes out of scope.
    settings.removeChildComponent (&chooser);
}

TEST_F (OptionTabsFixture, SteppedSlidersOfferExactlyTheirValues)
{
    auto& amount = headphones.presetAmountSlider;
    auto& intensityBar = settings.hrtfIntensitySlider;

    // The amount moves in steps of 20 % and resets to 60 %; intensity takes the eight values 1 to 8.
    const struct { OneWaySlider* slider; const char* id; float set; float expected; } cases[] = {
        { &amount, "presetAmount", 0.33f, 40.0f }, { &amount, "presetAmount", 0.09f, 0.0f },
        { &amount, "presetAmount", 0.95f, 100.0f }, { &intensityBar, "hrtfIntensity", 0.5f, 5.0f },
        { &intensityBar, "hrtfIntensity", 0.0f, 1.0f }, { &intensityBar, "hrtfIntensity", 1.0f, 8.0f },
        { &intensityBar, "hrtfIntensity", 0.93f, 8.0f },
    };

    // Presets supported, so the amount slider is live for the cases below.
    headphones.setPresetsSupported (true);

    for (const auto& c : cases)
    {
        // A normalized value snaps to the nearest step: on the 0 to 100 amount, 0.33 gives 40 and
        // 0.09 gives 0. On intensity, 0.5 gives 5 and 0.93 gives 8.
        c.slider->setNormalizedValue (c.set, true);
        // Checked on the parameter's plain value, so each snapped step must reach the parameter.
        EXPECT_NEAR (plain (c.id), c.expected, 1.0e-3f) << c.id << " " << c.set;
    }

    // Seven steps separate the eight values 1 to 8.
    EXPECT_EQ (intensityBar.getSteps(), 7);
    amount.setNormalizedValue (0.2f, true);
    // A double click resets the amount to 60 from the 20 just set.
    amount.mouseDoubleClick (mouseEventOn (amount, leftButton, 2));
    EXPECT_NEAR (plain ("presetAmount"), 60.0f, 1.0e-3f);
}

TEST_F (OptionTabsFixture, LimiterResetGivesTheTabsDefaultsAndFiftyMillisecondsToReturnTo)
{
    // With protection off and already on: either way the release it returns to becomes 50 ms.
    for (const bool protectedBefore : { false, true })
    {
        // Release is set to 300 ms with protection off; protection is then put in the case's
        // state.
        setPlain ("pklLimiterOverloadProtection", 0.0f);
        setPlain ("pklLimiterRelease", 300.0f);
        setPlain ("pklLimiterOverloadProtection", protectedBefore ? 1.0f : 0.0f);
        setPlain ("pklLimiterThreshold", -20.0f);
        setPlain ("pklLimiterInputGain", -6.0f);
        setPlain ("pklOutputLimiterThreshold", -3.0f);

        HostRecorder host (*processor);
        limiter.resetButton.triggerClick();
        // Reset's writes arrive asynchronously, so messages are pumped until protection is on and
        // release reads 50 ms.
        ASSERT_TRUE (pumpUntil ([&] { return plain ("pklLimiterOverloadProtection") > 0.5f && std::abs (plain ("pklLimiterRelease") - 50.0f) < 1.0e-3f; }));

        // -2.3 dB comes from the tab's Reset, not from the parameter's default.
        EXPECT_NEAR (plain ("pklLimiterThreshold"), -2.3f, 1.0e-4f) << "the tab's own default, not the parameter's";
        EXPECT_NEAR (plain ("pklLimiterInputGain"), 0.0f, 1.0e-4f);
        EXPECT_NEAR (plain ("pklOutputLimiterThreshold"), -0.2f, 1.0e-4f);
        // The release remembered for when protection goes off is 50 ms in both cases.
        EXPECT_NEAR (processor->releaseBeforeProtection.load(), 50.0f, 1.0e-3f) << protectedBefore;
        // Kinds 'b' and 'e' must be recorded equally often during Reset.
        EXPECT_EQ (host.count ('b'), host.count ('e')) << "every change inside a closed gesture";
        EXPECT_TRUE (limiter.limiterReleaseSlider.disabled);

        // Switching the protection off brings back the release that Reset set.
        setPlain ("pklLimiterRelease", 400.0f);
        // With protection on, the 400 ms written just before is replaced by the remembered 50 ms
        // once protection goes off.
        setPlain ("pklLimiterOverloadProtection", 0.0f);
        EXPECT_NEAR (plain ("pklLimiterRelease"), 50.0f, 1.0e-3f) << protectedBefore;
    }
}

TEST_F (OptionTabsFixture, ProtectionAndBypassGreyTheLimitersControls)
{
    auto& releaseSlider = limiter.limiterReleaseSlider;
    const juce::String protectedTooltip = "Disable Overload Protection to change release time.";

    // The parameter starts on: the bound tab starts with Release greyed.
    EXPECT_TRUE (isGreyed (releaseSlider));
    EXPECT_EQ (captionTooltip (releaseSlider), protectedTooltip);

    // A host change does what a click does.
    setPlain ("pklLimiterOverloadProtection", 0.0f);
    EXPECT_FALSE (isGreyed (releaseSlider));
    EXPECT_EQ (captionTooltip (releaseSlider), "");
    setPlain ("pklLimiterOverloadProtection", 1.0f);
    EXPECT_TRUE (isGreyed (releaseSlider));
    EXPECT_EQ (captionTooltip (releaseSlider), protectedTooltip);

    // Release is greyed when the limiter is bypassed or protection is on, and live only when both
    // are off. Bypass alone greys threshold, input gain and ceiling, and disables Reset and the
    // protection toggle.
    const struct { bool bypassed; bool protectionOn; bool releaseGreyed; } cases[] = {
        { true, true, true }, { false, true, true }, { true, false, true }, { false, false, false },
    };

    for (const auto& c : cases)
    {
        setPlain ("pklLimiterOverloadProtection", c.protectionOn ? 1.0f : 0.0f);
        setPlain ("pklLimiterBypass", c.bypassed ? 1.0f : 0.0f);

        for (auto* slider : { &limiter.limiterThresholdSlider, &limiter.limiterInputGainSlider, &limiter.outputCeilingSlider })
            EXPECT_EQ (isGreyed (*slider), c.bypassed) << slider->getComponentID();

        EXPECT_EQ (isGreyed (releaseSlider), c.releaseGreyed) << c.bypassed << c.protectionOn;
        EXPECT_EQ (limiter.resetButton.isEnabled(), ! c.bypassed);
        EXPECT_EQ (limiter.overloadProtectionToggle.isEnabled(), ! c.bypassed);
    }

    // The engaged lamp: full colour while engaged, faint otherwise.
    limiter.setVisible (true);
    const auto lamp = juce::Colour (StudioMenuLimiterTab::lampColour);
    // Not engaged, the spot at (172, 29) shows the lamp colour at 40 % alpha over transparent;
    // engaged, it shows the full lamp colour.
    EXPECT_TRUE (near (probe (limiter, 172.0f, 29.0f, 1.0f), juce::Colours::transparentBlack.overlaidWith (lamp.withAlpha (0.4f))));
    // Set directly, with no audio processed.
    limiter.engaged = true;
    EXPECT_TRUE (near (probe (limiter, 172.0f, 29.0f, 1.0f), lamp));
}

TEST_F (OptionTabsFixture, TheSettingsTogglesGreyTheirSlidersAndTheDelayToggleIsTheEnginesFlagInverted)
{
    // The balance and LFE bypasses grey their sliders, from a click or from the host.
    const struct { const char* id; OneWaySlider* slider; juce::Button* toggle; } bypasses[] = {
        { "lrBalanceBypass", &settings.balanceSlider, &settings.balanceToggle },
        { "lfeBypass", &settings.lfeCutoffSlider, &settings.lfeToggle },
    };

    // Each bypass starts off. A host write of 1 turns its toggle on and greys the slider, and a
    // click turns the parameter back off and frees the slider.
    for (const auto& b : bypasses)
    {
        EXPECT_FALSE (isGreyed (*b.slider)) << b.id;
        setPlain (b.id, 1.0f);
        EXPECT_TRUE (b.toggle->getToggleState()) << b.id;
        EXPECT_TRUE (isGreyed (*b.slider)) << b.id;
        b.toggle->triggerClick();
        // The click reaches the parameter asynchronously, so messages are pumped until it drops
        // below 0.5.
        ASSERT_TRUE (pumpUntil ([&] { return plain (b.id) < 0.5f; })) << b.id;
        EXPECT_FALSE (isGreyed (*b.slider)) << b.id;
    }

    // The tab binds the LFE cutoff itself.
    setPlain ("lfeCutoff", 500.0f);
    // The value text shows the plain cutoff followed directly by the unit.
    EXPECT_EQ (settings.lfeCutoffSlider.getValueText(), "500Hz");

    // Delays are off at first (the engine bypasses them); the toggle drives the flag.
    auto& delays = settings.speakerDelayToggle;
    // The engine's bypass flag starts true while the toggle shows off; the toggle shows the flag
    // inverted.
    EXPECT_TRUE (processor->speakerDelayBypass.load());
    EXPECT_FALSE (delays.getToggleState());

    // The first click turns delays on (flag false), and the second turns them back off (flag
    // true).
    for (const bool expectedBypass : { false, true })
    {
        delays.triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return processor->speakerDelayBypass.load() == expectedBypass; }));
        EXPECT_EQ (delays.getToggleState(), ! expectedBypass);
    }
}

TEST_F (OptionTabsFixture, AnLfeBypassAlreadyOnGreysTheSliderOfANewTab)
{
    // Set before the tab exists, so the tab must pick it up at construction.
    setPlain ("lfeBypass", 1.0f);
    // Two look-and-feels for the tab's constructor, the second built with true.
    BypassButtonLookAndFeel look, invertedLook { true };
    StudioMenuSettingsTab tab (*processor, look, invertedLook);
    EXPECT_TRUE (tab.lfeToggle.getToggleState());
    EXPECT_TRUE (isGreyed (tab.lfeCutoffSlider));
}

TEST_F (OptionTabsFixture, AfterAStateRestoreTheBypassTogglesShowTheEnginesFlags)
{
    // Counts how often the headphone bypass toggle's click handler runs across the restores.
    int clicks = 0;
    headphones.headphonesBypassToggle.onClick = [&] { ++clicks; };
    // Presets supported, so only the headphone bypass can grey the amount.
    headphones.setPresetsSupported (true);

    // Each row: the restored flags; then what the two toggles show.
    const struct { bool speakerDelayBypass; bool headphoneBypass; } states[] = {
        { false, true }, { true, true }, { true, false }, { false, false },
    };

    // For example, restoreWith (false, true) must give a delay toggle showing on, and a headphone
    // toggle showing on with the amount greyed.
    for (const auto& s : states)
    {
        restoreWith (s.speakerDelayBypass, s.headphoneBypass);
        EXPECT_EQ (processor->speakerDelayBypass.load(), s.speakerDelayBypass);
        EXPECT_EQ (settings.speakerDelayToggle.getToggleState(), ! s.speakerDelayBypass);
        EXPECT_EQ (headphones.headphonesBypassToggle.getToggleState(), s.headphoneBypass);
        EXPECT_EQ (isGreyed (headphones.presetAmountSlider), s.headphoneBypass) << "a bypassed EQ has no amount";
    }

    // Across the four rows, the headphone flag changes twice, to on at the first row and to off at
    // the third, so the handler runs only when the restored flag changes.
    EXPECT_EQ (clicks, 2) << "the handler hears each change of the flag, as after a click";

    // A click after the restore flips the restored value, not the one the tab was built with.
    restoreWith (false, false);
    // After restoring false the toggle shows on; the click turns it off and sets the engine flag
    // to true.
    settings.speakerDelayToggle.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return settings.speakerDelayToggle.getToggleState() == false; }));
    EXPECT_TRUE (processor->speakerDelayBypass.load());
}

TEST_F (OptionTabsFixture, TheEqAmountIsLiveOnlyWithPresetsAndNoBypass)
{
    auto& amount = headphones.presetAmountSlider;
    auto& bypass = headphones.headphonesBypassToggle;

    // A model the list does not know has no library in the program folder: greyed.
    EXPECT_TRUE (isGreyed (amount));

    // The amount is live only with presets supported and the toggle off; the last row repeats the
    // first to show it comes back.
    const struct { bool presets; bool bypassed; bool greyed; } cases[] = {
        { true, false, false }, { true, true, true }, { false, false, true }, { false, true, true }, { true, false, false },
    };

    for (const auto& c : cases)
    {
        headphones.setPresetsSupported (c.presets);
        // Synchronous notification, so the greying is applied before the check.
        bypass.setToggleState (c.bypassed, juce::sendNotificationSync);
        EXPECT_EQ (isGreyed (amount), c.greyed) << c.presets << c.bypassed;
        EXPECT_FALSE (headphones.downloadNotice.isVisible()) << "nothing downloads";
    }

    // A click on the toggle greys and frees the amount as well.
    bypass.triggerClick();
    // The click's state change is awaited by pumping messages.
    ASSERT_TRUE (pumpUntil ([&] { return bypass.getToggleState(); }));
    EXPECT_TRUE (isGreyed (amount));
}

TEST_F (OptionTabsFixture, StillDownloadingShowsOnlyWhileTheChosenModelsLibraryDownloads)
{
    auto& notice = headphones.downloadNotice;
    auto& client = processor->apiHelper;

    // No list from the service: the chosen model has no presets, but nothing is downloading.
    EXPECT_TRUE (isGreyed (headphones.presetAmountSlider));
    EXPECT_FALSE (notice.isVisible());

    // The list names a library for the chosen model that is not in the program folder yet.
    processor->renderer.headphoneModel = 40;
    const std::string position = "40";
    const std::string csv = "hdr.ver,,1,1\nhdr.brands,,Acme,1\nhdr.number,,1,1\nm0.name,,Acme One,1\nm0.brand,,Acme,1\n"
                            "m0.position,," + position + ",1\nm0.library_version,,3,1\n"
                            "m0.dylib_x86,,https://example.org/eq/libAcmeOne.3.so,1\n";
    HeadphoneResourceParserCSV parser;
    const auto list = parser.readNewList (csv.data(), csv.size());
    processor->renderer.update (list);
    // The renderer now gives the chosen model the listed library name.
    ASSERT_EQ (processor->renderer.getModel (processor->renderer.headphoneModel.load()).libraryName, "libAcmeOne.so");

    // With the library listed but no download in flight, refreshing the tab leaves the notice
    // hidden.
    headphones.setPresetsSupported (false);
    EXPECT_FALSE (notice.isVisible()) << "listed, but no download runs";

    {
        // libraryInFlight is written under the client's dataLock.
        const std::lock_guard<std::recursive_mutex> guard (client.dataLock);
        client.libraryInFlight = "libAcmeOne.so";
    }

    // setPresetsSupported is called again so the tab reads the in-flight name; it matches the
    // chosen model's library, so the notice shows and the amount stays greyed.
    headphones.setPresetsSupported (false);
    EXPECT_TRUE (notice.isVisible());
    EXPECT_TRUE (isGreyed (headphones.presetAmountSlider));

    // The pass over the libraries ends: the notice goes.
    {
        const std::lock_guard<std::recursive_mutex> guard (client.dataLock);
        client.libraryInFlight = {};
    }

    // The libraries-checked event, delivered synchronously, hides the notice without another call
    // to setPresetsSupported.
    processor->events.raiseHeadphoneLibrariesChecked();
    processor->events.deliverPendingEvents();
    EXPECT_FALSE (notice.isVisible());
}
