#pragma once

#include <functional>

namespace sonoveil::platform
{
    /** The usable height of the primary display in logical pixels: its user area's height as
        JUCE reports it, which on Linux is already logical (the whole screen under most window
        managers). 0 when there is no primary display, or when the caller is neither the message
        thread nor holds the message manager's lock. */
    int getUsableScreenHeight();

    /** Replaces the source of the height (tests); an empty function restores the display's. */
    void setScreenHeightProvider (std::function<int()> provider);
}
