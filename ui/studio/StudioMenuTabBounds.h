#pragma once

#include <juce_graphics/juce_graphics.h>

namespace studioMenuTab
{
    /** Where each tab of the studio menu sits, in the menu's coordinates. */
    inline const juce::Rectangle<int> bounds { 316, 52, 320, 268 };
}
