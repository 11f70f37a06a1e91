#pragma once

#include "Catalogue.h"

#include <cstdint>
#include <vector>

namespace sonoveil::assetgen
{
    /** The complete WAV image of one response set at one stored rate: 32-bit float samples in
        the fixed chunk layout RIFF, fmt, fact, PEAK, data. The same set and rate always give the
        same bytes. */
    std::vector<std::uint8_t> makeResponseImage (const ResponseSet& set, int sampleRate, int numFrames);
}
