#pragma once

#include <juce_graphics/juce_graphics.h>

namespace menuLook
{
    /** The chevron that opens and closes a menu's groups. */
    inline constexpr int chevronAssetId = 126;
    /** The menus' lists scroll with a thin bar. */
    inline constexpr int scrollBarThickness = 5;
    /** A chosen row and its hover. */
    inline const juce::Colour accent { 0xff006fff };
}
