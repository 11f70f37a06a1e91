#pragma once

#include "engine/SonoveilAudioProcessor.h"

#include <chrono>
#include <thread>

namespace sonoveil::test
{
    /** Runs blocks of silence through a prepared processor until every response its parameters
        asked for is built and in use: the loader thread makes them, on a busy machine long after
        the first blocks, and its queue stays idle once it is done. False when it never settled
        (a guard against a loader that hangs, not a measure of time). */
    inline bool settleRenderer (SonoveilAudioProcessor& processor, int channels, int blockSize)
    {
        juce::AudioBuffer<float> block (channels, blockSize);
        juce::MidiBuffer midi;
        auto& renderer = processor.renderer;
        int idle = 0;

        for (int b = 0; b < 60000 && idle < 40; ++b)
        {
            block.clear();
            processor.processBlock (block, midi);
            idle = renderer.hasRequestedLoads() || ! renderer.convolutionQueue.isIdle() ? 0 : idle + 1;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));   // leaves the loader the processor
        }

        return idle >= 40;
    }
}
