#include "ui/toolkit/WhileShowing.h"

#include "X11Display.h"

#include <gtest/gtest.h>

// A tooltip window polls the pointer for as long as it exists; it must not outlive the showing.
TEST (WhileShowing, TheThingExistsOnlyWhileTheOwnerIsOnScreen)
{
    sonoveil::test::x11::ignoreServerErrors();   // a window on a bare X server draws harmless errors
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
