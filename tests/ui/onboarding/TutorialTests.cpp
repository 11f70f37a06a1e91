#include "ui/editor/VantorAudioProcessorEditor.h"
#include "ui/onboarding/TutorialManager.h"

#include "storage/AssetsLoader.h"

#include "assets/generator/TutorialCutOuts.h"

#include "UiTestSupport.h"

#include <SonoveilSettings.h>
#include <TestFolders.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace sonoveil::test;

// The layout step opens the layout list, a window of its own. A console program must answer the
// X server's errors itself, or Xlib's default handler ends the process (JUCE installs its own only
// in applications). Declared here to keep Xlib's macros out.
extern "C"
{
    using XErrorHandlerFunction = int (*) (void*, void*);
    XErrorHandlerFunction XSetErrorHandler (XErrorHandlerFunction);
}

namespace
{
    int ignoreXError (void*, void*) { return 0; }


    /** A click as the button's own click path delivers it. `rightAfter` looks at what the click
        did before anything else runs: without a window manager JUCE soon dismisses a pop-up list
        whose window never got the focus. */
    void press (juce::Button& button, const std::function<void()>& rightAfter = {})
    {
        auto clicked = false;
        const auto action = button.onClick;
        button.onClick = [&clicked, &rightAfter, action]
        {
            if (action != nullptr)
                action();
            if (rightAfter != nullptr)
                rightAfter();
            clicked = true;
        };
        button.triggerClick();
        pumpUntil ([&clicked] { return clicked; }, 5000);
        button.onClick = action;
    }

    /** No asset library: the tour finds no pictures, so the steps decode nothing. */
    const AssetsLoader& noAssets()
    {
        static const AssetsLoader loader { "/nonexistent-program-folder/" };
        return loader;
    }

    /** The editor of a processor in a scratch program folder, on a screen of a given height.
        Its program folder has no asset library; a test that looks at the scrim pictures hands the
        tour the built one (each picture takes a while to decode). */
    struct TourFixture : public ::testing::Test
    {
        ScopedProgramFolder folder;
        std::unique_ptr<SonoveilAudioProcessor> processor = std::make_unique<SonoveilAudioProcessor> (16);
        std::unique_ptr<VantorAudioProcessorEditor> editor;

        TourFixture() { XSetErrorHandler (ignoreXError); }

        VantorAudioProcessorEditor& open (int screenHeight)
        {
            editor.reset();
            const ScopedScreenHeight height (screenHeight);
            editor = std::make_unique<VantorAudioProcessorEditor> (*processor);
            return *editor;
        }

        TutorialManager& tour() { return editor->tutorial; }

        /** Which bubbles show, page 1 to 6 then the skip question, as "1000000" and the like. */
        juce::String shown()
        {
            juce::String s;
            for (auto* page : tour().pages())
                s << (page->isVisible() ? "1" : "0");
            return s << (tour().skipBubble.isVisible() ? "1" : "0");
        }

        /** How many scrim pictures are decoded at the moment. */
        int decodedBackdrops()
        {
            int n = 0;
            for (const auto& picture : tour().backdrops)
                n += picture.isValid() ? 1 : 0;
            return n;
        }

        bool layoutListOpen() { return editor->studioMenu.mainTab.layoutComboBox.isPopupActive(); }

        /** Starts a tour and presses "OK" until page `k` shows. */
        void advanceTo (int k)
        {
            editor->startTutorial();
            for (int page = 1; page < k; ++page)
                press (tour().pages()[(size_t) page - 1]->okButton);
        }
    };
}

TEST_F (TourFixture, TheStraightPathOpensWhatEachStepExplainsAndEndsOnTheMainTab)
{
    const struct
    {
        int screenHeight, studioHeight, editorHeight;
    } cases[] = { { 1080, 480, 800 }, { 679, 199, 519 }, { 680, 200, 520 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("screen " + juce::String (c.screenHeight).toStdString());
        auto& e = open (c.screenHeight);
        auto& t = tour();
        const auto S = c.studioHeight;
        const auto pictures = &c == cases;

        if (pictures)
            t.loadImages (builtAssets());

        ASSERT_EQ (e.studioHeight, S);
        EXPECT_EQ (t.getBounds(), juce::Rectangle<int> (0, 0, 1000, c.editorHeight));
        EXPECT_FALSE (t.isVisible());
        EXPECT_EQ (decodedBackdrops(), 0) << "nothing decoded before a tour";

        // Where the bubbles stand against their arrow tips: page 1 left of (709, 113), page 5
        // right of (697, S + 50) below a short studio and (697, S - 100) otherwise, page 6 left
        // of (309, S + 80) on an editor of 519 or less and above (379, S + 68) otherwise. JUCE
        // points at the one-pixel square at the tip, so a bubble on the right starts a pixel on.
        EXPECT_EQ (t.page1.getRight(), 709);
        EXPECT_EQ (t.page1.getBounds().getCentreY(), 113);
        EXPECT_EQ (t.page5.getX(), 698);
        EXPECT_EQ (t.page5.getBounds().getCentreY(), S < 200 ? S + 50 : S - 100);
        if (c.editorHeight <= 519)
        {
            EXPECT_EQ (t.page6.getRight(), 309);
            EXPECT_EQ (t.page6.getBounds().getCentreY(), S + 80);
        }
        else
        {
            EXPECT_EQ (t.page6.getBottom(), S + 68);
            EXPECT_EQ (t.page6.getBounds().getCentreX(), 379);
        }
        EXPECT_EQ (t.skipBubble.getBounds().getCentreX(), 500);
        EXPECT_EQ (t.skipBubble.getBottom(), c.editorHeight / 2 + 55);

        e.headsetMenu.setSelected (true);
        e.startTutorial();
        EXPECT_TRUE (t.isVisible());
        EXPECT_EQ (shown(), "1000000");
        EXPECT_TRUE (e.userMenu.open);
        EXPECT_FALSE (e.headsetMenu.open);
        EXPECT_EQ (decodedBackdrops(), pictures ? 1 : 0);
        EXPECT_EQ (t.backdrops[0].isValid(), pictures);

        press (t.page1.okButton);
        EXPECT_EQ (shown(), "0100000");
        EXPECT_FALSE (e.userMenu.open);
        EXPECT_TRUE (e.headsetMenu.open);
        EXPECT_EQ (t.backdrops[1].isValid(), pictures);
        EXPECT_EQ (decodedBackdrops(), pictures ? 1 : 0) << "one picture at a time";

        e.studioMenu.tabBar.selectTab (3);
        press (t.page2.okButton);
        EXPECT_EQ (shown(), "0010000");
        EXPECT_FALSE (e.headsetMenu.open);
        EXPECT_EQ (e.studioMenu.selectedTab, 0);
        EXPECT_TRUE (e.controlsShown && e.studioShown) << "show-all";

        auto listOpened = false;
        press (t.page3.okButton, [&] { listOpened = layoutListOpen(); });
        EXPECT_EQ (shown(), "0001000");
        EXPECT_TRUE (listOpened);

        press (t.page4.okButton);
        EXPECT_EQ (shown(), "0000100");
        EXPECT_FALSE (layoutListOpen());
        EXPECT_EQ (e.controlsShown, S >= 200) << "a short studio hides the strip for the loudspeaker step";

        press (t.page5.okButton);
        EXPECT_EQ (shown(), "0000010");
        EXPECT_EQ (t.backdrops[5].isValid(), pictures);
        EXPECT_EQ (decodedBackdrops(), pictures ? 1 : 0);
        EXPECT_TRUE (e.controlsShown);
        EXPECT_EQ (e.studioMenu.selectedTab, 4) << "the Settings tab";

        press (t.page6.okButton);
        EXPECT_FALSE (t.isVisible());
        EXPECT_EQ (shown(), "0000000");
        EXPECT_EQ (e.studioMenu.selectedTab, 0);
        EXPECT_EQ (decodedBackdrops(), 0) << "the pictures go with the tour";
    }
}

TEST_F (TourFixture, ClosingAStepOffersSkipAndContinueReturnsToThatStep)
{
    auto& e = open (1080);
    auto& t = tour();

    const struct
    {
        int page;
        const char* key;
    } cases[] = { { 1, "HRTF" }, { 2, "Headphone" }, { 3, "Ambience" }, { 4, "ChannelConfig" }, { 5, "SpeakerControl" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("page " + juce::String (c.page).toStdString());
        const auto pictures = c.page == 2;
        t.loadImages (pictures ? builtAssets() : noAssets());
        advanceTo (c.page);
        auto& page = *t.pages()[(size_t) c.page - 1];

        if (c.page == 3)
            e.showStudio();   // "Continue" on the ambience step shows it again

        press (page.closeButton);
        EXPECT_EQ (shown(), "0000001");
        EXPECT_EQ (t.returnKey, c.key);
        EXPECT_FALSE (e.userMenu.open);
        EXPECT_FALSE (e.headsetMenu.open);
        EXPECT_FALSE (layoutListOpen());
        EXPECT_TRUE (near (probe (t, 500.0f, 50.0f, 1.0f), TutorialManager::scrimColour(), 2)) << "the dimming";

        e.studioMenu.tabBar.selectTab (2);
        auto listOpened = false;
        press (t.skipBubble.continueButton, [&] { listOpened = layoutListOpen(); });
        juce::String expected ("0000000");
        expected = expected.replaceSection (c.page - 1, 1, "1");
        EXPECT_EQ (shown(), expected);
        EXPECT_FALSE (e.userMenu.open) << "the user menu stays closed";
        EXPECT_EQ (e.headsetMenu.open, c.page == 2);
        EXPECT_EQ (listOpened, c.page == 4);
        EXPECT_EQ (e.studioMenu.selectedTab, c.page == 3 || c.page == 4 ? 0 : 2);
        EXPECT_TRUE (e.studioShown);
        EXPECT_EQ (t.backdrops[(size_t) c.page - 1].isValid(), pictures) << "the step's picture is back";

        // "Skip" from the question ends the tour and leaves everything as the tour left it.
        press (page.closeButton);
        press (t.skipBubble.skipButton);
        EXPECT_FALSE (t.isVisible());
        EXPECT_EQ (shown(), "0000000");
        EXPECT_FALSE (layoutListOpen());
        EXPECT_EQ (decodedBackdrops(), 0);
    }
}

TEST_F (TourFixture, ClosingTheLastStepEndsTheTourAsItsOkDoesOnEveryTour)
{
    auto& e = open (1080);
    auto& t = tour();

    for (int tourNumber = 1; tourNumber <= 2; ++tourNumber)
    {
        advanceTo (6);
        EXPECT_EQ (shown(), "0000010");
        press (t.page6.closeButton);
        EXPECT_FALSE (t.isVisible()) << "tour " << tourNumber;
        EXPECT_EQ (shown(), "0000000");
        EXPECT_EQ (e.studioMenu.selectedTab, 0);
    }
}

TEST_F (TourFixture, ShortStudioLoudspeakerStepKeepsTheStripAsItWasAcrossSkipAndContinue)
{
    auto& e = open (679);
    auto& t = tour();
    advanceTo (5);
    ASSERT_FALSE (e.controlsShown);

    press (t.page5.closeButton);
    press (t.skipBubble.continueButton);
    EXPECT_EQ (shown(), "0000100");
    EXPECT_FALSE (e.controlsShown) << "Continue leaves the strip alone";

    press (t.page5.okButton);
    EXPECT_TRUE (e.controlsShown) << "OK toggles it once, as on the straight path";
}

TEST_F (TourFixture, BackdropsMeetTheEditorEdgesAndFillWhatThePictureLeaves)
{
    // At 800 pixels three editor heights (2400) exceed the picture (2370): the menus' steps hang
    // their picture from the top edge, the strip's steps stand it on the bottom edge, and the
    // 10-pixel strip left over gets the scrim's colour.
    const struct
    {
        int screenHeight, page;
        bool fromTop;
    } cases[] = { { 1080, 1, true }, { 1080, 2, true }, { 1080, 3, false }, { 1080, 4, false }, { 1080, 6, false },
                  { 679, 3, false }, { 679, 1, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("screen " + juce::String (c.screenHeight).toStdString() + ", page " + juce::String (c.page).toStdString());
        auto& e = open (c.screenHeight);
        auto& t = tour();
        advanceTo (c.page);
        t.loadImages (builtAssets());
        const auto& picture = t.backdrops[(size_t) c.page - 1];
        ASSERT_TRUE (picture.isValid());
        ASSERT_EQ (picture.getHeight(), 2370);

        const auto H = e.editorHeight;
        const auto drawn = juce::jmin (2370, 3 * H) / 3;
        const auto top = c.fromTop ? 0 : H - drawn;
        const auto x = 20.0f;   // left of every bubble and of the picture's diagonals

        const auto pictureTop = picture.getPixelAt (60, c.fromTop ? 1 : 2370 - 3 * drawn + 1);
        const auto pictureBottom = picture.getPixelAt (60, c.fromTop ? 3 * drawn - 2 : 2368);
        EXPECT_TRUE (near (probe (t, x, (float) top + 0.5f, 1.0f), pictureTop, 6))
            << probe (t, x, (float) top + 0.5f, 1.0f).toString() << " against " << pictureTop.toString();
        EXPECT_TRUE (near (probe (t, x, (float) (top + drawn) - 0.5f, 1.0f), pictureBottom, 6))
            << probe (t, x, (float) (top + drawn) - 0.5f, 1.0f).toString() << " against " << pictureBottom.toString();

        if (drawn < H)
        {
            const auto stripY = c.fromTop ? (float) H - 0.5f : 0.5f;
            EXPECT_TRUE (near (probe (t, x, stripY, 1.0f), TutorialManager::scrimColour(), 2))
                << probe (t, x, stripY, 1.0f).toString();
        }
        else
        {
            EXPECT_EQ (top, 0);
        }

        if (! c.fromTop)
        {
            EXPECT_EQ (top + drawn, H) << "the picture's bottom is the editor's bottom";
        }
    }
}

TEST_F (TourFixture, LearnMoreOpensEachStepsHelpPageThroughTheLinkOpener)
{
    ScopedLinkRecorder links;
    open (1080);
    const juce::String site (sonoveil::settings::webSite);

    for (auto* page : tour().pages())
        press (page->learnMoreButton);

    EXPECT_EQ (links.addresses, (std::vector<juce::String> {
        site + "/pages/proaudio#hrtf",
        site + "/hc/en-us/articles/900004373383",
        site + "/hc/en-us/articles/900004383963",
        site + "/hc/en-us/articles/4409894680857",
        site + "/hc/en-us/articles/4409902821017",
        site + "/hc/en-us/articles/900004384043",
    }));
    EXPECT_FALSE (tour().isVisible()) << "the tour does not change";
}

TEST_F (TourFixture, BubblesKeepTheirLayoutAndTakeTheirClicks)
{
    open (1080);
    auto& t = tour();

    for (auto* page : t.pages())
    {
        bool self = false, children = false;
        page->getInterceptsMouseClicks (self, children);
        EXPECT_TRUE (self && children) << page->getComponentID();
        EXPECT_TRUE (page->closeButton.isAlwaysOnTop());
        EXPECT_EQ (page->closeButton.getWidth(), 10);
    }

    const struct
    {
        TutorialPage* page;
        juce::Point<int> learnMore, ok, close;
        int width, height;   // whole bubble: content plus the arrow's margin on each side
    } cases[] = {
        { &t.page1, { 22, 187 }, { 145, 187 }, { 180, 22 }, 212, 232 },
        { &t.page2, { 22, 187 }, { 145, 187 }, { 180, 22 }, 212, 232 },
        { &t.page3, { 17, 100 }, { 152, 100 }, { 180, 22 }, 212, 144 },
        { &t.page4, { 13, 165 }, { 136, 165 }, { 170, 12 }, 192, 200 },
        { &t.page5, { 22, 187 }, { 145, 187 }, { 180, 22 }, 212, 232 },
        { &t.page6, { 22, 187 }, { 145, 187 }, { 180, 22 }, 212, 232 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.page->learnMoreButton.getBounds(), juce::Rectangle<int> (c.learnMore.x, c.learnMore.y, 72, 23)) << c.page->title;
        EXPECT_EQ (c.page->okButton.getBounds(), juce::Rectangle<int> (c.ok.x, c.ok.y, 35, 23)) << c.page->title;
        EXPECT_EQ (c.page->closeButton.getPosition(), c.close) << c.page->title;
        EXPECT_EQ (c.page->getWidth(), c.width) << c.page->title;
        EXPECT_EQ (c.page->getHeight(), c.height) << c.page->title;
    }

    EXPECT_EQ (t.skipBubble.getBounds().getWidth(), 191);
    EXPECT_EQ (t.skipBubble.getBounds().getHeight(), 110);
    EXPECT_EQ (t.skipBubble.skipButton.getBounds(), juce::Rectangle<int> (11, 74, 40, 23));
    EXPECT_EQ (t.skipBubble.continueButton.getBounds(), juce::Rectangle<int> (117, 74, 61, 23));
}

TEST_F (TourFixture, EachStepShowsItsControlUnchangedThroughTheScrimAndDimsTheRest)
{
    namespace cutOuts = sonoveil::assetgen::tour;
    auto& e = open (1080);
    auto& t = tour();
    ASSERT_EQ (e.getHeight(), cutOuts::editorHeight) << "the scrims are cut for the default editor";
    t.loadImages (builtAssets());
    e.onboarding.setVisible (false);   // the studio as a signed-in user sees it

    auto inEditor = [&e] (juce::Component& c) { return e.getLocalArea (&c, c.getLocalBounds()); };
    auto& mainTab = e.studioMenu.mainTab;
    auto& settings = e.studioMenu.settingsTab;

    /** The controls each step explains, read off the editor while that step shows. */
    auto explained = [&] (int page) -> std::vector<juce::Rectangle<int>>
    {
        switch (page)
        {
            case 1: return { inEditor (e.userMenu) };
            case 2: return { inEditor (e.headsetMenu) };
            case 3: return { inEditor (mainTab.ambienceSlider).getUnion (inEditor (mainTab.ambienceToggle)) };
            case 4: return { inEditor (mainTab.layoutComboBox) };
            case 5:
            {
                juce::Rectangle<int> all = inEditor (*mainTab.speakerButtons.front());
                for (auto& button : mainTab.speakerButtons)
                    all = all.getUnion (inEditor (*button));
                return { all };
            }
            default:
                return { inEditor (settings.hrtfIntensitySlider),
                         inEditor (settings.minimumPhaseToggle).getUnion (inEditor (settings.minimumPhaseCaption)) };
        }
    };

    auto luminance = [] (juce::Colour c) { return 0.3 * c.getRed() + 0.59 * c.getGreen() + 0.11 * c.getBlue(); };

    e.startTutorial();

    for (int page = 1; page <= cutOuts::numPages; ++page)
    {
        SCOPED_TRACE ("page " + std::to_string (page));
        auto& bubble = *t.pages()[(size_t) page - 1];
        ASSERT_TRUE (bubble.isVisible());

        // The pictures' cut-outs are where the controls really are.
        const auto controls = explained (page);
        const auto& table = cutOuts::explainedControls (page);
        ASSERT_EQ (controls.size(), table.size());
        for (size_t i = 0; i < controls.size(); ++i)
            EXPECT_EQ (controls[i], juce::Rectangle<int> (table[i].x, table[i].y, table[i].w, table[i].h));

        const auto withTour = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
        t.setVisible (false);
        const auto without = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
        t.setVisible (true);

        // Inside the controls: the same pixels; well away from them (and the bubble): darker.
        double inside = 0, insideCount = 0, litWith = 0, litWithout = 0;
        const auto margin = cutOuts::clearMargin + cutOuts::softEdge + 2;

        for (int y = 0; y < e.getHeight(); ++y)
        {
            for (int x = 0; x < e.getWidth(); ++x)
            {
                const juce::Point<int> p (x, y);
                const auto a = withTour.getPixelAt (x, y), b = without.getPixelAt (x, y);

                if (std::any_of (controls.begin(), controls.end(), [p] (const auto& r) { return r.contains (p); }))
                {
                    inside += std::abs (luminance (a) - luminance (b));
                    ++insideCount;
                }
                else if (! bubble.getBounds().contains (p)
                         && std::none_of (controls.begin(), controls.end(), [p, margin] (const auto& r) { return r.expanded (margin).contains (p); }))
                {
                    litWith += luminance (a);
                    litWithout += luminance (b);
                }
            }
        }

        EXPECT_LT (inside / insideCount, 3.0) << "the explained control shows unchanged";
        EXPECT_LT (litWith, 0.5 * litWithout) << "the rest is dimmed";

        if (page < cutOuts::numPages)
            press (bubble.okButton);
    }

    press (t.page6.okButton);
}
