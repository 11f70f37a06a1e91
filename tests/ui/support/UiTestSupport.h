#pragma once

#include "storage/AssetsLoader.h"
#include "service/ComboBoxPersistenceManager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace sonoveil::test
{
    /** Runs the message loop for `milliseconds`, so timers and posted work get their turn. */
    void pumpMessages (int milliseconds);

    /** Runs the message loop until `done` holds or `timeoutMs` (times sanitizerSlowdown) has
        passed; returns `done ()`. */
    bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 5000);

    /** The built asset library, opened once for the whole binary. */
    const AssetsLoader& builtAssets();

    /** Adds a record of the given members to `store` under its lock and saves the bank. */
    void addStoredRecord (corvex::ComboBoxPersistenceManager& store, const juce::String& email,
                          const juce::NamedValueSet& members);

    /** Makes the interface see a screen of the given usable height while it lives. */
    class ScopedScreenHeight
    {
    public:
        explicit ScopedScreenHeight (int height);
        ~ScopedScreenHeight();
    };

    /** Records the addresses the interface asks to open, instead of starting a browser. */
    class ScopedLinkRecorder
    {
    public:
        ScopedLinkRecorder();
        ~ScopedLinkRecorder();

        std::vector<juce::String> addresses;
    };

    /** The colour at a point of a component's snapshot, drawn `scale` times larger so that a
        one-pixel line covers whole pixels: logical (x, y) reads the physical pixel at
        (floor (x * scale), floor (y * scale)). */
    juce::Colour probe (juce::Component& component, float x, float y, float scale = 4.0f);

    /** Whether every channel (alpha included) of two colours differs by at most `tolerance`. */
    bool near (juce::Colour actual, juce::Colour expected, int tolerance = 3);

    /** Records what a processor tells its host: value changes and gesture edges, in order, as
        "v:<id>=<value>", "b:<id>" and "e:<id>". */
    struct HostRecorder : public juce::AudioProcessorListener
    {
        explicit HostRecorder (juce::AudioProcessor& p);
        ~HostRecorder() override;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

        int count (char kind) const;

        juce::AudioProcessor& processor;
        std::vector<juce::String> events;

    private:
        juce::String idOf (int index) const;
    };
}
