// Loads the built VST3 bundle the way a host does and drives it: lists its buses and parameters,
// prepares it at three rates, processes noise in random block sizes through a sixteen-to-two,
// a stereo and a sixteen-to-sixteen layout, saves and restores its state, offers it a damaged
// state, and opens its editor in a window on the display while audio runs. Fails on a NaN, an
// infinity or a denormal in the output, on an allocation on the processing thread after
// prepare, and (by crashing) on a crash. Needs a display (run it under Xvfb).
// With --road it instead drives one part of the user's road in the editor (see `road` below).

#include <juce_audio_processors/juce_audio_processors.h>

#include "FakeQrCode.h"
#include "TestFolders.h"
#include "TestService.h"
#include "ToneLevels.h"
#include "X11Display.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>
#include <iostream>
#include <map>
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

#include "Sanitized.h"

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
static void openEditorWhileProcessing (juce::AudioPluginInstance& plugin, juce::Random& random)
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

// The test service finds its script under the source folder, keeps its certificates in the build
// folder and runs on the tests' Python.
juce::File sonoveil::test::getSourceFolder()
{
    return juce::File (SONOVEIL_SOURCE_DIR);
}

juce::File sonoveil::test::getBuildFolder()
{
    return juce::File (SONOVEIL_BINARY_DIR);
}

juce::File sonoveil::test::getPython()
{
    return juce::File (SONOVEIL_PYTHON);
}

//==================================================================================================
// The user's road in the plug-in, as far as a host can drive it: the host has no way into the
// plug-in's components, so it drives the editor as a person does, with the display's own pointer
// and keys (XTEST), at the places the standalone application's road noted for each click
// ("clicks.json": each click's point and the control's bounds in editor coordinates, and the
// colour shown just inside the control beforehand). Every step leaves a picture of the screen.
namespace
{
namespace road
{
    struct Click
    {
        juce::Point<int> at, probe;
        juce::Rectangle<int> bounds;
        juce::Colour colour;
    };

    bool near (juce::Colour a, juce::Colour b, int tolerance = 10)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    /** A 1 kHz tone at -12 dBFS on the first input only, two seconds in 512-sample blocks;
        levels in dB of both outputs and of the input over the last second, and the largest
        difference between the first output and the input. */
    using Levels = sonoveil::test::ToneLevels::Result;

    Levels playTone (juce::AudioPluginInstance& plugin)
    {
        const double rate = 48000.0;
        const int block = 512, blocks = (int) (2.0 * rate / block);
        juce::AudioBuffer<float> buffer (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), block);
        juce::MidiBuffer midi;
        std::vector<float> input ((size_t) block);
        sonoveil::test::ToneLevels levels;
        long sample = 0;

        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            for (int i = 0; i < block; ++i)
            {
                input[(size_t) i] = sonoveil::test::roadTone (sample + i, rate);
                buffer.setSample (0, i, input[(size_t) i]);
            }

            plugin.processBlock (buffer, midi);

            if (b >= blocks / 2)
                for (int i = 0; i < block; ++i)
                    levels.add (buffer.getSample (0, i), buffer.getSample (1, i), input[(size_t) i]);

            sample += block;
        }

        return levels.result();
    }

    class Session
    {
    public:
        Session (juce::AudioPluginInstance& p, const juce::File& folder, const juce::String& partName,
                 const juce::var& clickList)
            : plugin (p), shots (folder), part (partName)
        {
            if (auto* list = clickList.getArray())
            {
                for (const auto& c : *list)
                {
                    const auto* b = c["bounds"].getArray();
                    Click click;
                    click.at = { (int) c["x"], (int) c["y"] };
                    click.probe = { (int) c["probeX"], (int) c["probeY"] };
                    if (b != nullptr && b->size() == 4)
                        click.bounds = { (int) (*b)[0], (int) (*b)[1], (int) (*b)[2], (int) (*b)[3] };
                    click.colour = juce::Colour ((juce::uint32) c["colour"].toString().getHexValue64());
                    clicks[c["name"].toString()] = click;
                }
            }
        }

        ~Session()
        {
            editor.reset();
            settleMessages();
        }

        bool open()
        {
            editor.reset (plugin.createEditorIfNeeded());
            check (editor != nullptr, part + ": editor created");
            if (editor == nullptr)
                return false;

            editor->setTopLeftPosition (40, 40);
            editor->addToDesktop (0);
            editor->setVisible (true);
            pump (1500);
            std::cout << part << ": editor " << editor->getWidth() << " x " << editor->getHeight() << std::endl;
            check (editor->getWidth() == 1000 && editor->getHeight() == 800, part + ": the editor is 1000 x 800 on a 1080-line screen");
            return editor->getWidth() == 1000;
        }

        static void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

        /** Pumps the message loop until the condition holds; false once the bound has passed,
            which a sanitized build stretches as it stretches the code. */
        static bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
        {
            const auto end = juce::Time::getMillisecondCounter()
                           + (juce::uint32) timeoutMs * (juce::uint32) sonoveil::test::sanitizerSlowdown;

            while (! condition())
            {
                if (juce::Time::getMillisecondCounter() > end)
                    return false;

                pump (50);
            }

            return true;
        }

        /** Waits until the control shows as it did in the standalone application before its
            click there. */
        bool waitUntilShown (const juce::String& name, int timeoutMs)
        {
            const auto* c = find (name);
            const auto shown = c != nullptr && pumpUntil ([&] { return near (colourAt (c->probe), c->colour); }, timeoutMs);
            check (shown, part + ": " + name + " shows within " + juce::String (timeoutMs * sonoveil::test::sanitizerSlowdown) + " ms");
            return shown;
        }

        juce::Point<int> origin() const { return editor->getScreenPosition(); }

        std::vector<uint32_t> grab (juce::Rectangle<int> area)
        {
            const auto a = area + origin();
            return display.capture (a.getX(), a.getY(), a.getWidth(), a.getHeight());
        }

        juce::Colour colourAt (juce::Point<int> p)
        {
            const auto pixel = grab ({ p.x, p.y, 1, 1 });
            return pixel.size() == 1 ? juce::Colour ((juce::uint32) pixel[0]) : juce::Colour();
        }

        void screenshot (const juce::String& step)
        {
            pump (200);
            const auto pixels = grab (editor->getLocalBounds());
            check (! pixels.empty(), part + ": " + step + ": the editor is on the screen");
            if (pixels.empty())
                return;

            juce::Image image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), false);
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    image.setPixelAt (x, y, juce::Colour ((juce::uint32) pixels[(size_t) (y * image.getWidth() + x)]));

            const auto file = shots.getChildFile (part + "-" + juce::String (++shot).paddedLeft ('0', 2) + "-" + step + ".png");
            file.deleteFile();
            juce::FileOutputStream stream (file);
            check (stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream), "picture written: " + file.getFullPathName());
        }

        const Click* find (const juce::String& name)
        {
            const auto c = clicks.find (name);
            check (c != clicks.end(), "the standalone road noted the click " + name);
            return c != clicks.end() ? &c->second : nullptr;
        }

        /** Clicks where the standalone road clicked, after checking that the control shows as it
            did there. False when the click was optional and the control is gone. */
        bool click (const juce::String& name, bool onlyIfStillShowing = false)
        {
            const auto* c = find (name);
            if (c == nullptr)
                return false;

            const auto shown = colourAt (c->probe);
            const auto same = near (shown, c->colour);

            if (onlyIfStillShowing && ! same)
                return false;

            check (same, part + ": " + name + " shows as in the standalone application (" + shown.toDisplayString (false)
                             + " there, " + c->colour.toDisplayString (false) + " expected)");
            const auto p = c->at + origin();
            display.click (p.x, p.y);
            pump (400);
            return true;
        }

        juce::AudioPluginInstance& plugin;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        sonoveil::test::x11::Display display;
        std::map<juce::String, Click> clicks;
        juce::File shots;
        juce::String part;
        int shot = 0;
    };

    void prepare (juce::AudioPluginInstance& plugin)
    {
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (juce::AudioChannelSet::create9point1point6());
        buses.outputBuses.add (juce::AudioChannelSet::stereo());
        check (plugin.setBusesLayout (buses), "16 -> 2 layout accepted");
        plugin.setRateAndBufferSizeDetails (48000.0, 512);
        plugin.prepareToPlay (48000.0, 512);
    }

    /** A first start: the e-mail screen, an address typed into its field, and "Begin", which
        finds no service (the test runs without a network) and says so. The tone passes through
        unrendered while nobody has a profile. */
    void firstStart (juce::AudioPluginInstance& plugin, Session& s)
    {
        prepare (plugin);
        if (! s.open())
            return;

        s.screenshot ("email-screen");
        const auto levels = playTone (plugin);
        std::cout << "first start, no profile: L " << levels.left << " dB, R " << levels.right << " dB, input "
                  << levels.input << " dB, largest difference from the input " << levels.largestDifference << std::endl;
        check (std::abs (levels.left - levels.input) < 0.1 && levels.right < -100.0 && levels.largestDifference < 1.0e-4,
               "without a profile the input passes through");

        const auto* field = s.find ("email-field");
        if (field == nullptr)
            return;

        // The update check of a first start keeps the field disabled for a moment.
        Session::pump (3000);
        const auto before = s.grab (field->bounds.reduced (4));
        s.click ("email-field");
        s.display.type ("road@example.org");
        Session::pump (300);
        const auto after = s.grab (field->bounds.reduced (4));
        int changed = 0;
        for (size_t i = 0; i < std::min (before.size(), after.size()); ++i)
            changed += before[i] != after[i] ? 1 : 0;
        std::cout << "pixels of the e-mail field changed by typing: " << changed << std::endl;
        check (changed > 100, "the typed address shows in the e-mail field");
        s.screenshot ("email-entered");

        if (s.find ("begin") != nullptr)
        {
            const juce::Rectangle<int> message (80, 596, 664, 100);   // where the screen's message goes
            const auto quiet = s.grab (message);
            s.click ("begin");
            Session::pump (4000);
            const auto said = s.grab (message);
            int red = 0;
            for (const auto p : said)
                red += ((p >> 16) & 0xff) > 150 && ((p >> 8) & 0xff) < 100 ? 1 : 0;
            std::cout << "red message pixels after Begin without a service: " << red << std::endl;
            check (said != quiet && red > 50, "Begin without a reachable service shows the red message");
            s.screenshot ("email-no-service");
        }
    }

    /** The user the standalone road signed in: the studio opens with the personalised profile,
        a tone comes out as a binaural pair, and the tour from the user menu plays to its end. */
    void studio (juce::AudioPluginInstance& plugin, Session& s)
    {
        prepare (plugin);
        if (! s.open())
            return;

        Session::pump (1500);   // the opening status check finds no service and changes nothing
        s.screenshot ("studio");

        const auto levels = playTone (plugin);
        std::cout << "personalised profile: L " << levels.left << " dB, R " << levels.right << " dB, input "
                  << levels.input << " dB, largest difference from the input " << levels.largestDifference << std::endl;
        check (levels.left > -60.0 && levels.right > -60.0, "both ears hear the tone");
        check (std::abs (levels.left - levels.right) > 1.0 && levels.left > levels.right, "the two ears differ, the near ear louder");
        check (levels.largestDifference > 0.05, "the tone is rendered, not passed through");

        s.click ("user-menu");
        s.screenshot ("user-menu");
        s.click ("play-tutorial");

        for (int k = 1; k <= 6; ++k)
        {
            const auto step = "replay-" + juce::String (k);
            s.screenshot ("tour-" + juce::String (k));
            s.click (step + "-ok");

            // Step 4's layout list, when still open, takes the first press for itself, here or in
            // the standalone road, as the timing falls in each.
            if (k == 4)
                s.click (step + "-ok", true);
        }

        Session::pump (500);
        s.screenshot ("studio-after-tour");

        if (const auto* last = s.find ("replay-6-ok"))
            check (! near (s.colourAt (last->probe), last->colour), "the tour has ended");
        if (const auto* header = s.find ("user-menu"))
            check (near (s.colourAt (header->probe), header->colour), "the studio shows as after the standalone's tour");
    }


    /** A status answer for the user: how many personalised profiles the service has made from
        photographs so far. */
    juce::String statusAnswer (int profilesRequested)
    {
        return R"({"json": {"status_code": 200, "return_code": 0, "user_hrtf_info": {"status_code": 401, "return_code": 1, "hrtf_requested": )"
             + juce::String (profilesRequested) + "}}}";
    }

    /** How many requests the service has had on a path, once it has had at least `atLeast`
        (waiting up to `timeoutMs` for them). */
    int waitForRequests (sonoveil::test::TestService& service, const juce::String& path, int atLeast, int timeoutMs)
    {
        int count = 0;
        Session::pumpUntil ([&] { return (count = service.getRequests (path).size()) >= atLeast; }, timeoutMs);
        return count;
    }

    /** A new user's whole road against the local service: the e-mail screen, an address, the
        PIN, the QR code (first too early, then with the photograph processed), the profile's
        download, the success page, the studio rendering the new personalised profile, and the
        tour to its end with a detour through its close button. The bundle's client was pointed
        at the service before the plug-in was made. */
    void newUser (juce::AudioPluginInstance& plugin, Session& s, sonoveil::test::TestService& service, const juce::File& files)
    {
        const juce::String user ("road@example.org"), pin ("K7Q2ZM"), status ("/status-check/v1.0");
        const auto origin = service.getOrigin();

        service.setAnswers (status, statusAnswer (0));
        service.setAnswers ("/credential-generator/v1.0", R"({"json": {"status_code": 200, "return_code": 0}})");
        service.setAnswers ("/user-login/v1.0", R"({"json": {"status_code": 200, "return_code": 0}})");
        {
            const auto png = sonoveil::test::fakeQrCodePng();
            const auto file = files.getChildFile ("qr.png");
            check (! png.isEmpty() && file.replaceWithData (png.getData(), png.getSize()), "QR picture written");
            service.setAnswers ("/qr-code-generator/v1.0", R"({"json": {"status_code": 200, "return_code": 0, "qr_image_url": ")" + origin + "/files/qr.png\"}}");
            service.setAnswers ("/files/qr.png", "{\"file\": " + juce::JSON::toString (file.getFullPathName()) + "}");
        }
        service.setAnswers ("/pull-client/v1.1", R"({"json": {"status_code": 200, "return_code": 0, "urls": [{"hrtf_id": "road-profile-1", "hrtf_url": ")"
                                                 + origin + R"(/files/profile", "img_id": "img_1"}]}})");
        // Debian's test HRTF (libmysofa1) stands in for the profile made from the photograph.
        service.setAnswers ("/files/profile", R"({"file": "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa"})");

        prepare (plugin);
        if (! s.open())
            return;

        const auto before = playTone (plugin);
        std::cout << "new user, no profile: L " << before.left << " dB, R " << before.right << " dB, largest difference from the input "
                  << before.largestDifference << std::endl;
        check (before.right < -100.0 && before.largestDifference < 1.0e-4, "without a profile the input passes through");

        // The software check of a first start keeps the field disabled until it has its answer.
        if (! s.waitUntilShown ("email-field", 10000))
            return;
        s.screenshot ("email-screen");
        s.click ("email-field");
        s.display.type (user.toStdString());
        Session::pump (300);
        s.screenshot ("email-entered");
        s.click ("begin");
        check (waitForRequests (service, "/credential-generator/v1.0", 1, 10000) == 1, "Begin asks the service for a PIN once");
        if (! s.waitUntilShown ("pin-field", 10000))
            return;
        s.screenshot ("pin-screen");

        s.click ("pin-field");
        s.display.type (pin.toStdString());
        Session::pump (300);
        s.screenshot ("pin-entered");
        s.click ("next");
        check (waitForRequests (service, "/user-login/v1.0", 1, 10000) == 1, "Next signs in once");
        const auto login = service.getRequests ("/user-login/v1.0");
        check (login.size() == 1 && login[0]["body"].toString().contains (pin) && login[0]["body"].toString().contains (user),
               "the sign-in carries the address and the PIN typed");
        check (waitForRequests (service, "/files/qr.png", 1, 10000) >= 1, "the QR picture is fetched");
        if (! s.waitUntilShown ("done-too-early", 10000))
            return;
        s.screenshot ("qr-screen");

        // Nothing yet from the phone: the screen stays.
        const auto checksBefore = service.getRequests (status).size();
        s.click ("done-too-early");
        check (waitForRequests (service, status, checksBefore + 1, 10000) > checksBefore, "Done asks the service for the status");
        Session::pump (1000);
        check (service.getRequests ("/pull-client/v1.1").isEmpty(), "nothing is downloaded before the photograph is processed");
        s.screenshot ("qr-no-activity");

        // The photograph has arrived and the service has made the profile from it.
        service.setAnswers (status, statusAnswer (1));
        if (! s.waitUntilShown ("done", 10000))
            return;
        s.click ("done");
        check (waitForRequests (service, "/pull-client/v1.1", 1, 10000) >= 1, "the processed photograph's profile is asked for");
        s.screenshot ("download");
        check (waitForRequests (service, "/files/profile", 1, 15000) == 1, "the profile is downloaded once");
        if (! s.waitUntilShown ("get-started", 15000))
            return;
        s.screenshot ("success");

        s.click ("get-started");
        s.screenshot ("studio-opens");

        // The status check that follows the sign-in recalls the profile and starts the tour.
        if (! s.waitUntilShown ("tour-1-ok", 15000))
            return;

        const auto levels = playTone (plugin);
        std::cout << "new user's personalised profile: L " << levels.left << " dB, R " << levels.right << " dB, input "
                  << levels.input << " dB, largest difference from the input " << levels.largestDifference << std::endl;
        check (levels.left > -60.0 && levels.right > -60.0, "both ears hear the tone");
        check (std::abs (levels.left - levels.right) > 1.0 && levels.left > levels.right, "the two ears differ, the near ear louder");
        check (levels.largestDifference > 0.05, "the tone is rendered, not passed through");

        for (int k = 1; k <= 6; ++k)
        {
            const auto step = "tour-" + juce::String (k);
            s.waitUntilShown (step + "-ok", 3000);
            s.screenshot (step);

            if (k == 3)
            {
                s.click (step + "-close");
                s.waitUntilShown ("tour-continue", 3000);
                s.screenshot ("tour-skip-or-continue");
                s.click ("tour-continue");
                s.waitUntilShown (step + "-ok", 3000);
            }

            s.click (step + "-ok");

            // Step 4's layout list, when still open, takes the first press for itself, here or in
            // the standalone road, as the timing falls in each.
            if (k == 4)
                s.click (step + "-ok", true);
        }

        Session::pump (500);
        s.screenshot ("studio-after-tour");

        if (const auto* last = s.find ("tour-6-ok"))
            check (! near (s.colourAt (last->probe), last->colour), "the tour has ended");
        if (const auto* header = s.find ("user-menu"))
            check (near (s.colourAt (header->probe), header->colour), "the studio shows as after the standalone's tour");

        // Only the service's own paths were asked for, over https.
        juce::StringArray paths;
        for (const auto& request : service.getRequests())
        {
            paths.addIfNotAlreadyThere (request["path"].toString());
            check (request["scheme"].toString() == "https", "every request is https");
        }
        std::cout << "paths asked for: " << paths.joinIntoString (" ") << std::endl;
    }

    /** The hosting test's entry into the bundle's service settings: refused for anything but
        an https origin without a path and an authority file that exists, then pointed at the
        local service. Call before the plug-in is made. */
    bool pointBundleAtService (void* module, const sonoveil::test::TestService& service)
    {
        using SetOrigin = int (*) (const char*, const char*);
        const auto setOrigin = reinterpret_cast<SetOrigin> (dlsym (module, "sonoveil_setServiceOrigin"));
        check (setOrigin != nullptr, "the bundle exports its service-origin entry");
        if (setOrigin == nullptr)
            return false;

        const auto authority = service.getAuthorityFile().getFullPathName().toStdString();
        const auto https = service.getOrigin().toStdString();
        const auto plain = service.getPlainOrigin().toStdString();

        struct Case { std::string origin, authority; };
        const Case refused[] = {
            { plain, authority },                                  // plain http
            { "ftp://127.0.0.1:1", authority },
            { https + "/status-check", authority },                // a path
            { https + "?next=x", authority },
            { "https://", authority },                             // no host
            { https, authority + ".missing" },                     // an authority that is not there
            { https, "ca.pem" },                                   // a relative one
        };

        for (const auto& c : refused)
            check (setOrigin (c.origin.c_str(), c.authority.c_str()) == 0, "refused: " + juce::String (c.origin) + " with " + juce::String (c.authority));
        check (setOrigin (nullptr, authority.c_str()) == 0, "refused: no origin");

        const auto taken = setOrigin (https.c_str(), authority.c_str()) == 1;
        check (taken, "the local service's origin and authority are taken");
        return taken;
    }

    int run (juce::AudioPluginInstance& plugin, const juce::String& part, const juce::File& shots, const juce::File& clickFile,
             sonoveil::test::TestService* service)
    {
        const auto clicks = juce::JSON::parse (clickFile);
        check (clicks.isArray(), "the standalone road's clicks read from " + clickFile.getFullPathName());
        check (shots.createDirectory(), "folder for the pictures");

        {
            Session session (plugin, shots, part, clicks);
            check (session.display.canSendInput(), "the display takes synthetic input (XTEST)");

            if (part == "first-start")
                firstStart (plugin, session);
            else if (part == "studio")
                studio (plugin, session);
            else if (part == "new-user" && service != nullptr)
                newUser (plugin, session, *service, shots.getParentDirectory());
            else
                check (false, "known part: " + part);
        }

        plugin.releaseResources();
        std::cout << (failures == 0 ? "PASSED" : "FAILED") << std::endl;
        return failures == 0 ? 0 : 1;
    }
}
}

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    XSetErrorHandler (ignoreXError);

    if (argc < 2)
    {
        std::cout << "usage: sonoveil_vst3_host <plug-in module inside the .vst3 bundle>\n"
                     "       sonoveil_vst3_host <module> --road first-start|new-user|studio <pictures folder> <clicks.json>" << std::endl;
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

    // The road's new user signs in with the local service: the bundle's client must point at
    // it before the plug-in is made. The host's own handle keeps the module, and with it those
    // settings, loaded for the rest of the run.
    const auto road = argc >= 6 && juce::String (argv[2]) == "--road";
    std::unique_ptr<sonoveil::test::TestService> service;
    if (road && juce::String (argv[3]) == "new-user")
    {
        service = std::make_unique<sonoveil::test::TestService>();
        check (service->isRunning(), "the local test service runs");
        auto* module = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);
        check (module != nullptr, juce::String ("the module loads: ") + (module == nullptr ? dlerror() : ""));
        if (! service->isRunning() || module == nullptr || ! road::pointBundleAtService (module, *service))
            return 1;
    }

    juce::String error;
    auto plugin = format.createInstanceFromDescription (description, 48000.0, 512, error);
    check (plugin != nullptr, "instance created: " + error);
    if (plugin == nullptr)
        return 1;

    // sonoveil_vst3_host <module> --road <part> <pictures folder> <clicks.json>
    if (road)
    {
        const auto result = road::run (*plugin, argv[3], juce::File (juce::String (argv[4])), juce::File (juce::String (argv[5])), service.get());
        plugin.reset();
        return result;
    }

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
