#pragma once

#include "ui/toolkit/AttachedComponent.h"

#include <string>

/** A horizontal bar slider, 40 pixels high: the name at the top left, an editable value at the
    top right, a bar filling from the left with a small thumb under it, and ticks when the value
    is stepped. Dragging brackets its changes in a gesture; option-click and double-click reset
    to the default; the wheel nudges it (one step per notch when stepped). A typed value that is
    not a number is refused and the shown value restored. Message thread only. */
class OneWaySlider : public AttachedComponent,
                     public juce::SettableTooltipClient,
                     public juce::Label::Listener,
                     public juce::TextEditor::Listener
{
public:
    /** `steps` 0 is continuous; n > 0 snaps to multiples of 1/n and draws n - 1 ticks. The name
        is indented by 26 - `indentReduction` pixels when `indentName` is set. */
    OneWaySlider (juce::String name, float minimum, float maximum, float defaultValue, int decimalPlaces,
                  juce::String suffix, int width, bool indentName, int steps, float fontHeight, int indentReduction);
    ~OneWaySlider() override;

    /** Formats the value in units with its suffix into the value label (grey when disabled). */
    virtual void updateLabelText();

    /** Shown when the pointer rests on the name; the bar and the value show none. */
    void setTooltip (const juce::String& newTooltip) override;

    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor&) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override;
    void textEditorTextChanged (juce::TextEditor&) override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    /** Clamps to 0..1 and snaps to the steps, then shows and notifies. */
    void setNormalizedValue (float value, bool notify) override;
    float getNormalizedValue() override { return value; }

    /** The same check as `Corvex::valueVerification`. */
    bool valueVerification (const std::string& text) const;

    /** The value (in units) that option-click and double-click restore; owners change it when
        what the slider controls changes its default (a studio's LFE cutoff). */
    void setDefaultValue (float valueInUnits) noexcept { defaultValue = valueInUnits; }
    float getDefaultValue() const noexcept { return defaultValue; }

    float getMinimum() const noexcept { return minimum; }
    float getMaximum() const noexcept { return maximum; }
    int getSteps() const noexcept { return steps; }
    const juce::String& getValueText() const noexcept { return valueText; }

    static constexpr int height = 40;
    static constexpr float barY = 23.0f, barHeight = 10.0f, barCorner = 2.0f;
    static constexpr float thumbWidth = 18.0f, thumbHeight = 5.0f, thumbY = 34.0f, thumbCorner = 1.0f;
    static constexpr float tickY = 25.0f, tickHeight = 6.0f;
    static constexpr int labelHeight = 16;

    static constexpr juce::uint32 trackColour = 0xff282828;
    static constexpr juce::uint32 fillColour = 0xff0270ff;
    static constexpr juce::uint32 greyedColour = 0xff3d3d3d;

protected:
    /** The value in the slider's units. */
    float valueInUnits() const noexcept { return minimum + value * (maximum - minimum); }
    float defaultAsNormalised() const noexcept { return (defaultValue - minimum) / (maximum - minimum); }
    juce::Colour barColour() const { return juce::Colour (disabled ? greyedColour : fillColour); }
    juce::Colour thumbColour() const { return disabled ? juce::Colour (greyedColour) : juce::Colours::white; }
    void showValueText (const juce::String& text);

    juce::String name;
    float minimum, maximum, defaultValue;
    int decimalPlaces;
    juce::String suffix;
    float width;
    int steps;
    float fontHeight;

public:
    /** Set by the owner to grey the slider out; it then ignores presses, double-clicks and the
        wheel, and can still be set from the parameter. */
    bool disabled = false;

protected:
    bool dragging = false;
    float value = 0.0f;

public:
    /** Owners change its editability and colour when they grey the slider out. */
    juce::Label valueLabel { "valueLabel" };

protected:
    juce::Label nameLabel { "paramLabel" };
    juce::String valueText;
    juce::String typedText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OneWaySlider)
};
