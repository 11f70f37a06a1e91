/*
 * Test helpers that build a 16-channel SonoveilAudioProcessor inside a scratch program folder,
 * either bare or with the generated asset library installed. They set parameters by plain value
 * through the host-notifying path and record the host parameter notifications that result. Both
 * fixtures clear the processor's four gate flags after prepareToPlay, so blocks reach the
 * renderer. makeNoise gives seeded, repeatable signals, and identical compares two buffers bit for
 * bit.
 */
#pragma once

#include "engine/SonoveilAudioProcessor.h"
#include "identity/SabrelAPI.h"
#include "identity/platform/DataFolder.h"

#include <MessageLoop.h>
#include <TestFolders.h>

#include <memory>
#include <vector>

namespace sonoveil::test
{
/** Records which parameters a processor reported to its host, in order. */
struct HostNotifications : public juce::AudioProcessorListener
{
    // Registers on construction and unregisters on destruction, so this listener must not outlive
    // the processor it refers to.
    explicit HostNotifications (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostNotifications() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        // The index is looked up in the processor's parameter list, and parameters without an ID
        // are not recorded. ids therefore holds only paramIDs, one entry per notification, with
        // duplicates kept so count can report repeats.
        if (auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
            ids.push_back (parameter->paramID);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    int count (const juce::String& id) const { return (int) std::count (ids.begin(), ids.end(), id); }

    juce::AudioProcessor& processor;
    std::vector<juce::String> ids;
};

/** A processor in a scratch program folder (no stored user, no asset library). */
struct ProcessorFixture
{
    // Declared before processor, so the scratch folder exists when the processor is built. Members
    // are destroyed in reverse order, so the folder also outlives the processor.
    ScopedProgramFolder folder;
    std::unique_ptr<SonoveilAudioProcessor> processor = std::make_unique<SonoveilAudioProcessor> (16);

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor->parameters.getParameter (id); }
    float plain (const juce::String& id) { return processor->parameters.getRawParameterValue (id)->load(); }

    void setPlain (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        // convertTo0to1 maps the plain value into the parameter's normalised range before the
        // host-notifying set, so listeners such as HostNotifications see the change.
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    /** Prepares and lifts the gates that an empty account store closes, so blocks are processed. */
    void prepareOpen (double rate = 48000.0, int blockSize = 512)
    {
        processor->prepareToPlay (rate, blockSize);
        openGates();
    }

    // Clears all four flags. prepareOpen calls this after prepareToPlay, so the cleared state is
    // what the following blocks see.
    void openGates()
    {
        processor->apiHelper.noUserStored = false;
        processor->profileRecallFailed = false;
        processor->presetsNotSaved = false;
        processor->hrtfMissing = false;
    }
};

/** A processor bound to the generated asset library in a scratch program folder; `prepare`
    lifts the gates of an empty account store, so that it renders. */
struct RenderingProcessor
{
    ScopedProgramFolder folder;
    // Initialised between folder and processor, so the library is copied into the scratch folder
    // before the processor is constructed. The result is kept for tests to assert.
    bool libraryInstalled = installAssetLibrary (juce::File (SONOVEIL_RENDERER_ASSET_LIBRARY));
    std::unique_ptr<SonoveilAudioProcessor> processor = std::make_unique<SonoveilAudioProcessor> (16);

    void prepare (double rate, int blockSize)
    {
        processor->prepareToPlay (rate, blockSize);
        processor->apiHelper.noUserStored = false;
        processor->profileRecallFailed = false;
        processor->presetsNotSaved = false;
        processor->hrtfMissing = false;
    }

    void setPlain (const juce::String& id, float value)
    {
        auto& parameter = *processor->parameters.getParameter (id);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
    }
};

inline juce::AudioBuffer<float> makeNoise (int channels, int samples, juce::uint32 seed, float level = 0.5f)
{
    juce::Random random ((juce::int64) seed);
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, level * (2.0f * random.nextFloat() - 1.0f));

    return buffer;
}

inline bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}
} // namespace sonoveil::test
