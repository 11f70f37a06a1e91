/*
 * Finds a stable machine identifier in upper-case dashed 8-4-4-4-12 form, or an empty string. An
 * installed provider always wins. Otherwise the first valid machine-id file is used, and failing
 * that a random UUID is stored in the caller's folder and read back on later calls. The provider
 * and the fallback file each have their own lock.
 */
#include "identity/platform/MachineId.h"
#include "identity/platform/DataFolder.h"

#include <mutex>

namespace sonoveil::platform
{
namespace
{
    std::mutex machineIdProviderLock;
    std::function<juce::String()> uuidProvider;

    // A machine id is 32 hex digits; present it as the dashed upper-case UUID a platform
    // registry would give.
    juce::String formatAsUUID (const juce::String& text)
    {
        const auto hex = text.trim().toUpperCase();

        // Anything that is not exactly 32 hex digits after trimming gives an empty string, which
        // callers read as "not found".
        if (hex.length() != 32 || ! hex.containsOnly ("0123456789ABCDEF"))
            return {};

        return hex.substring (0, 8) + "-" + hex.substring (8, 12) + "-" + hex.substring (12, 16)
             + "-" + hex.substring (16, 20) + "-" + hex.substring (20);
    }

    juce::String readMachineIdFile (const char* path)
    {
        const juce::File file (path);
        return file.existsAsFile() ? formatAsUUID (file.loadFileAsString()) : juce::String();
    }

    juce::String fallbackUUID (const juce::File& folder)
    {
        static std::mutex fallbackLock;
        const std::lock_guard<std::mutex> guard (fallbackLock);

        const auto file = folder.getChildFile (fallbackUUIDFileName);

        // The stored copy is in dashed form, so the dashes are removed before it is checked again.
        if (file.existsAsFile())
            if (auto stored = formatAsUUID (file.loadFileAsString().removeCharacters ("-")); stored.isNotEmpty())
                return stored;

        const auto fresh = formatAsUUID (juce::Uuid().toString());
        const auto bytes = fresh.toStdString();

        // A failed write returns an empty string rather than an id that would change on the next
        // run.
        return replaceFileAtomically (file, bytes.data(), bytes.size()) ? fresh : juce::String();
    }
}

juce::String getPlatformUUID (const juce::File& fallbackFolder)
{
    {
        const std::lock_guard<std::mutex> guard (machineIdProviderLock);

        // The provider runs while the lock is held, so a concurrent setPlatformUUIDProvider waits
        // for it to finish.
        if (uuidProvider)
            return uuidProvider();
    }

    // A missing or malformed file falls through to the next path.
    for (auto* path : { "/etc/machine-id", "/var/lib/dbus/machine-id" })
        if (auto uuid = readMachineIdFile (path); uuid.isNotEmpty())
            return uuid;

    return fallbackUUID (fallbackFolder);
}

void setPlatformUUIDProvider (std::function<juce::String()> provider)
{
    const std::lock_guard<std::mutex> guard (machineIdProviderLock);
    uuidProvider = std::move (provider);
}
}
