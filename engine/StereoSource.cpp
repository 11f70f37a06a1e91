/*
 * Decodes a WAV image from memory into the two-channel buffer, leaving silence whenever the image
 * is missing, unreadable or shorter than the buffer.
 */
#include "engine/StereoSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

StereoSource::StereoSource (const char* image, int bytes, int length, bool stereo)
    : juce::AudioBuffer<float> (2, juce::jmax (0, length))
{
    // Cleared first so that every early return below leaves a silent buffer of the full size.
    clear();

    if (image == nullptr || bytes <= 0 || getNumSamples() == 0)
        return;

    auto stream = std::make_unique<juce::MemoryInputStream> (image, (size_t) bytes, false);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));

    if (reader == nullptr || reader->numChannels < 1)
        return;

    const bool readBoth = stereo && reader->numChannels >= 2;

    // A failed read may have written part of the frames, so the buffer is cleared again.
    if (! reader->read (getArrayOfWritePointers(), readBoth ? 2 : 1, 0, getNumSamples()))
    {
        clear();
        return;
    }

    // Only one channel was read (a mono image, or stereo off), so channel 1 gets a copy of channel
    // 0.
    if (! readBoth)
        copyFrom (1, 0, *this, 0, 0, getNumSamples());
}
