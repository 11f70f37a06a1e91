#pragma once

#include "Catalogue.h"

#include <cstdint>
#include <vector>

namespace sonoveil::assetgen
{
    /** The stored file of one picture: a PNG of the exact pixel size and format drawn with JUCE's
        Graphics to show what the picture is for, or a vector path in JUCE's binary path stream
        format (commands and little-endian floats, starting "n", ending "e" plus two zero bytes).
        The same picture always gives the same bytes. */
    std::vector<std::uint8_t> makePictureFile (const Picture& picture);

    /** The stored files of all the pictures, in their order, drawn on a few threads. */
    std::vector<std::vector<std::uint8_t>> makePictureFiles (const std::vector<Picture>& pictures);
}
