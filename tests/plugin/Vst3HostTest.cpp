// Loads the built VST3 bundle the way a host does and drives it: lists its buses and parameters,
// prepares it at three rates, processes noise in random block sizes through a sixteen-to-two,
// a stereo and a sixteen-to-sixteen layout, saves and restores its state, offers it a damaged
// state, and opens its editor in a window on the display while audio runs. Fails on a NaN, an
// infinity or a denormal in the output, on an allocation on the processing thread after
// prepare, and (by crashing) on a crash. Needs a display (run it under Xvfb).

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <execinfo.h>
#include <link.h>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <vector>
#include <iostream>
#include <thread>

//==================================================================================================
// Counting allocator: the host's malloc family, exported so that the plug-in's calls reach it.


namespace
{
    thread_local bool countingThisThread = false;
    thread_local bool insideHook = false;
    std::atomic<long> processingAllocations { 0 };

    // Address range of the plug-in's module: JUCE's hosting layer allocates in its own process
    // call, so only allocations with a frame of the plug-in's module on the stack (its own code
    // and JUCE's VST3 wrapper in it alike) are the plug-in's.
    std::atomic<uintptr_t> pluginStart { 0 }, pluginEnd { 0 };

    void noteAllocation() noexcept
    {
        if (! countingThisThread || insideHook)
            return;

        insideHook = true;
        void* frames[96];
        const auto depth = backtrace (frames, 96);
        const auto start = pluginStart.load(), end = pluginEnd.load();

        for (int i = 0; i < depth; ++i)
        {
            const auto address = reinterpret_cast<uintptr_t> (frames[i]);

            if (address >= start && address < end)
            {
                processingAllocations.fetch_add (1, std::memory_order_relaxed);
                if (std::getenv ("SONOVEIL_TRAP_ALLOCATION") != nullptr)
                    __builtin_trap();
                break;
            }
        }

        insideHook = false;
    }

    int findModule (dl_phdr_info* info, size_t, void* data)
    {
        const auto& wanted = *static_cast<const juce::String*> (data);

        if (info->dlpi_name == nullptr || ! juce::String (info->dlpi_name).endsWith (wanted))
            return 0;

        uintptr_t low = UINTPTR_MAX, high = 0;
        for (int i = 0; i < info->dlpi_phnum; ++i)
        {
            if (info->dlpi_phdr[i].p_type != PT_LOAD)
                continue;

            const auto begin = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
            low = std::min<uintptr_t> (low, begin);
            high = std::max<uintptr_t> (high, begin + info->dlpi_phdr[i].p_memsz);
        }

        pluginStart = low;
        pluginEnd = high;
        return 1;
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define SONOVEIL_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define SONOVEIL_SANITIZED 1
 #endif
#endif

#if SONOVEIL_SANITIZED
// A sanitizer's run-time owns the malloc family and may not be replaced: its allocation hook
// counts instead (it runs for the plug-in's calls too, which reach the same run-time).
#include <sanitizer/allocator_interface.h>

namespace
{
    void mallocHook (const volatile void*, size_t) { noteAllocation(); }
    void freeHook (const volatile void*) {}
    [[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (mallocHook, freeHook);
}
#else
#include "MallocInterposers.h"
#endif

//==================================================================================================
// A console program must answer the X server's errors itself, or Xlib's default handler ends the
// process (JUCE installs its own only in applications). Declared here to keep Xlib's macros out.
extern "C"
{
    using XErrorHandlerFunction = int (*) (void*, void*);
    XErrorHandlerFunction XSetErrorHandler (XErrorHandlerFunction);
}

namespace
{
    int ignoreXError (void*, void*) { return 0; }

    int failures = 0;

    void check (bool condition, const juce::String& what)
    {
        if (! condition)
        {
            ++failures;
            std::cout << "FAILED: " << what << std::endl;
        }
    }

    juce::String describe (const juce::AudioChannelSet& set)
    {
        return set.getDescription() + " (" + juce::String (set.size()) + ")";
    }

    /** Runs `seconds` of noise through the plug-in in random block sizes up to `maxBlock`. */
    void processNoise (juce::AudioPluginInstance& plugin, double rate, int maxBlock, double seconds, juce::Random& random,
                       const juce::String& label)
    {
        const auto inputs = plugin.getTotalNumInputChannels();
        const auto outputs = plugin.getTotalNumOutputChannels();
        juce::AudioBuffer<float> buffer (juce::jmax (inputs, outputs), maxBlock);
        juce::MidiBuffer midi;
        midi.ensureSize (256);

        auto remaining = (int) (rate * seconds);
        int badSamples = 0, blocks = 0;
        const auto allocationsBefore = processingAllocations.load();
        float loudest = 0.0f;

        while (remaining > 0)
        {
            const auto n = juce::jmin (remaining, 1 + random.nextInt (maxBlock));
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);

            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                for (int i = 0; i < n; ++i)
                    block.setSample (ch, i, ch < inputs ? 0.25f * (2.0f * random.nextFloat() - 1.0f) : 0.0f);

            countingThisThread = true;
            plugin.processBlock (block, midi);
            countingThisThread = false;
            midi.clear();

            for (int ch = 0; ch < outputs; ++ch)
            {
                for (int i = 0; i < n; ++i)
                {
                    const auto x = block.getSample (ch, i);
                    if (! std::isfinite (x) || (x != 0.0f && std::abs (x) < FLT_MIN))
                        ++badSamples;
                    loudest = juce::jmax (loudest, std::abs (x));
                }
            }

            remaining -= n;
            ++blocks;
        }

        const auto allocations = processingAllocations.load() - allocationsBefore;
        std::cout << "  " << label << ": " << blocks << " blocks, output peak " << loudest
                  << ", plug-in allocations while processing " << allocations << std::endl;
        check (badSamples == 0, label + ": " + juce::String (badSamples) + " NaN, infinite or denormal samples");
        check (allocations == 0, label + ": " + juce::String (allocations) + " allocations while processing");
    }

    std::vector<float> getValues (juce::AudioPluginInstance& plugin)
    {
        std::vector<float> values;
        for (auto* parameter : plugin.getParameters())
            values.push_back (parameter->getValue());
        return values;
    }

    void settleMessages()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
}

/** Opens the plug-in's editor as a host does, in a window on the display, while another thread
    processes audio, and closes it again, several times. JUCE's hosting window is the view's
    IPlugFrame; it answers for Steinberg::Linux::IRunLoop, through which the plug-in hands its
    timers and file descriptors to this host's message loop (without a run loop JUCE's wrapper
    asserts). */
void openEditorWhileProcessing (juce::AudioPluginInstance& plugin, juce::Random& random)
{
    plugin.prepareToPlay (48000.0, 512);
    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), 512);
        juce::MidiBuffer midi;
        juce::Random noise (7);

        while (running)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, 0.1f * (2.0f * noise.nextFloat() - 1.0f));

            plugin.processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
        check (editor != nullptr, "editor created");
        if (editor == nullptr)
            break;

        editor->setTopLeftPosition (20 + random.nextInt (40), 20);
        editor->addToDesktop (0);
        editor->setVisible (true);   // attaches the plug-in's view to the window
        juce::MessageManager::getInstance()->runDispatchLoopUntil (400);

        std::cout << "editor " << round << ": " << editor->getWidth() << " x " << editor->getHeight() << std::endl;
        check (editor->getWidth() == 1000, "the editor is 1000 pixels wide");
        check (editor->getHeight() >= 422, "the editor has one of its heights");

        editor.reset();
        settleMessages();
    }

    running = false;
    audio.join();
    plugin.releaseResources();
}

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    XSetErrorHandler (ignoreXError);

    if (argc < 2)
    {
        std::cout << "usage: sonoveil_vst3_host <plug-in module inside the .vst3 bundle>" << std::endl;
        return 2;
    }

    // The module sits at <bundle>/Contents/x86_64-linux/<name>.so.
    const auto bundle = juce::File (juce::String (argv[1])).getParentDirectory().getParentDirectory().getParentDirectory();
    std::cout << "bundle: " << bundle.getFullPathName() << std::endl;

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    check (types.size() == 1, "one plug-in class in the bundle");
    if (types.isEmpty())
        return 1;

    const auto& description = *types[0];
    std::cout << "found: " << description.name << " by " << description.manufacturerName << ", " << description.category
              << ", version " << description.version << ", " << description.numInputChannels << " in, "
              << description.numOutputChannels << " out" << std::endl;
    check (description.name == "Halvern Sonoveil Dorian Kessel", "plug-in name");
    check (description.manufacturerName == "Sabrel", "vendor");
    check (description.version == "1.2.3.67", "version");
    check (description.numInputChannels == 16, "sixteen inputs");

    juce::String error;
    auto plugin = format.createInstanceFromDescription (description, 48000.0, 512, error);
    check (plugin != nullptr, "instance created: " + error);
    if (plugin == nullptr)
        return 1;

    {
        // backtrace loads its unwinder on first use: do that before anything is counted.
        void* frames[4];
        backtrace (frames, 4);

        auto moduleName = juce::File (juce::String (argv[1])).getFileName();
        dl_iterate_phdr (findModule, &moduleName);
        check (pluginStart.load() != 0, "plug-in module located in memory");
    }

    for (int isInput = 1; isInput >= 0; --isInput)
        for (int b = 0; b < plugin->getBusCount (isInput != 0); ++b)
            std::cout << (isInput ? "input bus " : "output bus ") << plugin->getBus (isInput != 0, b)->getName() << ": "
                      << describe (plugin->getChannelLayoutOfBus (isInput != 0, b)) << std::endl;

    const auto& parameters = plugin->getParameters();
    std::cout << parameters.size() << " parameters:";
    for (auto* parameter : parameters)
        std::cout << " " << parameter->getName (64);
    std::cout << std::endl;
    check (parameters.size() >= 69, "all 69 parameters listed");

    using Set = juce::AudioChannelSet;
    struct Layout { Set in, out; const char* label; };
    const Layout layouts[] = {
        { Set::create9point1point6(), Set::stereo(), "16 -> 2" },
        { Set::stereo(), Set::stereo(), "2 -> 2" },
        { Set::create9point1point6(), Set::create9point1point6(), "16 -> 16" },
    };

    juce::Random random (20240601);

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& layout : layouts)
        {
            juce::AudioProcessor::BusesLayout buses;
            buses.inputBuses.add (layout.in);
            buses.outputBuses.add (layout.out);

            plugin->releaseResources();
            check (plugin->setBusesLayout (buses), juce::String ("layout accepted: ") + layout.label);
            plugin->setRateAndBufferSizeDetails (rate, 512);
            plugin->prepareToPlay (rate, 512);
            std::cout << "prepared at " << rate << " Hz, " << layout.label << ", latency "
                      << plugin->getLatencySamples() << std::endl;
            processNoise (*plugin, rate, 512, 1.0, random, juce::String (rate) + " Hz " + layout.label);
        }
    }

    // State: save, change, restore; then restore into a fresh instance.
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    check (state.getSize() > 0, "state written");
    const auto saved = getValues (*plugin);

    for (auto* parameter : parameters)
        if (parameter->getName (64) == "Master Gain" || parameter->getName (64) == "Ambience")
            parameter->setValueNotifyingHost (0.25f);
    settleMessages();

    plugin->setStateInformation (state.getData(), (int) state.getSize());
    settleMessages();
    check (getValues (*plugin) == saved, "state restored into the same instance");

    auto fresh = format.createInstanceFromDescription (description, 48000.0, 512, error);
    check (fresh != nullptr, "second instance created");
    if (fresh != nullptr)
    {
        fresh->setStateInformation (state.getData(), (int) state.getSize());
        settleMessages();
        check (getValues (*fresh) == saved, "state restored into a fresh instance");

        // A damaged state is refused without harm.
        const char garbage[] = "VC2!\x10\0\0\0<Sonoveil broken";
        fresh->setStateInformation (garbage, (int) sizeof (garbage));
        fresh->setStateInformation (state.getData(), (int) state.getSize() / 2);
        settleMessages();
        check (getValues (*fresh) == saved, "damaged states leave the state unchanged");

        fresh->prepareToPlay (44100.0, 256);
        processNoise (*fresh, 44100.0, 256, 0.5, random, "restored instance");
        fresh->releaseResources();
    }

    openEditorWhileProcessing (*plugin, random);

    plugin->releaseResources();
    fresh.reset();
    plugin.reset();

    std::cout << (failures == 0 ? "PASSED" : "FAILED") << std::endl;
    return failures == 0 ? 0 : 1;
}
