/*
 * Implements a vertical gain fader whose normalised value maps through the level scale to
 * decibels. setNormalizedValue is the path every change takes: it stores the value, derives the
 * thumb's top, rewrites and recolours the readout, repaints, and notifies through the base when
 * asked. Mouse, wheel, double-click and the readout's editor all end in it. mouseDown and mouseUp
 * bracket a track drag in a gesture, and modifierKeysChanged sets a flag that mouseDrag reads to
 * re-anchor fine dragging.
 */
#include "ui/toolkit/VerticalGainSlider.h"

#include "engine/SonoveilParameters.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/TypedNumber.h"

#include <cmath>

namespace scale = sonoveil::levelScale;

namespace
{
    // The readout sits labelGap below the track; the master's square sits squareGap below it.
    constexpr int labelGap = 5;
    constexpr int squareGap = 7;
    constexpr float squareCorner = 2.0f, levelBarWidth = 2.0f, levelBarCorner = 2.0f;

    /** The readout: one decimal and no unit; a value that rounds to zero reads 0.0, not -0.0. */
    juce::String formatDecibels (float db)
    {
        // For example, -3.26 becomes -3.3. Both 0.04 and -0.04 round to a value equal to 0.0, so
        // both read 0.0.
        const auto rounded = std::round (db * 10.0f) / 10.0f;
        return juce::String (rounded == 0.0f ? 0.0f : rounded, 1);
    }
}

// The component is track plus labelHeight tall. The readout starts 5 below the track and is 22
// high on the master and 9 on a channel.
VerticalGainSlider::VerticalGainSlider (int sliderWidth, int track, int diameter, int travel, int labelHeight,
                                        bool isMaster)
    : master (isMaster),
      width ((float) sliderWidth),
      trackHeight ((float) track),
      thumbDiameter ((float) diameter),
      thumbTravelSize ((float) travel)
{
    setSize (sliderWidth, track + labelHeight);
    setWantsKeyboardFocus (true);

    valueLabel.setBounds (0, track + labelGap, sliderWidth, master ? 22 : 9);
    valueLabel.setBorderSize (juce::BorderSize<int> (0));
    valueLabel.setFont (Corvex::getRegular (master ? 8.75f : 9.0f));
    valueLabel.setJustificationType (juce::Justification::centred);
    valueLabel.setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    // A single click opens the editor, and losing focus keeps the typed text rather than
    // discarding it.
    valueLabel.setEditable (true, false, false);
    valueLabel.addListener (this);
    addAndMakeVisible (valueLabel);

    if (master)
        valueLabel.setTooltip ("Enter your master gain level in dB, or click on the meter to set the value.");

    // Shows the readout of the starting value before anything binds the slider.
    setNormalizedValue (value, false);
}

VerticalGainSlider::~VerticalGainSlider()
{
    valueLabel.removeListener (this);
}

float VerticalGainSlider::getZeroDbLineY() const noexcept
{
    // thumbTop at position p is (trackHeight - thumbTravelSize) * (1 - p); adding half the
    // diameter gives the thumb's centre at p for 0 dB.
    return (trackHeight - thumbTravelSize) * (1.0f - scale::dbToPosition (0.0f)) + thumbDiameter / 2.0f;
}

void VerticalGainSlider::setNormalizedValue (float x, bool notify)
{
    value = x;
    // x = 1 puts the thumb's top at 0, and x = 0 puts it at trackHeight - thumbTravelSize.
    thumbTop = (trackHeight - thumbTravelSize) * (1.0f - x);

    const auto db = scale::positionToDb (x);

    // Within 0.01 dB of zero a channel's readout is dimmed; the master's readout is always white.
    valueLabel.setColour (juce::Label::textColourId, std::abs (db) < 0.01f && ! master
                                                         ? juce::Colour (zeroDbChannelTextColour)
                                                         : juce::Colours::white);
    // At or below the scale's minimum the readout shows "-INF" on the master and minusInfinityText
    // on a channel. dontSendNotification keeps labelTextChanged from firing.
    valueLabel.setText (db > scale::minimumDb ? formatDecibels (db) : (master ? juce::String ("-INF") : minusInfinityText),
                        juce::dontSendNotification);
    repaint();

    if (notify)
        notifyValueChanged (x, false);
}

void VerticalGainSlider::paint (juce::Graphics& g)
{
    if (master)
    {
        g.setColour (juce::Colour (squareColour));
        g.fillRoundedRectangle (0.0f, trackHeight + (float) squareGap, width, width, squareCorner);
    }

    // The bar joins the 0 dB line to the thumb's near edge.
    const auto line = getZeroDbLineY();
    const auto barX = (width - levelBarWidth) / 2.0f;
    g.setColour (juce::Colours::white.withAlpha (0.25f));

    // With the line at 43 and the thumb's top at 20, the bar spans 20 to 43. With the top at 60
    // and a diameter of 10, it spans 43 to 70. When the two are equal, no bar is drawn.
    if (line > thumbTop)
        g.fillRoundedRectangle (barX, thumbTop, levelBarWidth, line - thumbTop, levelBarCorner);
    else if (line < thumbTop)
        g.fillRoundedRectangle (barX, line, levelBarWidth, thumbTop + thumbDiameter - line, levelBarCorner);

    g.setColour (juce::Colours::white);
    g.fillEllipse ((width - thumbDiameter) / 2.0f, thumbTop, thumbDiameter, thumbDiameter);
}

void VerticalGainSlider::mouseDown (const juce::MouseEvent& e)
{
    // Recorded even for a press on the readout.
    pressPosition = e.position.y;

    // The readout below the track is not part of the fader.
    dragging = e.position.y <= trackHeight;

    if (! dragging)
        return;

    // Only presses on the track begin a gesture, and mouseUp ends only those.
    notifyBeginGesture();

    // Option jumps to 0 dB inside the gesture just begun; a following drag moves on from there.
    if (e.mods.isAltDown())
        setNormalizedValue (scale::dbToPosition (0.0f), true);
}

void VerticalGainSlider::mouseDrag (const juce::MouseEvent& e)
{
    const auto y = e.position.y;

    // Re-anchoring comes before the dragging check, so a key change during a press on the readout
    // is still consumed.
    if (reanchor)
    {
        pressPosition = y;
        reanchor = false;
    }

    if (! dragging)
        return;

    // In fine mode the pointer's distance from the anchor is scaled by 0.5: with the anchor at 40
    // and y at 60, the pointer counts as 50.
    const auto pointer = e.mods.isCommandDown() ? pressPosition + (y - pressPosition) * fineDragRatio : y;
    // The thumb's top is centred on the pointer by half the travel size and clamped to 0 through
    // travel, then mapped with 1 at the top. With trackHeight 100 and travel size 10, travel is
    // 90; a pointer at 50 gives a top of 45 and a value of 0.5.
    const auto top = juce::jmax (0.0f, pointer - thumbTravelSize / 2.0f);
    const auto travel = trackHeight - thumbTravelSize;
    setNormalizedValue (1.0f - juce::jmin (travel, top) / travel, true);
}

void VerticalGainSlider::mouseUp (const juce::MouseEvent&)
{
    // dragging is cleared before notifying, so a repeated mouseUp cannot end the gesture twice.
    const auto endsGesture = dragging;
    dragging = false;

    if (endsGesture)
        notifyEndGesture();
}

void VerticalGainSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    // Sets 0 dB with notification.
    setNormalizedValue (scale::dbToPosition (0.0f), true);
}

void VerticalGainSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Upward deltaY moves up; zero or downward counts as down. An ordinary wheel notch moves 0.005
    // × 10 = 0.05, or 0.0005 × 10 = 0.005 with command. The result is clamped to 0 through 1.
    auto step = e.mods.isCommandDown() ? fineWheelStep : wheelStep;

    if (! (wheel.deltaY > 0.0f))
        step = -step;

    // One notch of an ordinary wheel moves 0.05 whatever its delta; trackpads move in fine steps.
    if (! wheel.isSmooth)
        step *= notchFactor;

    setNormalizedValue (juce::jlimit (0.0f, 1.0f, value + step), true);
}

void VerticalGainSlider::modifierKeysChanged (const juce::ModifierKeys& mods)
{
    // Entering or leaving fine mode re-anchors at the next drag position.
    if (mods.isCommandDown() != commandKeyState)
        reanchor = true;

    // Stored so the next call can tell whether the command key changed.
    commandKeyState = mods.isCommandDown();
}

void VerticalGainSlider::visibilityChanged()
{
    // Re-applying the stored value refreshes the readout and thumb, without notifying, whenever
    // the fader becomes visible.
    if (isVisible())
        setNormalizedValue (value, false);
}

void VerticalGainSlider::editorShown (juce::Label*, juce::TextEditor& editor)
{
    // Hides the caret and removes indents so the typed text lines up right-aligned.
    editor.setCaretVisible (false);
    editor.setIndents (0, 0);
    editor.setJustification (juce::Justification::centredRight);
}

void VerticalGainSlider::editorHidden (juce::Label*, juce::TextEditor& editor)
{
    const auto text = editor.getText();
    // Empty text, or text parseTypedNumber refuses, restores the readout without notifying. Typed
    // decibels such as "-6" are mapped through dbToPosition and notified.
    const auto typed = text.isNotEmpty() ? parseTypedNumber (text) : std::nullopt;

    if (typed.has_value())
        setNormalizedValue (scale::dbToPosition (*typed), true);
    else
        setNormalizedValue (value, false);

    // The label takes the editor's text as it closes: hand it the readout instead.
    editor.setText (valueLabel.getText(), false);
}
