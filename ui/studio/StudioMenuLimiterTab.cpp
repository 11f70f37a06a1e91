/*
 * Lays out the Peak Limiter tab: threshold, input gain, output ceiling and release sliders, an
 * overload-protection toggle, a reset button and an "engaged" lamp. `toggleState` greys the three
 * level sliders and disables the buttons while the limiter is bypassed. `updateRelease` greys the
 * release slider when the tab is bypassed or protection is on. `reset` returns every slider to its
 * default with notification, turns protection on and tells the processor that protection changed.
 */
#include "ui/studio/StudioMenuLimiterTab.h"
#include "ui/studio/StudioMenuTabBounds.h"

#include "engine/SonoveilAudioProcessor.h"
#include "engine/SonoveilParameters.h"
#include "ui/studio/GreyedSlider.h"
#include "ui/toolkit/Fonts.h"

namespace
{

    // Shown on the release slider only while protection is on.
    const juce::String releaseTooltipWhileProtected { "Disable Overload Protection to change release time." };

    float defaultAsNormalised (const OneWaySlider& slider)
    {
        // Maps the default into 0..1. For example, a range of -20 to 0 with a default of -6 gives
        // 14/20 = 0.7.
        return (slider.getDefaultValue() - slider.getMinimum()) / (slider.getMaximum() - slider.getMinimum());
    }
}

StudioMenuLimiterTab::StudioMenuLimiterTab (SonoveilAudioProcessor& p, BypassButtonLookAndFeel& look)
    : processor (p)
{
    setComponentID ("limiterTab");
    setBounds (studioMenuTab::bounds);

    title.setComponentID ("limiterTitle");
    title.setText ("Peak Limiter", juce::dontSendNotification);
    Corvex::configureLabel (title, 15.0f);
    // The width is measured from the text, so the label fits its text exactly.
    title.setBounds (0, 20, Corvex::getRegular (15.0f).getStringWidth (title.getText()), 20);
    title.setTooltip ("This Limiter is designed to maintain consistency with your stereo mix, since our processing "
                      "can expand dynamics and create transient peaks.");
    addAndMakeVisible (title);

    resetButton.setComponentID ("limiterResetButton");
    resetButton.setLookAndFeel (&squareLook);
    resetButton.setBounds (270, 20, 47, 20);
    resetButton.onClick = [this] { reset(); };
    addAndMakeVisible (resetButton);

    // Component IDs and top-left positions: input gain and release on the left column (x = 0),
    // threshold and ceiling on the right column (x = 167).
    const struct { OneWaySlider* slider; const char* id; int x, y; } sliders[] {
        { &limiterThresholdSlider, "limiterThresholdSlider", 167, 57 },
        { &limiterInputGainSlider, "limiterInputGainSlider", 0, 57 },
        { &outputCeilingSlider, "outputCeilingSlider", 167, 110 },
        { &limiterReleaseSlider, "limiterReleaseSlider", 0, 110 },
    };

    for (const auto& s : sliders)
    {
        s.slider->setComponentID (s.id);
        s.slider->setTopLeftPosition (s.x, s.y);
        addAndMakeVisible (s.slider);
    }

    protectionCaption.setComponentID ("protectionCaption");
    protectionCaption.setText ("Limiter Overload Protection", juce::dontSendNotification);
    Corvex::configureLabel (protectionCaption, 12.0f);
    const auto captionWidth = Corvex::getRegular (12.0f).getStringWidth (protectionCaption.getText());
    protectionCaption.setBounds (0, 160, captionWidth, 17);
    protectionCaption.setTooltip ("Automatically adjust release time to minimize overloading the limiter. When enabled, "
                                  "the Release slider is disabled.");
    addAndMakeVisible (protectionCaption);

    // Its attachment sets the state with notification, so a host change runs this handler too.
    overloadProtectionToggle.setComponentID ("overloadProtectionToggle");
    overloadProtectionToggle.setSize (17, 17);
    // Placed 8 px to the right of the caption, whatever width its text takes.
    overloadProtectionToggle.setTopLeftPosition (captionWidth + 8, 160);
    overloadProtectionToggle.setLookAndFeel (&look);
    overloadProtectionToggle.setClickingTogglesState (true);
    overloadProtectionToggle.onClick = [this] { updateRelease(); };
    addAndMakeVisible (overloadProtectionToggle);
}

StudioMenuLimiterTab::~StudioMenuLimiterTab()
{
    resetButton.setLookAndFeel (nullptr);
    overloadProtectionToggle.setLookAndFeel (nullptr);
}

void StudioMenuLimiterTab::updateRelease()
{
    const auto protectedRelease = overloadProtectionToggle.getToggleState();
    // Release is greyed whenever the tab is bypassed or protection is on.
    sonoveil::studio::setGreyed (limiterReleaseSlider, bypassed || protectedRelease);
    // The tooltip is cleared again when protection goes off.
    limiterReleaseSlider.setTooltip (protectedRelease ? releaseTooltipWhileProtected : juce::String());
}

void StudioMenuLimiterTab::toggleState (bool isBypassed)
{
    bypassed = isBypassed;

    // Release is left out here; `updateRelease` below greys it using the stored `bypassed`.
    for (auto* slider : { &limiterThresholdSlider, &limiterInputGainSlider, &outputCeilingSlider })
        sonoveil::studio::setGreyed (*slider, bypassed);

    updateRelease();
    // The buttons are disabled while bypassed, so a reset or a protection change cannot happen
    // then.
    overloadProtectionToggle.setEnabled (! bypassed);
    resetButton.setEnabled (! bypassed);
}

void StudioMenuLimiterTab::reset()
{
    for (auto* slider : { &limiterThresholdSlider, &limiterInputGainSlider, &outputCeilingSlider, &limiterReleaseSlider })
        slider->setNormalizedValue (defaultAsNormalised (*slider), true);

    // The synchronous notification runs `updateRelease` before the processor is told below.
    overloadProtectionToggle.setToggleState (true, juce::sendNotificationSync);

    // Even when the protection was on already, 50 ms becomes the release it returns to.
    processor.parameterChanged (sonoveil::paramIds::pklLimiterOverloadProtection, 1.0f);
}

void StudioMenuLimiterTab::paint (juce::Graphics& g)
{
    // The lamp is drawn at full opacity when engaged and at 40% otherwise.
    const auto colour = juce::Colour (lampColour).withAlpha (engaged ? 1.0f : 0.4f);
    g.setColour (colour);
    // Lines up with the right slider column (x = 167) at the height of the reset button's row.
    g.fillEllipse (167.0f, 24.0f, 10.0f, 10.0f);
    g.setFont (Corvex::getRegular (10.0f));
    g.drawSingleLineText ("Limiter Engaged", 183, 32);
}
