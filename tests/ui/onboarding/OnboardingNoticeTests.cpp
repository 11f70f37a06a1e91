/*
 * Checks the layout and state of the onboarding notice layers and the gradient screen base through
 * their public members. The table-driven test sets each notice kind on an UpdatesInfoLayer. It
 * then compares which buttons end up on the panel and where, shifting positions that depend on the
 * message by the measured text height. Later tests cover how a second kind and a fresh showing
 * change the layer, the fixed centring of the required-update layer, the compact threshold of the
 * gradient screen, its logo link, and how a TextLine treats the size and style it is given.
 */
#include "UiTestSupport.h"

#include "ui/onboarding/GradientBackgroundComponent.h"
#include "ui/onboarding/OnboardingText.h"
#include "ui/onboarding/UpdateNotices.h"

#include "storage/AssetsLoader.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

using namespace sonoveil::test;

namespace
{
using Rect = juce::Rectangle<int>;

/** Where a button sits on the panel, or nothing when it is not on it. */
std::optional<juce::Point<int>> placeOf (UpdatesInfoLayer& layer, juce::Component& c)
{
    // Unused buttons are detached from the panel rather than moved, so the parent check, not the
    // position, decides absence.
    if (c.getParentComponent() != &layer.panel)
        return std::nullopt;

    return c.getPosition();
}

TEST (UpdateNotices, PanelsFollowTheKindAndTheMessage)
{
    using P = std::optional<juce::Point<int>>;

    // One row per notice kind: each button's expected position within the panel (empty when it
    // must not be on the panel), whether the cross and the message show, and the panel height.
    struct Case
    {
        const char* kind;
        juce::String message;
        P updateSoftware, updateProfile, ok, doNotRemind;
        bool cross;
        bool messageShown;
        int panelHeight;     // -1: the message's own height decides
    };

    // The HRTFUpdate row passes a message yet expects none shown, and the Unknown row expects no
    // buttons, no cross and the default 215 height.
    const std::vector<Case> cases {
        { "HRTFUpdate", "ignored", {}, juce::Point<int> (129, 104), {}, juce::Point<int> (129, 159), true, false, 215 },
        { "SoftwareUpdate", "Notes", juce::Point<int> (129, 95), {}, {}, juce::Point<int> (129, 150), true, true, -1 },
        { "Both", "Notes", juce::Point<int> (39, 95), juce::Point<int> (219, 95), {}, juce::Point<int> (129, 150), true, true, -1 },
        { "RemoveUser", {}, {}, {}, juce::Point<int> (139, 124), {}, true, false, 202 },
        { "ForceHRTFDownload", {}, {}, juce::Point<int> (129, 124), {}, {}, false, false, 215 },
        { "StatusCheckForUpdate", {}, {}, {}, juce::Point<int> (139, 124), {}, false, false, 202 },
        { "Unknown", "x", {}, {}, {}, {}, false, false, 215 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        UpdatesInfoLayer layer (600);
        EXPECT_EQ (layer.getBounds(), Rect (0, 0, 1000, 600));
        layer.setVisible (true);
        layer.setInfo ("Title", c.kind, c.message);

        // Measured after setInfo, so it reflects the text the kind actually shows; kinds that hide
        // the message leave the editor empty.
        const int t = onboarding::measureTextHeight (layer.message.editor);
        // Only rows whose height follows the message have buttons below it; e.g. with t = 30 the
        // SoftwareUpdate button expected at (129, 95) becomes (129, 125).
        const auto shifted = [t, &c] (P p) { return p && c.panelHeight < 0 ? P (p->translated (0, t)) : p; };

        EXPECT_EQ (placeOf (layer, layer.updateSoftwareButton), shifted (c.updateSoftware));
        EXPECT_EQ (placeOf (layer, layer.updateProfileButton), shifted (c.updateProfile));
        EXPECT_EQ (placeOf (layer, layer.okButton), shifted (c.ok));
        EXPECT_EQ (placeOf (layer, layer.doNotRemindButton), shifted (c.doNotRemind));
        EXPECT_EQ (layer.closeButton.getParentComponent() == &layer.panel, c.cross);
        EXPECT_EQ (layer.message.editor.getText(), c.messageShown ? c.message : juce::String());
        EXPECT_EQ (layer.title.editor.getText(), "Title");
        EXPECT_EQ (layer.kind, c.kind);

        // The panel is centred in the height left after 100: with the fixed 215, y = (600 - 215 -
        // 100) / 2 = 142 by integer division, and with t = 30, height 240 gives y = 130.
        const int height = c.panelHeight < 0 ? 210 + t : c.panelHeight;
        EXPECT_EQ (layer.panel.getBounds(), Rect (300, (600 - height - 100) / 2, 400, height));

        if (c.cross)
        {
            EXPECT_EQ (layer.closeButton.getBounds(), Rect (379, 5, 15, 15));
        }

        if (c.messageShown)
        {
            EXPECT_GT (t, 0);
            // The message box keeps its left and top and is five pixels taller than its text.
            EXPECT_EQ (layer.message.getBounds(), Rect (41, 75, 320, t + 5));
        }
    }
}

TEST (UpdateNotices, ShowingALayerClearsItAndALongMessageGrowsThePanel)
{
    UpdatesInfoLayer layer (600);
    layer.setVisible (true);
    EXPECT_EQ (layer.panel.getBounds(), Rect (300, 142, 400, 215));

    const juce::String notes ("Many fixes.\nFaster loading.\nA new studio.\nBetter meters.");
    layer.setInfo ("Software Update Available", "SoftwareUpdate", notes);
    const int t = onboarding::measureTextHeight (layer.message.editor);
    // Four lines of notes must measure over 40 pixels, so the growth checked below is not
    // trivially zero.
    EXPECT_GT (t, 40) << "four lines";
    // The button and the panel grow by exactly the text height over their empty-message positions
    // of 95 and 210.
    EXPECT_EQ (layer.updateSoftwareButton.getY(), 95 + t);
    EXPECT_EQ (layer.panel.getHeight(), 210 + t);

    // A second kind while visible adds its buttons to those there.
    layer.setInfo ("New Profile Available", "HRTFUpdate", {});
    EXPECT_EQ (layer.updateSoftwareButton.getParentComponent(), &layer.panel);
    EXPECT_EQ (layer.updateProfileButton.getParentComponent(), &layer.panel);

    // Hiding and showing again resets the layer: every button is detached and both texts are
    // emptied.
    layer.setVisible (false);
    layer.setVisible (true);

    for (juce::Component* c : { (juce::Component*) &layer.updateSoftwareButton, (juce::Component*) &layer.updateProfileButton,
                                (juce::Component*) &layer.okButton, (juce::Component*) &layer.doNotRemindButton,
                                (juce::Component*) &layer.closeButton })
        EXPECT_EQ (c->getParentComponent(), nullptr);

    EXPECT_TRUE (layer.title.editor.getText().isEmpty());
    EXPECT_TRUE (layer.message.editor.getText().isEmpty());
}

TEST (UpdateNotices, TheRequiredUpdateLayerIsCentred)
{
    for (const int height : { 600, 800 })
    {
        ForceSoftwareUpdateLayer layer (height);
        EXPECT_EQ (layer.getBounds(), Rect (0, 0, 1000, height));
        // 337 centres the 326-wide panel in 1000, and 293 is the panel height 193 plus 100; e.g.
        // height 600 gives y = (600 - 293) / 2 = 153.
        EXPECT_EQ (layer.panel.getBounds(), Rect (337, (height - 293) / 2, 326, 193));
        EXPECT_EQ (layer.updateButton.getBounds(), Rect (119, 137, 88, 36));
        EXPECT_EQ (layer.updateButton.getParentComponent(), &layer.panel);

        // The orange outline, away from its text.
        layer.setVisible (true);
        // Sampled one pixel in from the panel's left edge, 96 pixels below its top, within a
        // tolerance of 40 per channel.
        EXPECT_TRUE (near (probe (layer, 337 + 1.0f, (float) ((height - 293) / 2) + 96.0f), juce::Colour (0xffff9500), 40));
    }
}

TEST (ScreenBase, CompactBelow685AndLinesDrawWithAnyStyle)
{
    // Points at a folder that does not exist, so the screen is built without any files from it.
    const AssetsLoader noLibrary ("/nonexistent/");

    // The pair straddles the threshold: 684 is compact with a 126-high logo, 685 is not and gets
    // 189.
    for (const auto& [height, compact, logoHeight] : std::vector<std::tuple<int, bool, int>> { { 684, true, 126 }, { 685, false, 189 } })
    {
        // A local subclass that only inherits the constructors lets the test build the base
        // screen.
        struct Screen : GradientBackgroundComponent
        {
            using GradientBackgroundComponent::GradientBackgroundComponent;
        } screen (noLibrary, height);

        EXPECT_EQ (screen.compact, compact);
        EXPECT_EQ (screen.getBounds(), Rect (0, 0, 1000, height));
        EXPECT_EQ (screen.logoButton.getBounds(), Rect (0, 0, 700, logoHeight));
        EXPECT_EQ (screen.logoButton.getName(), "HalvernixLogoButton");
        EXPECT_TRUE (screen.logoButton.isVisible());
    }

    // Collects each address the logo click opens, so the test can read it back.
    ScopedLinkRecorder links;
    struct Screen : GradientBackgroundComponent
    {
        using GradientBackgroundComponent::GradientBackgroundComponent;
    } screen (noLibrary, 800);
    screen.logoButton.triggerClick();
    // The click handler runs from the message loop, so messages are pumped before counting the
    // addresses.
    pumpMessages (20);
    ASSERT_EQ (links.addresses.size(), 1u);
    EXPECT_TRUE (links.addresses[0].endsWith ("/pages/proaudio"));

    // The 30 asked for is not used and the font keeps the default height, while the hex string
    // still sets the colour.
    const TextLine odd ("odd", juce::Justification::left, 30.0f, "Italic", "FF00FF00", 0, 0, 100, 20);
    EXPECT_EQ (odd.font.getHeight(), juce::Font().getHeight());
    EXPECT_EQ (odd.colour, juce::Colour (0xff00ff00));

    // A cleared transparent image: any pixel with green above 128 can only come from the drawn
    // text.
    juce::Image image (juce::Image::ARGB, 100, 20, true);
    juce::Graphics g (image);
    GradientBackgroundComponent::drawTextLines (g, { odd });
    int green = 0;

    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 20; ++y)
            green += image.getPixelAt (x, y).getGreen() > 128 ? 1 : 0;

    EXPECT_GT (green, 0);
}
}
