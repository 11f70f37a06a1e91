#pragma once

#include "Catalogue.h"

#include <cstdint>
#include <vector>

namespace sonoveil::assetgen
{
    /** The stored file of one picture: a PNG placeholder of the exact pixel size and format that
        shows its id, name and size, or a vector path in JUCE's binary path stream format
        (commands and little-endian floats, starting "n", ending "e" plus two zero bytes). */
    std::vector<std::uint8_t> makePictureFile (const Picture& picture);
}
