#pragma once

#include <cstddef>

namespace sonoveil
{
/** A judgement that has not ended by this many times its time limit, on the wall clock, is
    broken off: see isSofaDataSafeToRead. */
constexpr int sofaProbeBoundFactor = 10;

/** Judges HRTF profile bytes before any reader of this process sees them. The SOFA library
    crashes, over-reads and hangs on crafted HDF5 data, so the bytes are first read in a
    short-lived child process; only bytes the child read whole pass. A verdict is remembered for
    the rest of the run by the bytes' digest, so each profile is judged once; a refusal is also
    kept in the program folder, so a stored profile that hangs the reader costs one time limit
    once, not one every start.

    The time limit counts the child's own processor time: a reader that spends it without an
    answer is caught in a loop and refused. A busy machine therefore makes a verdict later, never
    different. A child that has not ended by the bound (`sofaProbeBoundFactor` times the limit,
    on the wall clock: 30 s for the default 3 s) neither ran nor ended, as when it is stopped or
    the machine gives it next to nothing: that call is false, and nothing is remembered or kept.

    What this costs a caller: a readable profile takes the processor time of one read (about
    0.1 s for a 1 MB set) however long the machine makes that; a looping profile its limit of
    processor time once; on a machine too busy to give the child its limit within the bound, a
    recall at start waits the bound and loads nothing for that start.

    Any thread but the audio thread; blocks for at most the bound (and a fork), also while
    another thread judges the same bytes. False for null or empty data and whenever the child
    could not be started. On a `juce::Thread` asked to exit, the wait ends within a few tens of
    milliseconds: false, and no verdict is remembered. */
bool isSofaDataSafeToRead (const void* data, size_t numBytes, int timeLimitMilliseconds);

/** The same with the process's time limit (see setSofaProbeTimeLimit). */
bool isSofaDataSafeToRead (const void* data, size_t numBytes);

/** Sets the time limit of the judgements that name none: 3 s of processor time unless set,
    where a valid profile reads in well under a second. A fuzz run, where hanging inputs come by the hundred,
    sets a shorter one. Any thread. */
void setSofaProbeTimeLimit (int milliseconds);

/** Whether refusals are kept in the program folder for later runs (the default); a fuzz run,
    whose inputs are no user's profiles, keeps them for its own run only. Any thread. */
void setSofaProbeKeepsRefusals (bool shouldKeep);
} // namespace sonoveil
