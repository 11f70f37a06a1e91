// What the toolkit does while nobody sees a window: the window learns that the window manager
// iconified or unmapped it, and a text field's caret blinks only while the field has the
// keyboard focus.

#include "UiTestSupport.h"
#include "X11Display.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
    // A window manager has made WM_STATE before any program starts, and JUCE looks it up only
    // when it starts: made here, before main.
    const bool windowManagerAtomsMade = (sonoveil::test::x11::prepareWindowManagerAtoms(), true);

    struct VisibilityCounter : juce::ComponentListener
    {
        void componentVisibilityChanged (juce::Component&) override { ++changes; }
        int changes = 0;
    };

    juce::CaretComponent* findCaret (juce::Component& root)
    {
        for (auto* child : root.getChildren())
        {
            if (auto* caret = dynamic_cast<juce::CaretComponent*> (child))
                return caret;

            if (auto* found = findCaret (*child))
                return found;
        }

        return nullptr;
    }

    /** A window on the display, shown, whose changes of visibility are counted. */
    struct CountedWindow
    {
        CountedWindow()
        {
            window.setUsingNativeTitleBar (true);
            window.setBounds (40, 40, 200, 120);
            window.setVisible (true);
            sonoveil::test::pumpMessages (200);
            window.addComponentListener (&counter);
        }

        ~CountedWindow() { window.removeComponentListener (&counter); }

        bool heard (int changes)
        {
            return sonoveil::test::pumpUntil ([&] { return counter.changes == changes; });
        }

        juce::DocumentWindow window { "Resting", juce::Colours::black, 0 };
        VisibilityCounter counter;
    };

    // The caret's timer is a private base; a C-style cast is the one way to ask it.
    bool isBlinking (juce::CaretComponent& caret) { return ((juce::Timer&) caret).isTimerRunning(); }
}

// The standalone's window iconified by the user: its listeners (what sleeps while it is away)
// hear of it, and of its coming back, and it is not showing meanwhile.
TEST (RestingWindow, AWindowIconifiedByTheWindowManagerStopsShowingAndSaysSo)
{
    sonoveil::test::x11::ignoreServerErrors();
    sonoveil::test::x11::Display screen;
    ASSERT_TRUE (screen.isOpen() && windowManagerAtomsMade);

    CountedWindow shown;
    auto& window = shown.window;
    ASSERT_TRUE (window.isShowing());

    window.setMinimised (true);
    screen.setIconic (window.getWindowHandle(), true);
    EXPECT_TRUE (shown.heard (1));
    EXPECT_FALSE (window.isShowing());
    EXPECT_TRUE (window.isMinimised());

    screen.setIconic (window.getWindowHandle(), false);
    EXPECT_TRUE (shown.heard (2));
    EXPECT_TRUE (window.isShowing());
}

// On a switch to another workspace a window manager unmaps the window and leaves it uniconified:
// it rests as an iconified window does, and wakes when it is mapped again. The unmaps of its
// owner's hiding are no such thing: shown again, the window shows at once, whether its events
// came back before or only after.
TEST (RestingWindow, AWindowUnmappedByTheWindowManagerStopsShowingAndSaysSo)
{
    sonoveil::test::x11::ignoreServerErrors();
    sonoveil::test::x11::Display screen;
    ASSERT_TRUE (screen.isOpen() && windowManagerAtomsMade);

    CountedWindow shown;
    auto& window = shown.window;
    ASSERT_TRUE (window.isShowing());

    screen.setMapped (window.getWindowHandle(), false);
    EXPECT_TRUE (shown.heard (1));
    EXPECT_FALSE (window.isShowing());
    EXPECT_TRUE (window.isVisible());

    screen.setMapped (window.getWindowHandle(), true);
    EXPECT_TRUE (shown.heard (2));
    EXPECT_TRUE (window.isShowing());

    // Events the program has asked for reach it when its connection is flushed and its event
    // loop wakes: a round trip, then an event from elsewhere.
    const auto letTheServerAnswer = [&]
    {
        juce::Desktop::getMousePosition();
        screen.nudge (window.getWindowHandle());
        sonoveil::test::pumpMessages (200);
    };

    window.setVisible (false);
    letTheServerAnswer();
    EXPECT_FALSE (window.isMinimised());
    window.setVisible (true);
    EXPECT_TRUE (window.isShowing());
    letTheServerAnswer();
    EXPECT_TRUE (window.isShowing());

    window.setVisible (false);
    window.setVisible (true);
    letTheServerAnswer();
    EXPECT_TRUE (window.isShowing());
    EXPECT_EQ (shown.counter.changes, 6);
}

// A caret that cannot show needs no timer: the e-mail field, the search field and the others
// sit without focus most of the time.
TEST (RestingWindow, ACaretBlinksOnlyWhileItsFieldHasTheKeyboardFocus)
{
    sonoveil::test::x11::ignoreServerErrors();

    juce::Component window;
    window.setBounds (40, 40, 300, 100);
    juce::TextEditor field, other;
    field.setBounds (10, 10, 200, 30);
    other.setBounds (10, 50, 200, 30);
    window.addAndMakeVisible (field);
    window.addAndMakeVisible (other);
    window.addToDesktop (0);
    window.setVisible (true);
    sonoveil::test::pumpMessages (200);

    auto* caret = findCaret (field);
    ASSERT_NE (caret, nullptr);
    field.setText ("rest@example.org");   // moves the caret, which starts a blink unpatched
    EXPECT_FALSE (field.hasKeyboardFocus (false));
    EXPECT_FALSE (isBlinking (*caret));

    field.grabKeyboardFocus();
    ASSERT_TRUE (sonoveil::test::pumpUntil ([&] { return field.hasKeyboardFocus (false); }));
    EXPECT_TRUE (isBlinking (*caret));
    EXPECT_TRUE (sonoveil::test::pumpUntil ([&] { return caret->isVisible(); }, 2000));

    other.grabKeyboardFocus();
    ASSERT_TRUE (sonoveil::test::pumpUntil ([&] { return other.hasKeyboardFocus (false); }));
    EXPECT_FALSE (isBlinking (*caret));
    EXPECT_FALSE (caret->isVisible());
}
