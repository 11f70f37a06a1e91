#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

/** Serves host blocks of any size up to the prepared size P by rendering whole blocks of P.

    The FIFO is primed with P - 1 samples of silence, so every host block finds enough rendered
    output whatever sequence of sizes the host sends (with T samples received so far, T mod P is
    at most P - 1): the output is the rendered signal delayed by exactly `getLatencySamples()`,
    and no block is ever dropped. That delay is constant, so whoever uses it must include it in
    the latency it reports. The processor no longer does: the renderer takes any block length up
    to its prepared size with no delay. It is kept for a stage that needs fixed blocks.

    `prepare` allocates (message thread); `process` and `reset` never do (audio thread, or with
    processing stopped). */
class VariableBlockSizeHelper
{
public:
    static constexpr int capacity = 16384;

    explicit VariableBlockSizeHelper (int numChannels)
        : channelCount (numChannels),
          inputFifo (numChannels, capacity),
          renderBuffer (numChannels, capacity),
          outputFifo (2, capacity)
    {
        reset();
    }

    /** Sets the prepared size (1 to capacity / 2; anything else disables the FIFO) and primes. */
    void prepare (int newPreparedSize) noexcept
    {
        preparedSize = (newPreparedSize > 0 && newPreparedSize <= capacity / 2) ? newPreparedSize : 0;
        reset();
    }

    /** Empties the FIFO and primes it with the constant delay's silence. */
    void reset() noexcept
    {
        inputFill = 0;
        inputFifo.clear();
        renderBuffer.clear();
        outputFifo.clear();
        outputFill = getLatencySamples();
    }

    /** The FIFO's constant delay in samples: P - 1, or 0 while unprepared. */
    int getLatencySamples() const noexcept { return preparedSize > 0 ? preparedSize - 1 : 0; }

    int getPreparedSize() const noexcept { return preparedSize; }

    /** Takes `numSamples` (at most the prepared size) from `buffer`, renders whole blocks of the
        prepared size with `render (renderBuffer, preparedSize)` and puts the delayed rendered
        pair back into channels 0 and 1; every other channel of `buffer` is cleared. */
    template <typename RenderFunction>
    void process (juce::AudioBuffer<float>& buffer, int numSamples, RenderFunction&& render) noexcept
    {
        const auto n = std::min (channelCount, buffer.getNumChannels());

        if (preparedSize <= 0 || numSamples <= 0 || numSamples > preparedSize || n <= 0)
            return;

        for (int ch = 0; ch < n; ++ch)
            inputFifo.copyFrom (ch, inputFill, buffer, ch, 0, numSamples);
        for (int ch = n; ch < channelCount; ++ch)
            inputFifo.clear (ch, inputFill, numSamples);
        inputFill += numSamples;

        if (inputFill >= preparedSize)
        {
            const auto remaining = inputFill - preparedSize;

            for (int ch = 0; ch < channelCount; ++ch)
            {
                renderBuffer.copyFrom (ch, 0, inputFifo, ch, 0, preparedSize);
                moveToFront (inputFifo, ch, preparedSize, remaining);
            }

            inputFill = remaining;
            render (renderBuffer, preparedSize);

            for (int ch = 0; ch < 2; ++ch)
            {
                if (ch < renderBuffer.getNumChannels())
                    outputFifo.copyFrom (ch, outputFill, renderBuffer, ch, 0, preparedSize);
                else
                    outputFifo.clear (ch, outputFill, preparedSize);
            }

            outputFill += preparedSize;
        }

        // The priming guarantees outputFill >= numSamples here.
        jassert (outputFill >= numSamples);
        const auto available = std::min (outputFill, numSamples);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            if (ch < 2)
            {
                buffer.copyFrom (ch, 0, outputFifo, ch, 0, available);
                if (available < numSamples)
                    buffer.clear (ch, available, numSamples - available);
            }
            else
            {
                buffer.clear (ch, 0, numSamples);
            }
        }

        for (int ch = 0; ch < 2; ++ch)
            moveToFront (outputFifo, ch, available, outputFill - available);
        outputFill -= available;
    }

    int getInputFill() const noexcept { return inputFill; }
    int getOutputFill() const noexcept { return outputFill; }

private:
    static void moveToFront (juce::AudioBuffer<float>& fifo, int channel, int from, int count) noexcept
    {
        if (count > 0)
        {
            auto* data = fifo.getWritePointer (channel);
            std::copy (data + from, data + from + count, data);
        }
    }

    const int channelCount;
    int preparedSize = 0;
    int inputFill = 0;
    int outputFill = 0;
    juce::AudioBuffer<float> inputFifo;
    juce::AudioBuffer<float> renderBuffer;
    juce::AudioBuffer<float> outputFifo;
};
