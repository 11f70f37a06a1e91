#pragma once

#include "ui/toolkit/AttachedComponent.h"

/** A vertical fader on the level scale (-60 dB at the bottom, 0 dB at 7/9, +3 dB at the top)
    with an editable decibel readout below its track. Dragging brackets its changes in a gesture
    and, with the command key, moves the thumb at half the pointer's speed from where the key
    went down; option-press and double-click set 0 dB; each wheel event moves a fixed step.
    A typed value that is not a number is refused and the readout restored; one outside the
    scale is clamped to its ends. Values set from outside notify nobody. Message thread only. */
class VerticalGainSlider : public AttachedComponent,
                           public juce::Label::Listener
{
public:
    VerticalGainSlider (int width, int trackHeight, int thumbDiameter, int thumbTravel, int labelHeight, bool master);
    ~VerticalGainSlider() override;

    /** Uses the value as given (callers clamp). */
    void setNormalizedValue (float value, bool notify) override;
    float getNormalizedValue() override { return value; }

    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor&) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override;

    float getThumbTop() const noexcept { return thumbTop; }
    bool isMaster() const noexcept { return master; }

    /** The y of the thumb's centre at 0 dB (49 on the master, 43 on a channel). */
    float getZeroDbLineY() const noexcept;

    static constexpr float wheelStep = 0.005f, fineWheelStep = 0.0005f, notchFactor = 10.0f;
    static constexpr float fineDragRatio = 0.5f;
    static constexpr juce::uint32 squareColour = 0xff282828;
    static constexpr juce::uint32 zeroDbChannelTextColour = 0xff404040;

private:
    const juce::String minusInfinityText { juce::CharPointer_UTF8 ("-\xe2\x88\x9e") };
    bool master;
    float width, trackHeight, thumbDiameter, thumbTravelSize;
    float value = 1.0f;
    float thumbTop = 0.0f;
    float pressPosition = 0.0f;
    bool commandKeyState = false, reanchor = false, dragging = false;

public:
    juce::Label valueLabel { "valueLabel" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VerticalGainSlider)
};
