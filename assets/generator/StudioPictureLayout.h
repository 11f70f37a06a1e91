#pragma once

#include <cmath>
#include <vector>

// Where the interface puts things over the studio pictures. The surround background (asset 21)
// carries its loudspeakers at the places where the loudspeaker page lays each one's overlay, so
// an overlay covers its loudspeaker exactly; and the bands under the controls that the interface
// lays over a picture are kept free of small bright detail, so the controls stay legible. The
// interface tests read these places off the real catalogue and editor again, so a moved overlay
// or control shows up there.
namespace sonoveil::assetgen::studio
{
    struct Box
    {
        float x, y, w, h;
    };

    /** The loudspeakers of the 7.1.6 picture (1000 x 480), in the order of the looks' images:
        L R C LFE LS RS LR RR LFH RFH LSH RSH LRH RRH. */
    constexpr int numSpeakers = 14;
    constexpr const char* speakerNames[numSpeakers] { "L", "R", "C", "LFE", "LS", "RS", "LR", "RR",
                                                      "LFH", "RFH", "LSH", "RSH", "LRH", "RRH" };
    constexpr Box speakerBoxes[numSpeakers] {
        { 418.0f, 283.0f, 25.0f, 59.0f },   { 557.0f, 283.0f, 25.0f, 59.0f },
        { 493.0f, 283.0f, 14.0f, 21.5f },   { 490.0f, 301.0f, 20.0f, 20.0f },
        { 206.0f, 321.0f, 49.0f, 58.0f },   { 745.0f, 322.0f, 49.0f, 59.0f },
        { 34.0f, 353.0f, 111.0f, 136.0f },  { 855.0f, 353.0f, 111.0f, 136.0f },
        { 365.0f, 202.0f, 23.0f, 25.0f },   { 612.0f, 202.0f, 23.0f, 25.0f },
        { 205.0f, 147.0f, 70.0f, 58.0f },   { 725.0f, 147.0f, 70.0f, 58.0f },
        { 8.0f, 45.0f, 156.0f, 128.0f },    { 836.0f, 45.0f, 156.0f, 128.0f },
    };

    /** The background is stored at twice the size at which the picture draws it (1000 x 500). */
    constexpr int backgroundScale = 2;

    /** Where an overlay paints: its rectangle with each coordinate taken to the nearest integer,
        in the background's pixels. */
    inline Box overlayInBackground (const Box& b)
    {
        const auto r = [] (float v) { return (float) std::lround (v) * (float) backgroundScale; };
        return { r (b.x), r (b.y), r (b.w), r (b.h) };
    }

    /** The view bar over the surround picture, in its 1000 x 480 coordinates at the full studio
        height: "Hide Studio", "Hide Controls", the page selector and "Watch Video". */
    inline const std::vector<Box>& viewBarControls()
    {
        static const std::vector<Box> controls {
            { 284.0f, 444.0f, 70.0f, 23.0f },
            { 364.0f, 444.0f, 79.0f, 23.0f },
            { 453.0f, 444.0f, 234.0f, 23.0f },
            { 697.0f, 444.0f, 79.0f, 23.0f },
        };
        return controls;
    }

    /** The Main tab's "Channel Configuration" caption with its info button, the layout box and
        the Ambience slider with its toggle, in the studio menu's coordinates. */
    inline const std::vector<Box>& roomPictureControls()
    {
        static const std::vector<Box> controls {
            { 316.0f, 261.0f, 75.0f, 32.0f },
            { 321.0f, 257.0f, 15.0f, 15.0f },
            { 391.0f, 261.0f, 75.0f, 32.0f },
            { 483.0f, 261.0f, 150.0f, 40.0f },
            { 483.0f, 261.0f, 16.0f, 16.0f },
        };
        return controls;
    }

    /** The studio menu draws a room picture (766 wide) at half size with its top-left here. */
    constexpr float roomPictureX = 288.0f, roomPictureY = 54.0f, roomPictureScale = 2.0f;

    /** A studio-menu rectangle in a room picture's pixels (not clipped to the picture). */
    inline Box inRoomPicture (const Box& b)
    {
        return { (b.x - roomPictureX) * roomPictureScale, (b.y - roomPictureY) * roomPictureScale,
                 b.w * roomPictureScale, b.h * roomPictureScale };
    }
}
