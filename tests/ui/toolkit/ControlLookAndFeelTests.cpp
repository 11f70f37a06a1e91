/*
 * Checks what ProgressBarLnF, SurroundLookAndFeel and WhiteScrollBarLookAndFeel draw, by running
 * their drawing calls into a transparent image four times the logical size and comparing single
 * pixels with near. render applies the scale as a transform, at maps a logical point to its
 * physical pixel, and over gives the expected look of a translucent ink drawn on an opaque
 * background. Each table row names a size or state, a logical point and the colour that point must
 * show, with SCOPED_TRACE naming the failing row.
 */
#include "ui/toolkit/ProgressBarLnF.h"
#include "ui/toolkit/SurroundLookAndFeel.h"
#include "ui/toolkit/WhiteScrollBarLookAndFeel.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using sonoveil::test::near;
using sonoveil::test::probe;

namespace
{
    // At four times the size a one-unit edge covers four physical pixels, so probes at fractional
    // positions such as 2.5 or 11.5 read a pixel well inside one logical unit.
    constexpr float imageScale = 4.0f;
    const auto clear = juce::Colours::transparentBlack;

    /** Draws into a transparent image `imageScale` times larger than the logical size. */
    juce::Image render (int width, int height, const std::function<void (juce::Graphics&)>& draw)
    {
        // The final true clears the image, so anything not drawn stays transparent black.
        juce::Image image (juce::Image::ARGB, (int) ((float) width * imageScale), (int) ((float) height * imageScale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (imageScale));
        draw (g);
        return image;
    }

    juce::Colour at (const juce::Image& image, float x, float y)
    {
        // floor rather than rounding: logical (2.5, 12) reads physical pixel (10, 48).
        return image.getPixelAt ((int) std::floor (x * imageScale), (int) std::floor (y * imageScale));
    }

    // The colour a translucent top colour shows when composited over an opaque background.
    juce::Colour over (juce::uint32 background, juce::Colour top) { return juce::Colour (background).overlaidWith (top); }
}

TEST (ProgressLook, TheDiscFillsClockwiseAndOtherShapesAreLinear)
{
    ProgressBarLnF lf;
    double progress = 0.0;
    juce::ProgressBar bar (progress);
    const auto blue = juce::Colour (0xff006fff);

    struct Case
    {
        const char* name;
        int width, height;
        double progress;
        float x, y;
        juce::Colour expected;
    };

    // The linear form's filled part is expected to look like the bar's foreground colour drawn
    // over its background colour.
    const auto foreground = bar.findColour (juce::ProgressBar::backgroundColourId)
                                .overlaidWith (bar.findColour (juce::ProgressBar::foregroundColourId));

    // Only a square bar is drawn as a disc; 299 x 300 and 300 x 299 fall back to the linear form,
    // and progress below 0 or above 1 draws the whole disc at 0.1 alpha. With the centre at (150,
    // 150), (200, 100) lies between twelve and three o'clock and (200, 200) past three.
    const Case cases[] = {
        { "0: nothing at the centre", 300, 300, 0.0, 150, 150, clear },
        { "0: nothing right of twelve o'clock", 300, 300, 0.0, 155, 20, clear },
        { "1: full disc near its left edge", 300, 300, 1.0, 10, 150, blue },
        { "1: full disc at the centre", 300, 300, 1.0, 150, 150, blue },
        { "1: the 2-pixel margin stays clear", 300, 300, 1.0, 150, 1, clear },
        { "half: the right half", 300, 300, 0.5, 225, 150, blue },
        { "half: not the left half", 300, 300, 0.5, 75, 150, clear },
        { "quarter: from twelve to three o'clock", 300, 300, 0.25, 200, 100, blue },
        { "quarter: not past three o'clock", 300, 300, 0.25, 200, 200, clear },
        { "-1: the faint disc", 300, 300, -1.0, 75, 150, blue.withAlpha (0.1f) },
        { "above 1: the faint disc", 300, 300, 1.5, 225, 150, blue.withAlpha (0.1f) },
        { "299 x 300 at half: linear, filled from the left", 299, 300, 0.5, 75, 150, foreground },
        { "300 x 299 at half: linear", 300, 299, 0.5, 75, 150, foreground },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Kept equal to the size passed to drawProgressBar.
        bar.setSize (c.width, c.height);
        const auto image = render (c.width, c.height, [&] (juce::Graphics& g)
        {
            // A text the disc must not show; the linear form would draw it over the probe.
            lf.drawProgressBar (g, bar, c.width, c.height, c.progress, c.width == c.height ? "50%" : "");
        });
        // A tolerance of 4 allows for antialiasing at edges near the probes.
        EXPECT_TRUE (near (at (image, c.x, c.y), c.expected, 4)) << at (image, c.x, c.y).toString();
    }
}

TEST (ComboLook, TheBoxTheArrowAndTheFont)
{
    SurroundLookAndFeel lf;
    const auto background = 0xff262626u;
    const auto arrow = juce::Colour (0xffe0e0e0);

    struct Case
    {
        const char* name;
        int height;
        bool enabled;
        float x, y;
        juce::Colour expected;
    };

    // Width 75; the arrow's points are (50, c + 3), (55, c - 2), (60, c + 3) with c = height / 2.
    const Case cases[] = {
        { "inside the arrow, even height", 32, true, 55.0f, 18.5f, over (background, arrow.withAlpha (0.9f)) },
        { "above the tip", 32, true, 55.0f, 13.5f, juce::Colour (background) },
        { "below the base", 32, true, 55.0f, 19.5f, juce::Colour (background) },
        { "left of the left flank", 32, true, 51.0f, 15.0f, juce::Colour (background) },
        { "odd height halves to 15", 31, true, 55.0f, 17.5f, over (background, arrow.withAlpha (0.9f)) },
        { "odd height: below the base at 18", 31, true, 55.0f, 18.5f, juce::Colour (background) },
        { "disabled arrow is faint", 32, false, 55.0f, 18.5f, over (background, arrow.withAlpha (0.2f)) },
        { "box fill", 32, true, 20.0f, 5.0f, juce::Colour (background) },
        { "rounded corner", 32, true, 0.1f, 0.1f, clear },
    };

    // The arrow's base is at c + 3: height 32 gives c = 16 and a base at 19, so 18.5 is inside and
    // 19.5 below; height 31 halves to 15 in integers, moving the base to 18, so 17.5 is inside and
    // 18.5 below.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ComboBox box;
        box.setLookAndFeel (&lf);
        box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (background));
        box.setColour (juce::ComboBox::arrowColourId, arrow);
        // A disabled box draws the same arrow at 0.2 alpha instead of 0.9.
        box.setEnabled (c.enabled);
        box.setSize (75, c.height);
        // probe snapshots the box at its default scale of 4.
        EXPECT_TRUE (near (probe (box, c.x, c.y), c.expected, 4)) << probe (box, c.x, c.y).toString();
        box.setLookAndFeel (nullptr);
    }

    juce::ComboBox box;
    // The look and feel gives the box a 12-unit regular font, whatever the box's own height.
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 12.0f);
    EXPECT_EQ (lf.getComboBoxFont (box).getTypefaceStyle(), "Regular");
    EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), 12.0f);
}

TEST (ComboLook, TheDropDownListItsItemsAndItsScrollArrows)
{
    SurroundLookAndFeel lf;
    juce::ComboBox target;
    target.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff262626));
    // The options point at a box whose background colour is set, and the list is expected to fill
    // with that colour.
    const auto options = juce::PopupMenu::Options().withTargetComponent (&target);
    const auto text = lf.findColour (juce::PopupMenu::textColourId);

    const auto list = render (100, 60, [&] (juce::Graphics& g) { lf.drawPopupMenuBackgroundWithOptions (g, 100, 60, options); });
    EXPECT_TRUE (near (at (list, 50, 30), juce::Colour (0xff262626)));
    // The rim is checked one unit in from the left edge.
    EXPECT_TRUE (near (at (list, 1.0f, 30), juce::Colour (0xff0270ff), 4)) << "the rim";

    struct Item
    {
        const char* name;
        bool highlighted, enabled;
        juce::Colour expected;   // at (2.5, 12), in the margin left of the text
    };

    const Item items[] = {
        { "highlighted and enabled: blue", true, true, juce::Colour (0xff006fff) },
        { "highlighted but disabled: never blue", true, false, clear },
        { "not highlighted", false, true, clear },
    };

    for (const auto& i : items)
    {
        SCOPED_TRACE (i.name);
        juce::PopupMenu::Item item ("Stereo");
        item.setEnabled (i.enabled);
        const auto image = render (100, 24, [&] (juce::Graphics& g)
        {
            lf.drawPopupMenuItemWithOptions (g, { 0, 0, 100, 24 }, i.highlighted, item, options);
        });
        // (2.5, 12) lies in the highlight to the left of the text; (1.5, 12) lies in the 2-unit
        // margin, which stays clear in every case.
        EXPECT_TRUE (near (at (image, 2.5f, 12.0f), i.expected));
        EXPECT_TRUE (near (at (image, 1.5f, 12.0f), clear)) << "the 2-pixel margin";
    }

    // Scroll arrows 100 x 20: the triangle spans y 6 to 12 around x 50.
    const auto arrow = over (0xff333333, text.withAlpha (0.5f));
    const auto up = render (100, 20, [&] (juce::Graphics& g) { lf.drawPopupMenuUpDownArrowWithOptions (g, 100, 20, true, options); });
    const auto down = render (100, 20, [&] (juce::Graphics& g) { lf.drawPopupMenuUpDownArrowWithOptions (g, 100, 20, false, options); });
    // At y 11.5, near the bottom of the triangle, x 45 is inside the up arrow but outside the down
    // arrow; the down arrow is wide near y 6 instead.
    EXPECT_TRUE (near (at (up, 50, 3), juce::Colour (0xff333333)));
    EXPECT_TRUE (near (at (up, 45, 11.5f), arrow, 4)) << "wide at the bottom";
    EXPECT_TRUE (near (at (down, 45, 11.5f), juce::Colour (0xff333333), 4)) << "narrow at the bottom";
    EXPECT_TRUE (near (at (down, 45, 6.5f), arrow, 4));
}

TEST (ScrollLook, AThinTrackAtItsOffsetWithAWhiteThumb)
{
    // panel is built with an offset of 20, which shows in its width as 20 + 5 = 25.
    WhiteScrollBarLookAndFeel plain, panel (20.0f);
    SurroundLookAndFeel combo;
    EXPECT_EQ (plain.getDefaultScrollbarWidth(), 5);
    EXPECT_EQ (panel.getDefaultScrollbarWidth(), 25);
    EXPECT_EQ (combo.getDefaultScrollbarWidth(), 5);

    const auto track = juce::Colour (0xff858586).withAlpha (0.8f);

    // The vertical flag is passed on, yet the same vertical positions are checked for both values.
    for (auto vertical : { true, false })
    {
        SCOPED_TRACE (vertical ? "vertical" : "horizontal: drawn vertical all the same");
        juce::ScrollBar bar (vertical);
        // The track spans x 20 to 25, the offset plus the 5-unit width; the thumb starts at 30 and
        // is 20 long, so y 40 is in the thumb and y 55 lies past its end at 50.
        bar.setSize (25, 100);
        const auto image = render (25, 100, [&] (juce::Graphics& g)
        {
            panel.drawScrollbar (g, bar, 0, 0, 25, 100, vertical, 30, 20, true, true);
        });

        EXPECT_TRUE (near (at (image, 20.1f, 60), track, 4)) << "left edge of the track";
        EXPECT_TRUE (near (at (image, 24.9f, 60), track, 4)) << "right edge of the track";
        EXPECT_TRUE (near (at (image, 22.5f, 99.9f), track, 4)) << "the track runs the bar's height";
        EXPECT_TRUE (near (at (image, 22.5f, 40), juce::Colours::white)) << "thumb";
        EXPECT_TRUE (near (at (image, 22.5f, 55), clear)) << "inside the track, below the thumb";
        EXPECT_TRUE (near (at (image, 10, 40), clear)) << "nothing left of the offset";
    }
}
