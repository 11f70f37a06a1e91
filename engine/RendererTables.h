#pragma once

#include "engine/SonoveilLayouts.h"

#include <array>

/** The captured room as the renderer reproduces it: which direction, loudspeaker response,
    gain, delay and room response each loudspeaker strip takes, and the strip and position gain
    of each renderer slot. The layouts themselves (their loudspeakers, families and channel
    orders) are the engine's one vocabulary in SonoveilLayouts.h.

    Renderer slots 0 to 7 are L, R, C, LFE, Ls, Rs, Lrs, Rrs; 8 to 13 are the renderer's own
    height positions in pairs (front, middle, rear), which is the order of the fourteen-channel
    list of `sonoveil::getChannelOrderForLayout`; 14 and 15 are never rendered. Slot 3 is the
    LFE; every other slot s is rendered by strip s (s < 3) or s - 1 (s > 3).

    Constant tables only: safe on every thread. */
namespace RendererTables
{
    /** One loudspeaker of the captured room. Azimuth and elevation in degrees, SOFA convention
        (positive azimuth to the left); response ids are the asset library's impulse-response ids. */
    struct Loudspeaker
    {
        int slot;
        float azimuthDegrees;
        float elevationDegrees;
        int speakerResponseId;
        float speakerGainDb;
        float delaySeconds;
        int roomResponseId;
    };

    inline constexpr int numRoomLoudspeakers = 13;
    inline constexpr int lfeSlot = sonoveil::slotLFE;
    inline constexpr int maxRenderedSpeakers = 14;
    inline constexpr int numSlots = sonoveil::numSpeakerSlots;

    /** Room 0, in strip order. The rear pair is asymmetric (165 degrees left, -150 right), and so
        are its room responses. */
    inline constexpr std::array<Loudspeaker, numRoomLoudspeakers> capturedRoom { {
        {  0,   30.0f,  0.0f, 16, 1.5f, 0.003f,  8 },   // L
        {  1,  -30.0f,  0.0f, 16, 1.5f, 0.003f,  2 },   // R
        {  2,    0.0f,  0.0f, 16, 1.0f, 0.003f,  1 },   // C
        {  4,  120.0f,  0.0f, 14, 0.0f, 0.0f,   11 },   // Ls
        {  5, -120.0f,  0.0f, 14, 0.0f, 0.0f,    5 },   // Rs
        {  6,  165.0f,  0.0f, 15, 0.0f, 0.0f,   13 },   // Lrs
        {  7, -150.0f,  0.0f, 15, 0.0f, 0.0f,    6 },   // Rrs
        {  8,   45.0f, 30.0f, 14, 3.0f, 0.002f,  9 },   // front height left
        {  9,  -45.0f, 30.0f, 14, 3.0f, 0.002f,  3 },   // front height right
        { 10,  115.0f, 30.0f, 14, 0.0f, 0.0f,   10 },   // middle height left
        { 11, -115.0f, 30.0f, 14, 0.0f, 0.0f,    4 },   // middle height right
        { 12,  150.0f, 20.0f, 14, 0.0f, 0.0f,   12 },   // rear height left
        { 13, -150.0f, 20.0f, 14, 0.0f, 0.0f,    7 },   // rear height right
    } };

    /** The overall room EQ's response id. */
    inline constexpr int overallRoomEqId = 17;

    /** The strip that renders a slot, or -1 for the LFE and slots outside 0 to 15. */
    constexpr int stripForSlot (int slot) noexcept
    {
        if (slot < 0 || slot >= numSlots || slot == lfeSlot)
            return -1;

        return slot < lfeSlot ? slot : slot - 1;
    }

    /** Gain of a strip's output in the summed pair (not in the stereo layout): +3 dB for L and
        R, +1.5 dB for C, +6 dB for the side pair and +3 dB for every later position. */
    inline float positionGain (int strip) noexcept
    {
        if (strip <= 1) return 1.4125376f;  // 10^0.15
        if (strip == 2) return 1.1885022f;  // 10^0.075
        if (strip <= 4) return 1.9952623f;  // 10^0.3
        return 1.4125376f;
    }
}
