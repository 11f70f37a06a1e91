/*
 * Reports the primary display's usable height, or a value from a test-installed provider instead.
 * getUsableScreenHeight copies the provider out under the mutex and calls it unlocked, falling
 * back to JUCE's display list when none is set.
 */
#include "ui/toolkit/platform/ScreenHeight.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>

namespace sonoveil::platform
{
namespace
{
    std::mutex providerLock;
    std::function<int()> replacedProvider;

    int primaryDisplayHeight()
    {
        // Desktop display queries need the message thread or its lock, so other callers get 0
        // instead of reaching them.
        if (! juce::MessageManager::existsAndIsLockedByCurrentThread())
            return 0;

        if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            return display->userArea.getHeight();

        return 0;
    }
}

int getUsableScreenHeight()
{
    std::function<int()> provider;
    {
        const std::lock_guard<std::mutex> lock (providerLock);
        provider = replacedProvider;
    }

    return provider ? provider() : primaryDisplayHeight();
}

void setScreenHeightProvider (std::function<int()> provider)
{
    const std::lock_guard<std::mutex> lock (providerLock);
    replacedProvider = std::move (provider);
}
}
