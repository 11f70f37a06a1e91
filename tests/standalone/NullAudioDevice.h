/*
 * Fake audio hardware for device-manager tests. NullAudioDeviceType lists a fixed set of input and
 * output names, createDevice builds a NullAudioDevice for a chosen pair, and the device's channel
 * counts come from those names. Nothing runs on its own: after the device manager opens and starts
 * the device, a test drives the started callback one block at a time with deliverBlock and reads
 * what the callback wrote from outputs. Opening always succeeds and every latency reads zero.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

/** An audio device of the tests' own that plays nothing: a test opens it through the device
    manager like any device and then delivers blocks itself with `deliverBlock`. Input devices:
    the loop-back name (16 channels), "Mono Input" (1) and "Wide Input" (24); output devices:
    "Null Output" (2), "Mono Output" (1) and "Wide Output" (4). */
class NullAudioDevice final : public juce::AudioIODevice
{
public:
    // Any other non-empty name, the loop-back name and "Other Input" among them, has 16 channels;
    // an empty name, meaning no device on that side, has none.
    static int channelsFor (const juce::String& deviceName)
    {
        if (deviceName == "Mono Input" || deviceName == "Mono Output") return 1;
        if (deviceName == "Wide Input")                                return 24;
        if (deviceName == "Wide Output")                               return 4;
        if (deviceName == "Null Output")                               return 2;
        return deviceName.isEmpty() ? 0 : 16;
    }

    // The device takes the output's name, or the input's name when there is no output.
    NullAudioDevice (const juce::String& outputName, const juce::String& inputName)
        : juce::AudioIODevice (outputName.isNotEmpty() ? outputName : inputName, "Null"),
          outputDeviceName (outputName), inputDeviceName (inputName)
    {
    }

    // Closing stops the device first, so a callback that is still attached is told it stopped.
    ~NullAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return names ("out", channelsFor (outputDeviceName)); }
    juce::StringArray getInputChannelNames() override  { return names ("in", channelsFor (inputDeviceName)); }
    juce::Array<double> getAvailableSampleRates() override { return { 22050.0, 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override    { return { 16, 256, 512 }; }
    int getDefaultBufferSize() override                      { return 512; }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double rate,
                       int bufferSize) override
    {
        activeInputs = inputChannels;
        // Requested channels beyond the device's count are dropped: asking "Mono Input" for
        // channels 0 to 15 leaves only channel 0. A rate or size of zero or less falls back to
        // 48000 Hz or 512 samples, and the request is not checked against the lists above.
        activeInputs.setRange (channelsFor (inputDeviceName), 256, false);
        activeOutputs = outputChannels;
        activeOutputs.setRange (channelsFor (outputDeviceName), 256, false);
        sampleRate = rate > 0 ? rate : 48000.0;
        blockSize = bufferSize > 0 ? bufferSize : 512;
        opened = true;
        return {};
    }

    void close() override { stop(); opened = false; }
    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback == nullptr || callback != nullptr)
            return;

        // The callback is told the device is starting before it is stored, so deliverBlock cannot
        // reach it until it has been prepared; a second start while one is attached is ignored.
        newCallback->audioDeviceAboutToStart (this);
        callback = newCallback;
    }

    void stop() override
    {
        // The callback is cleared before it is told, so a second stop, such as the one from close,
        // does nothing.
        if (auto* old = std::exchange (callback, nullptr))
            old->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    /** Delivers one block of n samples: input channel c (of the active ones) holds
        `inputValue (c, i)`; the outputs are left in `outputs`. */
    void deliverBlock (int n, const std::function<float (int channel, int sample)>& inputValue)
    {
        // Only the count of active channels matters: the callback gets them packed, so input c is
        // the c-th active channel, not device channel c.
        const int numIn = activeInputs.countNumberOfSetBits();
        const int numOut = activeOutputs.countNumberOfSetBits();
        // Each buffer keeps at least one channel even when none is active; the callback is still
        // given the true counts, which may be zero.
        inputs.setSize (juce::jmax (1, numIn), n);
        outputs.setSize (juce::jmax (1, numOut), n);
        outputs.clear();

        for (int c = 0; c < numIn; ++c)
            for (int i = 0; i < n; ++i)
                inputs.setSample (c, i, inputValue (c, i));

        // Junk in the outputs shows any channel that the callback forgot to write.
        for (int c = 0; c < numOut; ++c)
            juce::FloatVectorOperations::fill (outputs.getWritePointer (c), 99.0f, n);

        // With no callback started, the outputs keep the fill value of 99.
        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext (inputs.getArrayOfReadPointers(), numIn,
                                                        outputs.getArrayOfWritePointers(), numOut, n, {});
    }

    juce::AudioBuffer<float> inputs, outputs;
    const juce::String outputDeviceName, inputDeviceName;

private:
    static juce::StringArray names (const juce::String& prefix, int count)
    {
        juce::StringArray result;

        for (int i = 0; i < count; ++i)
            result.add (prefix + juce::String (i + 1));

        return result;
    }

    juce::AudioIODeviceCallback* callback = nullptr;
    juce::BigInteger activeInputs, activeOutputs;
    double sampleRate = 48000.0;
    int blockSize = 512;
    bool opened = false;
};

/** The device type that offers the null devices; `offerLoopBack` false leaves the loop-back
    device out, as on a machine without it. */
class NullAudioDeviceType final : public juce::AudioIODeviceType
{
public:
    explicit NullAudioDeviceType (bool offerLoopBack = true)
        : juce::AudioIODeviceType ("Null"), loopBack (offerLoopBack) {}

    void scanForDevices() override {}

    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        if (! wantInputNames)
            return { "Null Output", "Mono Output", "Wide Output" };

        // When offered, the loop-back name goes in at index 1 and moves the later inputs down one:
        // "Mono Input" is index 1 without it and 2 with it. Index 0, the default, stays "Other
        // Input".
        juce::StringArray inputs { "Other Input", "Mono Input", "Wide Input" };

        if (loopBack)
            inputs.insert (1, "Halvern Audio Bridge");

        return inputs;
    }

    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        // A device of another class gives -1, and so does a name missing from the current list,
        // such as the loop-back input when this type does not offer it.
        auto* null = dynamic_cast<NullAudioDevice*> (device);
        return null == nullptr ? -1 : getDeviceNames (asInput).indexOf (asInput ? null->inputDeviceName : null->outputDeviceName);
    }

    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override
    {
        // The caller owns the returned device.
        return new NullAudioDevice (outputDeviceName, inputDeviceName);
    }

private:
    bool loopBack;
};
