#pragma once

// The asset library's whole interface: three C functions that hand out the built-in impulse
// responses (WAV images) and the interface pictures (PNG images and JUCE path streams) by number.
// Each returns a pointer to the first byte of one stored file and writes the file's length
// through `numBytes`, or returns null and writes nothing. The bytes are the library's constant
// data, valid while it stays loaded. The functions never allocate, lock or fail otherwise, and
// may be called from any thread, the audio thread included.

#ifdef __cplusplus
extern "C" {
#endif

/** The headphone-EQ response (stereo) of a built-in model index 0-35 at a sample rate; the rate
    picks one of the six stored copies, any other rate the 44100 Hz one. */
const void* getMinimumHeadphoneResource (int modelIndex, int sampleRate, int* numBytes);

/** The room (1-13, stereo), loudspeaker (14-16, mono) or overall-EQ (17, stereo) response of an
    impulse-response asset id at a sample rate, chosen as above. */
const void* getExternalAsset (int impulseResponseAssetId, int sampleRate, int* numBytes);

/** The PNG image or path stream of an image asset id 18-190; null for the ids without an image
    (151-154, 175-178). */
const void* getExternalAssetWithSize (int imageAssetId, int* numBytes);

#ifdef __cplusplus
}
#endif
