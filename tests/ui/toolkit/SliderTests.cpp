/*
 * Checks the plugin's one-way and two-way horizontal sliders and its vertical gain faders: how
 * values snap, clamp and read, what pixels they paint, how mouse, wheel and typed entry move them,
 * and what a bound slider tells the host. The helpers in the anonymous namespace build synthetic
 * mouse events and wheel details, log listener calls as short strings, and run a slider's
 * label-editor callbacks in the order a label would. Most cases build a fresh slider per row of a
 * table, so no state carries from one case into the next.
 */
#include "ui/toolkit/ComponentAttachment.h"
#include "ui/toolkit/OneWaySlider.h"
#include "ui/toolkit/TwoWaySlider.h"
#include "ui/toolkit/TypedNumber.h"
#include "ui/toolkit/VerticalGainSlider.h"

#include "ParameterFixture.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace sonoveil::test;

namespace
{
    const auto transparent = juce::Colours::transparentBlack;
    const auto white = juce::Colours::white;
    // Expected pixel colours that the drawing cases compare against; track, fill and greyed parts
    // each have their own.
    const juce::Colour track (0xff282828), blue (0xff0270ff), grey (0xff3d3d3d);
    // Modifier sets passed both in mouse events and to modifierKeysChanged; the gain fader's fine
    // mode reads the command key from either path.
    const juce::ModifierKeys none, alt (juce::ModifierKeys::altModifier), command (juce::ModifierKeys::commandModifier);

    /** One Linux wheel notch. */
    constexpr float notch = 50.0f / 256.0f;

    // The event's position and its mouse-down position are the same point and both times are now,
    // with one click and no drag flag; drag handling can therefore only use the event's position,
    // not a distance from the press.
    juce::MouseEvent mouse (juce::Component& c, float x, float y, juce::ModifierKeys mods = {})
    {
        const juce::Point<float> p (x, y);
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, juce::MouseInputSource::defaultPressure,
                 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 1, false };
    }

    // Deltas keep their sign because isReversed is false; the gain wheel cases use smooth to get a
    // tenth of the normal move.
    juce::MouseWheelDetails wheel (float deltaX, float deltaY, bool smooth = false)
    {
        juce::MouseWheelDetails w;
        w.deltaX = deltaX;
        w.deltaY = deltaY;
        w.isReversed = false;
        w.isSmooth = smooth;
        w.isInertial = false;
        return w;
    }

    /** What a slider tells its listeners, in order: "b", "e", "v=<value>", "h=<value>". */
    struct Recorder : public AttachedComponent::Listener
    {
        using AttachedComponent::Listener::valueChanged;
        using AttachedComponent::Listener::valueChangedFromHost;

        // Values are written with four decimals, so expected strings are built with juce::String
        // (v, 4) to match exactly; a trailing "w" marks the wrap flag.
        void valueChanged (float v, bool wrap) override { events.push_back ("v=" + juce::String (v, 4) + (wrap ? "w" : "")); }
        void beginGesture (const AttachedComponent*) override { events.push_back ("b"); }
        void endGesture (const AttachedComponent*) override { events.push_back ("e"); }
        void valueChangedFromHost (float v) override { events.push_back ("h=" + juce::String (v, 4)); }

        std::vector<juce::String> events;
    };

    /** Types into a slider's value editor as its label would run it: the label fills the editor
        with its text, tells the slider, and on Return takes the editor's text as its own. */
    template <typename Slider>
    void typeInto (Slider& slider, const juce::String* text)
    {
        // A fresh editor each call, filled from the label's current text, so every entry starts
        // from what the slider shows at that moment.
        juce::TextEditor editor;
        editor.setText (slider.valueLabel.getText(), false);
        slider.editorShown (&slider.valueLabel, editor);

        // A null text models opening and closing the editor without typing; the editor still holds
        // the label's text when it closes.
        if (text != nullptr)
        {
            editor.setText (*text, true);
            pumpMessages (20);   // the editor tells its listeners asynchronously
        }

        // editorHidden is where the slider parses and applies the typed text; a refused entry must
        // leave the value unchanged.
        slider.editorHidden (&slider.valueLabel, editor);
        // The label keeps the editor's text after it closes, so the slider has to leave in the
        // editor the text it wants shown; otherwise the label would keep a refused or unformatted
        // entry.
        EXPECT_EQ (editor.getText(), slider.valueLabel.getText()) << "what the label keeps as it closes";
    }

    std::unique_ptr<OneWaySlider> percentSlider (int steps, int width = 200)
    {
        // Range 0 to 100 with default 60 and unit "%"; steps 0 gives a continuous slider, any
        // other count snaps to that many steps (5 steps: 0, 0.2, ..., 1).
        return std::make_unique<OneWaySlider> ("Amount", 0.0f, 100.0f, 60.0f, 0, "%", width, false, steps, 12.0f, 0);
    }

    std::unique_ptr<TwoWaySlider> balanceSlider()
    {
        // Range -1 to 1 with default 0; off centre it reads a magnitude with an L or R suffix, and
        // it is 53 pixels high.
        return std::make_unique<TwoWaySlider> ("Balance", -1.0f, 1.0f, 0.0f, 2, "", 200, false, 0);
    }
}

// Each row sets a normalized value, then checks the stored value, the label text and the single
// notification that follows.
TEST (Sliders, HorizontalValuesSnapClampAndRead)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<OneWaySlider>()> make;
        float set, stored;
        const char* text;
    };

    // dB range -20 to 0 with one decimal and no blank before the unit: 0.885 is -20 + 0.885 * 20 =
    // -2.3, read as "-2.3dB".
    const auto ceiling = [] { return std::make_unique<OneWaySlider> ("Ceiling", -20.0f, 0.0f, -1.0f, 1, "dB", 200, true, 0, 12.0f, 0); };

    // Worked rows: with 5 steps 0.33 * 5 = 1.65 rounds to step 2, so 0.4 and "40%"; with 7 steps
    // 0.5 * 7 = 3.5 rounds up to 4/7, which is 57.14% and reads "57%"; on the balance slider 0.75
    // is -1 + 1.5 = 0.5 ("0.50 R") and 0.375 is -0.25 ("0.25 L").
    const Case cases[] = {
        { "5 steps: 0.33 snaps to 0.4", [] { return percentSlider (5); }, 0.33f, 0.4f, "40%" },
        { "7 steps: a half step rounds up", [] { return percentSlider (7); }, 0.5f, 4.0f / 7.0f, "57%" },
        { "whole numbers truncate: 0.999 reads 99%", [] { return percentSlider (0); }, 0.999f, 0.999f, "99%" },
        { "above the range clamps", [] { return percentSlider (0); }, 1.5f, 1.0f, "100%" },
        { "below the range clamps", [] { return percentSlider (5); }, -0.2f, 0.0f, "0%" },
        { "decimals and a unit without a blank", ceiling, 0.885f, 0.885f, "-2.3dB" },
        { "two-way centre reads 0", balanceSlider, 0.5f, 0.5f, "0" },
        { "two-way right", balanceSlider, 0.75f, 0.75f, "0.50 R" },
        { "two-way left", balanceSlider, 0.375f, 0.375f, "0.25 L" },
        { "two-way ends read whole", balanceSlider, 0.0f, 0.0f, "1 L" },
        { "two-way right end", balanceSlider, 1.0f, 1.0f, "1 R" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto slider = c.make();
        Recorder recorder;
        slider->addListener (&recorder);
        // The recorder then holds exactly one "h=" entry with the stored value, so this call
        // reports the snapped and clamped value through valueChangedFromHost, never the requested
        // one, and never as a gesture.
        slider->setNormalizedValue (c.set, false);
        EXPECT_NEAR (slider->getNormalizedValue(), c.stored, 1.0e-6f);
        EXPECT_EQ (slider->valueLabel.getText(), c.text);
        EXPECT_EQ (recorder.events, std::vector<juce::String> { "h=" + juce::String (c.stored, 4) });
        // Removed here because the recorder is destroyed before the slider at the end of each
        // iteration.
        slider->removeListener (&recorder);
    }

    // New sliders show their default in their own format; the two-way one is 53 high.
    EXPECT_EQ (percentSlider (0)->valueLabel.getText(), "60%");
    EXPECT_EQ (balanceSlider()->valueLabel.getText(), "0");
    // Heights differ by kind: the two-way slider is 53 high, the one-way slider 40.
    EXPECT_EQ (balanceSlider()->getHeight(), 53);
    EXPECT_EQ (percentSlider (0)->getHeight(), 40);
}

// Each row paints a slider at one value and compares the colour probe reports at a point with the
// expected one, within the tolerance passed to near.
TEST (Sliders, HorizontalDrawing)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<OneWaySlider>()> make;
        float value;
        bool disabled;
        float x, y;
        juce::Colour expected;
    };

    // Width 200: the bar is y 23 to 33, the thumb y 34 to 39.
    const Case cases[] = {
        { "stepped thumb centred on its tick: 0.4 W - 9 = 71", [] { return percentSlider (5); }, 0.4f, false, 72.0f, 36.5f, white },
        { "stepped thumb ends at 89", [] { return percentSlider (5); }, 0.4f, false, 88.5f, 36.5f, white },
        { "not left of 71", [] { return percentSlider (5); }, 0.4f, false, 70.5f, 36.5f, transparent },
        { "not right of 89", [] { return percentSlider (5); }, 0.4f, false, 89.5f, 36.5f, transparent },
        { "stepped at 1 stays inside: x 182", [] { return percentSlider (5); }, 1.0f, false, 199.0f, 36.5f, white },
        { "continuous thumb at 0.5 (W - 18) = 91", [] { return percentSlider (0); }, 0.5f, false, 91.5f, 36.5f, white },
        { "continuous thumb not left of 91", [] { return percentSlider (0); }, 0.5f, false, 90.5f, 36.5f, transparent },
        { "fill", [] { return percentSlider (5); }, 0.4f, false, 60.0f, 28.0f, blue },
        { "track beyond the fill", [] { return percentSlider (5); }, 0.4f, false, 130.0f, 28.0f, track },
        { "tick over the fill at 40", [] { return percentSlider (5); }, 0.4f, false, 40.5f, 28.0f, white },
        { "no tick below its 6 pixels", [] { return percentSlider (5); }, 0.4f, false, 40.5f, 32.0f, blue },
        { "tick over the track at 160", [] { return percentSlider (5); }, 0.4f, false, 160.5f, 26.0f, white },
        { "greyed fill", [] { return percentSlider (5); }, 0.4f, true, 60.0f, 28.0f, grey },
        { "greyed thumb", [] { return percentSlider (5); }, 0.4f, true, 80.0f, 36.5f, grey },
        { "square right end below the full width", [] { return percentSlider (0); }, 0.99f, false, 197.8f, 23.2f, blue },
        { "full fill has a rounded right end", [] { return percentSlider (0); }, 1.0f, false, 199.9f, 23.1f, transparent },
        { "two-way right fill from the centre", balanceSlider, 0.75f, false, 125.0f, 28.0f, blue },
        { "two-way: nothing left of the centre", balanceSlider, 0.75f, false, 75.0f, 28.0f, track },
        { "two-way left fill", balanceSlider, 0.25f, false, 75.0f, 28.0f, blue },
        { "two-way: nothing right of the centre", balanceSlider, 0.25f, false, 125.0f, 28.0f, track },
        { "two-way centre tick", balanceSlider, 0.25f, false, 100.0f, 28.0f, white },
        { "two-way thumb at 0.25 (W - 18)", balanceSlider, 0.25f, false, 50.0f, 36.5f, white },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto slider = c.make();
        slider->setNormalizedValue (c.value, false);
        // disabled is a plain field; updateLabelText runs after it so the label's colour checked
        // below reflects the greyed state.
        slider->disabled = c.disabled;
        slider->updateLabelText();
        EXPECT_TRUE (near (probe (*slider, c.x, c.y), c.expected, 4)) << probe (*slider, c.x, c.y).toString();
    }

    auto greyed = percentSlider (0);
    greyed->disabled = true;
    greyed->updateLabelText();
    EXPECT_EQ (greyed->valueLabel.findColour (juce::Label::textColourId), grey);
}

// Covers the one-way slider's drag, reset gestures, the greyed state, and the wheel for continuous
// and stepped sliders.
TEST (Sliders, HorizontalMouseAndWheel)
{
    auto slider = percentSlider (0);
    Recorder recorder;
    slider->addListener (&recorder);
    auto& s = *slider;

    // A drag: the thumb's centre follows the pointer; one gesture around the values.
    s.mouseDown (mouse (s, 50.0f, 28.0f));
    // The press lands at x 50, which would map to about 0.225, yet the value stays at the default
    // 0.6.
    EXPECT_NEAR (s.getNormalizedValue(), 0.6f, 1.0e-6f) << "a press does not move the value";
    // The thumb's centre goes to the pointer: (100 - 9) / 182 = 0.5; the next drag to 300 gives
    // more than 1 and clamps to 1.
    s.mouseDrag (mouse (s, 100.0f, 28.0f));
    s.mouseDrag (mouse (s, 300.0f, 28.0f));
    s.mouseUp (mouse (s, 300.0f, 28.0f));
    // One begin and one end around the drag's values, with nothing sent for the press itself.
    EXPECT_EQ (recorder.events, (std::vector<juce::String> { "b", "v=0.5000", "v=1.0000", "e" }));

    // Option-press resets without a gesture, and the rest of that press does nothing.
    recorder.events.clear();
    // The alt press sets the default 0.6 with a bare value change and no begin or end, and the
    // drag and release of that press leave it there.
    s.mouseDown (mouse (s, 50.0f, 28.0f, alt));
    s.mouseDrag (mouse (s, 10.0f, 28.0f, alt));
    s.mouseUp (mouse (s, 10.0f, 28.0f, alt));
    EXPECT_EQ (recorder.events, std::vector<juce::String> { "v=0.6000" });

    recorder.events.clear();
    s.setNormalizedValue (0.1f, false);
    // A double-click also restores the default 0.6.
    s.mouseDoubleClick (mouse (s, 50.0f, 28.0f));
    EXPECT_NEAR (s.getNormalizedValue(), 0.6f, 1.0e-6f);

    // Greyed out: presses, double-clicks and the wheel do nothing.
    s.disabled = true;
    s.setNormalizedValue (0.1f, false);
    recorder.events.clear();
    s.mouseDown (mouse (s, 50.0f, 28.0f));
    s.mouseDrag (mouse (s, 100.0f, 28.0f));
    s.mouseUp (mouse (s, 100.0f, 28.0f));
    s.mouseDoubleClick (mouse (s, 100.0f, 28.0f));
    s.mouseWheelMove (mouse (s, 100.0f, 28.0f), wheel (0.0f, notch));
    // Nothing at all reaches the listener while disabled, not even a value change from the
    // double-click.
    EXPECT_TRUE (recorder.events.empty());
    s.removeListener (&recorder);

    struct Wheel
    {
        const char* name;
        int steps;
        float from, deltaX, deltaY, to;
    };

    // Continuous sliders move a tenth of the larger delta, with ties going to the horizontal one:
    // one notch is 50 / 256 / 10, about 0.0195. Stepped sliders move one step per notch, clamping
    // at the ends.
    const Wheel wheels[] = {
        { "continuous: a tenth of the delta", 0, 0.5f, 0.0f, notch, 0.5f + notch / 10.0f },
        { "continuous down", 0, 0.5f, 0.0f, -notch, 0.5f - notch / 10.0f },
        { "the larger delta wins", 0, 0.5f, -notch, 0.1f, 0.5f - notch / 10.0f },
        { "equal deltas take the horizontal one", 0, 0.5f, -notch, notch, 0.5f - notch / 10.0f },
        { "5 steps: one notch is one step up", 5, 0.4f, 0.0f, notch, 0.6f },
        { "5 steps: one step down", 5, 0.4f, 0.0f, -notch, 0.2f },
        { "7 steps: one step", 7, 3.0f / 7.0f, 0.0f, notch, 4.0f / 7.0f },
        { "5 steps: the end stays", 5, 1.0f, 0.0f, notch, 1.0f },
        { "5 steps: horizontal wheel", 5, 0.4f, notch, 0.0f, 0.6f },
    };

    for (const auto& w : wheels)
    {
        SCOPED_TRACE (w.name);
        auto wheeled = percentSlider (w.steps);
        wheeled->setNormalizedValue (w.from, false);
        wheeled->mouseWheelMove (mouse (*wheeled, 50.0f, 28.0f), wheel (w.deltaX, w.deltaY));
        EXPECT_NEAR (wheeled->getNormalizedValue(), w.to, 1.0e-5f);
    }
}

// Each row checks what the editor opens with, then what a typed entry does to the value and the
// label.
TEST (Sliders, HorizontalTypedEntry)
{
    struct Entry
    {
        const char* name;
        std::function<std::unique_ptr<OneWaySlider>()> make;
        float from;
        const char* editorOpensWith;
        const char* typed;   // null: closed without typing
        float to;
        const char* shows;
    };

    // The two-way slider opens with a signed number: 0.25 is -1 + 0.5 = -0.5, shown "-0.50";
    // typing -0.25 gives (-0.25 + 1) / 2 = 0.375. Refused text, units, a bare sign and numbers
    // beyond a float all keep 50%.
    const Entry entries[] = {
        { "two-way opens signed; -0.25 is 0.25 L", balanceSlider, 0.25f, "-0.50", "-0.25", 0.375f, "0.25 L" },
        { "typed value in units", [] { return percentSlider (0); }, 0.5f, "50", "75", 0.75f, "75%" },
        { "typed value snaps to the steps", [] { return percentSlider (5); }, 0.4f, "40", "33", 0.4f, "40%" },
        { "typed value clamps", [] { return percentSlider (0); }, 0.5f, "50", "250", 1.0f, "100%" },
        { "a plus sign", [] { return percentSlider (0); }, 0.5f, "50", "+20", 0.2f, "20%" },
        { "not a number: refused", [] { return percentSlider (0); }, 0.5f, "50", "abc", 0.5f, "50%" },
        { "a sign alone: refused", [] { return percentSlider (0); }, 0.5f, "50", "-", 0.5f, "50%" },
        { "a unit: refused", [] { return percentSlider (0); }, 0.5f, "50", "20%", 0.5f, "50%" },
        { "beyond a float: refused", [] { return percentSlider (0); }, 0.5f, "50", "100000000000000000000000000000000000000000000000000", 0.5f, "50%" },
        { "closed without typing", [] { return percentSlider (0); }, 0.555f, "55", nullptr, 0.555f, "55%" },
    };

    for (const auto& e : entries)
    {
        SCOPED_TRACE (e.name);
        auto slider = e.make();
        slider->setNormalizedValue (e.from, false);

        juce::TextEditor editor;
        // Opening and closing once without typing checks the editor's starting text; it must leave
        // the value as it was, which the row's own entry then relies on.
        slider->editorShown (&slider->valueLabel, editor);
        EXPECT_EQ (editor.getText(), e.editorOpensWith);
        slider->editorHidden (&slider->valueLabel, editor);

        // Kept in a named string because typeInto takes a pointer, with null meaning no typing.
        const juce::String typed (e.typed == nullptr ? "" : e.typed);
        typeInto (*slider, e.typed == nullptr ? nullptr : &typed);
        EXPECT_NEAR (slider->getNormalizedValue(), e.to, 1.0e-6f);
        // In the last row 0.555 reads "55%" yet stays 0.555: closing without typing must not
        // re-parse the shown "55", which would store 0.55.
        EXPECT_EQ (slider->valueLabel.getText(), e.shows);
    }

    // Closing without typing after an earlier edit keeps the edited value.
    auto slider = percentSlider (0);
    const juce::String seventy ("70");
    // After a typed 70 the editor next opens with that value, and closing it untyped must keep 0.7
    // rather than the default 60.
    typeInto (*slider, &seventy);
    typeInto (*slider, nullptr);
    EXPECT_NEAR (slider->getNormalizedValue(), 0.7f, 1.0e-6f);
    EXPECT_EQ (slider->valueLabel.getText(), "70%");
}

// The fader's scale is piecewise: 1 is +3 dB, 7/9 is 0 dB, 5/9 is -10 dB, 0.5 is -15 dB and 0 is
// the floor; readouts have one decimal.
TEST (Sliders, GainReadoutsFollowTheLevelScale)
{
    struct Case
    {
        const char* name;
        bool master;
        float value;
        juce::String text;
        juce::Colour colour;
    };

    // The channel's floor text; the master shows "-INF" there instead.
    const juce::String minusInfinity (juce::CharPointer_UTF8 ("-\xe2\x88\x9e"));

    // A channel at exactly 0 dB shows its readout in a darker grey, while the master and every
    // other value are white. Just above the floor 0.001 reads -59.9.
    const Case cases[] = {
        { "channel at 0 dB: grey 0.0", false, 7.0f / 9.0f, "0.0", juce::Colour (0xff404040) },
        { "master at 0 dB: white 0.0", true, 7.0f / 9.0f, "0.0", white },
        { "channel at the floor", false, 0.0f, minusInfinity, white },
        { "master at the floor", true, 0.0f, "-INF", white },
        { "top", true, 1.0f, "3.0", white },
        { "-10 dB at 5/9", false, 5.0f / 9.0f, "-10.0", white },
        { "lower piece", false, 0.5f, "-15.0", white },
        { "just above the floor", false, 0.001f, "-59.9", white },
        { "middle piece", true, 2.0f / 3.0f, "-5.0", white },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Master and channel faders take different constructor values; the pair used here recurs
        // throughout the file.
        VerticalGainSlider slider (c.master ? 22 : 18, c.master ? 208 : 188, c.master ? 10 : 6, c.master ? 10 : 8,
                                   c.master ? 34 : 18, c.master);
        slider.setNormalizedValue (c.value, false);
        EXPECT_EQ (slider.valueLabel.getText(), c.text);
        EXPECT_EQ (slider.valueLabel.findColour (juce::Label::textColourId), c.colour);
    }

    VerticalGainSlider master (22, 208, 10, 10, 34, true), channel (18, 188, 6, 8, 18, false);
    // Where 0 dB sits on each fader, in pixels from its top.
    EXPECT_FLOAT_EQ (master.getZeroDbLineY(), 49.0f);
    EXPECT_FLOAT_EQ (channel.getZeroDbLineY(), 43.0f);
    // In both faders the height equals the second argument plus the fifth: 208 + 34 = 242 and 188
    // + 18 = 206.
    EXPECT_EQ (master.getBounds(), juce::Rectangle<int> (0, 0, 22, 242));
    EXPECT_EQ (channel.getBounds(), juce::Rectangle<int> (0, 0, 18, 206));
    EXPECT_EQ (master.valueLabel.getBounds(), juce::Rectangle<int> (0, 213, 22, 22));
    EXPECT_EQ (channel.valueLabel.getBounds(), juce::Rectangle<int> (0, 193, 18, 9));
    EXPECT_EQ (master.valueLabel.getText(), "3.0") << "a new fader shows its starting value";
}

TEST (Sliders, GainTypedEntryWheelAndDrawing)
{
    struct Typed
    {
        const char* typed;
        float to;
        const char* shows;
    };

    // Typed dB values map onto the scale: 1.5 dB is 7/9 + (1.5 / 3) * (2/9) = 8/9 = 12 / 13.5, and
    // -20 dB is 4/9. "+6" clamps to the top and "-100" to the floor; refused text keeps -15 dB.
    const Typed entries[] = {
        { "+6", 1.0f, "3.0" },                  // clamps to +3 dB
        { "-100", 0.0f, "-INF" },
        { "0", 7.0f / 9.0f, "0.0" },
        { "-10", 5.0f / 9.0f, "-10.0" },
        { "-20", 40.0f / 90.0f, "-20.0" },
        { "1.5", 12.0f / 13.5f, "1.5" },
        { "abc", 0.5f, "-15.0" },
        { "-", 0.5f, "-15.0" },
        { "", 0.5f, "-15.0" },
    };

    for (const auto& e : entries)
    {
        SCOPED_TRACE (e.typed);
        VerticalGainSlider master (22, 208, 10, 10, 34, true);
        master.setNormalizedValue (0.5f, false);
        const juce::String typed (e.typed);
        typeInto (master, &typed);
        EXPECT_NEAR (master.getNormalizedValue(), e.to, 1.0e-5f);
        EXPECT_EQ (master.valueLabel.getText(), e.shows);
    }

    struct Wheel
    {
        const char* name;
        float deltaY;
        bool smooth;
        juce::ModifierKeys mods;
        float from, to;
    };

    // A notch moves 0.05; command or a smooth event each divide that by ten, and both together by
    // a hundred. A zero delta moves down.
    const Wheel wheels[] = {
        { "a notch up moves 0.05", notch, false, none, 0.5f, 0.55f },
        { "a notch down", -notch, false, none, 0.5f, 0.45f },
        { "with command 0.005", notch, false, command, 0.5f, 0.505f },
        { "smooth events a tenth", notch, true, none, 0.5f, 0.505f },
        { "smooth with command", notch, true, command, 0.5f, 0.5005f },
        { "no vertical movement counts as down", 0.0f, false, none, 0.5f, 0.45f },
        { "clamps at the top", notch, false, none, 0.98f, 1.0f },
        { "clamps at the floor", -notch, false, none, 0.02f, 0.0f },
    };

    for (const auto& w : wheels)
    {
        SCOPED_TRACE (w.name);
        VerticalGainSlider channel (18, 188, 6, 8, 18, false);
        channel.setNormalizedValue (w.from, false);
        channel.mouseWheelMove (mouse (channel, 9.0f, 50.0f, w.mods), wheel (0.0f, w.deltaY, w.smooth));
        EXPECT_NEAR (channel.getNormalizedValue(), w.to, 1.0e-5f);
    }

    // Master at 0 dB: the thumb centred on the 0 dB line, nothing of the level bar outside it.
    VerticalGainSlider master (22, 208, 10, 10, 34, true);
    master.setNormalizedValue (7.0f / 9.0f, false);
    // The thumb's top is (1 - value) * 198 and it is 10 high: 2/9 * 198 = 44, centred on the 0 dB
    // line at 49.
    EXPECT_NEAR (master.getThumbTop(), 44.0f, 1.0e-4f);
    EXPECT_TRUE (near (probe (master, 11.0f, 49.0f), white));
    EXPECT_TRUE (near (probe (master, 11.0f, 30.0f), transparent));
    // The master paints a square behind its readout; the channel checked below does not.
    EXPECT_TRUE (near (probe (master, 1.5f, 235.5f), track, 4)) << "the square behind the readout";

    // At the top: the bar runs from the thumb down to the line; below the line nothing.
    master.setNormalizedValue (1.0f, false);
    // Above 0 dB the level bar runs from the thumb down to the line, drawn a quarter-opaque white.
    EXPECT_TRUE (near (probe (master, 11.0f, 30.0f), white.withAlpha (0.25f), 4));
    EXPECT_TRUE (near (probe (master, 11.0f, 60.0f), transparent));

    // At -15 dB the bar runs from the line down to the thumb's bottom.
    master.setNormalizedValue (0.5f, false);
    EXPECT_TRUE (near (probe (master, 11.0f, 80.0f), white.withAlpha (0.25f), 4));
    EXPECT_TRUE (near (probe (master, 11.0f, 40.0f), transparent));
    // 0.5 * 198 = 99, so probing 5 pixels below the thumb's top lands inside it.
    EXPECT_TRUE (near (probe (master, 11.0f, 99.0f + 5.0f), white)) << "thumb at top 99";

    VerticalGainSlider channel (18, 188, 6, 8, 18, false);
    channel.setNormalizedValue (0.0f, false);
    EXPECT_TRUE (near (probe (channel, 9.0f, 183.0f), white)) << "thumb at the bottom of its travel";
    EXPECT_TRUE (near (probe (channel, 1.0f, 200.0f), transparent)) << "no square on a channel";
}

// A value field takes any text a user types or pastes: long text is refused as a whole, without
// a matcher that recurses once per character (20,000 digits overflowed the stack).
TEST (Sliders, TextOfAnyLengthTypedIntoAValueFieldIsCheckedAndOnlyNumbersAreTaken)
{
    // Feeds text far longer than any number, ending in digits, a point or a letter, to the parser
    // and to each kind of slider.
    const auto repeat = [] (const char* piece, int times) { return juce::String::repeatedString (piece, times); };

    struct Entry
    {
        const char* name;
        juce::String typed;
        std::optional<float> number;   // what the parser makes of it
    };

    // The parser takes an optional sign, digits and a point, and nothing else; range is left to
    // the control, so "250" parses. Length is capped: maxTypedNumberLength characters are taken,
    // one more is refused even when the value is small.
    const Entry entries[] = {
        { "empty", "", std::nullopt },
        { "signed", "-12.5", -12.5f },
        { "plus sign", "+3", 3.0f },
        { "no leading digit", "-.5", -0.5f },
        { "unit suffix", "3 dB", std::nullopt },
        { "unit suffix without a space", "40%", std::nullopt },
        { "not a number", "loud", std::nullopt },
        { "a sign alone", "-", std::nullopt },
        { "out of range for the control", "250", 250.0f },
        { "beyond a float", "1" + repeat ("0", 40), std::nullopt },
        { "longest number taken", repeat ("0", maxTypedNumberLength - 1) + "7", 7.0f },
        { "one character more", repeat ("0", maxTypedNumberLength) + "7", std::nullopt },
        { "20,000 digits", repeat ("9", 20000), std::nullopt },
        { "100,000 digits after a point", "0." + repeat ("1", 100000), std::nullopt },
        { "long text ending in a letter", repeat ("5", 30000) + "x", std::nullopt },
    };

    for (const auto& e : entries)
    {
        SCOPED_TRACE (e.name);
        const auto number = parseTypedNumber (e.typed);
        EXPECT_EQ (number.has_value(), e.number.has_value());

        if (number.has_value() && e.number.has_value())
        {
            EXPECT_FLOAT_EQ (*number, *e.number);
        }

        // Every horizontal slider and every gain fader: a refused entry keeps the value.
        auto percent = percentSlider (0);
        percent->setNormalizedValue (0.5f, false);
        // A refused entry must leave every slider at 0.5 with its own label text intact.
        typeInto (*percent, &e.typed);

        auto balance = balanceSlider();
        balance->setNormalizedValue (0.5f, false);
        typeInto (*balance, &e.typed);

        VerticalGainSlider master (22, 208, 10, 10, 34, true);
        master.setNormalizedValue (0.5f, false);
        typeInto (master, &e.typed);

        if (! e.number.has_value())
        {
            EXPECT_FLOAT_EQ (percent->getNormalizedValue(), 0.5f);
            EXPECT_EQ (percent->valueLabel.getText(), "50%");
            EXPECT_FLOAT_EQ (balance->getNormalizedValue(), 0.5f);
            EXPECT_FLOAT_EQ (master.getNormalizedValue(), 0.5f);
            EXPECT_EQ (master.valueLabel.getText(), "-15.0");
        }
        else
        {
            // Only the percent slider is checked for accepted numbers, where the value is the
            // number over 100, clamped to 0..1.
            EXPECT_FLOAT_EQ (percent->getNormalizedValue(), juce::jlimit (0.0f, 1.0f, *e.number / 100.0f));
        }
    }
}

// Covers the master fader's drag, fine mode and reset, with gestures recorded.
TEST (Sliders, GainMouse)
{
    VerticalGainSlider master (22, 208, 10, 10, 34, true);
    Recorder recorder;
    master.addListener (&recorder);
    // The thumb's travel in pixels: its top runs from 0 at value 1 to 198 at value 0.
    const auto travel = 198.0f;

    // A press below the track starts nothing, and its release ends nothing.
    master.setNormalizedValue (0.5f, false);
    recorder.events.clear();
    // A press at y 220 is below the track and starts nothing, so its drag and release send nothing
    // either.
    master.mouseDown (mouse (master, 11.0f, 220.0f));
    master.mouseDrag (mouse (master, 11.0f, 100.0f));
    master.mouseUp (mouse (master, 11.0f, 100.0f));
    EXPECT_TRUE (recorder.events.empty());
    EXPECT_FLOAT_EQ (master.getNormalizedValue(), 0.5f);

    // A drag: the thumb's centre follows the pointer, inside one gesture.
    master.mouseDown (mouse (master, 11.0f, 100.0f));
    // The thumb's centre follows the pointer: centre 105 puts the top at 100, so the value is 1 -
    // 100 / 198. Beyond the ends the value clamps.
    master.mouseDrag (mouse (master, 11.0f, 105.0f));
    EXPECT_NEAR (master.getNormalizedValue(), 1.0f - 100.0f / travel, 1.0e-5f);
    master.mouseDrag (mouse (master, 11.0f, -40.0f));
    EXPECT_FLOAT_EQ (master.getNormalizedValue(), 1.0f);
    master.mouseDrag (mouse (master, 11.0f, 400.0f));
    EXPECT_FLOAT_EQ (master.getNormalizedValue(), 0.0f);
    master.mouseUp (mouse (master, 11.0f, 400.0f));
    EXPECT_EQ (recorder.events.front(), "b");
    EXPECT_EQ (recorder.events.back(), "e");
    // The begin, three values and the end.
    EXPECT_EQ (recorder.events.size(), 5u);

    // Fine mode: half the pointer's movement from where it was when the command key went down;
    // the first drag after each change of the key re-anchors at the pointer.
    master.modifierKeysChanged (command);
    master.mouseDown (mouse (master, 11.0f, 100.0f, command));
    master.mouseDrag (mouse (master, 11.0f, 140.0f, command));
    // The first drag after command goes down puts the thumb's centre at the pointer (top 135);
    // later drags move half the pointer's movement, so 20 pixels move the top 10, to 145.
    EXPECT_NEAR (master.getNormalizedValue(), 1.0f - 135.0f / travel, 1.0e-5f);
    master.mouseDrag (mouse (master, 11.0f, 160.0f, command));
    EXPECT_NEAR (master.getNormalizedValue(), 1.0f - 145.0f / travel, 1.0e-5f) << "half of 20 pixels";
    master.modifierKeysChanged (none);
    // With command released the thumb's centre is back at the pointer: 170 gives top 165.
    master.mouseDrag (mouse (master, 11.0f, 170.0f));
    EXPECT_NEAR (master.getNormalizedValue(), 1.0f - 165.0f / travel, 1.0e-5f) << "back to the pointer";
    master.modifierKeysChanged (command);
    master.mouseDrag (mouse (master, 11.0f, 180.0f, command));
    EXPECT_NEAR (master.getNormalizedValue(), 1.0f - 175.0f / travel, 1.0e-5f) << "re-anchored at the pointer";
    master.mouseDrag (mouse (master, 11.0f, 200.0f, command));
    EXPECT_NEAR (master.getNormalizedValue(), 1.0f - 185.0f / travel, 1.0e-5f);
    master.mouseUp (mouse (master, 11.0f, 200.0f, command));
    master.modifierKeysChanged (none);

    // Option-press on the track and double-click set 0 dB.
    recorder.events.clear();
    master.mouseDown (mouse (master, 11.0f, 100.0f, alt));
    master.mouseUp (mouse (master, 11.0f, 100.0f, alt));
    // Unlike the one-way slider's reset, the fader's alt press resets to 0 dB inside a gesture.
    EXPECT_EQ (recorder.events, (std::vector<juce::String> { "b", "v=" + juce::String (7.0f / 9.0f, 4), "e" }));
    master.setNormalizedValue (0.1f, false);
    // The double-click at y 230 is below the track, yet it still resets to 0 dB.
    master.mouseDoubleClick (mouse (master, 11.0f, 230.0f));
    EXPECT_NEAR (master.getNormalizedValue(), 7.0f / 9.0f, 1.0e-6f);
    master.removeListener (&recorder);
}

// Attaches three kinds of slider to parameters and checks what reaches the host and what comes
// back.
TEST (Sliders, BoundSlidersTalkToTheHostInGestures)
{
    ParameterFixture fixture;
    HostRecorder host (fixture.processor);

    auto amount = percentSlider (5);
    VerticalGainSlider master (22, 208, 10, 10, 34, true);
    TwoWaySlider balance ("Balance", -1.0f, 1.0f, 0.0f, 2, "", 200, false, 0);
    ComponentAttachment amountAttachment (fixture.state, "presetAmount", *amount);
    ComponentAttachment masterAttachment (fixture.state, "masterGain", master);
    ComponentAttachment balanceAttachment (fixture.state, "lrBalance", balance);

    // Attaching reports nothing to the host; each slider shows the parameter's current value in
    // its own format.
    EXPECT_TRUE (host.events.empty());
    EXPECT_EQ (amount->valueLabel.getText(), "60%");
    EXPECT_EQ (master.valueLabel.getText(), "0.0") << "the parameter's 0 dB on the slider's scale";
    EXPECT_EQ (balance.valueLabel.getText(), "0");

    // A drag on the stepped slider: one gesture, snapped values.
    amount->mouseDown (mouse (*amount, 50.0f, 28.0f));
    // The centre formula again: 9 + 0.2 * 182 maps to 0.2, already on a step, and the host hears
    // it inside one gesture.
    amount->mouseDrag (mouse (*amount, 9.0f + 0.2f * 182.0f, 28.0f));
    amount->mouseUp (mouse (*amount, 50.0f, 28.0f));
    EXPECT_EQ (host.events, (std::vector<juce::String> { "b:presetAmount", "v:presetAmount=0.2000", "e:presetAmount" }));

    // A press below the fader's track tells the host nothing.
    host.events.clear();
    // y 230 is below the fader's track, so the host hears no gesture and no value.
    master.mouseDown (mouse (master, 11.0f, 230.0f));
    master.mouseUp (mouse (master, 11.0f, 230.0f));
    EXPECT_TRUE (host.events.empty());

    // A typed +6 dB sets the top of the scale.
    const juce::String six ("+6");
    typeInto (master, &six);
    // The parameter ends at 3 dB, the top of the fader's scale, not the typed +6.
    EXPECT_FLOAT_EQ (fixture.parameter ("masterGain").convertFrom0to1 (fixture.parameter ("masterGain").getValue()), 3.0f);

    // A wheel notch on the stepped slider reaches the parameter (one step).
    amount->mouseWheelMove (mouse (*amount, 50.0f, 28.0f), wheel (0.0f, notch));
    // One notch from 0.2 moves one step of the five, to 0.4.
    EXPECT_NEAR (fixture.parameter ("presetAmount").getValue(), 0.4f, 1.0e-6f);

    // The host's value reaches the two-way slider.
    fixture.setPlain ("lrBalance", -0.25f);
    // A plain value set on the host side reaches the slider and its label: -0.25 reads "0.25 L".
    EXPECT_EQ (balance.valueLabel.getText(), "0.25 L");
}
