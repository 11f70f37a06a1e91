/*
 * Checks the button look-and-feel classes by drawing a juce::TextButton with each one and reading
 * single pixels. A table of Probe rows gives, for each style, a button state, a toggle state, a
 * spot to read and the colour expected there. For each row, draw builds a fresh look-and-feel,
 * applies the state, reads the colour through probe, and detaches the look-and-feel before it is
 * destroyed. Further tests call drawButtonBackground directly for a state a real button does not
 * reach, check that a button two pixels wide draws nothing, check that the envelope icon depends
 * on the exact label, and check a style that sets its label colour while it paints.
 */
#include "ui/toolkit/ButtonLookAndFeels.h"
#include "ui/toolkit/ToggleLookAndFeels.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using sonoveil::test::near;
using sonoveil::test::probe;

namespace
{
    // draw applies disabled through setEnabled and the other three through setState.
    enum class State { normal, over, down, disabled };

    /** Where a colour is read: the middle of the fill, the middle of a one-pixel rim on inset 1,
        of a two-pixel rim on inset 2, or of an edge outline on the bounds themselves. */
    enum class Spot { centre, rim1, rim2, edge };

    // One row of the table: which look-and-feel to build, how to set up the button, where to read,
    // and the colour expected there. Width and height default to a 100 by 30 button, and the
    // bypass, solo and group rows override them.
    struct Probe
    {
        const char* name;
        // A factory rather than an instance, so each row draws with a look-and-feel that no
        // earlier row has used.
        std::function<std::unique_ptr<juce::LookAndFeel>()> make;
        State state;
        bool toggled;
        Spot spot;
        juce::Colour expected;
        int width = 100, height = 30;
    };

    // Captures the constructor arguments by value and returns a factory. Each call builds a new
    // instance, as the two-pixel test relies on once per style.
    template <typename LookAndFeel, typename... Args>
    std::function<std::unique_ptr<juce::LookAndFeel>()> make (Args... args)
    {
        return [=] { return std::make_unique<LookAndFeel> (args...); };
    }

    // Keeps c's red, green and blue and replaces its alpha. For example, argb (0xff006fff, 0.5f)
    // is that colour at half opacity.
    juce::Colour argb (juce::uint32 c, float alpha = 1.0f) { return juce::Colour (c).withAlpha (alpha); }

    juce::Colour draw (const Probe& p)
    {
        // Declared before the button, so it is destroyed after it. The button is also detached
        // from it before draw returns.
        auto lf = p.make();
        juce::TextButton button;
        button.setSize (p.width, p.height);
        button.setLookAndFeel (lf.get());
        // Sets the toggle state without notifying any listener.
        button.setToggleState (p.toggled, juce::dontSendNotification);

        // Disabled rows call only setEnabled and leave the button state at normal.
        if (p.state == State::disabled)
            button.setEnabled (false);
        else
            button.setState (p.state == State::over ? juce::Button::buttonOver
                             : p.state == State::down ? juce::Button::buttonDown
                                                      : juce::Button::buttonNormal);

        // Every read is at the horizontal middle of the button.
        const auto x = (float) p.width / 2.0f;
        // y is in component units: the middle of the height for centre, 1.1 for rim1, 2.1 for rim2
        // and 0.6 for edge. A 30-high button is read at y 15 for centre.
        const auto y = p.spot == Spot::centre ? (float) p.height / 2.0f
                     : p.spot == Spot::rim1   ? 1.1f
                     : p.spot == Spot::rim2   ? 2.1f
                                              : 0.6f;
        const auto colour = probe (button, x, y);
        // Detaching here means the button never keeps a pointer to the look-and-feel that lf is
        // about to destroy.
        button.setLookAndFeel (nullptr);
        return colour;
    }
}

// Every row draws its own button and is compared with near. A failing row reports its name and
// both colours, including alpha.
TEST (LookAndFeels, EachStateDrawsItsColours)
{
    using S = State;
    // Transparent black is the colour expected wherever a style paints nothing.
    const auto noFill = juce::Colours::transparentBlack;

    // The row names record which state wins. Gray shows its down colour when pressed under the
    // mouse, while reset shows its over colour. Gray and blue OB draw the same when disabled as
    // when enabled. Bypass, solo and group rows add their own small sizes after the colour.
    const Probe probes[] = {
        { "gray normal", make<GrayButtonLookAndFeel>(), S::normal, false, Spot::centre, argb (0xff404040) },
        { "gray over", make<GrayButtonLookAndFeel>(), S::over, false, Spot::centre, argb (0xff014399) },
        { "gray pressed under the mouse: down wins", make<GrayButtonLookAndFeel>(), S::down, false, Spot::centre, argb (0xff002c66) },
        { "gray disabled draws as enabled", make<GrayButtonLookAndFeel>(), S::disabled, false, Spot::centre, argb (0xff404040) },

        { "blue OB normal", make<BlueButtonOBLookAndFeel>(), S::normal, false, Spot::centre, argb (0xff006fff) },
        { "blue OB over fill", make<BlueButtonOBLookAndFeel>(), S::over, false, Spot::centre, argb (0xff006fff, 0.5f) },
        { "blue OB over rim", make<BlueButtonOBLookAndFeel>(), S::over, false, Spot::rim1, argb (0xff979797) },
        { "blue OB down fill", make<BlueButtonOBLookAndFeel>(), S::down, false, Spot::centre, argb (0xff000000) },
        { "blue OB down rim", make<BlueButtonOBLookAndFeel>(), S::down, false, Spot::rim1, argb (0xffffffff) },
        { "blue OB disabled draws as enabled", make<BlueButtonOBLookAndFeel>(), S::disabled, false, Spot::centre, argb (0xff006fff) },

        { "blue normal", make<BlueButtonLookAndFeel> (11.5f, 10.0f), S::normal, false, Spot::centre, argb (0xff006fff) },
        { "blue over rim", make<BlueButtonLookAndFeel> (11.5f, 10.0f), S::over, false, Spot::rim1, argb (0xff979797) },
        { "blue disabled", make<BlueButtonLookAndFeel> (11.5f, 10.0f), S::disabled, false, Spot::centre, argb (0xff000000, 0.6f) },

        { "info normal", make<InfoButtonLookAndFeel>(), S::normal, false, Spot::centre, argb (0xff0270ff, 0.6f) },
        { "info over", make<InfoButtonLookAndFeel>(), S::over, false, Spot::centre, argb (0xff006fff, 0.5f) },
        { "info down rim", make<InfoButtonLookAndFeel>(), S::down, false, Spot::rim1, argb (0xffffffff) },
        { "info disabled", make<InfoButtonLookAndFeel>(), S::disabled, false, Spot::centre, argb (0xff000000, 0.6f) },

        { "tutorial normal", make<TutorialButtonLookAndFeel>(), S::normal, false, Spot::centre, argb (0xffffffff, 0.25f) },
        { "tutorial over", make<TutorialButtonLookAndFeel>(), S::over, false, Spot::centre, argb (0xffffffff, 0.125f) },
        { "tutorial down", make<TutorialButtonLookAndFeel>(), S::down, false, Spot::centre, argb (0xff000000) },
        { "tutorial disabled", make<TutorialButtonLookAndFeel>(), S::disabled, false, Spot::centre, argb (0xff000000, 0.6f) },

        { "blue v3 normal", make<BlueButtonOBLookAndFeel_v3>(), S::normal, false, Spot::centre, argb (0xff0270ff) },
        { "blue v3 over rim", make<BlueButtonOBLookAndFeel_v3>(), S::over, false, Spot::rim2, argb (0xffffffff) },
        { "blue v3 over fill", make<BlueButtonOBLookAndFeel_v3>(), S::over, false, Spot::centre, argb (0xff0270ff) },
        { "blue v3 down", make<BlueButtonOBLookAndFeel_v3>(), S::down, false, Spot::centre, argb (0xff0270ff, 0.6f) },

        { "gray v3 normal", make<GrayButtonOBLookAndFeel_v3>(), S::normal, false, Spot::centre, argb (0xff404040) },
        { "gray v3 over rim", make<GrayButtonOBLookAndFeel_v3>(), S::over, false, Spot::rim2, argb (0xffffffff) },
        { "gray v3 down", make<GrayButtonOBLookAndFeel_v3>(), S::down, false, Spot::centre, argb (0xff262626) },

        { "gray OB normal", make<GrayButtonOBLookAndFeel>(), S::normal, false, Spot::centre, argb (0xffffffff, 0.1f) },
        { "gray OB over", make<GrayButtonOBLookAndFeel>(), S::over, false, Spot::centre, argb (0xffffffff, 0.2f) },
        { "gray OB over rim", make<GrayButtonOBLookAndFeel>(), S::over, false, Spot::rim1, argb (0xff979797) },
        { "gray OB down rim", make<GrayButtonOBLookAndFeel>(), S::down, false, Spot::rim1, argb (0xffffffff) },

        { "noFill normal veil", make<TransparentButtonOBLookAndFeel>(), S::normal, false, Spot::centre, argb (0xff272727, 0.4f) },
        { "noFill outline", make<TransparentButtonOBLookAndFeel>(), S::normal, false, Spot::edge, argb (0xff979797) },
        { "noFill down veil", make<TransparentButtonOBLookAndFeel>(), S::down, false, Spot::centre, argb (0xff272727, 0.8f) },

        { "light grey normal", make<LightGrayButtonLookAndFeel>(), S::normal, false, Spot::centre, argb (0xffffffff, 0.25f) },
        { "light grey over rim", make<LightGrayButtonLookAndFeel>(), S::over, false, Spot::rim1, argb (0xff979797) },
        { "light grey down", make<LightGrayButtonLookAndFeel>(), S::down, false, Spot::centre, argb (0xffffffff, 0.4f) },
        { "light grey larger down rim", make<LightGrayButtonWithLargerTextLookAndFeel>(), S::down, false, Spot::rim1, argb (0xffffffff) },

        { "yellow normal", make<YellowButtonLookAndFeel>(), S::normal, false, Spot::centre, argb (0xffdca002) },
        { "yellow over", make<YellowButtonLookAndFeel>(), S::over, false, Spot::centre, argb (0xffdca002, 0.75f) },
        { "yellow down", make<YellowButtonLookAndFeel>(), S::down, false, Spot::centre, argb (0xffdca002, 0.5f) },
        { "yellow down rim", make<YellowButtonLookAndFeel>(), S::down, false, Spot::rim1, argb (0xffffffff) },

        { "yellow-black normal", make<YellowBlackButtonLookAndFeel>(), S::normal, false, Spot::centre, argb (0xff000000) },
        { "yellow-black normal rim", make<YellowBlackButtonLookAndFeel>(), S::normal, false, Spot::rim2, argb (0xffdca002) },
        { "yellow-black over", make<YellowBlackButtonLookAndFeel>(), S::over, false, Spot::centre, argb (0xff5c4301) },
        { "yellow-black over rim", make<YellowBlackButtonLookAndFeel>(), S::over, false, Spot::rim2, argb (0xffdc9f00) },
        { "yellow-black down", make<YellowBlackButtonLookAndFeel>(), S::down, false, Spot::centre, argb (0xff423000) },
        { "yellow-black disabled", make<YellowBlackButtonLookAndFeel>(), S::disabled, false, Spot::centre, argb (0xff000000, 0.6f) },

        { "square normal rim", make<SquareButtonLookAndFeel>(), S::normal, false, Spot::rim1, argb (0xff0270ff) },
        { "square has no fill", make<SquareButtonLookAndFeel>(), S::normal, false, Spot::centre, noFill },
        { "square over rim", make<SquareButtonLookAndFeel>(), S::over, false, Spot::rim1, argb (0xff9a9a9b) },
        { "square down rim", make<SquareButtonLookAndFeel>(), S::down, false, Spot::rim1, argb (0xffffffff) },
        { "square disabled rim", make<SquareButtonLookAndFeel>(), S::disabled, false, Spot::rim1, argb (0xff3d3d3d) },

        { "reset normal", make<ResetButtonLookAndFeel>(), S::normal, false, Spot::centre, argb (0xff0270ff) },
        { "reset over", make<ResetButtonLookAndFeel>(), S::over, false, Spot::centre, juce::Colour (0xff0270ff).brighter (0.4f) },
        { "reset pressed under the mouse: over wins", make<ResetButtonLookAndFeel>(), S::down, false, Spot::centre, juce::Colour (0xff0270ff).brighter (0.4f) },
        { "reset disabled", make<ResetButtonLookAndFeel>(), S::disabled, false, Spot::centre, argb (0xff262626) },
        { "reset fills the whole bounds", make<ResetButtonLookAndFeel>(), S::normal, false, Spot::edge, argb (0xff0270ff) },

        { "promo normal", make<PromoButtonLookAndFeel>(), S::normal, false, Spot::centre, argb (0xffd8d8d8, 0.46f) },
        { "promo over", make<PromoButtonLookAndFeel>(), S::over, false, Spot::centre, argb (0xffd8d8d8, 0.69f) },
        { "promo down", make<PromoButtonLookAndFeel>(), S::down, false, Spot::centre, argb (0xffd8d8d8, 0.46f) },

        { "meter on", make<MeterButtonLookAndFeel>(), S::normal, true, Spot::centre, argb (0xff006fff) },
        { "meter off", make<MeterButtonLookAndFeel>(), S::normal, false, Spot::centre, argb (0xff282828) },
        { "meter off over", make<MeterButtonLookAndFeel>(), S::over, false, Spot::centre, argb (0xff282828) },
        { "meter on down", make<MeterButtonLookAndFeel>(), S::down, true, Spot::centre, argb (0xff006fff) },
        { "meter on disabled", make<MeterButtonLookAndFeel>(), S::disabled, true, Spot::centre, argb (0xff006fff) },

        { "bypass active: blue dot", make<BypassButtonLookAndFeel> (false), S::normal, false, Spot::centre, argb (0xff0270ff), 17, 17 },
        { "bypass on: red slash", make<BypassButtonLookAndFeel> (false), S::normal, true, Spot::centre, argb (0xffbf2a1d), 17, 17 },
        { "bypass over changes nothing", make<BypassButtonLookAndFeel> (false), S::over, true, Spot::centre, argb (0xffbf2a1d), 17, 17 },
        { "bypass disabled off: grey slash", make<BypassButtonLookAndFeel> (false), S::disabled, false, Spot::centre, argb (0xff3d3d3d), 17, 17 },
        { "bypass disabled on: grey slash", make<BypassButtonLookAndFeel> (false), S::disabled, true, Spot::centre, argb (0xff3d3d3d), 17, 17 },
        { "inverted bypass on: blue dot", make<BypassButtonLookAndFeel> (true), S::normal, true, Spot::centre, argb (0xff0270ff), 17, 17 },
        { "inverted bypass off: red slash", make<BypassButtonLookAndFeel> (true), S::normal, false, Spot::centre, argb (0xffbf2a1d), 17, 17 },
        { "bypass ground", make<BypassButtonLookAndFeel> (false), S::normal, false, Spot::rim2, argb (0xff282828), 17, 17 },

        { "solo on", make<SoloMuteButtonFeel> (true, false), S::normal, true, Spot::centre, argb (0xff00bf80), 20, 20 },
        { "mute on", make<SoloMuteButtonFeel> (false, false), S::normal, true, Spot::centre, argb (0xffff002b), 20, 20 },
        { "solo off", make<SoloMuteButtonFeel> (true, false), S::normal, false, Spot::centre, argb (0xff000000), 20, 20 },
        { "solo off rim", make<SoloMuteButtonFeel> (true, false), S::normal, false, Spot::edge, argb (0xff00bf80), 20, 20 },
        { "mute off rim", make<SoloMuteButtonFeel> (false, false), S::normal, false, Spot::edge, argb (0xffff002b), 20, 20 },
        { "grey solo off rim", make<SoloMuteButtonFeel> (true, true), S::normal, false, Spot::edge, argb (0xff666666), 20, 20 },
        { "solo on over, disabled: unchanged", make<SoloMuteButtonFeel> (true, false), S::disabled, true, Spot::centre, argb (0xff00bf80), 20, 20 },
        { "mute off down: unchanged", make<SoloMuteButtonFeel> (false, false), S::down, false, Spot::edge, argb (0xffff002b), 20, 20 },

        { "group solo off", make<GroupSoloUpperLowerLookAndFeel> (4.0f), S::normal, false, Spot::centre, argb (0xff000000), 34, 17 },
        { "group solo off over", make<GroupSoloUpperLowerLookAndFeel> (4.0f), S::over, false, Spot::edge, argb (0xff808080), 34, 17 },
        { "group solo off over: no fill", make<GroupSoloUpperLowerLookAndFeel> (4.0f), S::over, false, Spot::centre, noFill, 34, 17 },
        { "group solo on", make<GroupSoloUpperLowerLookAndFeel> (4.0f), S::normal, true, Spot::edge, argb (0xff00bf80), 34, 17 },
        { "group solo on over", make<GroupSoloUpperLowerLookAndFeel> (4.0f), S::over, true, Spot::edge, juce::Colour (0xff00bf80).brighter (0.4f), 34, 17 },
        { "group solo on pressed under the mouse", make<GroupSoloUpperLowerLookAndFeel> (4.0f), S::down, true, Spot::edge, juce::Colour (0xff00bf80).brighter (0.4f), 34, 17 },
    };

    // Each row is independent, so one failure does not stop the remaining rows.
    for (const auto& p : probes)
    {
        const auto actual = draw (p);
        EXPECT_TRUE (near (actual, p.expected)) << p.name << ": got " << actual.toDisplayString (true)
                                                << ", expected " << p.expected.toDisplayString (true);
    }
}

// Pressed without the mouse over it, which a real button never reports, two styles differ
// from their pressed-under-the-mouse image.
TEST (LookAndFeels, DownWithoutOverIsDrawnDarker)
{
    // One toggled button, never shown, serves every drawing below; only its toggle state changes
    // between calls.
    juce::TextButton button;
    button.setSize (40, 20);
    button.setToggleState (true, juce::dontSendNotification);

    // Draws the background directly onto a 160 by 80 image under a 4x transform, which is the 40
    // by 20 button at four pixels per unit. It passes over false and down true. The red background
    // argument appears in no expected colour.
    const auto drawn = [&] (juce::LookAndFeel& lf, float x, float y)
    {
        juce::Image image (juce::Image::ARGB, 160, 80, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (4.0f));
        lf.drawButtonBackground (g, button, juce::Colours::red, false, true);
        // Converts a point in button units to image pixels; for example, (20, 10) reads pixel (80,
        // 40).
        return image.getPixelAt ((int) (x * 4.0f), (int) (y * 4.0f));
    };

    ResetButtonLookAndFeel reset;
    // Reset darkens its fill by 0.4 here. In the table, pressed under the mouse, it showed the
    // brightened colour instead.
    EXPECT_TRUE (near (drawn (reset, 20.0f, 10.0f), juce::Colour (0xff0270ff).darker (0.4f)));

    GroupSoloUpperLowerLookAndFeel group (4.0f);
    // Group is read at its edge, y 0.6. Toggled on, the 0xff00bf80 edge is darkened. Toggled off,
    // it darkens the 0xff808080 edge that the over state shows in the table.
    EXPECT_TRUE (near (drawn (group, 20.0f, 0.6f), juce::Colour (0xff00bf80).darker (0.4f)));
    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_TRUE (near (drawn (group, 20.0f, 0.6f), juce::Colour (0xff808080).darker (0.4f)));
}

// All three styles draw shapes inset from the bounds. With only two pixels of width, no pixel of
// the snapshot may have any alpha.
TEST (LookAndFeels, AButtonTwoPixelsWideShowsNothingOfAnInsetShape)
{
    // A list of three factories; each one is called once, on the next line.
    for (auto lf : { make<GrayButtonLookAndFeel>(), make<YellowBlackButtonLookAndFeel>(), make<SquareButtonLookAndFeel>() })
    {
        auto look = lf();
        juce::TextButton button;
        button.setSize (2, 30);
        button.setLookAndFeel (look.get());
        // The 4x scale gives an 8 by 120 image, so even faint partial coverage shows as nonzero
        // alpha.
        const auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 4.0f);
        button.setLookAndFeel (nullptr);

        // ASSERT_EQ stops at the first drawn pixel and reports its coordinates, instead of one
        // failure per pixel.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
    }
}

// Only the exact label "Email Support" gets the envelope icon. The lowercase label draws the plain
// button.
TEST (LookAndFeels, OnlyExactlyEmailSupportGetsTheEnvelope)
{
    BlueButtonLookAndFeel lf (11.5f, 10.0f);
    juce::TextButton button;
    button.setSize (200, 24);
    button.setLookAndFeel (&lf);

    // The envelope's closed top flap, away from the label.
    button.setButtonText ("Email Support");
    // White here means the icon was drawn. With the lowercase label the same point shows the
    // normal fill 0xff006fff, so the match is case-sensitive.
    EXPECT_TRUE (near (probe (button, 22.0f, 9.5f), juce::Colours::white));
    button.setButtonText ("email support");
    EXPECT_TRUE (near (probe (button, 22.0f, 9.5f), juce::Colour (0xff006fff)));

    // Detached before lf, a local declared earlier, is destroyed.
    button.setLookAndFeel (nullptr);
}

// YellowBlackButtonLookAndFeel writes TextButton::textColourOffId into its own colour table while
// painting. The value read after a snapshot therefore follows the state that was last drawn.
TEST (LookAndFeels, YellowBlackSetsItsLabelColourAsItPaints)
{
    YellowBlackButtonLookAndFeel lf;
    juce::TextButton button ("Personalize");
    button.setSize (80, 23);
    button.setLookAndFeel (&lf);

    // The label colour expected after painting in each button state.
    const std::pair<juce::Button::ButtonState, juce::uint32> cases[] = {
        { juce::Button::buttonNormal, 0xffdca002 }, { juce::Button::buttonOver, 0xffffffff }, { juce::Button::buttonDown, 0xffdc9f00 } };

    // The same button and look-and-feel serve every state, so each snapshot overwrites the colour
    // left by the one before.
    for (const auto& [state, colour] : cases)
    {
        button.setState (state);
        (void) button.createComponentSnapshot (button.getLocalBounds());
        // The colour is read from the look-and-feel itself, not from the button.
        EXPECT_EQ (lf.findColour (juce::TextButton::textColourOffId), juce::Colour (colour));
    }

    // A disabled button sets the label back to the normal colour 0xffdca002.
    button.setEnabled (false);
    (void) button.createComponentSnapshot (button.getLocalBounds());
    EXPECT_EQ (lf.findColour (juce::TextButton::textColourOffId), juce::Colour (0xffdca002));
    button.setLookAndFeel (nullptr);
}
