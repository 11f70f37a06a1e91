#include "ui/toolkit/WhileShowing.h"

#include <gtest/gtest.h>

// Putting a window on a bare X server draws harmless errors (BadAtom) that Xlib's default handler
// would end the process for. Declared here to keep Xlib's macros out.
extern "C"
{
    using XErrorHandlerFunction = int (*) (void*, void*);
    XErrorHandlerFunction XSetErrorHandler (XErrorHandlerFunction);
}

namespace
{
    int ignoreXError (void*, void*) { return 0; }
}

// A tooltip window polls the pointer for as long as it exists; it must not outlive the showing.
TEST (WhileShowing, TheThingExistsOnlyWhileTheOwnerIsOnScreen)
{
    XSetErrorHandler (ignoreXError);
    juce::Component window;
    window.setBounds (20, 20, 100, 80);
    juce::Component content;
    content.setSize (100, 80);

    int made = 0;
    sonoveil::WhileShowing<juce::TooltipWindow> tooltip (content, [&made]
    {
        ++made;
        return std::make_unique<juce::TooltipWindow> (nullptr, 700);
    });
    EXPECT_EQ (tooltip.get(), nullptr);   // not on the desktop yet

    window.addAndMakeVisible (content);
    EXPECT_EQ (tooltip.get(), nullptr);

    window.addToDesktop (0);
    window.setVisible (true);
    EXPECT_NE (tooltip.get(), nullptr);

    window.setVisible (false);   // a host hiding the editor's window
    EXPECT_EQ (tooltip.get(), nullptr);

    window.setVisible (true);
    EXPECT_NE (tooltip.get(), nullptr);

    content.setVisible (false);   // the owner itself hidden
    EXPECT_EQ (tooltip.get(), nullptr);
    content.setVisible (true);
    EXPECT_NE (tooltip.get(), nullptr);
    EXPECT_EQ (made, 3);
}
