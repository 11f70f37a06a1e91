/*
 * Checks the standalone window's look-and-feel classes in two ways: by calling their font and
 * layout methods directly, and by painting them into an off-screen image and reading single
 * pixels. pixelAfter gives each drawing check a fresh transparent canvas, so a pixel's colour
 * comes only from the one draw call under test.
 */
#include "standalone/HostLookAndFeels.h"
#include "ui/toolkit/platform/FontResolver.h"

#include <gtest/gtest.h>

namespace
{
    // The Graphics lives in an inner scope, so it is destroyed and its drawing finished before the
    // pixel is read; the software image keeps the pixels in memory.
    juce::Colour pixelAfter (const std::function<void (juce::Graphics&)>& draw, int x, int y, int w = 80, int h = 30)
    {
        juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            draw (g);
        }
        return image.getPixelAt (x, y);
    }
}

TEST (HostLookAndFeels, ButtonFontsComeFromTheHelveticaBase)
{
    juce::TextButton button ("OPTIONS");
    OptionsButtonLookAndFeel options;
    AudioMidiSettingsLookAndFeel settings;

    for (juce::LookAndFeel* lf : { static_cast<juce::LookAndFeel*> (&options), static_cast<juce::LookAndFeel*> (&settings) })
    {
        const auto font = lf->getTextButtonFont (button, 40); // the asked-for height plays no part
        EXPECT_EQ (font.getTypefaceName(), sonoveil::platform::getInterfaceTypefaceName());
        EXPECT_EQ (font.getTypefaceStyle(), "Regular");
        EXPECT_FLOAT_EQ (font.getHeight(), 10.0f);
    }

    // The requested height is ignored here too: 10 is asked for and the constructor's 14 comes
    // back, in the bold style that the second argument chose.
    HelveticaButtonLookAndFeel bold (14.0f, true);
    EXPECT_EQ (bold.getTextButtonFont (button, 10).getTypefaceStyle(), "Bold");
    EXPECT_FLOAT_EQ (bold.getTextButtonFont (button, 10).getHeight(), 14.0f);
}

TEST (HostLookAndFeels, TitleBarButtonsSitAtTheRightEnd)
{
    TitleBarLookAndFeel lf;
    std::unique_ptr<juce::Button> close (lf.createDocumentWindowButton (juce::DocumentWindow::closeButton));
    std::unique_ptr<juce::Button> minimise (lf.createDocumentWindowButton (juce::DocumentWindow::minimiseButton));
    std::unique_ptr<juce::Button> maximise (lf.createDocumentWindowButton (juce::DocumentWindow::maximiseButton));
    // Eight is not one of the window button codes, so no button is made for it.
    std::unique_ptr<juce::Button> other (lf.createDocumentWindowButton (8));

    ASSERT_NE (close, nullptr);
    ASSERT_NE (minimise, nullptr);
    ASSERT_NE (maximise, nullptr);
    EXPECT_EQ (other, nullptr);
    EXPECT_EQ (close->getName(), "close");
    EXPECT_EQ (minimise->getName(), "minimise");
    EXPECT_EQ (maximise->getName(), "maximise");

    juce::DocumentWindow window ("w", juce::Colours::black, 0, false);
    // The title bar sits at x 4, width 1000, height 26. Close lands at 4 + 1000 - 20 = 984 and
    // minimise at 961, each centred in height: (26 - 14) / 2 = 6 and (26 - 16) / 2 = 5.
    lf.positionDocumentWindowButtons (window, 4, 0, 1000, 26, minimise.get(), maximise.get(), close.get(), false);
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (4 + 1000 - 20, 6, 14, 14));
    EXPECT_EQ (minimise->getBounds(), juce::Rectangle<int> (4 + 1000 - 43, 5, 16, 16));

    // Without a close button the minimise button takes the close button's column.
    lf.positionDocumentWindowButtons (window, 0, 0, 1000, 26, minimise.get(), nullptr, nullptr, false);
    EXPECT_EQ (minimise->getX(), 1000 - 20 + 1);
}

TEST (HostLookAndFeels, LevelMeterLightsDotsRoundingHalvesToEven)
{
    // The meter has eight dots, so a level is scaled by 8 and halves round to even: 0.0625 gives
    // 0.5, rounded to 0; 0.1875 gives 1.5, rounded to 2; 0.3125 gives 2.5, rounded to 2. Levels
    // above 1 are not capped, so 2.0 gives 16.
    const std::pair<float, int> cases[] = { { 0.0f, 0 }, { 0.0625f, 0 }, { 0.1875f, 2 }, { 0.3125f, 2 },
                                            { 0.4375f, 4 }, { 0.5f, 4 }, { 1.0f, 8 }, { 2.0f, 16 } };

    for (const auto& [level, dots] : cases)
        EXPECT_EQ (AudioMidiSettingsLookAndFeel::litDotsForLevel (level), dots) << level;

    AudioMidiSettingsLookAndFeel lf;
    const auto dot = [&] (float level, int k)
    {
        // Dot k is sampled at x = 4 + 5k in the middle row of a 60 by 20 meter; at level 0.5 four
        // dots are lit, so dot 5 is unlit.
        return pixelAfter ([&] (juce::Graphics& g) { lf.drawLevelMeter (g, 60, 20, level); }, 4 + 5 * k, 10);
    };

    EXPECT_EQ (dot (1.0f, 0), juce::Colours::white);
    EXPECT_EQ (dot (1.0f, 7), juce::Colour (0xffff0000)); // the last lit dot is red
    EXPECT_LT (dot (0.5f, 5).getAlpha(), 0x80);             // unlit dots are faint
}

TEST (HostLookAndFeels, OptionsButtonIsBlueAndSolidWhenPressed)
{
    OptionsButtonLookAndFeel lf;
    juce::TextButton button ("OPTIONS");
    button.setBounds (0, 0, 60, 18);

    const auto centre = [&] (bool down)
    {
        // The colour passed in is red, yet the checks expect blue, so the background does not use
        // it.
        return pixelAfter ([&] (juce::Graphics& g) { lf.drawButtonBackground (g, button, juce::Colours::red, false, down); },
                           30, 9);
    };

    EXPECT_EQ (centre (true), juce::Colour (0xff0270ff));
    EXPECT_EQ (centre (false).getAlpha(), juce::Colour (0xff0270ff).withAlpha (0.5f).getAlpha());
}
