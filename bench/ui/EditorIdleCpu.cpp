// The interface's cost at rest: process CPU (user + system) and context switches while the editor
// sits untouched in a window on the display, with no audio running, as the standalone shows it
// before a device is chosen. Stretches of the same length (30 s unless the first argument gives
// other seconds):
//   studio     a signed-in user's studio screen, the window showing
//   minimised  the same window iconified by the user: the program asks for it, and the window
//              manager (played here, as Xvfb has none) marks the window iconic and unmaps it
//   unmapped   the same window restored, then unmapped by the window manager alone, as on a
//              switch to another workspace (not iconic)
//   hidden     the same window mapped again, then hidden by its owner (a host hiding the window that
//              holds the editor)
//   email      a new processor on an empty account store: the first screen asks for the e-mail
//   floor      an empty JUCE window of the same size and nothing else: what the toolkit and the
//              machine's load cost at rest, the least the others can reach; "floor hid" is the
//              same window hidden, the least the minimised, unmapped and hidden stretches can
//              reach
// Run under a display (xvfb-run). Output: one line per stretch with the share of one core, and
// the process's resident memory once the studio and the e-mail screen have been drawn.

#include "EditorBenchSupport.h"

#include <sys/resource.h>

#include <cstdio>
#include <memory>

namespace
{
    using namespace sonoveil::bench;

    constexpr double hiddenTargetPercent = 0.5;

    struct Usage
    {
        double cpuSeconds = 0.0;
        long contextSwitches = 0;
    };

    Usage processUsage()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
        return { seconds (usage.ru_utime) + seconds (usage.ru_stime), usage.ru_nvcsw + usage.ru_nivcsw };
    }

    void measure (const char* name, int seconds, double targetPercent = -1.0)
    {
        runMessageLoop (2000);   // what opening set off settles first

        const auto before = processUsage();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        runMessageLoop (seconds * 1000);
        const auto after = processUsage();
        const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

        const auto percent = 100.0 * (after.cpuSeconds - before.cpuSeconds) / elapsed;
        std::printf ("%-9s cpu %6.2f %% of a core   context switches %7.1f /s", name, percent,
                     (double) (after.contextSwitches - before.contextSwitches) / elapsed);

        if (targetPercent >= 0.0)
            std::printf ("   (target <= %.1f %%)", targetPercent);

        std::printf ("\n");
        std::fflush (stdout);
    }
}

int main (int argc, char** argv)
{
    const auto seconds = argc > 1 ? juce::jmax (1, std::atoi (argv[1])) : 30;

    // A window manager has made WM_STATE before any program starts, and JUCE looks it up only
    // when it starts; the bench plays the window manager's part in iconifying and unmapping
    // (Xvfb runs none).
    sonoveil::test::x11::prepareWindowManagerAtoms();
    sonoveil::test::x11::Display windowManager;

    const juce::ScopedJuceInitialiser_GUI juce;
    const EditorBenchSetUp setUp;

    {
        auto processor = std::make_unique<SonoveilAudioProcessor> (16);
        EditorBenchSetUp::storeSignedInUser (*processor);

        auto window = std::make_unique<EditorWindow> (*processor);
        measure ("studio", seconds);
        reportResident ("studio");   // not prepared: ui_resident_memory_bench has the figure at 48 kHz

        window->setMinimised (true);
        windowManager.setIconic (window->getWindowHandle(), true);
        measure ("minimised", seconds, hiddenTargetPercent);

        windowManager.setIconic (window->getWindowHandle(), false);
        runMessageLoop (1000);
        windowManager.setMapped (window->getWindowHandle(), false);
        measure ("unmapped", seconds, hiddenTargetPercent);

        windowManager.setMapped (window->getWindowHandle(), true);
        runMessageLoop (1000);
        window->setVisible (false);
        measure ("hidden", seconds, hiddenTargetPercent);

        window.reset();
        processor.reset();
    }

    setUp.forgetUsers();
    juce::Rectangle<int> editorBounds;

    {
        auto processor = std::make_unique<SonoveilAudioProcessor> (16);
        auto window = std::make_unique<EditorWindow> (*processor);
        measure ("email", seconds);
        reportResident ("email");
        editorBounds = window->getBounds();
    }

    {
        juce::DocumentWindow window ("Empty", juce::Colours::black, 0);
        window.setUsingNativeTitleBar (true);
        window.setBounds (editorBounds);
        window.setVisible (true);
        measure ("floor", seconds);
        window.setVisible (false);
        measure ("floor hid", seconds);
    }

    return 0;
}
