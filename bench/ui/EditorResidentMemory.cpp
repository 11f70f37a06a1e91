// Resident memory of one plug-in instance at 48 kHz with its editor on the studio screen: a
// signed-in user's processor, prepared and playing silence at the pace of audio on a thread of
// its own, first without an editor, then with the editor in a window. Run under a display:
// `xvfb-run -a build/bench/ui/ui_resident_memory_bench`. Output, from /proc/self/status:
//   baseline   the process before the instance
//   instance   with the instance, past its first loads, no editor (target 60 MB)
//   studio     with the editor's studio screen drawn (target 120 MB)

#include "EditorBenchSupport.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
    using namespace sonoveil::bench;

    constexpr double instanceTargetMb = 60.0;
    constexpr double studioTargetMb = 120.0;

    /** Silence through the processor in blocks of 512 every 10 ms, as a host's audio thread would. */
    class AudioThread
    {
    public:
        explicit AudioThread (juce::AudioProcessor& p) : processor (p)
        {
            thread = std::thread ([this]
            {
                juce::AudioBuffer<float> buffer (16, 512);
                juce::MidiBuffer midi;

                while (! stopping)
                {
                    buffer.clear();
                    processor.processBlock (buffer, midi);
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));
                }
            });
        }

        ~AudioThread()
        {
            stopping = true;
            thread.join();
        }

    private:
        juce::AudioProcessor& processor;
        std::atomic<bool> stopping { false };
        std::thread thread;
    };
}

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const EditorBenchSetUp setUp;
    reportResident ("baseline");

    auto processor = std::make_unique<SonoveilAudioProcessor> (16);
    EditorBenchSetUp::storeSignedInUser (*processor);
    processor->prepareToPlay (48000.0, 512);

    {
        const AudioThread audio (*processor);

        runMessageLoop (3000);   // the loads swap in
        reportResident ("instance", instanceTargetMb);

        auto window = std::make_unique<EditorWindow> (*processor);
        runMessageLoop (4000);   // the editor recalls the user's profile and draws the studio
        reportResident ("studio", studioTargetMb);
    }

    processor->releaseResources();
    return 0;
}
