/*
 * Draws a stereo output meter. Its timer reads the processor's atomic levels, converts them to dB,
 * and turns them into pixel offsets with `positionOf`. It repaints only when an offset or the
 * limiter state has moved. The scale is piecewise linear: one `step` covers 1.5 dB above 0 dB, 5
 * dB from 0 to -10 dB and 10 dB below that, so the marks of `scaleTexts` fall evenly at 10 +
 * j·step. `showLoudness` switches the inner bars between RMS and loudness.
 */
#include "ui/studio/StereoDecibelMeter.h"

#include "engine/SonoveilAudioProcessor.h"
#include "engine/SonoveilParameters.h"
#include "ui/toolkit/Fonts.h"

#include <cmath>

namespace
{
    constexpr int buttonWidth = 22, buttonHeight = 17;
    constexpr int sliderY = 43;
    constexpr float silenceDb = -100.0f;
    constexpr float meterCorner = 2.0f;

    /** A linear level in dB, with silence and anything quieter than -100 dB at -100 dB. */
    float toDecibels (float level)
    {
        // `! (level > 0)` also catches negative input and NaN, which log10 cannot turn into a
        // usable dB value.
        if (! (level > 0.0f))
            return silenceDb;

        return juce::jmax (silenceDb, 20.0f * std::log10 (level));
    }

    /** A bar from `top` down to `bottom`: rounded at the outer bottom corner, and at the outer
        top corner only when the bar reaches the top of the scale. */
    void fillBar (juce::Graphics& g, float x, float width, float position, float top, float bottom, bool leftSide)
    {
        // `position` equals `height` for an empty bar, which draws nothing. It goes negative above
        // the top mark, so the bar can then rise above `top`.
        const auto y = top + position;

        if (y >= bottom)
            return;

        // The top corner is rounded only within 2 px of the top, which is the corner radius. For
        // height 218 that means levels above about +3.5 dB.
        const auto roundTop = position < 2.0f;
        juce::Path bar;
        bar.addRoundedRectangle (x, y, width, bottom - y, meterCorner, meterCorner,
                                 leftSide && roundTop, ! leftSide && roundTop, leftSide, ! leftSide);
        g.fillPath (bar);
    }
}

// For the strip's height of 218: step = (218 − 20) / 9 = 22, zeroDbPosition = 54 and
// minusTenPosition = 98, the offsets of the "0" and "-10" marks.
StereoDecibelMeter::StereoDecibelMeter (int h)
    : height ((float) h),
      step (((float) h - 20.0f) / 9.0f),
      zeroDbPosition (2.0f * step + 10.0f),
      minusTenPosition (4.0f * step + 10.0f),
      gainSlider (buttonWidth, h - 10, 10, 10, 34, true)
{
    setComponentID ("outputMeter");
    setSize (barsX + buttonWidth, gainSlider.getHeight() + barsTop);

    const auto setUpButton = [this] (juce::TextButton& button, const juce::String& id, int y, const juce::String& tooltip)
    {
        button.setComponentID (id);
        addAndMakeVisible (button);
        button.setLookAndFeel (&buttonLook);
        button.setBounds (barsX, y, buttonWidth, buttonHeight);
        button.setClickingTogglesState (true);
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::white.withAlpha (0.6f));
        button.setTooltip (tooltip);
    };

    setUpButton (rmsButton, "rmsButton", 0,
                 "The dark blue meter shows your master output levels RMS value, the light blue is peak level in dB.");
    rmsButton.setToggleState (true, juce::dontSendNotification);
    rmsButton.onClick = [this] { showLoudness (false); };

    setUpButton (luButton, "luButton", 19,
                 "The dark blue meter shows your master output levels in LUFS, the light blue is peak level in dB.");
    luButton.onClick = [this] { showLoudness (true); };

    gainSlider.setComponentID ("masterGainSlider");
    addAndMakeVisible (gainSlider);
    gainSlider.setTopLeftPosition (barsX, sliderY);
}

StereoDecibelMeter::~StereoDecibelMeter()
{
    // Stops the poll before any member goes, then detaches both buttons from `buttonLook`.
    stopTimer();
    rmsButton.setLookAndFeel (nullptr);
    luButton.setLookAndFeel (nullptr);
}

void StereoDecibelMeter::showLoudness (bool loudness)
{
    // A pair of radio buttons: a click on the one already on leaves it on.
    loudnessMode = loudness;
    // Both buttons toggle themselves on a click before onClick runs. Setting both states here
    // undoes a click that would have turned the active button off.
    rmsButton.setToggleState (! loudness, juce::dontSendNotification);
    luButton.setToggleState (loudness, juce::dontSendNotification);
    repaint();
}

float StereoDecibelMeter::positionOf (float levelDb) const noexcept
{
    namespace scale = sonoveil::levelScale;

    // Below the scale's minimum the offset is the full height, which `fillBar` draws as no bar.
    if (levelDb < scale::minimumDb)
        return height;

    if (levelDb < -10.0f)
        return minusTenPosition - (levelDb + 10.0f) * step / 10.0f;

    if (levelDb < 0.0f)
        return zeroDbPosition - levelDb * step / 5.0f;

    // +1.5 dB gives 54 − 22 = 32 and +3 dB gives 54 − 44 = 10. Louder levels keep rising, past 0
    // into negative offsets.
    return zeroDbPosition - levelDb * step / 1.5f;
}

void StereoDecibelMeter::setDecibelValues (float rmsLeftDb, float peakLeftDb, float rmsRightDb, float peakRightDb)
{
    const std::array<float, 4> positions { positionOf (rmsLeftDb), positionOf (peakLeftDb),
                                           positionOf (rmsRightDb), positionOf (peakRightDb) };

    if (positions == std::array<float, 4> { rmsLeftPosition, peakLeftPosition, rmsRightPosition, peakRightPosition })
        return;

    rmsLeftPosition = positions[0];
    peakLeftPosition = positions[1];
    rmsRightPosition = positions[2];
    peakRightPosition = positions[3];
    repaint();
}

void StereoDecibelMeter::updateLimiterActivity (double gainReductionDb)
{
    const auto nowEngaged = gainReductionDb < (double) engagedBelowDb;

    // Only a change of state repaints and calls back, so a steady limiter costs nothing per tick.
    if (nowEngaged == engaged)
        return;

    engaged = nowEngaged;
    repaint();

    if (limiterCallback)
        limiterCallback (engaged);
}

void StereoDecibelMeter::timerCallback()
{
    if (processor == nullptr)
        return;

    sonoveil::paceViewPoll (*this, *this, pollIntervalMs, isCovered);

    // The result is capped at `height`, the empty-bar offset, whatever the loudness reading gives.
    const auto loudness = juce::jmin (height, positionOf (processor->momentaryLoudness.load (std::memory_order_relaxed)));

    // The offset is kept up to date in RMS mode too, without a repaint, so switching to LU shows
    // it at once.
    if (loudness != loudnessPosition)
    {
        loudnessPosition = loudness;

        if (loudnessMode)
            repaint();
    }

    // Without a limiter the processor reads 0 dB of reduction, which is never engaged.
    updateLimiterActivity (processor->getLimiterGainReductionDb());

    const auto level = [] (const std::atomic<float>& value) { return toDecibels (value.load (std::memory_order_relaxed)); };
    setDecibelValues (level (processor->outputRmsLeft), level (processor->outputPeakLeft),
                      level (processor->outputRmsRight), level (processor->outputPeakRight));
}

void StereoDecibelMeter::paint (juce::Graphics& g)
{
    const auto top = (float) barsTop;
    const auto bottom = top + height;
    const auto leftX = (float) barsX, rightX = (float) (barsX + barWidth);

    g.setColour (juce::Colour (backgroundColour));
    g.fillRoundedRectangle (leftX, top, (float) (2 * barWidth), height, meterCorner);

    g.setColour (juce::Colour (barColour).withAlpha (0.25f));
    // The peak bars are drawn first at quarter opacity, so the opaque inner bars cover their lower
    // part.
    fillBar (g, leftX, (float) barWidth, peakLeftPosition, top, bottom, true);
    fillBar (g, rightX, (float) barWidth, peakRightPosition, top, bottom, false);

    g.setColour (juce::Colour (barColour));
    // In loudness mode both sides show the same momentary loudness offset.
    fillBar (g, leftX, 11.2f, loudnessMode ? loudnessPosition : rmsLeftPosition, top, bottom, true);
    fillBar (g, rightX, (float) barWidth, loudnessMode ? loudnessPosition : rmsRightPosition, top, bottom, false);

    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.fillEllipse (24.0f, top + zeroDbPosition - 7.0f, 14.0f, 14.0f);

    // The dots show only while the limiter reduces gain and the strip's bypass toggle is off.
    if (engaged && ! limiterBypassed)
    {
        g.setColour (juce::Colour (dotColour));
        g.fillEllipse (23.0f, 40.0f, 5.0f, 5.0f);
        g.fillEllipse (34.0f, 40.0f, 5.0f, 5.0f);
    }

    g.setFont (Corvex::getRegular (8.0f));
    g.setColour (juce::Colour (scaleTextColour));

    // Each label box is 10 px high, starting at 43 + j·step, so its centre lies on the mark at
    // barsTop + 10 + j·step.
    for (int j = 0; j < scaleTexts.size(); ++j)
        g.drawText (scaleTexts[j], juce::Rectangle<float> (0.0f, 43.0f + (float) j * step, 16.0f, 10.0f),
                    juce::Justification::centredRight, false);

    g.setColour (juce::Colours::white);
    g.drawText ("Gain", juce::Rectangle<float> (0.0f, height + 40.0f, 16.0f, 22.0f), juce::Justification::centredRight, false);
}
