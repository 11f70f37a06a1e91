/*
 * Exercises the editor's studio picture in a scratch program folder, with service requests closed.
 * A fixture builds a processor, then an editor on it, and reaches the picture, its page control
 * and its video button through that editor. The tests drive room values, page buttons, the layout
 * box and the headphone menu. They check positions, visibility, drawn pixels, which photographs
 * stay decoded and what listeners hear. Tests that swap in other studios or give pages image bytes
 * put the processor's catalogue and empty images back before they end. A separate test opens and
 * closes editors on one processor and checks that the catalogue keeps nothing of them.
 */
#include "ui/editor/VantorAudioProcessorEditor.h"

#include "assets/generator/StudioPictureLayout.h"

#include "EditorTestSupport.h"
#include "UiTestSupport.h"
#include "../studio/StudioTestSupport.h"

#include <TestFolders.h>

#include <gtest/gtest.h>

#include <mutex>

using namespace sonoveil::test;

namespace
{
    // Records every page number a page control reports, in order, so a test can check both which
    // pages were announced and how many times.
    struct PageRecorder : public PageControl::Listener
    {
        void pageChanged (PageControl*, int page) override { pages.push_back (page); }
        std::vector<int> pages;
    };

    /** An editor on a processor in a scratch program folder: no asset library, no service. */
    struct PictureFixture : public ::testing::Test
    {
        ScopedProgramFolder folder;
        ScopedServiceSettings offline { closedServiceSettings() };   // the opening's requests stay here
        // Declared before the editor, so the processor is built first and destroyed after it,
        // since members are destroyed in reverse order.
        std::unique_ptr<SonoveilAudioProcessor> processor = std::make_unique<SonoveilAudioProcessor> (16);
        const ScopedScreenHeight height { 1080 };
        // Constructed while the scoped screen height of 1080 is in force.
        std::unique_ptr<VantorAudioProcessorEditor> editor = std::make_unique<VantorAudioProcessorEditor> (*processor);
        // A reference into the editor, valid only while editor is non-null; the decoding test
        // resets the editor and then uses only the studio's pages.
        StudioBackground& picture = editor->studioBackground;

        void setVideoLink (const juce::String& link)
        {
            // Takes the helper's recursive data lock before writing the links, so the write does
            // not interleave with other code holding that lock.
            const std::lock_guard<std::recursive_mutex> guard (processor->apiHelper.dataLock);
            // Replaces the whole list with the one link; callers then run
            // enableOrDisableVideoButton and updateButtonLocations so the button reflects it.
            processor->apiHelper.videoURLs = { link };
        }

        juce::StringArray visibleButtonTexts()
        {
            juce::StringArray texts;
            // Hidden buttons are skipped, so a studio with fewer pages lists only the buttons it
            // shows.
            for (auto& b : picture.pageControl.buttons)
                if (b->isVisible())
                    texts.add (b->text);
            return texts;
        }
    };
}

// Checks the first studio as the editor opens it: two named pages and three photograph pages, the
// first button chosen, and matching hide-button x positions in the picture and the editor.
TEST_F (PictureFixture, RoomZeroShowsItsPagesButtonsAndVideoLink)
{
    auto& pc = picture.pageControl;
    EXPECT_EQ (picture.currentStudio, processor->studios.getCollection().front());
    EXPECT_EQ (visibleButtonTexts(), juce::StringArray ({ "Surround", "Studio", "1", "2", "3" }));
    EXPECT_TRUE (pc.isVisible());
    EXPECT_EQ (pc.getPosition(), juce::Point<int> (453, 444));
    // Width is nextX plus 20 per button for five buttons, minus 40, plus 4; if nextX were 100 this
    // gives 100 + 100 - 40 + 4 = 164.
    EXPECT_EQ (pc.getWidth(), pc.nextX + 20 * 5 - 40 + 4);
    EXPECT_EQ (pc.buttons[0]->state, PageButton::chosen);
    // The third button, photograph page "1", sits at x 172 inside the control and is 20 by 15.
    EXPECT_EQ (pc.buttons[2]->getBounds(), juce::Rectangle<int> (172, 4, 20, 15));
    EXPECT_EQ (picture.hideStudioX, 284);
    EXPECT_EQ (picture.hideControlsX, 364);
    EXPECT_EQ (editor->hideStudioButton.getX(), 284);
    EXPECT_EQ (editor->hideControlsButton.getX(), 364);
    // Child index 0 is the back-most child, painted before the others.
    EXPECT_EQ (picture.getIndexOfChildComponent (picture.currentStudio->speakerPages.front()), 0)
        << "the loudspeaker page lies behind the logo, the selector and the video button";

    // Without a link "Watch Video" is hidden and disabled; with one it sits 10 pixels right of
    // the selector on the hide-button row, and opens the link only through the link opener.
    EXPECT_FALSE (picture.watchVideoButton.isVisible());
    EXPECT_FALSE (picture.watchVideoButton.isEnabled());

    setVideoLink ("https://video.example/larkroom");
    // Order matters: the button takes its state from the new link first, then the editor lays out
    // its buttons around it.
    picture.enableOrDisableVideoButton();
    editor->updateButtonLocations();
    EXPECT_TRUE (picture.watchVideoButton.isVisible());
    EXPECT_TRUE (picture.watchVideoButton.isEnabled());
    EXPECT_EQ (picture.watchVideoButton.getBounds(), juce::Rectangle<int> (pc.getRight() + 10, 444, 79, 23));

    // Captures addresses handed to the link opener while in scope, so the three clicks below can
    // be checked in order.
    ScopedLinkRecorder links;
    picture.watchVideoButton.onClick();
    picture.logoButton.onClick();
    // Both logos, the picture's and the banner's, lead to the same product page address.
    editor->studioBanner.logoButton.onClick();
    EXPECT_EQ (links.addresses, (std::vector<juce::String> { "https://video.example/larkroom", productPageAddress, productPageAddress }));

    // Without the selector the video button sits after a lone "Hide Controls".
    pc.setVisible (false);
    picture.enableOrDisableVideoButton();
    // With the selector hidden every button shifts: hide studio 376, hide controls 456 (still 80
    // apart, as 284 and 364 were), video 545.
    EXPECT_EQ (picture.watchVideoButton.getX(), 545);
    EXPECT_EQ (picture.hideControlsX, 456);
    EXPECT_EQ (picture.hideStudioX, 376);
}

// A press on the "Studio" button switches to photograph page 1; probes then check the pixels drawn
// over it.
TEST_F (PictureFixture, PagesSwitchBetweenTheLoudspeakersAndThePhotographs)
{
    auto& pc = picture.pageControl;
    auto& page = *picture.currentStudio->speakerPages.front();
    auto& first = *picture.currentStudio->descriptionPages.front();

    // Photographs are drawn from the studio's pages; give the first one a red picture.
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (solidImage (juce::Colours::red, 100, 48), png);
    // The page keeps raw PNG bytes and their size; they point into png, so both are cleared at the
    // end, before png is destroyed.
    first.firstImage = png.getData();
    first.firstImageSize = (int) png.getDataSize();

    auto& studioButton = *pc.buttons[1];
    // Hover comes first, so the button is underMouse before the press, as with a real pointer.
    studioButton.mouseEnter (mouseEventOn (studioButton, {}));
    EXPECT_EQ (studioButton.state, PageButton::underMouse);
    studioButton.mouseDown (mouseEventOn (studioButton, leftButton));
    studioButton.mouseUp (mouseEventOn (studioButton, {}));
    // Page 1 is the first photograph; page 0 is the loudspeaker page.
    EXPECT_EQ (picture.currentPage, 1);
    EXPECT_EQ (pc.buttons[0]->state, PageButton::normal);
    EXPECT_FALSE (page.speakers[0]->isVisible());
    // Probes at scale 1: the middle shows the red photograph, while the top strip and the area
    // behind the logo are drawn darker over it.
    EXPECT_TRUE (near (probe (picture, 500.0f, 300.0f, 1.0f), juce::Colours::red));
    EXPECT_TRUE (near (probe (picture, 100.0f, 30.0f, 1.0f), juce::Colour (0xff800000))) << "the dark strip over the top";
    EXPECT_TRUE (near (probe (picture, 500.0f, 30.0f, 1.0f), juce::Colour (0xff400000))) << "darker behind the logo";
    EXPECT_TRUE (near (probe (picture, 500.0f, 61.0f, 1.0f), juce::Colour (0xff800000)));

    // The chosen button ignores a second press.
    PageRecorder recorder;
    // Added only after the switch, so the recorder hears just what follows.
    pc.addListener (&recorder);
    studioButton.mouseDown (mouseEventOn (studioButton, leftButton));
    studioButton.mouseUp (mouseEventOn (studioButton, {}));
    EXPECT_TRUE (recorder.pages.empty());

    // A room value on a photograph page goes back to the loudspeaker page, telling each listener once.
    picture.setNormalizedValue (0.0f, false);
    EXPECT_EQ (recorder.pages, std::vector<int> { 0 });
    EXPECT_EQ (picture.currentPage, 0);
    EXPECT_TRUE (page.speakers[0]->isVisible());
    EXPECT_FALSE (near (probe (picture, 500.0f, 300.0f, 1.0f), juce::Colours::red));
    pc.removeListener (&recorder);

    first.firstImage = nullptr;
    first.firstImageSize = 0;
}

// Swaps in three test studios and maps each room r to r / 127 to show which studio each room value
// picks.
TEST_F (PictureFixture, RoomValuesPickStudiosAndValuesPastTheCatalogueAreIgnored)
{
    // From the checks below, room 3 picks the second studio and room 6 the third, the last whose
    // value is not above it; room 7 lies past the range of 6.
    TestStudios several (processor->renderer.assetsLoader, { 0, 2, 5 }, 6);
    // Gives the second studio one photograph page, so it shows three buttons: the two named pages
    // and "1".
    several.studios[1]->descriptionPages.push_back (several.pages[0].get());
    picture.studios = several.getCollection();
    picture.maximumRoomValue = several.getParameterRange();

    PageRecorder recorder;
    picture.pageControl.addListener (&recorder);
    // Moves to photograph page 1 first, so the room change has a page to leave; the clear drops
    // this switch's notification.
    picture.pageControl.buttons[2]->onClick();   // a photograph page
    recorder.pages.clear();

    // Room 3 gives 3 / 127, about 0.0236.
    const auto room = [] (int r) { return (float) r / 127.0f; };
    picture.setNormalizedValue (room (3), false);
    EXPECT_EQ (picture.currentStudio, several.studios[1].get());
    EXPECT_EQ (recorder.pages, std::vector<int> { 0 }) << "back to page 0, told once";
    EXPECT_EQ (picture.pageControl.buttonCount, 3);
    // buttons[3] still exists, but stays hidden.
    EXPECT_FALSE (picture.pageControl.buttons[3]->isVisible());

    picture.setNormalizedValue (room (7), false);
    EXPECT_EQ (picture.currentStudio, several.studios[1].get()) << "past the catalogue: nothing changes";
    EXPECT_EQ (picture.pageControl.buttonCount, 3);

    picture.setNormalizedValue (room (6), false);
    EXPECT_EQ (picture.currentStudio, several.studios[2].get()) << "the last room value is accepted";
    // Still the one entry from room 3: changing studio while already on page 0 tells no listener.
    EXPECT_EQ (recorder.pages.size(), 1u) << "already on page 0";

    picture.pageControl.removeListener (&recorder);
    // Restores the processor's catalogue and range and returns to room 0, so the picture holds no
    // studios from several, which is destroyed when the test ends.
    picture.studios = processor->studios.getCollection();
    picture.maximumRoomValue = processor->studios.getParameterRange();
    picture.setNormalizedValue (0.0f, false);
}

TEST_F (PictureFixture, TheLayoutMarksTheMissingLoudspeakersOfThePicture)
{
    auto& page = *picture.currentStudio->speakerPages.front();
    auto& box = editor->studioMenu.mainTab.layoutComboBox;

    box.setSelectedItemIndex (3, juce::sendNotificationSync);   // 5.1 SMPTE
    EXPECT_TRUE (page.speakers[6]->inactive);
    EXPECT_FALSE (page.speakers[5]->inactive);

    // Set before the custom item is chosen, so the custom layout follows input option 16.
    processor->inputLayoutOption = 16;
    box.setSelectedItemIndex (15, juce::sendNotificationSync);   // Custom: the input's 7.1.6
    EXPECT_FALSE (page.speakers[15]->inactive);
    EXPECT_TRUE (page.speakers[8]->inactive);
}

TEST_F (PictureFixture, ThePicturesAreDrawnForTheOverlaysAndControlsWhereTheInterfacePutsThem)
{
    // The asset generator draws the loudspeakers and keeps the calm bands by its own table of
    // these places; here they are read off the catalogue and the editor.
    namespace layout = sonoveil::assetgen::studio;
    const auto asRectangle = [] (const layout::Box& b) { return juce::Rectangle<float> (b.x, b.y, b.w, b.h); };

    auto& page = *picture.currentStudio->speakerPages.front();
    int look = 0;

    // Advances look only for overlays that have a parent, so the table lists just the loudspeakers
    // present in the picture, in slot order.
    for (int slot = 0; slot < (int) page.speakers.size(); ++slot)
    {
        if (page.speakers[(size_t) slot]->getParentComponent() == nullptr)
            continue;   // no loudspeaker in the picture (Lw, Rw)

        SCOPED_TRACE ("slot " + std::to_string (slot));
        ASSERT_LT (look, layout::numSpeakers);
        const auto overlay = layout::overlayInBackground (layout::speakerBoxes[look++]);
        // Bounds are scaled to background pixels and compared as nearest-integer strings, so a
        // rounding mismatch shows in the failure text.
        EXPECT_EQ ((page.speakers[(size_t) slot]->getBounds() * layout::backgroundScale).toString(), asRectangle (overlay).toNearestInt().toString());
    }

    // Every table entry must be used; fewer parented overlays than entries fails here.
    EXPECT_EQ (look, layout::numSpeakers);

    // The view bar at the full studio height, with "Watch Video" showing.
    setVideoLink ("https://video.example/larkroom");
    picture.enableOrDisableVideoButton();
    editor->updateButtonLocations();
    // Maps each control into picture coordinates from whichever parent holds it.
    const auto inPicture = [this] (juce::Component& c) { return picture.getLocalArea (c.getParentComponent(), c.getBounds()); };
    // Must follow the table's order: hide studio, hide controls, page control, video button.
    const std::vector<juce::Rectangle<int>> bar { inPicture (editor->hideStudioButton), inPicture (editor->hideControlsButton),
                                                  inPicture (picture.pageControl), inPicture (picture.watchVideoButton) };
    ASSERT_EQ (bar.size(), layout::viewBarControls().size());

    for (size_t i = 0; i < bar.size(); ++i)
        EXPECT_EQ (bar[i].toString(), asRectangle (layout::viewBarControls()[i]).toNearestInt().toString()) << "view bar control " << i;

    // The Main tab's controls over its room picture.
    auto& menu = editor->studioMenu;
    auto& tab = menu.mainTab;
    // Same mapping into the studio menu's coordinates, in the order of the table's Main tab
    // controls.
    const auto inMenu = [&menu] (juce::Component& c) { return menu.getLocalArea (c.getParentComponent(), c.getBounds()); };
    const std::vector<juce::Rectangle<int>> controls { inMenu (tab.caption), inMenu (tab.infoButton), inMenu (tab.layoutComboBox),
                                                       inMenu (tab.ambienceSlider), inMenu (tab.ambienceToggle) };
    ASSERT_EQ (controls.size(), layout::roomPictureControls().size());

    for (size_t i = 0; i < controls.size(); ++i)
        EXPECT_EQ (controls[i].toString(), asRectangle (layout::roomPictureControls()[i]).toNearestInt().toString()) << "Main tab control " << i;
}

TEST_F (PictureFixture, EachPictureIsDecodedWhenItsPageIsFirstShownAndOnlyTheShowingPageAndItsNeighboursAreKept)
{
    EXPECT_FALSE (picture.loudspeakerBackground.isDecoded()) << "nothing drawn yet";
    (void) probe (picture, 500.0f, 300.0f, 1.0f);
    EXPECT_TRUE (picture.loudspeakerBackground.isDecoded()) << "the loudspeaker page is drawn";

    auto& studio = *picture.currentStudio;
    // The first studio needs four photograph pages, behind buttons 1 to 4.
    ASSERT_EQ (studio.descriptionPages.size(), 4u);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (solidImage (juce::Colours::red, 100, 48), png);

    for (auto* page : studio.descriptionPages)
    {
        page->firstImage = png.getData();
        page->firstImageSize = (int) png.getDataSize();
    }

    // Page numbers of the photographs held decoded (page 0 is the loudspeaker page).
    const auto decoded = [&studio]
    {
        std::vector<int> pages;
        for (size_t i = 0; i < studio.descriptionPages.size(); ++i)
            if (studio.descriptionPages[i]->isDecoded (false))
                pages.push_back ((int) i + 1);
        return pages;
    };
    const auto show = [this] (int page)
    {
        // onClick changes the page without mouse handling; the probe then draws the page, which
        // decodes it.
        picture.pageControl.buttons[(size_t) page]->onClick();
        EXPECT_TRUE (near (probe (picture, 500.0f, 300.0f, 1.0f), juce::Colours::red)) << page;
    };

    EXPECT_TRUE (decoded().empty());
    show (1);
    EXPECT_EQ (decoded(), std::vector<int> ({ 1 }));
    show (2);
    show (3);
    // After showing 3, pages 2 and 3 are kept, the shown page and the one before; page 1 is
    // dropped.
    EXPECT_EQ (decoded(), std::vector<int> ({ 2, 3 })) << "page 1 is two away";
    show (4);
    EXPECT_EQ (decoded(), std::vector<int> ({ 3, 4 }));
    show (1);
    // Jumping from 4 to 1 drops 3 and 4; page 2 neighbours 1 but is not decoded in advance.
    EXPECT_EQ (decoded(), std::vector<int> ({ 1 })) << "a neighbour is kept, not decoded ahead";

    // Another studio starts on its loudspeaker page: none of this studio's photographs shows.
    {
        TestStudios several (processor->renderer.assetsLoader, { 0, 2, 5 }, 6);
        several.studios[1]->descriptionPages.push_back (several.pages[0].get());
        picture.studios = several.getCollection();
        picture.maximumRoomValue = several.getParameterRange();
        // Room 3 picks several's second studio, as in the previous test.
        picture.setNormalizedValue (3.0f / 127.0f, false);
        ASSERT_EQ (picture.currentStudio, several.studios[1].get());
        EXPECT_TRUE (decoded().empty());

        picture.studios = processor->studios.getCollection();
        picture.maximumRoomValue = processor->studios.getParameterRange();
        picture.setNormalizedValue (0.0f, false);
    }

    // The photographs belong to the processor: a closed editor leaves none of them decoded.
    show (2);
    editor.reset();
    EXPECT_TRUE (decoded().empty());

    // png is destroyed when the test ends, so the pages' pointers into it are cleared first.
    for (auto* page : studio.descriptionPages)
    {
        page->firstImage = nullptr;
        page->firstImageSize = 0;
    }
}

// Twenty rounds of opening and closing an editor on one processor, checking after each close that
// no overlay, studio or page keeps a pointer, callback or parent from it.
TEST (StudioPictureLifetime, EditorsComeAndGoWithoutLeavingPointersInTheCatalogue)
{
    ScopedProgramFolder folder;
    SonoveilAudioProcessor processor (16);
    const ScopedScreenHeight height (1080);
    auto& studio = *processor.studios.getCollection().front();
    auto& page = *studio.speakerPages.front();

    for (int round = 0; round < 20; ++round)
    {
        auto editor = std::make_unique<VantorAudioProcessorEditor> (processor);
        // While open, overlays point at the Main tab's buttons, the studio at the list's scroll
        // bar, and the page is a child of the picture.
        ASSERT_EQ (page.speakers[0]->button, editor->studioMenu.mainTab.speakerButtons[0].get());
        ASSERT_EQ (studio.scrollBar, &editor->studioMenu.studioList.viewport.getVerticalScrollBar());
        ASSERT_EQ (page.getParentComponent(), &editor->studioBackground);
        editor.reset();

        for (auto& overlay : page.speakers)
            ASSERT_EQ (overlay->button, nullptr) << round;
        ASSERT_EQ (studio.scrollBar, nullptr);
        ASSERT_FALSE ((bool) studio.onClick);
        ASSERT_FALSE ((bool) page.onClick);
        ASSERT_EQ (page.getParentComponent(), nullptr);
        ASSERT_EQ (studio.getParentComponent(), nullptr);

        // What a host could still do with the catalogue between editors touches nothing freed.
        page.speakers[0]->mouseDown (mouseEventOn (*page.speakers[0], rightButton));
        page.mouseDown (mouseEventOn (page, leftButton));
        studio.mouseUp (mouseEventOn (studio, {}));
        (void) probe (studio, 10.0f, 10.0f, 1.0f);
        (void) probe (page, 500.0f, 300.0f, 1.0f);
    }
}

// The strip applies the model the headphone menu reports, and stops listening with the editor.
TEST_F (PictureFixture, AModelChosenInTheHeadphoneMenuReachesTheEngineThroughTheStrip)
{
    auto& menu = editor->headsetMenu;
    // The studio menu must be registered exactly once among the menu's model listeners.
    ASSERT_EQ (menu.modelListeners.count (&editor->studioMenu), 1u);

    // Calls every listener with model 2 directly, as the menu would report a choice.
    for (auto* listener : menu.modelListeners)
        listener->headsetChanged (2);

    // The renderer's model is an atomic, read with load.
    EXPECT_EQ (processor->renderer.headphoneModel.load(), 2);
}
