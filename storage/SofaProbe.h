#pragma once

#include <cstddef>

namespace sonoveil
{
/** Judges HRTF profile bytes before any reader of this process sees them. The SOFA library
    crashes, over-reads and hangs on crafted HDF5 data, so the bytes are first read in a
    short-lived child process with a time limit; only bytes the child read whole pass. A verdict
    is remembered for the rest of the run by the bytes' digest, so each profile is judged once;
    a refusal is also kept in the program folder, so a stored profile that hangs the reader
    costs one time limit once, not one every start. A child that reaches the limit without
    having had a quarter of it on the processor was kept waiting by a busy machine: that call
    is false, and nothing is remembered or kept.

    Any thread but the audio thread; blocks for at most `timeLimitMilliseconds` (and a fork),
    also while another thread judges the same bytes. False for null or empty data and whenever
    the child could not be started. On a `juce::Thread` asked to exit, the wait ends within a few
    tens of milliseconds: false, and no verdict is remembered. */
bool isSofaDataSafeToRead (const void* data, size_t numBytes, int timeLimitMilliseconds);

/** The same with the process's time limit (see setSofaProbeTimeLimit). */
bool isSofaDataSafeToRead (const void* data, size_t numBytes);

/** Sets the time limit of the judgements that name none: 3 s unless set, where a valid
    profile reads in well under a second. A fuzz run, where hanging inputs come by the hundred,
    sets a shorter one. Any thread. */
void setSofaProbeTimeLimit (int milliseconds);

/** Whether refusals are kept in the program folder for later runs (the default); a fuzz run,
    whose inputs are no user's profiles, keeps them for its own run only. Any thread. */
void setSofaProbeKeepsRefusals (bool shouldKeep);
} // namespace sonoveil
