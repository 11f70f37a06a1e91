#pragma once

#include <juce_core/juce_core.h>
#include <functional>

namespace sonoveil::platform
{
    /** The machine's UUID in upper-case 8-4-4-4-12 form, read from /etc/machine-id or
        /var/lib/dbus/machine-id. When neither exists, a random UUID is created once and kept
        in `fallbackFolder`, so the identifier that keys every enciphered file stays the same
        between runs. Returns an empty string only when even that cannot be done.
        Safe on any thread. */
    juce::String getPlatformUUID (const juce::File& fallbackFolder);

    /** Replaces the UUID source (tests); an empty function restores the default. */
    void setPlatformUUIDProvider (std::function<juce::String()> provider);

    /** Name of the file that keeps the fallback UUID inside the program folder. */
    inline constexpr const char* fallbackUUIDFileName = "DeviceUUID";
}
