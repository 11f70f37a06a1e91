// The studio pictures measured as the interface shows them: the surround background's
// loudspeakers under the overlays the loudspeaker page lays over them, the switched-off look over
// a loudspeaker, and the bands of the pictures under the controls the interface lays over them.

#include "AssetTestSupport.h"

#include "assets/generator/StudioPictureLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

using namespace sonoveil::test::assets;
namespace layout = sonoveil::assetgen::studio;

namespace
{
namespace studioPictures
{
    constexpr int backgroundId = 21;
    constexpr int firstDisabledId = 29, firstHoveredId = 43, firstMutedId = 57, firstSoloedId = 71;

    juce::Image decodedPicture (int id)
    {
        int numBytes = 0;
        const auto* data = getLibrary().getExternalAssetWithSize (id, &numBytes);
        return data != nullptr ? juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (numBytes)) : juce::Image();
    }

    juce::Rectangle<int> pixelsOf (const layout::Box& b)
    {
        return { (int) b.x, (int) b.y, (int) b.w, (int) b.h };
    }

    /** A grey picture: Rec. 709 luminance, 0 to 1, of each pixel seen over black. */
    struct Grey
    {
        int width = 0, height = 0;
        std::vector<double> values;

        double at (int x, int y) const { return values[(size_t) (y * width + x)]; }
    };

    double luminanceOf (juce::Colour c)
    {
        return c.getFloatAlpha() * (0.2126 * c.getRed() + 0.7152 * c.getGreen() + 0.0722 * c.getBlue()) / 255.0;
    }

    Grey greyOf (const juce::Image& image)
    {
        Grey grey { image.getWidth(), image.getHeight(), {} };
        grey.values.reserve ((size_t) (grey.width * grey.height));

        for (int y = 0; y < grey.height; ++y)
            for (int x = 0; x < grey.width; ++x)
                grey.values.push_back (luminanceOf (image.getPixelAt (x, y)));

        return grey;
    }

    /** A look's image scaled into an overlay's size, as the overlay draws it. */
    juce::Image scaledInto (const juce::Image& look, juce::Rectangle<int> size)
    {
        juce::Image out (juce::Image::ARGB, size.getWidth(), size.getHeight(), true);
        juce::Graphics g (out);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (look, out.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
        return out;
    }

    /** Sobel gradient magnitude inside the border. */
    Grey edgesOf (const Grey& grey)
    {
        Grey edges { grey.width, grey.height, std::vector<double> (grey.values.size(), 0.0) };

        for (int y = 1; y < grey.height - 1; ++y)
        {
            for (int x = 1; x < grey.width - 1; ++x)
            {
                const auto gx = grey.at (x + 1, y - 1) + 2 * grey.at (x + 1, y) + grey.at (x + 1, y + 1)
                              - grey.at (x - 1, y - 1) - 2 * grey.at (x - 1, y) - grey.at (x - 1, y + 1);
                const auto gy = grey.at (x - 1, y + 1) + 2 * grey.at (x, y + 1) + grey.at (x + 1, y + 1)
                              - grey.at (x - 1, y - 1) - 2 * grey.at (x, y - 1) - grey.at (x + 1, y - 1);
                edges.values[(size_t) (y * grey.width + x)] = std::sqrt (gx * gx + gy * gy);
            }
        }

        return edges;
    }

    /** Pearson correlation of two pictures of one size over the pixels `use` keeps (all by
        default); 0 when either is flat there. */
    template <typename Keep>
    double correlation (const Grey& a, const Grey& b, Keep use)
    {
        double n = 0, sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;

        for (int y = 0; y < a.height; ++y)
        {
            for (int x = 0; x < a.width; ++x)
            {
                if (! use (x, y))
                    continue;

                const auto u = a.at (x, y), v = b.at (x, y);
                n += 1;
                sa += u;
                sb += v;
                saa += u * u;
                sbb += v * v;
                sab += u * v;
            }
        }

        const auto cov = sab - sa * sb / n, va = saa - sa * sa / n, vb = sbb - sb * sb / n;
        return va <= 1.0e-12 || vb <= 1.0e-12 ? 0.0 : cov / std::sqrt (va * vb);
    }

    double correlation (const Grey& a, const Grey& b)
    {
        return correlation (a, b, [] (int, int) { return true; });
    }

    /** The edges of the background under an overlay and the edges of a look scaled into it. */
    double edgeCorrelation (const juce::Image& background, juce::Rectangle<int> overlay, const juce::Image& look)
    {
        return correlation (edgesOf (greyOf (background.getClippedImage (overlay))),
                            edgesOf (greyOf (scaledInto (look, overlay))));
    }

    /** The largest standard deviation of luminance over any square of `size` pixels that lies
        wholly in the area (and where that square is): how much small, contrasting detail the
        area holds. */
    struct Contrast
    {
        double value = 0;
        juce::Point<int> at;
    };

    Contrast localContrast (const Grey& grey, juce::Rectangle<int> area, int size)
    {
        Contrast largest;

        for (int y = area.getY(); y + size <= area.getBottom(); y += 2)
        {
            for (int x = area.getX(); x + size <= area.getRight(); x += 2)
            {
                double s = 0, ss = 0;

                for (int j = 0; j < size; ++j)
                {
                    for (int i = 0; i < size; ++i)
                    {
                        const auto v = grey.at (x + i, y + j);
                        s += v;
                        ss += v * v;
                    }
                }

                const auto n = (double) (size * size);
                const auto deviation = std::sqrt (std::max (0.0, ss / n - (s / n) * (s / n)));

                if (deviation > largest.value)
                    largest = { deviation, { x, y } };
            }
        }

        return largest;
    }
}
}

using namespace studioPictures;

//==================================================================================================
TEST (StudioPictures, TheSurroundBackgroundShowsEachLoudspeakerUnderItsOverlays)
{
    const auto background = decodedPicture (backgroundId);
    ASSERT_TRUE (background.isValid());

    for (int i = 0; i < layout::numSpeakers; ++i)
    {
        SCOPED_TRACE (layout::speakerNames[i]);
        const auto overlay = pixelsOf (layout::overlayInBackground (layout::speakerBoxes[i]));
        ASSERT_TRUE (background.getBounds().contains (overlay));

        // The loudspeaker in the picture has the edges of each look that is laid over it.
        for (const int firstId : { firstHoveredId, firstMutedId, firstSoloedId })
        {
            const auto look = decodedPicture (firstId + i);
            ASSERT_TRUE (look.isValid());
            const auto r = edgeCorrelation (background, overlay, look);
            std::cout << layout::speakerNames[i] << " look " << firstId + i << ": edge correlation " << r << std::endl;
            EXPECT_GE (r, 0.5) << "look " << firstId + i;
        }

        // Every look has the loudspeaker's outline: the same coverage in the overlay. Measured
        // as the overlap of the opacities (sum of the smaller over sum of the larger); the looks
        // differ only in how their anti-aliased edge pixels add up.
        const auto coverageOf = [overlay] (int id)
        {
            const auto scaled = scaledInto (decodedPicture (id), overlay);
            std::vector<double> alpha;

            for (int y = 0; y < scaled.getHeight(); ++y)
                for (int x = 0; x < scaled.getWidth(); ++x)
                    alpha.push_back (scaled.getPixelAt (x, y).getFloatAlpha());

            return alpha;
        };

        const auto hovered = coverageOf (firstHoveredId + i);

        for (const int firstId : { firstDisabledId, firstMutedId, firstSoloedId })
        {
            const auto other = coverageOf (firstId + i);
            double smaller = 0, larger = 0;

            for (size_t k = 0; k < hovered.size(); ++k)
            {
                smaller += std::min (hovered[k], other[k]);
                larger += std::max (hovered[k], other[k]);
            }

            EXPECT_GE (smaller / larger, 0.97) << "outline of look " << firstId + i << " against the hovered look";
        }
    }

    // The control: the same look over bare wall (front wall, below its panels) finds nothing.
    const auto wall = pixelsOf (layout::overlayInBackground ({ 300.0f, 220.0f, 25.0f, 59.0f }));
    const auto r = edgeCorrelation (background, wall, decodedPicture (firstHoveredId));
    std::cout << "bare wall: edge correlation " << r << std::endl;
    EXPECT_LT (std::abs (r), 0.2);
}

TEST (StudioPictures, TheSwitchedOffLookHidesTheLoudspeakerBeneathIt)
{
    const auto background = decodedPicture (backgroundId);
    ASSERT_TRUE (background.isValid());

    for (int i = 0; i < layout::numSpeakers; ++i)
    {
        SCOPED_TRACE (layout::speakerNames[i]);
        const auto overlay = pixelsOf (layout::overlayInBackground (layout::speakerBoxes[i]));
        const auto under = background.getClippedImage (overlay).createCopy();
        const auto disabled = scaledInto (decodedPicture (firstDisabledId + i), overlay);

        // What the picture shows with the overlay drawn over the loudspeaker.
        auto shown = under.createCopy();
        {
            juce::Graphics g (shown);
            g.drawImageAt (disabled, 0, 0);
        }

        // Where the look lies: its opaque pixels, and those well inside it for the edges.
        const auto alphaAt = [&disabled] (int x, int y) { return disabled.getPixelAt (x, y).getAlpha(); };
        const auto inside = [&] (int x, int y)
        {
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (! disabled.getBounds().contains (x + dx, y + dy) || alphaAt (x + dx, y + dy) < 255)
                        return false;
            return true;
        };

        const auto greyUnder = greyOf (under), greyShown = greyOf (shown);
        double before = 0, after = 0, count = 0;

        for (int y = 0; y < disabled.getHeight(); ++y)
        {
            for (int x = 0; x < disabled.getWidth(); ++x)
            {
                if (alphaAt (x, y) < 128)
                    continue;

                before += greyUnder.at (x, y);
                after += greyShown.at (x, y);
                count += 1;
            }
        }

        ASSERT_GT (count, 0.0);
        before /= count;
        after /= count;
        std::cout << layout::speakerNames[i] << ": brightness " << before << " under, " << after << " switched off";
        EXPECT_LE (after, 0.5 * before) << "dark";

        const auto r = correlation (edgesOf (greyShown), edgesOf (greyUnder), inside);
        std::cout << ", edge correlation with the loudspeaker " << r << std::endl;
        EXPECT_LT (r, 0.3) << "the loudspeaker shows through";

        float hue = 0, saturation = 0, brightness = 0;
        disabled.getPixelAt (disabled.getWidth() / 2, disabled.getHeight() / 2).getHSB (hue, saturation, brightness);
        EXPECT_LE (saturation, 0.15f) << "grey";
    }
}

TEST (StudioPictures, PicturesStayCalmUnderTheControlsLaidOverThem)
{
    // Squares of 8 picture pixels: 4 of the screen's at the half size at which both kinds of
    // picture are drawn. A drawn fader cap gave 0.35 there; the seam of two large areas (wall
    // and floor) gives about 0.06, which the bound allows.
    constexpr int square = 8;
    constexpr double calm = 0.08;

    const auto contrastUnder = [] (const juce::Image& image, const std::vector<juce::Rectangle<int>>& controls)
    {
        const auto grey = greyOf (image);
        Contrast largest;

        for (const auto& control : controls)
        {
            const auto found = localContrast (grey, control.getIntersection (image.getBounds()), square);

            if (found.value > largest.value)
                largest = found;
        }

        return largest;
    };

    {
        const auto background = decodedPicture (backgroundId);
        ASSERT_TRUE (background.isValid());
        std::vector<juce::Rectangle<int>> bar;

        for (const auto& control : layout::viewBarControls())
            bar.push_back (pixelsOf (control) * layout::backgroundScale);

        const auto contrast = contrastUnder (background, bar);
        std::cout << "surround background under the view bar: local contrast " << contrast.value
                  << " (largest at " << contrast.at.toString() << ")" << std::endl;
        EXPECT_LE (contrast.value, calm);
    }

    for (const int id : { 91, 92, 93 })
    {
        SCOPED_TRACE (id);
        const auto room = decodedPicture (id);
        ASSERT_TRUE (room.isValid());
        std::vector<juce::Rectangle<int>> controls;

        for (const auto& control : layout::roomPictureControls())
            controls.push_back (pixelsOf (layout::inRoomPicture (control)));

        const auto contrast = contrastUnder (room, controls);
        std::cout << "room picture " << id << " under the Main tab's controls: local contrast " << contrast.value
                  << " (largest at " << contrast.at.toString() << ")" << std::endl;
        EXPECT_LE (contrast.value, calm);
    }
}

TEST (StudioPictures, InEarModelsAreDrawnAsInEarMonitors)
{
    // The in-ear drawing covers the picture the same way for every model; the over-ear one does not.
    const auto opaqueOf = [] (int id)
    {
        const auto image = decodedPicture (id);
        std::vector<bool> opaque;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                opaque.push_back (image.getPixelAt (x, y).getAlpha() >= 128);

        return opaque;
    };

    const auto overlap = [] (const std::vector<bool>& a, const std::vector<bool>& b)
    {
        double both = 0, either = 0;

        for (size_t k = 0; k < a.size(); ++k)
        {
            both += a[k] && b[k] ? 1 : 0;
            either += a[k] || b[k] ? 1 : 0;
        }

        return both / either;
    };

    const auto inEar = opaqueOf (187);       // "Xelento Remote", in-ear
    const auto overEar = opaqueOf (141);     // "HD 600", open-back

    for (const int id : { 149, 173 })        // "Generic In-Ear Monitor", "Euclid"
    {
        SCOPED_TRACE (id);
        const auto shape = opaqueOf (id);
        EXPECT_GE (overlap (shape, inEar), 0.9);
        EXPECT_LT (overlap (shape, overEar), 0.5);
    }

    EXPECT_LT (overlap (opaqueOf (146), inEar), 0.5) << "\"Generic Model X\" has no type and keeps its drawing";
}
