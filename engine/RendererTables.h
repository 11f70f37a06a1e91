#pragma once

#include <array>

/** The captured room as the renderer reproduces it: which direction, loudspeaker response,
    gain, delay and room response each loudspeaker strip takes, how many loudspeakers each
    layout has, and in which order each layout's host channels reach the renderer's slots.

    Renderer slots 0 to 7 are L, R, C, LFE, Ls, Rs, Lrs, Rrs; 8 to 13 are the renderer's own
    height positions in pairs (front, middle, rear); 14 and 15 are never rendered. Slot 3 is the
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
    inline constexpr int lfeSlot = 3;
    inline constexpr int maxRenderedSpeakers = 14;
    inline constexpr int numSlots = 16;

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

    /** Loudspeakers of a "surroundLayout" value (15, the custom layout, is the caller's). */
    constexpr int layoutSpeakerCount (int layout) noexcept
    {
        if (layout >= 1 && layout <= 3)   return 6;
        if (layout >= 4 && layout <= 7)   return 8;
        if (layout >= 8 && layout <= 11)  return 10;
        if (layout == 12 || layout == 13) return 12;
        if (layout == 14)                 return 14;
        if (layout == 16)                 return 16;
        return 2;
    }

    /** The layout family (its SMPTE item) of an input layout option, used when a custom order
        is replaced by its family's fixed order. */
    constexpr int layoutFamily (int inputLayoutOption) noexcept
    {
        if (inputLayoutOption >= 1 && inputLayoutOption <= 3)   return 3;
        if (inputLayoutOption >= 4 && inputLayoutOption <= 7)   return 7;
        if (inputLayoutOption >= 8 && inputLayoutOption <= 11)  return 11;
        if (inputLayoutOption == 12 || inputLayoutOption == 13) return 13;
        if (inputLayoutOption == 14 || inputLayoutOption == 16) return 14;
        return 0;
    }

    using ChannelOrder = std::array<int, numSlots>;

    namespace detail
    {
        inline constexpr ChannelOrder identity         { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
        inline constexpr ChannelOrder logic51          { 0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
        inline constexpr ChannelOrder film51           { 0, 2, 1, 4, 5, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
        inline constexpr ChannelOrder logic71          { 0, 1, 6, 7, 4, 5, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15 };
        inline constexpr ChannelOrder film71           { 0, 2, 1, 4, 5, 6, 7, 3, 8, 9, 10, 11, 12, 13, 14, 15 };
        inline constexpr ChannelOrder logic712Middle   { 0, 1, 6, 7, 4, 5, 2, 3, 10, 11, 8, 9, 12, 13, 14, 15 };
        inline constexpr ChannelOrder film712Middle    { 0, 2, 1, 4, 5, 6, 7, 3, 10, 11, 8, 9, 12, 13, 14, 15 };
        inline constexpr ChannelOrder smpte712Middle   { 0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 8, 9, 12, 13, 14, 15 };
        inline constexpr ChannelOrder logic714Rear     { 0, 1, 6, 7, 4, 5, 2, 3, 8, 9, 12, 13, 10, 11, 14, 15 };
        inline constexpr ChannelOrder smpte714Rear     { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15 };
    }

    /** Host channel -> renderer slot for a layout and the renderer's speaker count (the input
        channel count capped at 14). With 14 speakers the 7.1.2 heights move to the middle
        height positions and the second 7.1.4 height pair to the rear ones. */
    constexpr const ChannelOrder& channelOrder (int layout, int speakerCount) noexcept
    {
        const bool full = speakerCount == maxRenderedSpeakers;

        switch (layout)
        {
            case 1:  return detail::logic51;
            case 2:  return detail::film51;
            case 4:  return detail::logic71;
            case 5:  return detail::film71;
            case 8:  return full ? detail::logic712Middle : detail::logic71;
            case 9:  return full ? detail::film712Middle : detail::film71;
            case 10:
            case 11: return full ? detail::smpte712Middle : detail::identity;
            case 12: return full ? detail::logic714Rear : detail::logic71;
            case 13: return full ? detail::smpte714Rear : detail::identity;
            default: return detail::identity;
        }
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
