/*
 * Checks a single headset row, the view that draws it, and the panel that shows a list's
 * notification. The row holds the model index, texts, state and click callback; its view registers
 * itself on the row and lays out the description and the promotion and link buttons. Tests drive
 * the row with mouse events or update it from a HeadphoneModel, then read its fields or probe
 * pixels. The last test feeds the panel HeadphoneResource values and checks when it shows and how
 * it sizes to its text.
 */
#include "ui/menus/HeadsetRowView.h"
#include "ui/menus/HeadsetUpdateMessage.h"

#include "service/HeadphoneResource.h"

#include "CatalogueTestAssets.h"
#include "MenuTestSupport.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

using namespace sonoveil::test;

namespace
{
    struct RowTest : public ::testing::Test
    {
        ScopedLibraryFolder folder;
        MenuAssetsLoader loader { folder.getPath() };
        // Model index 40; the description argument is what the view's box shows first.
        HeadsetInfo row { "Acme One", 40, loader, 0, "Open-Back", "Acme", "A model.", {} };
        HeadsetRowView view { row, loader };
        std::vector<int> clicks;

        // Records the model index that each reported click carries.
        RowTest() { row.onClick = [this] (int index) { clicks.push_back (index); }; }

        // A model with promotion switched on and the given text and link; an empty string leaves
        // that part out.
        static HeadphoneModel promoted (const std::string& text, const std::string& link)
        {
            HeadphoneModel model;
            model.name = "Acme One";
            model.salespro = true;
            model.salesstr = text;
            model.saleshyperlink = link;
            return model;
        }
    };
}

TEST_F (RowTest, FillsForItsStatesAndTheSelectedRowIgnoresThePointer)
{
    // Rows are 287 by 92, and building the view registered it on the row.
    EXPECT_EQ (row.getBounds(), juce::Rectangle<int> (0, 0, 287, 92));
    EXPECT_EQ (row.view, &view);

    // A point right of the picture and left of the texts: only the fill is there.
    const auto fillAt = [this] { return probe (row, 91.0f, 50.0f); };

    // At rest the fill is the accent colour at half alpha.
    EXPECT_TRUE (near (fillAt(), juce::Colour::fromRGB (2, 112, 255).withAlpha (0.5f)));

    const auto e = mouseEventAt (row, { 91.0f, 50.0f });
    row.mouseEnter (e);
    EXPECT_EQ (row.state, HeadsetInfo::hovering);
    EXPECT_TRUE (near (fillAt(), juce::Colour::fromRGB (2, 112, 255).withAlpha (0.5f)));
    // Hovering keeps that fill but turns the left edge grey.
    EXPECT_TRUE (near (probe (row, 0.5f, 50.0f), juce::Colour (0xff979797)));

    row.mouseDown (e);
    // Pressing draws a black fill with a white left edge.
    EXPECT_EQ (row.state, HeadsetInfo::pressed);
    EXPECT_TRUE (near (fillAt(), juce::Colours::black));
    EXPECT_TRUE (near (probe (row, 0.5f, 50.0f), juce::Colours::white));

    row.mouseUp (e);
    // Release reports the row's model index, 40, not a position in the list.
    EXPECT_EQ (clicks, std::vector<int> { 40 });

    // A selected row ignores enter, press, release and exit: it keeps its state, draws the full
    // accent colour and reports no click.
    row.state = HeadsetInfo::selected;
    row.mouseEnter (e);
    row.mouseDown (e);
    row.mouseUp (e);
    EXPECT_EQ (row.state, HeadsetInfo::selected);
    EXPECT_TRUE (near (fillAt(), juce::Colour (0xff0270ff)));
    EXPECT_TRUE (near (probe (row, 0.5f, 50.0f), juce::Colour (0xff0270ff)));
    EXPECT_EQ (clicks.size(), 1u);

    row.mouseExit (e);
    EXPECT_EQ (row.state, HeadsetInfo::selected);
}

TEST_F (RowTest, PromotionAndLinkOpenOnlyASafeLinkThroughTheOpener)
{
    struct Case
    {
        const char* what;
        std::string text, link;
        bool promotionShown, linkShown;
        std::vector<juce::String> opened;
        juce::Colour icon;
    };

    // The promotion button shows only with text and the link button only with a link; the link
    // icon is black when there is text and grey when not. With both shown, each opens the link
    // once, so it is recorded twice. A link holding a command substitution or a quote is still
    // shown, but opening it records nothing.
    const Case cases[] = {
        { "text and link", "Buy now", "https://example.com/buy", true, true, { "https://example.com/buy", "https://example.com/buy" }, juce::Colours::black },
        { "text without link", "Buy now", "", true, false, {}, juce::Colours::black },
        { "link without text", "", "https://example.com/buy", false, true, { "https://example.com/buy" }, juce::Colour (0xffc8c8c9) },
        { "a command in the link", "Buy now", "https://example.com/$(reboot)", true, true, {}, juce::Colours::black },
        { "a quote in the link", "Buy now", "https://example.com/\"a", true, true, {}, juce::Colours::black },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Captures the addresses handed to the opener while it lives, one recorder per case.
        ScopedLinkRecorder links;
        row.update (promoted (c.text, c.link), {});

        EXPECT_EQ (view.promotionButton.isVisible(), c.promotionShown);
        EXPECT_EQ (view.linkButton.isVisible(), c.linkShown);
        // Both buttons keep fixed bounds whether shown or not.
        EXPECT_EQ (view.promotionButton.getBounds(), juce::Rectangle<int> (93, 67, 194, 24));
        EXPECT_EQ (view.linkButton.getBounds(), juce::Rectangle<int> (257, 70, 20, 18));
        EXPECT_EQ (view.promotionButton.getButtonText(), juce::String (c.text));

        EXPECT_TRUE (near (probe (view.linkButton, 10.0f, 9.0f), c.icon));

        // Only what shows can be clicked (a triggered click would leave the button drawn down).
        for (juce::Button* button : { (juce::Button*) &view.promotionButton, (juce::Button*) &view.linkButton })
            if (button->isVisible() && button->onClick)
                button->onClick();

        EXPECT_EQ (links.addresses, c.opened);
        EXPECT_TRUE (clicks.empty()) << "the buttons are not the row";
    }
}

TEST_F (RowTest, TheListsDescriptionReplacesTheBuiltInOneWithItsCommas)
{
    EXPECT_EQ (view.descriptionBox.getText(), "A model.");
    // The box starts with the built-in description at fixed bounds.
    EXPECT_EQ (view.descriptionBox.getBounds(), juce::Rectangle<int> (94, 26, 187, 40));

    HeadphoneModel model;
    model.detail = "Light<comma/> open<comma/> fast";
    // Each comma placeholder becomes a comma.
    row.update (model, {});
    EXPECT_EQ (row.description, "Light, open, fast");
    // The box shows the description followed by a trailing space.
    EXPECT_EQ (view.descriptionBox.getText(), "Light, open, fast ");

    // A model without detail keeps the previous description.
    row.update (HeadphoneModel(), {});
    EXPECT_EQ (row.description, "Light, open, fast");
}

TEST (HeadsetUpdateMessage, ShowsTheListsNotificationSizedToItsText)
{
    HeadsetUpdateMessage note;
    juce::Component parent;
    parent.setSize (400, 300);
    parent.addChildComponent (note);

    // Before any update the panel is 160 by 60 at (97, 46), with the dismiss button and the text
    // field placed inside it.
    EXPECT_EQ (note.getBounds(), juce::Rectangle<int> (97, 46, 160, 60));
    EXPECT_EQ (note.dismissButton.getBounds(), juce::Rectangle<int> (144, 10, 6, 6));
    EXPECT_EQ (note.textField.getBounds(), juce::Rectangle<int> (10, 8, 124, 44));

    HeadphoneResource list;
    list.notification = "New<comma/> models";
    // While shownotification is false, update keeps the panel hidden.
    list.shownotification = false;
    note.update (list);
    EXPECT_FALSE (note.isVisible());

    list.shownotification = true;
    note.update (list);
    ASSERT_TRUE (note.isVisible());
    // Once shown, the text has its comma placeholder replaced.
    EXPECT_EQ (note.textField.getText(), "New, models");

    const auto textHeight = note.textField.getTextHeight();
    EXPECT_GT (textHeight, 0);
    // The field is the text height plus 4 and the panel the text height plus 16: 8 above the
    // field, the field's extra 4, and 4 below.
    EXPECT_EQ (note.textField.getBounds(), juce::Rectangle<int> (10, 8, 124, textHeight + 4));
    EXPECT_EQ (note.getBounds(), juce::Rectangle<int> (97, 46, 160, textHeight + 16));
    // The panel's fill is yellow near its corner.
    EXPECT_TRUE (near (probe (note, 5.0f, 5.0f), juce::Colour (0xffffcd19)));

    // An empty text changes nothing, shown or hidden.
    HeadphoneResource empty;
    empty.shownotification = true;
    note.update (empty);
    EXPECT_TRUE (note.isVisible());
    EXPECT_EQ (note.textField.getText(), "New, models");
}
