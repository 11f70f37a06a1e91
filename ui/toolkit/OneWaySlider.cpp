#include "ui/toolkit/OneWaySlider.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/TypedNumber.h"

#include <cmath>

namespace
{
    constexpr int nameIndent = 26;

    /** Fixed decimals, or the whole part truncated toward zero when there are none. */
    juce::String formatNumber (float x, int decimalPlaces)
    {
        return decimalPlaces > 0 ? juce::String (x, decimalPlaces) : juce::String ((int) x);
    }
}

OneWaySlider::OneWaySlider (juce::String sliderName, float minimumValue, float maximumValue, float defaultInUnits,
                            int places, juce::String unit, int sliderWidth, bool indentName, int numSteps,
                            float labelFontHeight, int indentReduction)
    : name (std::move (sliderName)),
      minimum (minimumValue),
      maximum (maximumValue),
      defaultValue (defaultInUnits),
      decimalPlaces (places),
      suffix (std::move (unit)),
      width ((float) sliderWidth),
      steps (numSteps),
      fontHeight (labelFontHeight)
{
    setSize (sliderWidth, height);

    const auto font = Corvex::getRegular (fontHeight);

    // Wide enough for the longest value any slider shows.
    const auto valueWidth = font.getStringWidth ("-100.0dB");
    valueLabel.setBounds (sliderWidth - valueWidth, 0, valueWidth, labelHeight);
    valueLabel.setBorderSize (juce::BorderSize<int> (0));
    valueLabel.setFont (font);
    valueLabel.setJustificationType (juce::Justification::centredRight);
    valueLabel.setEditable (true, false, true);
    valueLabel.setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    valueLabel.addListener (this);
    addAndMakeVisible (valueLabel);
    updateLabelText();

    nameLabel.setBounds (indentName ? nameIndent - indentReduction : 0, 0, font.getStringWidth (name), labelHeight);
    nameLabel.setBorderSize (juce::BorderSize<int> (0));
    nameLabel.setFont (font);
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    nameLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    nameLabel.setText (name, juce::dontSendNotification);
    addAndMakeVisible (nameLabel);

    setNormalizedValue (defaultAsNormalised(), true);
}

OneWaySlider::~OneWaySlider()
{
    valueLabel.removeListener (this);
}

void OneWaySlider::setTooltip (const juce::String& newTooltip)
{
    nameLabel.setTooltip (newTooltip);
}

bool OneWaySlider::valueVerification (const std::string& text) const
{
    return Corvex::valueVerification (text);
}

void OneWaySlider::setNormalizedValue (float newValue, bool notify)
{
    auto v = juce::jlimit (0.0f, 1.0f, newValue);

    if (steps > 0)
        v = std::round (v * (float) steps) / (float) steps;

    value = v;
    updateLabelText();
    repaint();

    if (notify)
        notifyValueChanged (value, false);
    else
        notifyValueChangedFromHost (value);
}

void OneWaySlider::updateLabelText()
{
    showValueText (formatNumber (valueInUnits(), decimalPlaces) + suffix);
}

void OneWaySlider::showValueText (const juce::String& text)
{
    valueText = text;
    valueLabel.setColour (juce::Label::textColourId, disabled ? juce::Colour (greyedColour) : juce::Colours::white);
    valueLabel.setText (valueText, juce::dontSendNotification);
}

void OneWaySlider::paint (juce::Graphics& g)
{
    const auto w = width;

    g.setColour (juce::Colour (trackColour));
    g.fillRoundedRectangle (0.0f, barY, w, barHeight, barCorner);

    const auto filled = value * w;

    if (filled > 0.0f)
    {
        // The right end is square until the fill reaches the track's own rounded end.
        const auto roundRight = filled > w - 2.0f;
        juce::Path fill;
        fill.addRoundedRectangle (0.0f, barY, filled, barHeight, barCorner, barCorner, true, roundRight, true, roundRight);
        g.setColour (barColour());
        g.fillPath (fill);
    }

    // A stepped value sits centred on its tick; the ends stay inside the track.
    const auto thumbX = (steps > 0 && value > 0.0f && value < 1.0f) ? value * w - thumbWidth / 2.0f
                                                                    : value * (w - thumbWidth);
    g.setColour (thumbColour());
    g.fillRoundedRectangle (thumbX, thumbY, thumbWidth, thumbHeight, thumbCorner);

    g.setColour (juce::Colours::white);

    for (auto j = 1; j < steps; ++j)
        g.fillRect ((float) (int) ((float) j * w / (float) steps), tickY, 1.0f, tickHeight);
}

void OneWaySlider::mouseDown (const juce::MouseEvent& e)
{
    dragging = false;

    if (disabled)
        return;

    if (e.mods.isAltDown())
    {
        setNormalizedValue (defaultAsNormalised(), true);
        return;
    }

    dragging = true;
    notifyBeginGesture();
}

void OneWaySlider::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging)
        setNormalizedValue ((e.position.x - thumbWidth / 2.0f) / (width - thumbWidth), true);
}

void OneWaySlider::mouseUp (const juce::MouseEvent&)
{
    const auto endsGesture = dragging;
    dragging = false;

    if (endsGesture)
        notifyEndGesture();
}

void OneWaySlider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! disabled)
        setNormalizedValue (defaultAsNormalised(), true);
}

void OneWaySlider::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (disabled)
        return;

    const auto delta = std::abs (wheel.deltaY) > std::abs (wheel.deltaX) ? wheel.deltaY : wheel.deltaX;

    // A wheel notch moves far less than half a step, which the snapping would undo: a stepped
    // slider moves one whole step per wheel event instead.
    if (steps > 0)
    {
        const auto direction = delta > 0.0f ? 1.0f : (delta < 0.0f ? -1.0f : 0.0f);
        setNormalizedValue (value + direction / (float) steps, true);
        return;
    }

    setNormalizedValue (value + delta / 10.0f, true);
}

void OneWaySlider::editorShown (juce::Label*, juce::TextEditor& editor)
{
    editor.setJustification (juce::Justification::centredRight);
    typedText.clear();
    editor.setText (formatNumber (valueInUnits(), decimalPlaces), false);
    editor.selectAll();
    editor.addListener (this);
}

void OneWaySlider::textEditorTextChanged (juce::TextEditor& editor)
{
    typedText = editor.getText();
}

void OneWaySlider::editorHidden (juce::Label*, juce::TextEditor& editor)
{
    editor.removeListener (this);

    const auto typed = typedText.isNotEmpty() ? parseTypedNumber (typedText) : std::nullopt;

    if (typed.has_value())
        setNormalizedValue ((*typed - minimum) / (maximum - minimum), true);
    else
        setNormalizedValue (value, false);

    // The label takes the editor's text as it closes: hand it the formatted value instead.
    editor.setText (valueText, false);
}
