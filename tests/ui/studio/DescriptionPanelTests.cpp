/*
 * Tests for StudioMenuDescriptionPanel, driven through a real PageControl. PanelFixture builds the
 * panel against the page control, and setStudio then hands it a studio with four description
 * pages, two signature pictures and a chosen set of links, the way the studio menu does. Each test
 * then selects pages or clicks icons and checks the panel's bounds, visible icons, text, heading
 * pixels and signature pixels, or the addresses the link opener received. setStudio must run
 * before pages are selected, because until then the panel has no studio to draw from.
 */
#include "ui/studio/StudioMenuDescriptionPanel.h"

#include "storage/AssetsLoader.h"

#include "StudioTestSupport.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace sonoveil::test;

namespace
{

    // Two clearly different solid colours, so a probed pixel shows which signature picture is
    // drawn: the first on page 3, the second on page 4.
    const juce::Colour firstSignature { 0xffd02020 }, secondSignature { 0xff20c040 };

    // An empty string marks a link as absent; its icon then stays hidden and takes no place in the
    // row.
    struct Links
    {
        const char* web;
        const char* instagram;
        const char* spotify;
        const char* facebook;
    };

    /** A studio with four descriptions and two signature pictures of one colour each, and the
        panel showing it as the studio menu sets it. */
    struct PanelFixture : public ::testing::Test
    {
        PageControl pageControl { 480, true, juce::Font (10.0f) };
        std::array<StudioPage, 4> pages;
        std::unique_ptr<StudioInfo> studio;
        std::unique_ptr<StudioMenuDescriptionPanel> panel;

        PanelFixture()
        {
            for (int i = 0; i < (int) pages.size(); ++i)
            {
                pages[(size_t) i].subtitle = "Subtitle " + juce::String (i);
                pages[(size_t) i].text = "Description " + juce::String (i) + " https://studio.example/page" + juce::String (i);
            }

            // Constructing the panel registers both it and its text panel as listeners of
            // pageControl, as the first test checks.
            panel = std::make_unique<StudioMenuDescriptionPanel> (pageControl, builtAssets());
        }

        void setStudio (const Links& links)
        {
            // Both pointers are cleared before `studio` is reassigned, because the reassignment
            // destroys the old StudioInfo and neither may point at it meanwhile.
            panel->currentStudio = nullptr;
            panel->textPanel.currentStudio = nullptr;
            studio = std::make_unique<StudioInfo> (0, "Place", "Category", links.web, links.instagram, links.spotify,
                                                   links.facebook, builtAssets(), 0, std::vector<int> {}, "7.1.6", 120.0f);
            for (auto& page : pages)
                studio->descriptionPages.push_back (&page);
            // The two sizes have different proportions, so the signature checks show that each
            // picture fills the same box whatever its own shape.
            studio->pageImages = { solidImage (firstSignature, 2218, 537), solidImage (secondSignature, 2101, 815) };

            panel->currentStudio = studio.get();
            panel->textPanel.currentStudio = studio.get();
            // Text from the first description, then icon layout, in the order the studio menu sets
            // the panel up.
            panel->textPanel.setTextWithHyperlinks (pages.front().text);
            panel->showSocialMediaIcons();
        }

        juce::ImageButton& button (int link) { return panel->linkButtons[(size_t) link]; }

        /** Whether any pixel of the heading's box is light: the heading is drawn. */
        bool headingDrawn()
        {
            // The heading's box, taken from the snapshot with its children included; any light,
            // mostly opaque pixel counts as drawn heading text.
            const auto image = panel->createComponentSnapshot ({ 0, 17, 260, 18 }, true, 1.0f);
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (image.getPixelAt (x, y).getBrightness() > 0.5f && image.getPixelAt (x, y).getAlpha() > 128)
                        return true;
            return false;
        }
    };

    using Panel = StudioMenuDescriptionPanel;
}

TEST_F (PanelFixture, BuiltInItsPlaceWithTheTextPanelAndHiddenIcons)
{
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (719, 0, 281, 320));
    EXPECT_EQ (panel->textPanel.getBounds(), juce::Rectangle<int> (0, 42, 262, 204));
    EXPECT_TRUE (panel->textPanel.isVisible());
    EXPECT_EQ (pageControl.listeners.count (panel.get()), 1u);
    EXPECT_EQ (pageControl.listeners.count (&panel->textPanel), 1u);

    const char* names[] { "webGlobeButton", "instagramButton", "spotifyButton", "facebookButton" };
    for (int link = 0; link < Panel::numLinks; ++link)
    {
        EXPECT_EQ (button (link).getName(), names[link]);
        EXPECT_FALSE (button (link).isVisible()) << names[link];
        EXPECT_TRUE (panel->linkImages[(size_t) link].isValid()) << names[link] << ": from the asset library";
    }

    // No studio yet: nothing drawn, nothing laid out.
    panel->showSocialMediaIcons();
    EXPECT_FALSE (button (Panel::web).isVisible());
    EXPECT_FALSE (headingDrawn());

    // Destroying the panel must unregister both listeners; the page control lives on in the
    // fixture.
    panel.reset();
    EXPECT_TRUE (pageControl.listeners.empty()) << "both leave the page control, which outlives them";
}

TEST_F (PanelFixture, PresentLinksLineUpFromTheRightWithoutGaps)
{
    constexpr int hidden = -1;
    const struct
    {
        Links links;
        // Each icon is 26 wide and the present ones are packed right to left 36 apart, so the last
        // present link sits at 238. With web and Facebook only, Facebook takes 238 and web 202.
        std::array<int, 4> x;   // web, Instagram, Spotify, Facebook
    } cases[] = {
        { { "https://studio.example", "", "", "https://facebook.example/studio" }, { 202, hidden, hidden, 238 } },
        { { "https://studio.example", "https://instagram.example/studio", "", "" }, { 202, 238, hidden, hidden } },
        { { "", "", "https://spotify.example/studio", "" }, { hidden, hidden, 238, hidden } },
        { { "https://studio.example", "https://instagram.example/studio", "https://spotify.example/studio",
            "https://facebook.example/studio" }, { 130, 166, 202, 238 } },
        { { "", "", "", "" }, { hidden, hidden, hidden, hidden } },
    };

    for (const auto& c : cases)
    {
        setStudio (c.links);

        // Icons show on pages 0 to 2 only. The final page 1 checks that they come back after being
        // hidden on pages 3 and 4.
        for (int page : { 0, 1, 2, 3, 4, 1 })
        {
            pageControl.selectPage (page);
            const auto iconsShown = page <= 2;

            for (int link = 0; link < Panel::numLinks; ++link)
            {
                const auto expectedX = c.x[(size_t) link];
                EXPECT_EQ (button (link).isVisible(), iconsShown && expectedX != hidden)
                    << button (link).getName() << " on page " << page << " of case " << (&c - cases);

                // Bounds are checked even while hidden, so the layout must already hold on pages
                // that hide the icons.
                if (expectedX != hidden)
                {
                    EXPECT_EQ (button (link).getBounds(), juce::Rectangle<int> (expectedX, 263, 26, 26)) << button (link).getName();
                }
            }
        }
    }
}

TEST_F (PanelFixture, PagesPickTheirDescriptionHeadingAndSignature)
{
    setStudio ({ "https://studio.example", "https://instagram.example/studio", "", "" });
    const auto probeSignature = [this] (float x, float y) { return probe (*panel, x, y, 1.0f); };

    const struct
    {
        int page;
        // Pages 0 and 1 both show description 0, and page n from 2 to 4 shows description n-1.
        // Page 5 keeps whatever text was last shown.
        int description;          // -1: the text stays as it was
        bool heading;
        juce::Colour signature;   // transparent: none
    } cases[] = {
        { 0, 0, true, {} },
        { 1, 0, true, {} },
        { 2, 1, true, {} },
        { 3, 2, true, firstSignature },
        { 4, 3, true, secondSignature },
        { 5, -1, false, {} },
        { 0, 0, true, {} },
    };

    auto lastText = panel->textPanel.getText();

    for (const auto& c : cases)
    {
        pageControl.selectPage (c.page);
        const auto expectedText = c.description >= 0 ? pages[(size_t) c.description].text : lastText;
        EXPECT_EQ (panel->textPanel.getText(), expectedText) << "page " << c.page;
        EXPECT_EQ (panel->textPanel.getBounds(), juce::Rectangle<int> (0, 42, 262, 204));
        EXPECT_EQ (headingDrawn(), c.heading) << "page " << c.page;
        // Carried forward so that page 5's expectation is the text left by page 4.
        lastText = panel->textPanel.getText();

        // The picture fills (127, 255, 134 x 47) exactly, corners included, and nothing around it.
        const auto expected = c.signature.isTransparent() ? juce::Colours::transparentBlack : c.signature;
        // The first two probes are the centres of the box's top-left pixel (127, 255) and
        // bottom-right pixel (260, 301), since 127 + 134 = 261 and 255 + 47 = 302; the third is
        // its middle. A tolerance of 8 allows for scaling.
        for (const auto& inside : { juce::Point<float> (127.5f, 255.5f), juce::Point<float> (260.5f, 301.5f),
                                    juce::Point<float> (194.0f, 278.0f) })
            EXPECT_TRUE (near (probeSignature (inside.x, inside.y), expected, 8))
                << "page " << c.page << " at " << inside.toString() << ": " << probeSignature (inside.x, inside.y).toString();

        if (! c.signature.isTransparent())
        {
            // One pixel beyond each of the four edges, which must stay transparent.
            for (const auto& outside : { juce::Point<float> (126.5f, 278.0f), juce::Point<float> (261.5f, 278.0f),
                                         juce::Point<float> (194.0f, 254.5f), juce::Point<float> (194.0f, 302.5f) })
                EXPECT_TRUE (probeSignature (outside.x, outside.y).isTransparent()) << "page " << c.page;
        }
    }

    // The text's links stay clickable on every page.
    ASSERT_EQ (panel->textPanel.getLinks().size(), 1u);
    // The final case returns to page 0, so the text panel again holds description 0 with its
    // single address.
    EXPECT_EQ (panel->textPanel.getLinks().front().url, "https://studio.example/page0");
}

TEST_F (PanelFixture, IconClicksReachTheLinkOpenerOnlyForAStudioAndASafeLink)
{
    ScopedLinkRecorder opened;
    // The Spotify address carries a shell substitution, so only three of the four clicks should
    // reach the opener.
    setStudio ({ "https://studio.example", "https://instagram.example/studio", "https://spotify.example/$(reboot)",
                 "https://facebook.example/studio" });

    for (int link : { Panel::facebook, Panel::spotify, Panel::instagram, Panel::web })
        button (link).triggerClick();

    // Waiting for three addresses, then pumping once more, gives a stray fourth the chance to
    // arrive before the list is compared. The expected order matches the click order.
    pumpUntil ([&] { return opened.addresses.size() >= 3; }, 2000);
    pumpMessages (50);
    EXPECT_EQ (opened.addresses, (std::vector<juce::String> { "https://facebook.example/studio",
                                                               "https://instagram.example/studio",
                                                               "https://studio.example" }))
        << "an address a shell could act on never reaches the opener";

    // Without a studio a click opens nothing.
    opened.addresses.clear();
    // Only the panel's own studio pointer is cleared; the text panel keeps its pointer.
    panel->currentStudio = nullptr;
    button (Panel::web).triggerClick();
    pumpMessages (50);
    EXPECT_TRUE (opened.addresses.empty());
}
