#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A two-channel buffer filled from a WAV image in memory (an impulse response handed out by
    the asset library or a downloaded EQ library), read without copying the image.

    The buffer always holds 2 channels x `length` frames: with `stereo` the image's two channels
    (a mono image fills both), otherwise the image's first channel in both. Frames beyond the
    image's end, a missing image and bytes that are not a readable WAV image all give silence;
    construction never fails. Allocates: call it where a response is being loaded. */
class StereoSource : public juce::AudioBuffer<float>
{
public:
    StereoSource (const char* image, int bytes, int length, bool stereo);
};
