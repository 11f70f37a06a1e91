/*
 * Turns each catalogue entry into the bytes of one stored file. draw chooses a routine from the
 * picture's group, then its name, and paints a cleared ARGB image at the catalogued size. encode
 * turns the image into a PNG, through JUCE's writer for plain RGBA and through encodeOwnPng for
 * the interlaced and 4-bit palette formats. Vector paths skip drawing and are written by
 * PathWriter as a JUCE path stream. makePictureFiles hands the scrim and tutorial pictures to
 * three worker threads while the calling thread makes the rest. draw, drawIcon and makePath throw
 * on a name they have no branch for, which ends the run.
 */
#include "Pictures.h"
#include "Random.h"
#include "StudioPictureLayout.h"
#include "TutorialCutOuts.h"

#include <juce_graphics/juce_graphics.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <cstring>
#include <map>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>

namespace sonoveil::assetgen
{
namespace
{
    using juce::Colour;
    using juce::Graphics;
    using juce::Path;
    using Area = juce::Rectangle<float>;

    const Colour ink { 0xffe9eef5 };       // light glyphs: the interface is dark
    const Colour accent { 0xff006fff };    // the interface's blue
    // Fills the tile behind square logos 64 pixels wide or more, and the dots inside the
    // speech-bubble icon.
    const Colour night { 0xff0b1424 };

    // True when text begins with prefix; a text shorter than the prefix compares unequal, and an
    // empty prefix matches everything.
    bool startsWith (const std::string& text, const std::string& prefix)
    {
        return text.compare (0, prefix.size(), prefix) == 0;
    }

    bool contains (const std::string& text, const std::string& part)
    {
        return text.find (part) != std::string::npos;
    }

    //==============================================================================================
    /** The interface's face, read from its files so that every machine draws the same glyphs. */
    juce::Font sans (float height, bool bold = false, bool italic = false)
    {
        // Loads a face from a fixed folder and throws with the missing path if the file cannot be
        // read, which ends the run through main's handler.
        static const auto load = [] (const char* name)
        {
            const juce::File file (juce::String ("/usr/share/fonts/truetype/liberation/") + name);
            juce::MemoryBlock data;

            if (! file.loadFileAsData (data))
                throw std::runtime_error (file.getFullPathName().toStdString() + " is missing (fonts-liberation)");

            return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        };

        // Each face is loaded on the first call only. If a load throws, the static stays
        // uninitialised and the next call tries again; after that the three faces are shared by
        // every caller.
        static const juce::Typeface::Ptr regular = load ("LiberationSans-Regular.ttf");
        static const juce::Typeface::Ptr boldFace = load ("LiberationSans-Bold.ttf");
        static const juce::Typeface::Ptr italicFace = load ("LiberationSans-Italic.ttf");

        // Bold wins when both bold and italic are asked for.
        return juce::Font (bold ? boldFace : italic ? italicFace : regular).withHeight (height);
    }

    /** Text in the largest size that fits the area. */
    void drawFittedText (Graphics& g, const juce::String& text, Area area, bool bold,
                         juce::Justification justification = juce::Justification::centred)
    {
        // Starts at the full area height and shrinks only when the text is too wide, taking width
        // to scale with height. An area 100 wide and 20 high, with text 250 wide at height 20,
        // gives height 20 × 100 / 250 = 8.
        auto font = sans (area.getHeight(), bold);
        const auto width = font.getStringWidthFloat (text);

        if (width > area.getWidth())
            font = font.withHeight (area.getHeight() * area.getWidth() / width);

        g.setFont (font);
        // No ellipsis: the shrink above already fits the width.
        g.drawText (text, area, justification, false);
    }

    /** A colour of its own for each name, at a given saturation and brightness. */
    Colour colourFor (const std::string& name, float saturation, float brightness)
    {
        // The hue comes from the first uniform() draw of a Random built from the name; saturation
        // and brightness are passed through, and alpha is opaque.
        Random random (name);
        return Colour::fromHSV ((float) random.uniform(), saturation, brightness, 1.0f);
    }

    //==============================================================================================
    // Tutorial scrims: dark, with a softly edged clear cut-out around each explained control.
    int tourPageOf (const std::string& name)
    {
        // This one picture has no numbered prefix, so its page is given directly.
        if (name == "Tutorial_Surround_Background_3")
            return 3;

        // The rest of the name after the prefix is the page number, so ..._Scrim_4 gives 4;
        // std::stoi throws on anything that does not start with a number.
        for (const char* prefix : { "Surround_Generic_Tutorial_Scrim_", "Surround_Signature_Tutorial_Scrim_", "Tutorial_Background_" })
            if (startsWith (name, prefix))
                return std::stoi (name.substr (std::strlen (prefix)));

        throw std::logic_error ("no tour page for " + name);
    }

    // Darkens the whole picture except a clear rounded area around each control that the tour page
    // explains. A soft edge of width feather (softEdge scaled by pictureScale) runs between clear
    // and dark. Control boxes are widened by clearMargin and then mapped to pixels by toPicture.
    void drawScrim (Graphics& g, int page)
    {
        using namespace tour;
        const auto scale = (float) pictureScale;
        const int steps = 12;
        const auto feather = scale * (float) softEdge;
        std::vector<std::pair<Area, juce::Rectangle<int>>> holes; // clear area, its soft edge's box

        for (const auto& control : explainedControls (page))
        {
            const auto r = toPicture (page, control.expanded (clearMargin));
            const Area clear ((float) r.x, (float) r.y, (float) r.w, (float) r.h);
            // The integer box holds the clear area and its whole soft edge; the first pass leaves
            // the box empty and the second paints only inside it.
            holes.push_back ({ clear, clear.expanded (feather).getSmallestIntegerContainer() });
        }

        // restoreState undoes the exclusions, so they do not limit the soft-edge pass.
        g.saveState();

        for (const auto& hole : holes)
            g.excludeClipRegion (hole.second);

        g.fillAll (juce::Colours::black.withAlpha (scrimAlpha));
        g.restoreState();

        // Nested layers over the soft edge, each outside a slightly larger clear area; their
        // opacities are chosen so that the darkness rises in even steps to the scrim's.
        for (const auto& [clear, box] : holes)
        {
            g.saveState();
            g.reduceClipRegion (box);

            // Layer k covers the box outside the clear area grown by k/12 of the feather, so a
            // point in ring j gets layers 0 to j. Laying opacity a over existing opacity b gives 1
            // − (1 − b)(1 − a); solving for after gives the alpha set below. With scrimAlpha 0.6,
            // layer 0 is 0.05 and layer 1 is 1 − 0.9/0.95 ≈ 0.053, which reaches 0.1. After all
            // twelve layers, the outer part of the box matches the scrim outside it.
            for (int k = 0; k < steps; ++k)
            {
                const auto before = scrimAlpha * (float) k / (float) steps;
                const auto after = scrimAlpha * (float) (k + 1) / (float) steps;
                Path layer;
                layer.addRectangle (box);
                const auto edge = clear.expanded (feather * (float) k / (float) steps);
                // The corner radius grows with the expansion, so each ring stays evenly rounded.
                layer.addRoundedRectangle (edge, scale * 4.0f + feather * (float) k / (float) steps);
                // Even-odd filling makes the rounded area a hole in the box rectangle, whichever
                // direction each was added in.
                layer.setUsingNonZeroWinding (false);
                g.setColour (juce::Colours::black.withAlpha (1.0f - (1.0f - after) / (1.0f - before)));
                g.fillPath (layer);
            }

            g.restoreState();
        }
    }

    //==============================================================================================
    // Loudspeakers.
    enum class Look { plain, disabled, hovered, muted, soloed };

    // The four tones of one look. cabinet is used for the flank, the bottom and the end of the
    // face gradient; front for the face; cone for the driver gradient; rim for driver rims, dust
    // caps, the face outline and the badge.
    struct SpeakerColours
    {
        Colour cabinet, front, cone, rim;
    };

    SpeakerColours coloursOf (Look look)
    {
        switch (look)
        {
            // Switched off: one dark, grey tone with no drivers, so it covers a loudspeaker
            // drawn beneath and reads as a shape in the shadow, not as a loudspeaker.
            case Look::disabled: return { Colour (0xff1b1c1e), Colour (0xff1b1c1e), Colour (0xff1b1c1e), Colour (0xff1b1c1e) };
            case Look::hovered:  return { Colour (0xff8d98a6), Colour (0xffb9c3cf), Colour (0xff5d6773), Colour (0xffe4ebf3) };
            case Look::muted:    return { Colour (0xff6e2a2a), Colour (0xffa63c3c), Colour (0xff4a1c1c), Colour (0xffe06a6a) };
            case Look::soloed:   return { Colour (0xff5f6a1e), Colour (0xffa3b534), Colour (0xff3d4512), Colour (0xffdbe86a) };
            // The playing look leaves the switch and takes the colours below.
            case Look::plain:    break;
        }

        // Playing: a light cabinet face with dark cones, so it stands out from the walls.
        return { Colour (0xff4b515a), Colour (0xff747c87), Colour (0xff1c1f23), Colour (0xffc4ccd6) };
    }

    // Three discs from the outside in: the rim at the full radius, a cone at 0.84 of it with a
    // radial gradient lit from the upper left, and a dust cap at 0.28 in the rim colour.
    void drawDriver (Graphics& g, juce::Point<float> centre, float radius, const SpeakerColours& c)
    {
        const auto circle = [&] (float r) { return Area (r * 2.0f, r * 2.0f).withCentre (centre); };
        g.setColour (c.rim);
        g.fillEllipse (circle (radius));
        g.setGradientFill (juce::ColourGradient (c.cone.brighter (0.5f), centre.x - radius * 0.4f, centre.y - radius * 0.4f,
                                                 c.cone, centre.x + radius * 0.6f, centre.y + radius * 0.6f, true));
        g.fillEllipse (circle (radius * 0.84f));
        g.setColour (c.rim.withAlpha (0.8f));
        g.fillEllipse (circle (radius * 0.28f));
    }

    /** The outline of a loudspeaker cabinet seen at an angle, in its area: `side` > 0 shows its
        right flank, < 0 its left, `below` > 0 shows its underside (a height loudspeaker seen from
        the listening position). Every look of a loudspeaker is drawn from this one shape, so an
        overlay of one look covers the loudspeaker drawn in another exactly. */
    struct CabinetShape
    {
        Area front;
        Path flank, bottom;
        float corner;
    };

    // The front is the area inset 4% across and 3% down, then trimmed by depth (22% of the width
    // times |side|) on the flank's side and by under (16% of the height times below) at the
    // bottom. For a 100×200 area with side 1 and below 1: depth is 22 and under is 32, giving a
    // 70×156 front at (4, 6). A flank 22 wide sits to its right, its far edge inset 7.7 top and
    // bottom. A bottom 32 deep narrows by 16 on each side, and the corner is min(70, 156) × 0.08 =
    // 5.6.
    CabinetShape cabinetShape (Area area, float side, float below)
    {
        CabinetShape shape;
        const auto depth = std::abs (side) * area.getWidth() * 0.22f;
        const auto under = below * area.getHeight() * 0.16f;
        auto front = area.reduced (area.getWidth() * 0.04f, area.getHeight() * 0.03f);
        front = side >= 0 ? front.withTrimmedRight (depth) : front.withTrimmedLeft (depth);
        front = front.withTrimmedBottom (under);

        // Parts under half a pixel stay empty paths; side 0 never gets a flank.
        if (depth > 0.5f)
        {
            const auto x = side >= 0 ? front.getRight() : front.getX();
            const auto dx = side >= 0 ? depth : -depth;
            shape.flank.addQuadrilateral (x, front.getY(), x + dx, front.getY() + depth * 0.35f,
                                          x + dx, front.getBottom() - depth * 0.35f, x, front.getBottom());
        }

        if (under > 0.5f)
            shape.bottom.addQuadrilateral (front.getX(), front.getBottom(), front.getRight(), front.getBottom(),
                                           front.getRight() - under * 0.5f, front.getBottom() + under,
                                           front.getX() + under * 0.5f, front.getBottom() + under);

        shape.front = front;
        shape.corner = std::min (front.getWidth(), front.getHeight()) * 0.08f;
        return shape;
    }

    // Paints the flank, bottom, face and drivers in the look's colours; the disabled look paints
    // only the combined outline.
    void drawLoudspeaker (Graphics& g, Area area, Look look, float side, float below, bool centreSpeaker)
    {
        const auto c = coloursOf (look);
        const auto shape = cabinetShape (area, side, below);
        const auto& front = shape.front;
        const auto corner = shape.corner;

        if (look == Look::disabled)
        {
            // One flat silhouette: no seam or driver of the loudspeaker beneath shows through.
            Path silhouette (shape.flank);
            silhouette.addPath (shape.bottom);
            silhouette.addRoundedRectangle (front, corner);
            g.setColour (c.front);
            g.fillPath (silhouette);
            return;
        }

        g.setColour (c.cabinet.darker (0.4f));
        g.fillPath (shape.flank);
        g.setColour (c.cabinet.darker (0.6f));
        g.fillPath (shape.bottom);

        g.setGradientFill (juce::ColourGradient (c.front, front.getX(), front.getY(), c.cabinet, front.getRight(), front.getBottom(), false));
        g.fillRoundedRectangle (front, corner);
        g.setColour (c.rim.withAlpha (0.6f));
        g.drawRoundedRectangle (front.reduced (0.5f), corner, std::max (1.0f, front.getWidth() * 0.015f));

        // The driver layout follows the face's proportions. A centre loudspeaker, or a face more
        // than 1.25 times as wide as high, gets two woofers beside a tweeter. A face less than 1.2
        // times as high as wide gets one woofer. Taller faces get a tweeter over a woofer, plus a
        // second woofer when more than twice as high as wide. The 70×156 face of the example above
        // is tall: r = min(25.2, 31.2) = 25.2, and at more than 140 high it gets three drivers.
        const auto w = front.getWidth(), h = front.getHeight();

        if (centreSpeaker || w > h * 1.25f)
        {
            // Horizontal: two woofers beside a tweeter.
            const auto r = std::min (w * 0.17f, h * 0.36f);
            drawDriver (g, { front.getCentreX() - w * 0.3f, front.getCentreY() }, r, c);
            drawDriver (g, { front.getCentreX() + w * 0.3f, front.getCentreY() }, r, c);
            drawDriver (g, front.getCentre(), r * 0.45f, c);
        }
        else if (h < w * 1.2f)
        {
            // Square: one large woofer (a subwoofer, or a small monitor seen from afar).
            drawDriver (g, front.getCentre(), std::min (w, h) * 0.36f, c);
        }
        else
        {
            const auto r = std::min (w * 0.36f, h * 0.2f);
            drawDriver (g, { front.getCentreX(), front.getY() + h * 0.2f }, r * 0.45f, c);
            drawDriver (g, { front.getCentreX(), front.getY() + h * 0.52f }, r, c);

            if (h > w * 2.0f)
                drawDriver (g, { front.getCentreX(), front.getY() + h * 0.8f }, r, c);
        }

        // The badge side is a fifth of the smaller area side but at least 9 pixels, placed just
        // inside the face's top-right corner.
        if (look == Look::muted || look == Look::soloed)
        {
            // The marked looks carry their letter in a corner badge.
            const auto size = std::max (9.0f, std::min (area.getWidth(), area.getHeight()) * 0.2f);
            const auto spot = Area (size, size).withPosition (front.getRight() - size * 1.05f, front.getY() + size * 0.05f);
            g.setColour (c.rim);
            g.fillEllipse (spot);
            g.setColour (juce::Colours::black.withAlpha (0.85f));
            drawFittedText (g, look == Look::muted ? "M" : "S", spot.reduced (size * 0.18f), true);
        }
    }

    // Any group other than the four speaker_ ones gives the playing look.
    Look lookOf (const std::string& group)
    {
        if (group == "speaker_disabled") return Look::disabled;
        if (group == "speaker_hovered")  return Look::hovered;
        if (group == "speaker_muted")    return Look::muted;
        if (group == "speaker_soloed")   return Look::soloed;
        return Look::plain;
    }

    /** A loudspeaker of the 7.1.6 picture ("LSH") in one look, filling its area. */
    void drawSurroundSpeaker (Graphics& g, const std::string& position, Look look, Area area)
    {
        // Reads the position code: a leading L other than LFE is left, a leading R is right, and
        // three letters ending in H mark a height loudspeaker. Rear ones turn their inner flank to
        // the viewer, so LS gets side 1 (its right flank) and RS side −1; height ones are seen
        // from below. LSH therefore draws with side 1 and below 1.
        const bool left = position[0] == 'L' && position != "LFE";
        const bool right = position[0] == 'R';
        const bool height = position.size() == 3 && position.back() == 'H';
        const bool rear = position == "LS" || position == "RS" || position == "LR" || position == "RR"
                       || position == "LSH" || position == "RSH" || position == "LRH" || position == "RRH";
        // Loudspeakers beside and behind the listener are seen turned, from their inner flank.
        const float side = rear ? (left ? 1.0f : right ? -1.0f : 0.0f) : 0.0f;
        drawLoudspeaker (g, area, look, side, height ? 1.0f : 0.0f, position == "C");
    }

    /** The position in a surround picture's name ("Larkroom_surround_716_LSH_muted" gives "LSH"). */
    std::string surroundPositionOf (const std::string& name)
    {
        // Takes the name to start with the prefix; without a further underscore, the whole rest is
        // returned.
        const auto rest = name.substr (std::strlen ("Larkroom_surround_716_"));
        return rest.substr (0, rest.find ('_'));
    }

    //==============================================================================================
    // Rooms seen from the listening position.
    struct Placement
    {
        float azimuth, elevation;
        bool sub = false;
    };

    // Positions are in degrees, with negative azimuth drawn left of centre. Stereo is the front
    // pair. The bed adds a centre and a subwoofer low and left of centre. 5.1 then adds the pair
    // at ±110, and every other name adds the side and rear pairs, plus eight more for 916 or four
    // heights otherwise. That gives 12 loudspeakers for 714 and 16 for 916.
    std::vector<Placement> loudspeakersOf (const std::string& format)
    {
        std::vector<Placement> ear { { -30, 0 }, { 30, 0 } };

        if (format == "20")
            return ear;

        if (format == "FOA" || format == "SOA" || format == "TOA")
        {
            // Rings around the listener: more and higher rings as the order rises.
            const int order = format == "FOA" ? 1 : format == "SOA" ? 2 : 3;
            std::vector<Placement> rings;

            // Ambisonic order n gives ring 0 at ear height with 4 + 2n loudspeakers, and rings r =
            // 1..n at 60r/n degrees with 5 + n − r each; odd rings turn by half a step. First
            // order gives six at −180, −120, … 120, and five at 60 degrees from −144 to 144 in
            // steps of 72.
            for (int ring = 0; ring <= order; ++ring)
            {
                const float elevation = 60.0f * (float) ring / (float) order;
                const int count = ring == 0 ? 4 + 2 * order : 5 + order - ring;

                for (int i = 0; i < count; ++i)
                    rings.push_back ({ -180.0f + 360.0f * ((float) i + 0.5f * (float) (ring % 2)) / (float) count, elevation });
            }

            return rings;
        }

        std::vector<Placement> bed { { -30, 0 }, { 30, 0 }, { 0, 0 }, { -18, -8, true } };

        if (format == "51")
        {
            bed.insert (bed.end(), { { -110, 0 }, { 110, 0 } });
            return bed;
        }

        bed.insert (bed.end(), { { -90, 0 }, { 90, 0 }, { -140, 0 }, { 140, 0 } });

        if (format == "916")
            bed.insert (bed.end(), { { -60, 0 }, { 60, 0 }, { -45, 40 }, { 45, 40 }, { -90, 45 }, { 90, 45 }, { -135, 40 }, { 135, 40 } });
        else
            bed.insert (bed.end(), { { -45, 40 }, { 45, 40 }, { -135, 40 }, { 135, 40 } });

        return bed;
    }

    // Keeps the front wall's rectangle and the picture size, so loudspeakers can be placed after
    // the shell is drawn.
    struct RoomView
    {
        Area back;      // the front wall, facing the listener
        float width, height;

        /** Where a loudspeaker at an azimuth and elevation appears, and how large. */
        std::pair<juce::Point<float>, float> place (const Placement& p) const
        {
            // sin moves a loudspeaker sideways, and nearness (1 − cos) pushes it outward, lower
            // and larger as it turns away from the front. In a 2000×1000 picture the front wall is
            // (480, 160, 1040, 500). At 30 degrees nearness is 0.134, so x = 1000 + 0.5 × (520 +
            // 0.134 × 240) ≈ 1276, floor y = 660 − 125 + 13.4 ≈ 548 and size ≈ 84.7. Elevation
            // lifts it by elevation/45 of the wall height, scaled by nearness. Elevated ones are
            // drawn at 0.8 size, and the subwoofer sits 0.4 size lower.
            const auto a = juce::degreesToRadians (p.azimuth);
            // Front half: on the front wall; sideways and behind: along the side walls, nearer.
            const auto across = std::sin (a);
            const auto nearness = 1.0f - std::cos (a);   // 0 in front, 2 behind
            const auto x = back.getCentreX() + across * (back.getWidth() * 0.5f + nearness * width * 0.12f);
            const auto floorY = back.getBottom() - back.getHeight() * 0.25f + nearness * height * 0.1f;
            const auto lift = p.elevation / 45.0f * back.getHeight() * (0.55f + nearness * 0.25f);
            const auto size = back.getHeight() * (0.16f + nearness * 0.07f) * (p.elevation > 0 ? 0.8f : 1.0f);
            return { { x, floorY - lift - (p.sub ? -size * 0.4f : 0.0f) }, size };
        }
    };

    // Paints the room and returns its geometry. The hue lies between 0.55 and 0.65, drawn from a
    // Random built from the seed. The front wall is placed at 24%/16% of the picture and is
    // 52%×50% of its size. Four trapezoids join its corners to the picture's corners as ceiling,
    // floor and side walls. Wall panels, three ceiling lights fading from 0.5 to 0.3 opacity and
    // two floor seams finish it.
    RoomView drawRoomShell (Graphics& g, float w, float h, const std::string& seed)
    {
        Random random (seed);
        const auto hue = (float) random.between (0.55, 0.65);
        const RoomView view { Area (w * 0.24f, h * 0.16f, w * 0.52f, h * 0.5f), w, h };
        const auto& b = view.back;

        const auto wall = Colour::fromHSV (hue, 0.25f, 0.30f, 1.0f);
        g.setGradientFill (juce::ColourGradient (wall.darker (0.6f), 0, 0, wall.darker (0.2f), 0, h, false));
        g.fillAll();

        // Ceiling, floor and side walls meet the front wall at its corners.
        Path ceiling, floor, leftWall, rightWall;
        ceiling.addQuadrilateral (0, 0, w, 0, b.getRight(), b.getY(), b.getX(), b.getY());
        floor.addQuadrilateral (b.getX(), b.getBottom(), b.getRight(), b.getBottom(), w, h, 0, h);
        leftWall.addQuadrilateral (0, 0, b.getX(), b.getY(), b.getX(), b.getBottom(), 0, h);
        rightWall.addQuadrilateral (w, 0, w, h, b.getRight(), b.getBottom(), b.getRight(), b.getY());

        g.setColour (wall.darker (0.9f));
        g.fillPath (ceiling);
        g.setGradientFill (juce::ColourGradient (Colour (0xff3b2c22), 0, b.getBottom(), Colour (0xff6b4c36), 0, h, false));
        g.fillPath (floor);
        g.setGradientFill (juce::ColourGradient (wall.darker (0.7f), 0, 0, wall.darker (0.3f), b.getX(), 0, false));
        g.fillPath (leftWall);
        g.setGradientFill (juce::ColourGradient (wall.darker (0.3f), b.getRight(), 0, wall.darker (0.7f), w, 0, false));
        g.fillPath (rightWall);
        g.setGradientFill (juce::ColourGradient (wall.brighter (0.15f), b.getCentreX(), b.getY(), wall, b.getX(), b.getBottom(), true));
        g.fillRect (b);

        // Acoustic panels on the front and side walls, and ceiling lights.
        g.setColour (wall.darker (0.35f));
        for (int i = 0; i < 4; ++i)
            g.fillRoundedRectangle (Area (b.getX() + b.getWidth() * (0.06f + 0.235f * (float) i), b.getY() + b.getHeight() * 0.1f,
                                          b.getWidth() * 0.18f, b.getHeight() * 0.32f), h * 0.005f);

        for (int i = 0; i < 3; ++i)
        {
            const auto t = 0.2f + 0.25f * (float) i;
            g.setColour (Colour (0xfffff1d6).withAlpha (0.5f - 0.1f * (float) i));
            g.fillEllipse (Area (w * 0.1f, h * 0.012f).withCentre ({ w * 0.5f, b.getY() * (1.0f - t) + h * 0.01f }));
        }

        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.drawLine (b.getX(), b.getBottom(), 0, h, h * 0.004f);
        g.drawLine (b.getRight(), b.getBottom(), w, h, h * 0.004f);

        return view;
    }

    // Paints a desk whose top edge lies deskShare of the height above the bottom, slightly wider
    // than the picture at its foot. On it go a screen 30%×17% of the picture, centred a tenth of
    // the height above the desk, with its stand, eight track bars and sixteen faders across the
    // middle 60% of the width.
    void drawDesk (Graphics& g, float w, float h, float deskShare)
    {
        // The desk's top edge in front of the listener, a screen on it.
        const auto top = h * (1.0f - deskShare);
        Path desk;
        desk.addQuadrilateral (w * 0.12f, top, w * 0.88f, top, w * 1.02f, h, w * -0.02f, h);
        g.setGradientFill (juce::ColourGradient (Colour (0xff2b2d31), 0, top, Colour (0xff121315), 0, h, false));
        g.fillPath (desk);
        g.setColour (Colour (0xff4a4d53));
        g.drawLine (w * 0.12f, top, w * 0.88f, top, std::max (1.0f, h * 0.004f));

        const auto screen = Area (w * 0.3f, h * 0.17f).withCentre ({ w * 0.5f, top - h * 0.1f });
        g.setColour (Colour (0xff0d0e10));
        g.fillRect (Area (w * 0.02f, top - (screen.getBottom() - h * 0.01f)).withPosition (w * 0.49f, screen.getBottom() - h * 0.01f));
        g.fillRoundedRectangle (screen.expanded (h * 0.006f), h * 0.006f);
        g.setGradientFill (juce::ColourGradient (Colour (0xff15305c), screen.getX(), screen.getY(),
                                                 Colour (0xff0a1730), screen.getRight(), screen.getBottom(), false));
        g.fillRect (screen);

        // A mixer's faders on the desk, and tracks on the screen.
        Random random ("desk");
        for (int i = 0; i < 8; ++i)
        {
            const auto row = screen.reduced (screen.getWidth() * 0.05f, screen.getHeight() * 0.12f);
            const auto y = row.getY() + row.getHeight() * (float) i / 8.0f;
            g.setColour (Colour::fromHSV ((float) random.uniform(), 0.5f, 0.8f, 0.8f));
            g.fillRect (Area (row.getX() + row.getWidth() * (float) random.between (0.0, 0.3), y,
                              row.getWidth() * (float) random.between (0.3, 0.7), row.getHeight() / 12.0f));
        }

        // The interface lays its controls over the desk (the view bar, the layout box and the
        // Ambience slider), so its faders are drawn in tones close to the desk's own: bright
        // caps would stand out between the controls' words.
        for (int i = 0; i < 16; ++i)
        {
            const auto x = w * (0.2f + 0.6f * ((float) i + 0.5f) / 16.0f);
            g.setColour (Colour (0xff1a1b1e));
            // Each slot is half the desk's depth long, centred 45% into it; each cap sits between
            // 30% and 60% of the depth.
            g.fillRect (Area (w * 0.003f, deskShare * h * 0.5f).withCentre ({ x, top + deskShare * h * 0.45f }));
            g.setColour (Colour (0xff34363b));
            g.fillRect (Area (w * 0.012f, h * 0.012f).withCentre ({ x, top + deskShare * h * (0.3f + 0.3f * (float) random.uniform()) }));
        }
    }

    /** A mix room with the loudspeakers of a format. */
    void drawRoom (Graphics& g, float w, float h, const std::string& format, const std::string& seed, float deskShare)
    {
        // Loudspeakers go after the shell and before the desk, so the desk covers their stands.
        const auto view = drawRoomShell (g, w, h, seed);
        auto speakers = loudspeakersOf (format);

        // Farthest first, so the nearer ones stand in front.
        std::stable_sort (speakers.begin(), speakers.end(), [] (const Placement& a, const Placement& b)
                          { return std::abs (a.azimuth) < std::abs (b.azimuth); });

        // Smaller |azimuth| comes first because place draws those on the front wall, small. The
        // stable sort keeps each left–right pair in list order.
        for (const auto& speaker : speakers)
        {
            const auto [centre, size] = view.place (speaker);
            // Beyond 60 degrees to a side, the cabinet turns its inner flank toward the room's
            // centre, so left ones show their right flank. Only (0, 0) is the centre loudspeaker,
            // drawn wide; the subwoofer is a square, and the others are tall boxes, wider when
            // turned.
            const auto side = speaker.azimuth < -60 ? 1.0f : speaker.azimuth > 60 ? -1.0f : 0.0f;
            const auto centreSpeaker = speaker.azimuth == 0 && speaker.elevation == 0;
            const auto area = speaker.sub ? Area (size * 0.9f, size * 0.9f).withCentre (centre)
                            : centreSpeaker ? Area (size * 1.2f, size * 0.5f).withCentre (centre)
                                            : Area (size * (side != 0 ? 0.75f : 0.6f), size * 1.2f).withCentre (centre);

            // Elevated loudspeakers hang, so only ear-height loudspeakers other than the subwoofer
            // get a stand.
            if (speaker.elevation <= 0 && ! speaker.sub)
            {
                // A stand down to the floor.
                g.setColour (Colour (0xff111214));
                g.fillRect (Area (size * 0.06f, size * 0.9f).withCentre (centre.translated (0, size * 1.05f)));
            }

            drawLoudspeaker (g, area, Look::plain, side, speaker.elevation > 0 ? 1.0f : 0.0f, centreSpeaker);
        }

        drawDesk (g, w, h, deskShare);
    }

    /** The 7.1.6 room behind the loudspeaker page: each loudspeaker in its playing look exactly
        where the page lays its overlays, drawn from the same shape as the overlays' looks. */
    void drawSurroundBackground (Graphics& g, float w, float h, const std::string& seed)
    {
        drawRoomShell (g, w, h, seed);
        // The desk takes 12% of the height; its top edge decides which boxes count as nearer.
        const auto deskShare = 0.12f;
        const auto deskTop = h * (1.0f - deskShare);
        bool deskDrawn = false;

        const auto scale = (float) studio::backgroundScale;
        std::vector<int> order (studio::numSpeakers);
        std::iota (order.begin(), order.end(), 0);

        // Those behind the desk first, the smaller (farther) first among them; then the desk; then
        // the ones reaching below its top edge, which stand beside the listener, in front of it.
        const auto nearerThanDesk = [deskTop] (int i)
        {
            const auto box = studio::overlayInBackground (studio::speakerBoxes[i]);
            return box.y + box.h > deskTop;
        };
        std::stable_sort (order.begin(), order.end(), [&] (int a, int b)
        {
            // Boxes not reaching the desk sort before those that do, and within each part the
            // smaller box area comes first; the stable sort keeps layout order for equal areas.
            if (nearerThanDesk (a) != nearerThanDesk (b))
                return nearerThanDesk (b);

            return studio::speakerBoxes[a].w * studio::speakerBoxes[a].h < studio::speakerBoxes[b].w * studio::speakerBoxes[b].h;
        });

        for (const int i : order)
        {
            // The desk is painted once, just before the first nearer box, or after all of them
            // when none is nearer.
            if (nearerThanDesk (i) && ! deskDrawn)
            {
                drawDesk (g, w, h, deskShare);
                deskDrawn = true;
            }

            const std::string position = studio::speakerNames[i];
            const auto box = studio::overlayInBackground (studio::speakerBoxes[i]);
            const Area area (box.x, box.y, box.w, box.h);
            const bool height = position.back() == 'H';
            const bool onFloor = ! height && position != "LFE" && position != "C";   // C stands on the subwoofer

            if (onFloor)
            {
                // A stand down to the floor, and its shadow.
                const auto foot = area.getBottom() + area.getHeight() * 0.45f;
                g.setColour (juce::Colours::black.withAlpha (0.3f));
                g.fillEllipse (Area (area.getWidth() * 0.9f, area.getHeight() * 0.08f).withCentre ({ area.getCentreX(), foot }));
                g.setColour (Colour (0xff111214));
                g.fillRect (Area (area.getCentreX() - area.getWidth() * 0.04f, area.getBottom() - scale,
                                  area.getWidth() * 0.08f, foot - area.getBottom() + scale));
            }
            else if (height)
            {
                // A short bracket up to the wall or ceiling.
                g.setColour (Colour (0xff111214));
                // The bracket rises 12% of the box height above it and overlaps the cabinet by one
                // scale unit.
                g.fillRect (Area (area.getCentreX() - area.getWidth() * 0.03f, area.getY() - area.getHeight() * 0.12f,
                                  area.getWidth() * 0.06f, area.getHeight() * 0.12f + scale));
            }

            drawSurroundSpeaker (g, position, Look::plain, area);
        }

        if (! deskDrawn)
            drawDesk (g, w, h, deskShare);
    }

    //==============================================================================================
    // Headphones.
    enum class Fit { overEar, onEar, inEar };

    // Matches whole picture names only; any name not listed is over-ear.
    Fit fitOf (const std::string& name)
    {
        // The catalogue's "In-Ear" models (Model4 is "Generic In-Ear Monitor") and the other in-ears.
        for (const char* inEar : { "XelentoRemote", "Euclid", "Model4", "iSine_10", "iSine_20", "LCD_i3", "LCD_i4" })
            if (name == inEar)
                return Fit::inEar;

        for (const char* onEar : { "Sine", "Sine_DX", "Model1", "Model2" })
            if (name == onEar)
                return Fit::onEar;

        return Fit::overEar;
    }

    // The colour comes from the name. u, the smaller side, scales every part, so the drawing keeps
    // its shape in a non-square picture. In-ears get two earpieces and a cable. Other fits get a
    // headband arc over two cups: 0.26u×0.4u for over-ear, 0.22u×0.28u for on-ear.
    void drawHeadphone (Graphics& g, const std::string& name, float w, float h)
    {
        const auto colour = colourFor (name, 0.55f, 0.75f);
        const auto dark = colour.darker (0.8f);
        const auto u = std::min (w, h);
        const auto fit = fitOf (name);

        if (fit == Fit::inEar)
        {
            // Two earpieces joined by a cable.
            Path cable;
            cable.startNewSubPath (w * 0.3f, h * 0.45f);
            cable.cubicTo (w * 0.3f, h * 0.8f, w * 0.5f, h * 0.85f, w * 0.5f, h * 0.95f);
            cable.startNewSubPath (w * 0.7f, h * 0.45f);
            cable.cubicTo (w * 0.7f, h * 0.8f, w * 0.5f, h * 0.85f, w * 0.5f, h * 0.95f);
            g.setColour (Colour (0xff2a2b2e));
            g.strokePath (cable, juce::PathStrokeType (u * 0.018f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

            for (const float x : { 0.3f, 0.7f })
            {
                const auto body = Area (u * 0.24f, u * 0.3f).withCentre ({ w * x, h * 0.32f });
                g.setGradientFill (juce::ColourGradient (colour.brighter (0.4f), body.getX(), body.getY(), dark, body.getRight(), body.getBottom(), false));
                g.fillEllipse (body);
                g.setColour (Colour (0xff1c1d20));
                // The dark nozzle sits toward the picture's centre on each earpiece.
                g.fillEllipse (Area (u * 0.09f, u * 0.09f).withCentre ({ w * x + (x < 0.5f ? u * 0.1f : -u * 0.1f), h * 0.25f }));
                g.setColour (colour.brighter (0.8f).withAlpha (0.6f));
                g.drawEllipse (body.reduced (u * 0.02f), u * 0.01f);
            }

            return;
        }

        const auto cup = fit == Fit::overEar ? Area (u * 0.26f, u * 0.4f) : Area (u * 0.22f, u * 0.28f);
        const auto cupY = h * 0.6f;

        Path band;
        // An arc of 0.95 of a quarter turn each way across the top, stroked thick in the dark tone
        // and then thin in the colour, so it has a dark outline.
        band.addCentredArc (w * 0.5f, cupY - u * 0.08f, u * 0.36f, u * 0.44f, 0.0f,
                            -juce::MathConstants<float>::halfPi * 0.95f, juce::MathConstants<float>::halfPi * 0.95f, true);
        g.setColour (dark);
        g.strokePath (band, juce::PathStrokeType (u * 0.05f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (colour.withAlpha (0.8f));
        g.strokePath (band, juce::PathStrokeType (u * 0.02f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        for (const float side : { -1.0f, 1.0f })
        {
            const auto x = w * 0.5f + side * u * 0.34f;
            const auto outer = cup.withCentre ({ x, cupY });
            g.setColour (Colour (0xff1b1c1f));
            // A dark back, shifted 0.03u toward the middle, peeks out on the cup's inner side.
            g.fillRoundedRectangle (outer.translated (-side * u * 0.03f, 0).reduced (u * 0.01f, 0), u * 0.1f);
            g.setGradientFill (juce::ColourGradient (colour.brighter (0.5f), outer.getX(), outer.getY(), dark, outer.getRight(), outer.getBottom(), false));
            g.fillRoundedRectangle (outer, u * 0.1f);
            g.setColour (colour.brighter (0.9f).withAlpha (0.5f));
            g.drawRoundedRectangle (outer.reduced (u * 0.025f), u * 0.08f, u * 0.012f);
            g.setColour (dark);
            // A short dark stub just above each cup joins it to the band.
            g.fillRect (Area (u * 0.025f, u * 0.1f).withCentre ({ x, outer.getY() - u * 0.03f }));
        }
    }

    //==============================================================================================
    // Marks, words and glyphs.

    /** The emblem: a dot with three sound arcs. */
    void drawEmblem (Graphics& g, Area area)
    {
        // The dot sits 0.2u left of centre to leave room for the arcs on its right. Arc i has
        // radius (0.12 + 0.13i)u, so 0.25u, 0.38u and 0.51u, and its colour moves i/4 of the way
        // from accent to ink.
        const auto u = std::min (area.getWidth(), area.getHeight());
        const auto centre = area.getCentre().translated (-u * 0.2f, 0);
        g.setColour (accent);
        g.fillEllipse (Area (u * 0.22f, u * 0.22f).withCentre (centre));

        for (int i = 1; i <= 3; ++i)
        {
            Path arc;
            const auto r = u * (0.12f + 0.13f * (float) i);
            arc.addCentredArc (centre.x, centre.y, r, r, 0.0f, juce::MathConstants<float>::pi * 0.22f,
                               juce::MathConstants<float>::pi * 0.78f, true);
            g.setColour (accent.interpolatedWith (ink, (float) i / 4.0f));
            g.strokePath (arc, juce::PathStrokeType (u * 0.06f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }

    // Any name not starting with either prefix gets the default word.
    juce::String wordmarkOf (const std::string& name)
    {
        if (startsWith (name, "Sabrel")) return "Sabrel";
        if (startsWith (name, "Sonoveil")) return "Sonoveil";
        return "LARKROOM";
    }

    void drawLogo (Graphics& g, const std::string& name, float w, float h)
    {
        const Area all (w, h);

        // Below a width of 1.6 times the height, the logo is treated as square. 108×108 gets a
        // tile and the emblem; the 24×32 mini logo gets the emblem alone, being under 64 wide. A
        // 1236×189 logo takes the wide branch: the emblem in an h-wide square at the left, the
        // word to its right.
        if (w < h * 1.6f)
        {
            // Square marks: the emblem alone, on a tile when large enough to carry it.
            if (w >= 64)
            {
                g.setColour (night);
                g.fillRoundedRectangle (all.reduced (w * 0.03f), w * 0.18f);
            }

            drawEmblem (g, all.reduced (w * 0.16f));
            return;
        }

        drawEmblem (g, all.withWidth (h).reduced (h * 0.1f));
        g.setColour (ink);
        drawFittedText (g, wordmarkOf (name), all.withTrimmedLeft (h * 1.05f).reduced (h * 0.05f, h * 0.22f), true,
                        juce::Justification::centredLeft);
    }

    void drawBrandTile (Graphics& g, const std::string& name, float w, float h)
    {
        // The brand word is the name up to its first underscore, so X_Icon shows X; the generic
        // tile shows Standard. The text band is the middle 32% of the height.
        const auto brand = name == "Generic_Icon" ? juce::String ("Standard")
                                                  : juce::String (name.substr (0, name.find ('_')));
        g.setColour (Colour (0xfff0f2f5));
        g.fillRoundedRectangle (Area (w, h).reduced (2.0f), 14.0f);
        g.setColour (colourFor (name, 0.6f, 0.35f));
        drawFittedText (g, brand, Area (w, h).reduced (w * 0.1f, h * 0.34f), true);
    }

    /** Plain glyphs for the social, web, search, refresh and share icons, in ink. */
    void drawIcon (Graphics& g, const std::string& name, float w, float h)
    {
        // Each glyph is drawn in a square box of the smaller side, centred and inset 10%; the
        // share and loudspeaker shapes use the whole picture instead. A name matching no branch
        // throws, so a new icon needs its own branch.
        const auto u = std::min (w, h);
        const auto box = Area (u, u).withCentre ({ w * 0.5f, h * 0.5f }).reduced (u * 0.1f);
        const auto stroke = juce::PathStrokeType (u * 0.07f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        g.setColour (ink);
        Path p;

        if (startsWith (name, "Instagram"))
        {
            // A camera.
            p.addRoundedRectangle (box.reduced (u * 0.04f), u * 0.2f);
            p.addEllipse (Area (u * 0.38f, u * 0.38f).withCentre (box.getCentre()));
            g.strokePath (p, stroke);
            g.fillEllipse (Area (u * 0.08f, u * 0.08f).withCentre (box.getTopRight().translated (-u * 0.2f, u * 0.2f)));
        }
        else if (startsWith (name, "Facebook"))
        {
            // A speech bubble.
            p.addRoundedRectangle (box.withTrimmedBottom (u * 0.22f), u * 0.14f);
            p.addTriangle (box.getX() + u * 0.2f, box.getBottom() - u * 0.23f, box.getX() + u * 0.42f, box.getBottom() - u * 0.23f,
                           box.getX() + u * 0.16f, box.getBottom());
            g.fillPath (p);
            g.setColour (night);
            for (int i = 0; i < 3; ++i)
                g.fillEllipse (Area (u * 0.1f, u * 0.1f).withCentre ({ box.getCentreX() + u * 0.2f * (float) (i - 1), box.getY() + (box.getHeight() - u * 0.22f) * 0.5f }));
        }
        else if (startsWith (name, "Spotify"))
        {
            // Sound waves.
            for (int i = 0; i < 3; ++i)
            {
                Path wave;
                const auto y = box.getY() + box.getHeight() * (0.3f + 0.2f * (float) i);
                wave.startNewSubPath (box.getX() + u * 0.05f * (float) i, y);
                wave.quadraticTo (box.getCentreX(), y - u * 0.12f, box.getRight() - u * 0.05f * (float) i, y + u * 0.04f);
                g.strokePath (wave, stroke);
            }
        }
        else if (startsWith (name, "WebGlobe"))
        {
            // Outline, a narrower ellipse as a meridian, and the equator and axis lines.
            p.addEllipse (box);
            p.addEllipse (box.reduced (box.getWidth() * 0.3f, 0));
            p.startNewSubPath (box.getX(), box.getCentreY());
            p.lineTo (box.getRight(), box.getCentreY());
            p.startNewSubPath (box.getCentreX(), box.getY());
            p.lineTo (box.getCentreX(), box.getBottom());
            g.strokePath (p, juce::PathStrokeType (u * 0.05f));
        }
        else if (startsWith (name, "Share"))
        {
            // An arrow leaving a tray.
            const auto area = Area (w, h).reduced (w * 0.12f, h * 0.08f);
            p.startNewSubPath (area.getX() + area.getWidth() * 0.25f, area.getY() + area.getHeight() * 0.45f);
            p.lineTo (area.getX(), area.getY() + area.getHeight() * 0.45f);
            p.lineTo (area.getX(), area.getBottom());
            p.lineTo (area.getRight(), area.getBottom());
            p.lineTo (area.getRight(), area.getY() + area.getHeight() * 0.45f);
            p.lineTo (area.getRight() - area.getWidth() * 0.25f, area.getY() + area.getHeight() * 0.45f);
            p.startNewSubPath (area.getCentreX(), area.getY() + area.getHeight() * 0.65f);
            p.lineTo (area.getCentreX(), area.getY());
            p.startNewSubPath (area.getX() + area.getWidth() * 0.25f, area.getY() + area.getHeight() * 0.2f);
            p.lineTo (area.getCentreX(), area.getY());
            p.lineTo (area.getRight() - area.getWidth() * 0.25f, area.getY() + area.getHeight() * 0.2f);
            g.strokePath (p, juce::PathStrokeType (w * 0.07f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
        }
        else if (startsWith (name, "searchicon"))
        {
            // The lens sits in the box's upper-left part; the handle runs from near the centre to
            // the bottom-right corner.
            p.addEllipse (box.withTrimmedRight (u * 0.3f).withTrimmedBottom (u * 0.3f));
            p.startNewSubPath (box.getCentre().translated (u * 0.12f, u * 0.12f));
            p.lineTo (box.getBottomRight());
            g.strokePath (p, juce::PathStrokeType (u * 0.1f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
        else if (startsWith (name, "refresh"))
        {
            // The arc leaves a gap near the top, running from 0.5 radians round to 2π − 0.3. The
            // arrow head sits at the arc's end, placed with sin for x and −cos for y, the angle
            // convention the arc itself uses.
            const auto c = box.getCentre();
            const auto r = box.getWidth() * 0.4f;
            p.addCentredArc (c.x, c.y, r, r, 0.0f, 0.5f, juce::MathConstants<float>::twoPi - 0.3f, true);
            g.strokePath (p, stroke);
            const auto tip = c.translated (r * std::sin (-0.3f), -r * std::cos (-0.3f));
            Path head;
            head.addTriangle (tip.translated (-u * 0.12f, -u * 0.1f), tip.translated (-u * 0.12f, u * 0.12f), tip.translated (u * 0.08f, 0));
            g.fillPath (head);
        }
        else if (startsWith (name, "speakershape"))
        {
            // The loudspeaker's outline: a cabinet with its two drivers.
            const auto cabinet = Area (w, h).reduced (w * 0.1f, h * 0.05f);
            p.addRoundedRectangle (cabinet, w * 0.12f);
            p.addEllipse (Area (w * 0.22f, w * 0.22f).withCentre ({ cabinet.getCentreX(), cabinet.getY() + cabinet.getHeight() * 0.24f }));
            p.addEllipse (Area (w * 0.52f, w * 0.52f).withCentre ({ cabinet.getCentreX(), cabinet.getY() + cabinet.getHeight() * 0.64f }));
            // Even-odd filling turns the two driver circles into holes in the cabinet.
            p.setUsingNonZeroWinding (false);
            g.fillPath (p);
        }
        else
        {
            throw std::logic_error ("no icon for " + name);
        }
    }

    /** A head-and-shoulders silhouette on a soft backdrop. */
    void drawPortrait (Graphics& g, const std::string& name, float w, float h)
    {
        // Sized by the height and centred across the width, so a 2000×1000 portrait gets its
        // silhouette in the middle with backdrop on both sides.
        const auto tone = colourFor (name, 0.2f, 0.35f);
        g.setGradientFill (juce::ColourGradient (tone.brighter (0.3f), w * 0.5f, h * 0.4f, tone.darker (0.6f), 0, 0, true));
        g.fillAll();
        g.setColour (Colour (0xff1a1d22));
        g.fillEllipse (Area (h * 0.34f, h * 0.42f).withCentre ({ w * 0.5f, h * 0.36f }));
        Path shoulders;
        shoulders.startNewSubPath (w * 0.5f - h * 0.55f, h);
        shoulders.cubicTo (w * 0.5f - h * 0.52f, h * 0.7f, w * 0.5f - h * 0.3f, h * 0.6f, w * 0.5f, h * 0.6f);
        shoulders.cubicTo (w * 0.5f + h * 0.3f, h * 0.6f, w * 0.5f + h * 0.52f, h * 0.7f, w * 0.5f + h * 0.55f, h);
        shoulders.closeSubPath();
        g.fillPath (shoulders);
    }

    /** A name as written with a pen: slanted strokes and an underline flourish. */
    void drawSignature (Graphics& g, const std::string& name, float w, float h)
    {
        // The name's prefix picks one of two fixed strings. The text's outline is taken at
        // 100-pixel italic, sheared by −0.25 and then fitted, centred, into the target. The fit is
        // computed from the sheared bounds, so the slant stays inside.
        const juce::String words = startsWith (name, "Dorian") ? "Dorian Kessel" : "Maren Tolle";
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (sans (100.0f, false, true), words, 0.0f, 0.0f);
        Path writing;
        glyphs.createPath (writing);
        const auto bounds = writing.getBounds();
        const auto target = Area (w, h).reduced (w * 0.06f, h * 0.2f).withTrimmedBottom (h * 0.12f);
        writing.applyTransform (juce::AffineTransform::shear (-0.25f, 0.0f)
                                    .followedBy (juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                                     .getTransformToFit (bounds.transformedBy (juce::AffineTransform::shear (-0.25f, 0.0f)), target)));
        const auto pen = Colour (0xffe8e4da);
        g.setColour (pen);
        g.fillPath (writing);
        // A thin stroke over the fill thickens the pen line.
        g.strokePath (writing, juce::PathStrokeType (h * 0.004f));

        Path flourish;
        // The flourish runs the target's full width, just below it.
        flourish.startNewSubPath (target.getX(), target.getBottom() + h * 0.08f);
        flourish.cubicTo (target.getX() + target.getWidth() * 0.3f, target.getBottom() + h * 0.02f,
                          target.getX() + target.getWidth() * 0.7f, target.getBottom() + h * 0.14f,
                          target.getRight(), target.getBottom() + h * 0.03f);
        g.strokePath (flourish, juce::PathStrokeType (h * 0.012f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    void drawEar (Graphics& g, float w, float h)
    {
        Path ear;
        ear.startNewSubPath (w * 0.3f, h * 0.2f);
        ear.cubicTo (w * 0.35f, h * 0.02f, w * 0.92f, h * 0.02f, w * 0.9f, h * 0.35f);
        ear.cubicTo (w * 0.88f, h * 0.55f, w * 0.65f, h * 0.6f, w * 0.62f, h * 0.75f);
        ear.cubicTo (w * 0.6f, h * 0.95f, w * 0.35f, h * 0.98f, w * 0.3f, h * 0.85f);
        Path inner;
        inner.startNewSubPath (w * 0.42f, h * 0.28f);
        inner.cubicTo (w * 0.48f, h * 0.14f, w * 0.78f, h * 0.16f, w * 0.75f, h * 0.36f);
        inner.cubicTo (w * 0.72f, h * 0.5f, w * 0.52f, h * 0.48f, w * 0.5f, h * 0.6f);
        inner.addEllipse (Area (w * 0.12f, h * 0.08f).withCentre ({ w * 0.45f, h * 0.5f }));
        g.setColour (ink);
        g.strokePath (ear, juce::PathStrokeType (w * 0.035f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.strokePath (inner, juce::PathStrokeType (w * 0.022f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    void drawGlow (Graphics& g, float w, float h)
    {
        // A radial gradient from 0.8 opacity at the centre, through 0.35 halfway, to nothing at
        // the top edge, half the height from the centre.
        juce::ColourGradient glow (Colour (0xfff09628).withAlpha (0.8f), w * 0.5f, h * 0.5f,
                                   Colour (0xfff09628).withAlpha (0.0f), w * 0.5f, 0.0f, true);
        glow.addColour (0.5, Colour (0xfff09628).withAlpha (0.35f));
        g.setGradientFill (glow);
        g.fillEllipse (Area (w, h));
    }

    void drawSymbol (Graphics& g, const std::string& name, const std::string& group, float w, float h)
    {
        // Any group other than blue and green gives red.
        const auto colour = group == "symbol_Blue" ? Colour (0xff2f6fff) : group == "symbol_Green" ? Colour (0xff2fb35a) : Colour (0xffd83c3c);
        const SpeakerColours c { colour.darker (0.5f), colour, colour.darker (0.8f), colour.brighter (0.6f) };
        const auto centre = startsWith (name, "Speaker_Center");
        // The centre symbol is inset 2 pixels on every side, so it is 36×20 in its 40×24 picture;
        // the normal one is inset 8 across and 2 down, so it is 24×36.
        const auto front = Area (w, h).reduced (centre ? 2.0f : 8.0f, 2.0f);
        g.setColour (c.front);
        g.fillRoundedRectangle (front, 3.0f);

        if (centre)
        {
            const auto r = front.getHeight() * 0.32f;
            drawDriver (g, { front.getX() + front.getWidth() * 0.22f, front.getCentreY() }, r, c);
            drawDriver (g, { front.getRight() - front.getWidth() * 0.22f, front.getCentreY() }, r, c);
            drawDriver (g, front.getCentre(), r * 0.5f, c);
        }
        else
        {
            drawDriver (g, { front.getCentreX(), front.getY() + front.getHeight() * 0.24f }, front.getWidth() * 0.16f, c);
            drawDriver (g, { front.getCentreX(), front.getY() + front.getHeight() * 0.64f }, front.getWidth() * 0.33f, c);
        }
    }

    //==============================================================================================
    juce::Image draw (const Picture& picture)
    {
        // Cleared to transparent, so whatever a routine leaves unpainted stays see-through in the
        // PNG.
        juce::Image image (juce::Image::ARGB, picture.width, picture.height, true);
        Graphics g (image);
        const auto w = (float) picture.width, h = (float) picture.height;
        const auto& name = picture.name;
        const auto& group = picture.group;

        // Groups are tested before names, and the studio name tests come before the catch-all
        // studio room. A room's format is the text between Surround_Room_ and _2x, so
        // Surround_Room_714_2x draws the 714 layout. The control view gets a deeper desk, 0.3
        // instead of 0.14.
        if (group == "scrim" || group == "tutorial")
            drawScrim (g, tourPageOf (name));
        else if (startsWith (group, "speaker_"))
            drawSurroundSpeaker (g, surroundPositionOf (name), lookOf (group), Area (w, h));
        else if (startsWith (group, "symbol_"))
            drawSymbol (g, name, group, w, h);
        else if (group == "room")
            drawRoom (g, w, h, name.substr (std::strlen ("Surround_Room_"), name.rfind ("_2x") - std::strlen ("Surround_Room_")), name, 0.14f);
        else if (group == "headphone")
            drawHeadphone (g, name, w, h);
        else if (group == "glow")
            drawGlow (g, w, h);
        else if (group == "brand")
            drawBrandTile (g, name, w, h);
        else if (group == "icon")
            drawIcon (g, name, w, h);
        else if (group == "logo")
            drawLogo (g, name, w, h);
        else if (group == "signature")
            drawSignature (g, name, w, h);
        else if (contains (name, "Portrait"))
            drawPortrait (g, name, w, h);
        else if (name == "ear_png")
            drawEar (g, w, h);
        else if (name == "Larkroom_surround_background_716_2x")
            drawSurroundBackground (g, w, h, name);
        else if (name == "Larkroom_ControlView")
            drawRoom (g, w, h, "714", name, 0.3f);
        else if (group == "studio")
            drawRoom (g, w, h, "714", name, 0.14f);
        else
            throw std::logic_error ("nothing draws " + name);

        return image;
    }

    //==============================================================================================
    // JUCE's PNG writer makes the plain RGBA files. It writes neither interlaced nor palette
    // files, so those two formats get a small encoder of their own.
    struct Pixels
    {
        int width, height;
        std::vector<std::uint8_t> rgba; // straight (not premultiplied), rows top to bottom
    };

    // Reads each pixel as PixelARGB, which matches the ARGB images that draw creates, and
    // un-premultiplies it, so the bytes come out as straight RGBA in PNG order.
    Pixels pixelsOf (const juce::Image& image)
    {
        Pixels pixels { image.getWidth(), image.getHeight(), {} };
        pixels.rgba.reserve (static_cast<size_t> (pixels.width) * static_cast<size_t> (pixels.height) * 4);
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < pixels.height; ++y)
        {
            for (int x = 0; x < pixels.width; ++x)
            {
                auto pixel = *reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
                pixel.unpremultiply();
                pixels.rgba.insert (pixels.rgba.end(), { pixel.getRed(), pixel.getGreen(), pixel.getBlue(), pixel.getAlpha() });
            }
        }

        return pixels;
    }

    // Most significant byte first, as PNG wants: 13 gives 00 00 00 0D.
    void putU32BigEndian (std::vector<std::uint8_t>& out, std::uint32_t value)
    {
        for (int i = 3; i >= 0; --i)
            out.push_back (static_cast<std::uint8_t> (value >> (8 * i)));
    }

    // A PNG chunk: the data length, the four type letters, the data, then a CRC-32 over type and
    // data only; crc32 (0, nullptr, 0) yields zlib's starting value.
    void putChunk (std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data)
    {
        putU32BigEndian (out, static_cast<std::uint32_t> (data.size()));
        const auto typeStart = out.size();
        out.insert (out.end(), type, type + 4);
        out.insert (out.end(), data.begin(), data.end());
        const auto crc = crc32 (crc32 (0L, nullptr, 0), out.data() + typeStart, static_cast<uInt> (out.size() - typeStart));
        putU32BigEndian (out, static_cast<std::uint32_t> (crc));
    }

    // compressBound gives zlib's worst-case size. compress2 at level 6 then writes a zlib stream,
    // which is what IDAT holds, and reports the real size for the resize.
    std::vector<std::uint8_t> deflate (const std::vector<std::uint8_t>& raw)
    {
        auto size = compressBound (static_cast<uLong> (raw.size()));
        std::vector<std::uint8_t> packed (size);

        if (compress2 (packed.data(), &size, raw.data(), static_cast<uLong> (raw.size()), 6) != Z_OK)
            throw std::runtime_error ("zlib compression failed");

        packed.resize (size);
        return packed;
    }

    /** Appends the scanlines of an Adam7 pass (or the whole picture) with the "Sub" filter. */
    void appendFilteredRows (std::vector<std::uint8_t>& raw, const Pixels& pixels, int x0, int y0, int dx, int dy)
    {
        for (int y = y0; y < pixels.height; y += dy)
        {
            raw.push_back (1);
            const std::uint8_t* previous = nullptr;

            for (int x = x0; x < pixels.width; x += dx)
            {
                const auto* pixel = &pixels.rgba[(static_cast<size_t> (y) * static_cast<size_t> (pixels.width) + static_cast<size_t> (x)) * 4];

                for (size_t c = 0; c < 4; ++c)
                    raw.push_back (static_cast<std::uint8_t> (pixel[c] - (previous != nullptr ? previous[c] : 0)));

                previous = pixel;
            }
        }
    }

    // The 13 IHDR bytes: width, height, bit depth, colour type, compression 0, filter 0 and the
    // interlace flag.
    std::vector<std::uint8_t> header (const Pixels& pixels, std::uint8_t bitDepth, std::uint8_t colourType, bool interlaced)
    {
        std::vector<std::uint8_t> data;
        putU32BigEndian (data, static_cast<std::uint32_t> (pixels.width));
        putU32BigEndian (data, static_cast<std::uint32_t> (pixels.height));
        data.insert (data.end(), { bitDepth, colourType, 0, 0, static_cast<std::uint8_t> (interlaced ? 1 : 0) });
        return data;
    }

    // Chunks go out in the order PNG requires: IHDR first, then PLTE and tRNS for the palette, the
    // single IDAT and an empty IEND. raw holds the filtered scanlines until they are compressed.
    std::vector<std::uint8_t> encodeOwnPng (const Pixels& pixels, Picture::Format format)
    {
        static const std::uint8_t signature[] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
        std::vector<std::uint8_t> out (std::begin (signature), std::end (signature));
        std::vector<std::uint8_t> raw;

        if (format == Picture::Format::palette4)
        {
            // The palette picture is a scrim: black in sixteen steps of opacity, each a palette
            // entry whose opacity the transparency chunk carries.
            std::map<int, std::uint8_t> indexOfLevel;
            std::vector<std::uint8_t> palette, opacities;

            // Opacity is rounded to a level 0-15 by (alpha + 8) / 17, so 255 gives 15, 9 gives 1
            // and 8 gives 0. Each new level becomes the next palette entry, black with opacity
            // level × 17, so at most sixteen entries arise and every index fits 4 bits. Any pixel
            // with colour and some opacity throws.
            auto indexAt = [&] (int x, int y)
            {
                const auto* pixel = &pixels.rgba[(static_cast<size_t> (y) * static_cast<size_t> (pixels.width) + static_cast<size_t> (x)) * 4];

                if ((pixel[0] | pixel[1] | pixel[2]) != 0 && pixel[3] != 0)
                    throw std::logic_error ("a palette picture must be black in levels of opacity");

                const int level = (pixel[3] + 8) / 17;
                const auto found = indexOfLevel.find (level);

                if (found != indexOfLevel.end())
                    return found->second;

                const auto index = static_cast<std::uint8_t> (indexOfLevel.size());
                indexOfLevel[level] = index;
                palette.insert (palette.end(), { 0, 0, 0 });
                opacities.push_back (static_cast<std::uint8_t> (level * 17));
                return index;
            };

            // Filter byte 0 (none) starts each row. Two pixels share a byte, the left one in the
            // high nibble; an odd width pads the last low nibble with index 0, which lies past the
            // row and is ignored.
            for (int y = 0; y < pixels.height; ++y)
            {
                raw.push_back (0);

                for (int x = 0; x < pixels.width; x += 2)
                {
                    const int high = indexAt (x, y);
                    const int low = x + 1 < pixels.width ? indexAt (x + 1, y) : 0;
                    raw.push_back (static_cast<std::uint8_t> ((high << 4) | low));
                }
            }

            // Bit depth 4, colour type 3 (indexed).
            putChunk (out, "IHDR", header (pixels, 4, 3, false));
            putChunk (out, "PLTE", palette);
            putChunk (out, "tRNS", opacities);
        }
        else if (format == Picture::Format::rgbaInterlaced)
        {
            // Adam7 passes: start column, start row, column step, row step.
            const int passes[7][4] = { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 },
                                       { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } };

            // A pass whose first column or row lies outside the picture has no scanlines at all,
            // not even filter bytes, so it is skipped; a 1-pixel-wide picture keeps only the
            // passes that start at column 0.
            for (const auto& pass : passes)
                if (pass[0] < pixels.width && pass[1] < pixels.height)
                    appendFilteredRows (raw, pixels, pass[0], pass[1], pass[2], pass[3]);

            // Bit depth 8, colour type 6 (RGBA), interlace method 1 (Adam7).
            putChunk (out, "IHDR", header (pixels, 8, 6, true));
        }
        else
        {
            throw std::logic_error ("JUCE's writer makes the plain files");
        }

        putChunk (out, "IDAT", deflate (raw));
        putChunk (out, "IEND", {});
        return out;
    }

    std::vector<std::uint8_t> encode (const juce::Image& image, Picture::Format format)
    {
        if (format != Picture::Format::rgba)
            return encodeOwnPng (pixelsOf (image), format);

        juce::MemoryOutputStream stream;

        if (! juce::PNGImageFormat().writeImageToStream (image, stream))
            throw std::runtime_error ("JUCE's PNG writer failed");

        const auto* bytes = static_cast<const std::uint8_t*> (stream.getData());
        return { bytes, bytes + stream.getDataSize() };
    }

    //==============================================================================================
    /** Writes JUCE's binary path stream: one command byte, then its coordinates as 32-bit
        little-endian floats. */
    class PathWriter
    {
    public:
        // The stream starts with 'n', the non-zero winding that the settings cog's hole relies on;
        // every command is a single byte: m, l, b, c or e.
        PathWriter() { command ('n'); }

        void moveTo (float x, float y) { command ('m'); point (x, y); }
        void lineTo (float x, float y) { command ('l'); point (x, y); }

        void cubicTo (float x1, float y1, float x2, float y2, float x3, float y3)
        {
            command ('b');
            point (x1, y1);
            point (x2, y2);
            point (x3, y3);
        }

        void close() { command ('c'); }

        /** A closed circle of four cubic arcs, clockwise or not (a hole needs the other sense). */
        void circle (float cx, float cy, float r, bool clockwise)
        {
            // 0.5523 r is the usual control-point distance for a quarter circle drawn as one
            // cubic. Starting at the top, s = 1 runs right, down, left and back, clockwise on a
            // y-down screen; s = −1 mirrors x and runs the other way.
            const float k = 0.5523f * r;
            const float s = clockwise ? 1.0f : -1.0f;
            moveTo (cx, cy - r);
            cubicTo (cx + s * k, cy - r, cx + s * r, cy - k, cx + s * r, cy);
            cubicTo (cx + s * r, cy + k, cx + s * k, cy + r, cx, cy + r);
            cubicTo (cx - s * k, cy + r, cx - s * r, cy + k, cx - s * r, cy);
            cubicTo (cx - s * r, cy - k, cx - s * k, cy - r, cx, cy - r);
            close();
        }

        std::vector<std::uint8_t> finish()
        {
            command ('e');
            bytes.push_back (0);
            bytes.push_back (0);
            return bytes;
        }

    private:
        void command (char c) { bytes.push_back (static_cast<std::uint8_t> (c)); }

        // Each coordinate's bit pattern is shifted out low byte first, so the bytes come out
        // little-endian on any host.
        void point (float x, float y)
        {
            for (const float value : { x, y })
            {
                std::uint32_t bits = 0;
                std::memcpy (&bits, &value, sizeof (bits));

                for (int i = 0; i < 4; ++i)
                    bytes.push_back (static_cast<std::uint8_t> (bits >> (8 * i)));
            }
        }

        std::vector<std::uint8_t> bytes;
    };

    std::vector<std::uint8_t> makePath (const std::string& name)
    {
        PathWriter path;

        if (name == "disclosureIconPathData")
        {
            // A small triangle pointing down.
            path.moveTo (0.0f, 0.0f);
            path.lineTo (8.5f, 0.0f);
            path.lineTo (4.25f, 4.2f);
            path.lineTo (0.0f, 0.0f);
            path.close();
        }
        else if (name == "userIconPathData")
        {
            // Head and shoulders.
            path.circle (6.7f, 3.6f, 3.6f, true);
            path.moveTo (0.0f, 15.0f);
            path.cubicTo (0.0f, 10.6f, 3.0f, 8.6f, 6.7f, 8.6f);
            path.cubicTo (10.4f, 8.6f, 13.4f, 10.6f, 13.4f, 15.0f);
            path.close();
        }
        else if (name == "settingsIconPathData")
        {
            // A cog of eight teeth with a hole (drawn the other way round, for non-zero winding).
            const float centre = 7.0f;
            const float toRadians = 3.14159265f / 180.0f;

            // One outline runs through all eight teeth. Each tooth adds two corners at radius 7, 9
            // degrees either side of its angle, and two at radius 5.2 at +17 and +28 degrees, the
            // valley before the next tooth 45 degrees on. Tooth 0 starts at about (13.91, 5.91)
            // and (13.91, 8.10); angles grow clockwise because y points down.
            for (int tooth = 0; tooth < 8; ++tooth)
            {
                const float angle = static_cast<float> (tooth) * 45.0f;
                const float corners[4][2] = { { angle - 9.0f, 7.0f }, { angle + 9.0f, 7.0f },
                                              { angle + 17.0f, 5.2f }, { angle + 28.0f, 5.2f } };

                for (int i = 0; i < 4; ++i)
                {
                    const float x = centre + corners[i][1] * std::cos (corners[i][0] * toRadians);
                    const float y = centre + corners[i][1] * std::sin (corners[i][0] * toRadians);

                    if (tooth == 0 && i == 0)
                        path.moveTo (x, y);
                    else
                        path.lineTo (x, y);
                }
            }

            path.close();
            // The hole runs against the outline's sense, so non-zero winding leaves it empty.
            path.circle (centre, centre, 2.4f, false);
        }
        else if (name == "shoppingCartIconPathData")
        {
            // Basket with handle, and two wheels.
            path.moveTo (0.0f, 0.0f);
            path.lineTo (3.5f, 0.0f);
            path.lineTo (4.2f, 3.0f);
            path.lineTo (20.0f, 3.0f);
            path.lineTo (17.5f, 11.0f);
            path.lineTo (5.8f, 11.0f);
            path.lineTo (6.2f, 12.8f);
            path.lineTo (18.0f, 12.8f);
            path.lineTo (18.0f, 14.3f);
            path.lineTo (5.0f, 14.3f);
            path.lineTo (2.3f, 1.5f);
            path.lineTo (0.0f, 1.5f);
            path.close();
            // The wheels span y 15 to 18, below the basket's lowest edge at 14.3, so they fill as
            // separate discs.
            path.circle (7.0f, 16.5f, 1.5f, true);
            path.circle (16.0f, 16.5f, 1.5f, true);
        }
        else
        {
            throw std::logic_error ("unknown path " + name);
        }

        return path.finish();
    }
}

// Paths ignore size and format and go straight to the writer; bitmaps are drawn at their
// catalogued size and encoded in their format.
std::vector<std::uint8_t> makePictureFile (const Picture& picture)
{
    if (picture.kind == Picture::Kind::path)
        return makePath (picture.name);

    return encode (draw (picture), picture.format);
}

// Returns one file per picture, at the same index. large holds the indices of the scrim and
// tutorial pictures in ascending order, which binary_search below needs.
std::vector<std::vector<std::uint8_t>> makePictureFiles (const std::vector<Picture>& pictures)
{
    // The tour's large pictures take most of the time: worker threads draw them while this one
    // draws the rest. They carry no text, which matters because JUCE's typefaces load their
    // glyphs without a lock.
    std::vector<std::vector<std::uint8_t>> files (pictures.size());
    std::vector<size_t> large;

    for (size_t i = 0; i < pictures.size(); ++i)
        if (pictures[i].group == "scrim" || pictures[i].group == "tutorial")
            large.push_back (i);

    // Workers claim the next large index with next++ until it passes the end; setting next to
    // large.size() makes every worker stop after its current picture.
    std::atomic<size_t> next { 0 };
    std::vector<std::exception_ptr> failures (3);
    std::vector<std::thread> workers;

    for (auto& failure : failures)
    {
        // Each worker writes only the file slots it claimed and its own entry of failures.
        workers.emplace_back ([&]
        {
            try
            {
                for (auto k = next++; k < large.size(); k = next++)
                    files[large[k]] = makePictureFile (pictures[large[k]]);
            }
            catch (...)
            {
                // A failing worker records the exception and stops the others from claiming more.
                failure = std::current_exception();
                next = large.size();
            }
        });
    }

    try
    {
        // The calling thread draws every picture not in large, which includes every picture that
        // draws text.
        for (size_t i = 0; i < pictures.size(); ++i)
            if (! std::binary_search (large.begin(), large.end(), i))
                files[i] = makePictureFile (pictures[i]);
    }
    catch (...)
    {
        // When this thread fails, the workers are stopped and joined before rethrowing, since
        // destroying a joinable std::thread during unwinding ends the program.
        next = large.size();

        for (auto& worker : workers)
            worker.join();

        throw;
    }

    for (auto& worker : workers)
        worker.join();

    // With no failure on this thread, the first recorded worker failure, in worker order, is
    // rethrown; otherwise the files are complete.
    for (const auto& failure : failures)
        if (failure != nullptr)
            std::rethrow_exception (failure);

    return files;
}
}
