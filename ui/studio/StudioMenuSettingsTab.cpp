/*
 * Builds the Advanced Settings tab: HRTF intensity, balance and LFE cutoff sliders, minimum-phase,
 * LFE-bypass and speaker-delay toggles, their captions, and a place for a solo-behaviour panel
 * passed in by the caller. The LFE cutoff and bypass are bound to parameters here, while the
 * speaker-delay toggle writes the processor's speakerDelayBypass flag directly, inverted.
 * stateRestored reads that flag back after a restore, reported through the engine events this tab
 * listens to. The balance and LFE toggles grey their sliders from their click handlers.
 */
#include "ui/studio/StudioMenuSettingsTab.h"
#include "ui/studio/StudioMenuTabBounds.h"

#include "engine/SonoveilAudioProcessor.h"
#include "engine/SonoveilParameters.h"
#include "ui/studio/GreyedSlider.h"
#include "ui/toolkit/Fonts.h"

namespace
{
    // Toggles are square, this many pixels a side.
    constexpr int toggleSize = 17;

    /** The option captions share one width, that of the longest caption these rows had. */
    int optionCaptionWidth()
    {
        // Measured on each call with the caption font, so every caption gets the same width.
        return Corvex::getRegular (12.0f).getStringWidth ("Bypass During Offline Bounce To Disk");
    }

    void addToggle (juce::Component& owner, juce::TextButton& toggle, const juce::String& id, juce::LookAndFeel& look,
                    int x, int y)
    {
        toggle.setComponentID (id);
        toggle.setSize (toggleSize, toggleSize);
        toggle.setTopLeftPosition (x, y);
        toggle.setLookAndFeel (&look);
        // Clicking flips the toggle state before any onClick handler runs.
        toggle.setClickingTogglesState (true);
        owner.addAndMakeVisible (toggle);
    }

    void addCaption (juce::Component& owner, juce::Label& caption, const juce::String& id, const juce::String& text, int y)
    {
        caption.setComponentID (id);
        caption.setText (text, juce::dontSendNotification);
        Corvex::configureLabel (caption, 12.0f);
        // Captions share one x and one height; only y differs per row.
        caption.setBounds (StudioMenuSettingsTab::optionCaptionX, y, optionCaptionWidth(),
                           StudioMenuSettingsTab::optionCaptionHeight);
        owner.addAndMakeVisible (caption);
    }
}

StudioMenuSettingsTab::StudioMenuSettingsTab (SonoveilAudioProcessor& p, BypassButtonLookAndFeel& look,
                                              BypassButtonLookAndFeel& invertedLook)
    : processor (p)
{
    setComponentID ("settingsTab");
    setBounds (studioMenuTab::bounds);

    hrtfIntensitySlider.setComponentID ("hrtfIntensitySlider");
    hrtfIntensitySlider.setTopLeftPosition (0, 49);
    hrtfIntensitySlider.setTooltip ("Decrease the HRTF intensity to reveal extra forensic details in your mix. Increase it "
                                    "for more spatial separation of sound.");
    addAndMakeVisible (hrtfIntensitySlider);

    balanceSlider.setComponentID ("balanceSlider");
    balanceSlider.setTopLeftPosition (0, 96);
    balanceSlider.setTooltip ("If your center channel feels imbalanced in a direction, try moving this slider to compensate.");
    addAndMakeVisible (balanceSlider);

    // The editor's attachment sets the state with notification, which runs this handler.
    addToggle (*this, balanceToggle, "balanceToggle", look, 0, 95);
    // The slider is greyed while the balance toggle is on.
    balanceToggle.onClick = [this] { sonoveil::studio::setGreyed (balanceSlider, balanceToggle.getToggleState()); };

    addCaption (*this, minimumPhaseCaption, "minimumPhaseCaption", "Minimum Phase Response", 171);
    minimumPhaseCaption.setTooltip ("Enabling minimum phase (low-latency) processing for your personalized HRTF may improve "
                                    "your listening experience.");
    // The inverted look is also used for the speaker-delay toggle, whose on state means the
    // feature is active.
    addToggle (*this, minimumPhaseToggle, "minimumPhaseToggle", invertedLook, 0, 171);

    lfeCutoffSlider.setComponentID ("lfeCutoffSlider");
    lfeCutoffSlider.setTopLeftPosition (163, 96);
    lfeCutoffSlider.setTooltip ("Each studio has a default lowpass cutoff frequency, which models the response of their LFE "
                                "speaker setup.");
    addAndMakeVisible (lfeCutoffSlider);
    lfeCutoffAttachment = std::make_unique<ComponentAttachment> (processor.parameters, sonoveil::paramIds::lfeCutoff, lfeCutoffSlider);

    addToggle (*this, lfeToggle, "lfeToggle", look, 163, 95);

    // Without this parameter the toggle stays unbound and only greys the slider.
    if (auto* lfeBypass = processor.parameters.getParameter (sonoveil::paramIds::lfeBypass))
        lfeBypassAttachment = std::make_unique<ToggleAttachment> (*lfeBypass, lfeToggle);

    lfeToggle.onClick = [this] { sonoveil::studio::setGreyed (lfeCutoffSlider, lfeToggle.getToggleState()); };
    lfeToggle.onClick();   // the attachment set the toggle before the handler existed

    addCaption (*this, speakerDelayCaption, "speakerDelayCaption", "Speaker Delays", 143);
    addToggle (*this, speakerDelayToggle, "speakerDelayToggle", invertedLook, 0, 143);
    // On means delays are active, the inverse of the bypass flag; set quietly so no handler runs.
    speakerDelayToggle.setToggleState (! processor.speakerDelayBypass.load(), juce::dontSendNotification);
    // Each click writes the inverse of the new state to the processor.
    speakerDelayToggle.onClick = [this] { processor.speakerDelayBypass = ! speakerDelayToggle.getToggleState(); };

    // Removed first in the destructor.
    processor.events.addListener (this);
}

StudioMenuSettingsTab::~StudioMenuSettingsTab()
{
    // Removed first, so no stateRestored reaches a tab being torn down.
    processor.events.removeListener (this);

    // The looks belong to the caller; no toggle may keep pointing at them.
    for (auto* toggle : { &balanceToggle, &minimumPhaseToggle, &lfeToggle, &speakerDelayToggle })
        toggle->setLookAndFeel (nullptr);

    // Attachments are released explicitly while the slider and toggle they drive still exist.
    lfeBypassAttachment.reset();
    lfeCutoffAttachment.reset();
}

void StudioMenuSettingsTab::addSoloBehaviourPanel (juce::Component& panel)
{
    // The same place in both forms: the offline-bounce row above it is never shown.
    addAndMakeVisible (panel);
    panel.setTopLeftPosition (0, soloBehaviourPanelY);
}

void StudioMenuSettingsTab::stateRestored()
{
    // Re-synced quietly from the restored flag, so the handler does not write it back.
    speakerDelayToggle.setToggleState (! processor.speakerDelayBypass.load(), juce::dontSendNotification);
}

void StudioMenuSettingsTab::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white);
    g.setFont (Corvex::getRegular (15.0f));
    // The heading is painted, not a child component.
    g.drawText ("Advanced Settings", juce::Rectangle<int> (0, 17, 200, 15), juce::Justification::centredLeft, false);
}
