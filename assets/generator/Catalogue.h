#pragma once

#include <array>
#include <string>
#include <vector>

// Every resource the asset library carries: names, shapes and the ids that reach them. The
// library's lookup tables are generated from these lists, so they are the one place where a
// name, a size or an id is written down.
namespace sonoveil::assetgen
{
    constexpr std::array<int, 6> storedRates { 44100, 48000, 88200, 96000, 176400, 192000 };

    /** Frames per channel of every response at each stored rate (same order as storedRates).
        Not all are the rounded rescaling of 16384 frames: the renderer relies on these. */
    constexpr std::array<int, 6> framesPerRate { 16384, 17834, 32768, 35667, 65536, 71336 };

    /** The resource name of a set at one stored rate: the set's own name holds 44100 Hz. */
    std::string rateResourceName (const std::string& setName, int sampleRate);

    struct ResponseSet
    {
        enum class Kind { headphoneEq, room, loudspeaker, overallEq };

        std::string name;
        Kind kind;
        int numChannels;
        double azimuthDegrees = 0.0;   // rooms only
        double elevationDegrees = 0.0; // rooms only
    };

    /** The 53 sets in storage order. */
    const std::vector<ResponseSet>& getResponseSets();

    /** Set name for each built-in model index 0-35 (indices 0 and 1 share one set). */
    const std::vector<std::string>& getHeadphoneModelSets();

    /** Set name for each ImpulseResponseAssetId 1-17, at index id - 1. */
    const std::vector<std::string>& getImpulseResponseSets();

    struct Picture
    {
        enum class Kind { png, path };
        enum class Format { rgba, rgbaInterlaced, palette4 };

        int id;           // ImageAssetId, or 0 for a resource no id reaches
        std::string name;
        Kind kind = Kind::png;
        int width = 0;
        int height = 0;
        Format format = Format::rgba;
        std::string group; // picks what the picture shows
    };

    constexpr int firstImageAssetId = 18;
    constexpr int lastImageAssetId = 190;

    /** Every picture and vector path, in id order, the unreachable ones last. */
    const std::vector<Picture>& getPictures();
}
