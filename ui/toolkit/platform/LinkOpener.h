#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace sonoveil::platform
{
    /** True for an address the interface may hand to the desktop: "http" or "https" with a
        host, and none of whitespace, control characters or " ' ` $ \ < >. Addresses come from the
        service; anything that could change what a helper program does with them is refused. */
    bool isOpenableLink (const juce::String& address);

    /** Opens a web address in the user's browser: starts `xdg-open` with the address as its
        one argument, by fork and exec (no shell), through a double fork so that the host keeps
        no child. Returns false, starting nothing, for an address `isOpenableLink` refuses or
        when no process can be started. Message thread; does not wait for the browser. */
    bool openLink (const juce::String& address);

    /** Replaces what `openLink` does with an address it accepted (tests record the addresses);
        an empty function restores `xdg-open`. */
    void setLinkLauncher (std::function<bool (const juce::String&)> launcher);
}
