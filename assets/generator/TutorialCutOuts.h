#pragma once

#include <vector>

// Where each step of the guided tour leaves the editor visible through its scrim picture. The
// rectangles are the bounds of the controls a step explains, read off the editor at its default
// size with that step showing; the interface tests read them off the real editor again, so a
// moved control shows up there. The tour draws the pictures at a third of their size, the menus'
// steps (1 and 2) hanging from the editor's top edge, the strip's steps (3 to 6) standing on its
// bottom edge.
namespace sonoveil::assetgen::tour
{
    struct Rect
    {
        int x, y, w, h;

        Rect expanded (int by) const noexcept { return { x - by, y - by, w + 2 * by, h + 2 * by }; }
    };

    constexpr int numPages = 6;
    constexpr int editorWidth = 1000, editorHeight = 800;
    constexpr int pictureScale = 3;
    constexpr int pictureWidth = 3000, pictureHeight = 2370;

    /** Clear space around a control, and the soft edge beyond it, in editor pixels. */
    constexpr int clearMargin = 3, softEdge = 8;

    /** The scrim's darkness outside the cut-outs. */
    constexpr float scrimAlpha = 0.65f;

    /** The explained controls of page 1-6, in the editor's coordinates. */
    inline const std::vector<Rect>& explainedControls (int page)
    {
        static const std::vector<Rect> pages[numPages] {
            { { 719, 0, 281, 461 } },                          // the open user menu
            { { 0, 0, 287, 452 } },                            // the open headphone menu
            { { 483, 741, 150, 40 } },                         // the ambience slider
            { { 391, 741, 75, 32 } },                          // the layout combo box
            { { 352, 552, 255, 163 } },                        // the Main tab's loudspeakers
            { { 316, 581, 317, 40 }, { 316, 703, 206, 17 } },  // HRTF intensity; minimum phase
        };
        return pages[page - 1];
    }

    /** An editor rectangle in a picture's pixels, placed as the tour draws that page's picture. */
    inline Rect toPicture (int page, Rect r)
    {
        const int shift = page <= 2 ? 0 : pictureScale * editorHeight - pictureHeight;
        return { r.x * pictureScale, r.y * pictureScale - shift, r.w * pictureScale, r.h * pictureScale };
    }
}
