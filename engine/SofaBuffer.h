#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_cryptography/juce_cryptography.h>

#include <vector>

/** The HRTF set in use: the head-related impulse responses of one SOFA (AES69) file, with the
    optional clear-field and minimum-phase variants, and one HRIR pair per speaker strip picked
    for that strip's loudspeaker direction.

    Every set is taken to be HRIRs at 44100 Hz, whatever the file says; the taps are kept as the
    file has them.

    Loading replaces the whole set, sized to the file read, or nothing: a file that cannot be read,
    or whose dimensions disagree with its arrays, returns false and leaves the previous set, its
    flags and the load buffers untouched. Loads allocate and belong off the audio thread (or to a
    caller that has suspended processing); selection (`setPosition`) copies into buffers that a
    load has already sized, so it can run on the audio thread. No call is thread-safe against
    another. */
class SofaBuffer
{
public:
    /** A loudspeaker direction in degrees, SOFA convention (positive azimuth to the left). */
    struct Position
    {
        float azimuth = 0.0f;
        float elevation = 0.0f;
    };

    /** Starts with 11 silent measurements of 200 taps, and one load buffer per speaker strip:
        2 for a channel count below 3, else the channel count minus the LFE. */
    explicit SofaBuffer (int numChannels);

    /** Reads a plain SOFA file given by its absolute path; false when it is missing or
        unreadable, and for everything `loadSofaData` refuses. */
    bool loadSofaFile (const juce::String& path);

    /** Reads a SOFA file held in memory: false for bytes that are not a whole HDF5 file (a cut
        file included), a set without measurements, taps or two receivers, and a set whose
        arrays do not match its dimensions (M x R x N responses per set, M x 3 positions, one
        set of responses per "Data.CFlist" entry). */
    bool loadSofaData (const void* data, size_t numBytes);

    /** Reads a profile file of the program folder: deciphered with `key` in memory (no clear
        text reaches the disk), then read like `loadSofaData`. False for a missing, empty or
        unreadable file and for one that does not decipher with `key`. */
    bool loadEncipheredSofaFile (const juce::File& file, const juce::BlowFish& key);

    /** Fills load buffer j for position j (as far as both go): with clear-field variant
        `clearFieldOption` - 1 when the option is at least 1 and the set holds that many
        variants, else with the plain HRIRs; the minimum-phase arrays when asked for and present.
        Load buffers beyond the positions keep what they hold. */
    void setPosition (const std::vector<Position>& positions, int clearFieldOption, bool minimumPhase);

    /** The plain (or minimum-phase) HRIR pair measured nearest to the direction: left ear into
        channel 0, right ear into channel 1, resized to 2 x taps. Left unchanged when the set
        has no such data. */
    void fillLoadBufferWithDataIR (juce::AudioBuffer<float>& buffer, float azimuth, float elevation,
                                   bool minimumPhase) const;

    /** Like fillLoadBufferWithDataIR from clear-field variant `variant` (0-based). */
    void fillLoadBufferWithDataCFIR (juce::AudioBuffer<float>& buffer, float azimuth, float elevation,
                                     int variant, bool minimumPhase) const;

    /** Index of the measurement nearest to the direction: smallest squared difference of
        azimuth and elevation in degrees, azimuths above 180 taken 360 lower on both sides, the
        first in file order on a tie; 0 when the set has no positions. */
    int findNearestMeasurement (float azimuth, float elevation) const noexcept;

    int getNumMeasurements() const noexcept { return measurements; }
    int getNumTaps() const noexcept { return taps; }
    int getNumReceivers() const noexcept { return receivers; }
    bool hasClearField() const noexcept { return clearField; }
    bool hasMinimumPhase() const noexcept { return minimumPhaseData; }

    /** The number of clear-field variants of the set; 0 without clear-field data. */
    int getNumClearFieldVariants() const noexcept;

    const std::vector<float>& getPlainHrirs() const noexcept { return plainHrirs; }
    const std::vector<float>& getMinimumPhaseHrirs() const noexcept { return minimumPhaseHrirs; }
    const std::vector<float>& getSourcePositions() const noexcept { return sourcePositions; }
    const std::vector<float>& getClearFieldHrirs() const noexcept { return clearFieldHrirs; }
    const std::vector<float>& getMinimumPhaseClearFieldHrirs() const noexcept { return minimumPhaseClearFieldHrirs; }

    /** One HRIR pair per speaker strip, in strip order. */
    int getNumLoadBuffers() const noexcept { return static_cast<int> (loadBuffers.size()); }
    const juce::AudioBuffer<float>& getLoadBuffer (int strip) const { return loadBuffers[static_cast<size_t> (strip)]; }

private:
    void fillFrom (juce::AudioBuffer<float>& buffer, const std::vector<float>& source, size_t offset) const;

    int measurements = 11;
    int taps = 200;
    int receivers = 2;
    std::vector<float> plainHrirs;
    std::vector<float> minimumPhaseHrirs;
    std::vector<float> sourcePositions;
    std::vector<float> clearFieldHrirs;
    std::vector<float> minimumPhaseClearFieldHrirs;
    std::vector<float> clearFieldList;
    bool clearField = false;
    bool minimumPhaseData = false;
    std::vector<juce::AudioBuffer<float>> loadBuffers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SofaBuffer)
};
