/*
 * Shared UI test helpers. The file provides one lazily built loader over the built asset library,
 * a way to append a record to a preset store and save it, and message-loop pumping scaled for
 * sanitizer builds. It also has scoped overrides for the screen height and the link launcher,
 * pixel probing of component snapshots with a per-channel tolerance, and a host listener that logs
 * parameter changes and gestures as short tagged strings.
 */
#include "UiTestSupport.h"

#include "ui/toolkit/platform/LinkOpener.h"
#include "ui/toolkit/platform/ScreenHeight.h"

#include <MessageLoop.h>
#include <Sanitized.h>

#include <cmath>

namespace sonoveil::test
{
const AssetsLoader& builtAssets()
{
    // A function-local static is initialized once, on first call, and lives until the program
    // exits, so every test shares the same loaded library.
    static const auto loader = []
    {
        const juce::File library (SONOVEIL_ASSET_LIBRARY_FILE);
        // The loader is rooted at the library's folder, with a trailing separator, and then loads
        // the library by its file name alone.
        auto l = std::make_unique<AssetsLoader> (juce::File::addTrailingSeparator (library.getParentDirectory().getFullPathName()));
        l->loadAssetsLibrary (library.getFileName());
        return l;
    }();
    return *loader;
}

void addStoredRecord (corvex::ComboBoxPersistenceManager& store, const juce::String& email,
                      const juce::NamedValueSet& members)
{
    // The store's own recursive lock is held across the append and the save, so no other user of
    // the store sees the bank between the two.
    const std::lock_guard<std::recursive_mutex> guard (store.lock);
    juce::ValueTree record (store.presetType);
    // The email is set under the profile key first and the members after, so a member with the
    // same name as the profile key would replace the email.
    record.setProperty (store.profileNameKey, email, nullptr);

    for (const auto& member : members)
        record.setProperty (member.name, member.value, nullptr);

    store.bank.appendChild (record, nullptr);
    store.savePresetFile();
}

bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    // The timeout is multiplied by sanitizerSlowdown. The last call to done() still counts a
    // condition that became true right at the deadline.
    return runMessageLoopUntil (done, timeoutMs * sanitizerSlowdown) || done();
}

void pumpMessages (int milliseconds)
{
    runMessageLoopFor (milliseconds);
}

ScopedScreenHeight::ScopedScreenHeight (int height)
{
    // The height is captured by value, so the provider stays valid after the constructor returns.
    platform::setScreenHeightProvider ([height] { return height; });
}

ScopedScreenHeight::~ScopedScreenHeight()
{
    // An empty function removes the override.
    platform::setScreenHeightProvider ({});
}

ScopedLinkRecorder::ScopedLinkRecorder()
{
    // The lambda captures this, so launches are recorded only while the recorder exists; the
    // destructor removes the launcher. Returning true reports each launch as successful.
    platform::setLinkLauncher ([this] (const juce::String& address)
    {
        addresses.push_back (address);
        return true;
    });
}

ScopedLinkRecorder::~ScopedLinkRecorder()
{
    platform::setLinkLauncher ({});
}

juce::Colour probe (juce::Component& component, float x, float y, float scale)
{
    // The snapshot is rendered at the given scale, and the point is scaled and floored; for
    // example, x 286.9 at scale 1 reads column 286.
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, scale);
    return image.getPixelAt ((int) std::floor (x * scale), (int) std::floor (y * scale));
}

bool near (juce::Colour actual, juce::Colour expected, int tolerance)
{
    // Alpha and all three colour channels must each lie within the tolerance.
    return std::abs ((int) actual.getAlpha() - (int) expected.getAlpha()) <= tolerance
        && std::abs ((int) actual.getRed() - (int) expected.getRed()) <= tolerance
        && std::abs ((int) actual.getGreen() - (int) expected.getGreen()) <= tolerance
        && std::abs ((int) actual.getBlue() - (int) expected.getBlue()) <= tolerance;
}

// Registering in the constructor and removing in the destructor means the processor must outlive
// the recorder.
HostRecorder::HostRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
HostRecorder::~HostRecorder() { processor.removeListener (this); }

juce::String HostRecorder::idOf (int index) const
{
    // Parameters without an ID are named by their index, written as text.
    if (auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
        return parameter->paramID;
    return juce::String (index);
}

void HostRecorder::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    // Change events take the form "v:" + ID + "=" + the value to four decimals. Gesture begins
    // take "b:" + ID, and gesture ends take "e:" + ID.
    events.push_back ("v:" + idOf (index) + "=" + juce::String (value, 4));
}

void HostRecorder::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    events.push_back ("b:" + idOf (index));
}

void HostRecorder::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    events.push_back ("e:" + idOf (index));
}

int HostRecorder::count (char kind) const
{
    // Counts events by their first character, so 'v', 'b' or 'e' selects changes, gesture begins
    // or gesture ends.
    return (int) std::count_if (events.begin(), events.end(), [kind] (const juce::String& e) { return e[0] == (juce::juce_wchar) kind; });
}
}
