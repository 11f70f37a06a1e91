// What the toolkit does while nobody sees a window: the window learns that the window manager
// iconified it, and a text field's caret blinks only while the field has the keyboard focus.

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

    juce::DocumentWindow window ("Resting", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (true);
    window.setBounds (40, 40, 200, 120);
    window.setVisible (true);
    sonoveil::test::pumpMessages (200);
    ASSERT_TRUE (window.isShowing());

    VisibilityCounter counter;
    window.addComponentListener (&counter);

    window.setMinimised (true);
    screen.setIconic (window.getWindowHandle(), true);
    EXPECT_TRUE (sonoveil::test::pumpUntil ([&] { return counter.changes == 1; }));
    EXPECT_FALSE (window.isShowing());
    EXPECT_TRUE (window.isMinimised());

    screen.setIconic (window.getWindowHandle(), false);
    EXPECT_TRUE (sonoveil::test::pumpUntil ([&] { return counter.changes == 2; }));
    EXPECT_TRUE (window.isShowing());

    window.removeComponentListener (&counter);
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
