#include "Pictures.h"
#include "Random.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

namespace sonoveil::assetgen
{
namespace
{
    struct Colour
    {
        std::uint8_t r, g, b, a;

        bool operator< (const Colour& other) const noexcept
        {
            return std::memcmp (this, &other, sizeof (Colour)) < 0;
        }
    };

    std::uint8_t toByte (double value)
    {
        return static_cast<std::uint8_t> (std::clamp (std::lround (value), 0L, 255L));
    }

    Colour scaled (Colour colour, double factor)
    {
        return { toByte (colour.r * factor), toByte (colour.g * factor), toByte (colour.b * factor), colour.a };
    }

    Colour towardsWhite (Colour colour, double amount)
    {
        auto mix = [amount] (std::uint8_t c) { return toByte (c + (255.0 - c) * amount); };
        return { mix (colour.r), mix (colour.g), mix (colour.b), 255 };
    }

    //==============================================================================================
    class Canvas
    {
    public:
        Canvas (int w, int h) : width (w), height (h), pixels (static_cast<size_t> (w) * static_cast<size_t> (h) * 4) {}

        void fill (int x, int y, int w, int h, Colour colour)
        {
            const int x0 = std::max (0, x), x1 = std::min (width, x + w);
            const int y0 = std::max (0, y), y1 = std::min (height, y + h);

            for (int row = y0; row < y1; ++row)
            {
                auto* pixel = &pixels[(static_cast<size_t> (row) * static_cast<size_t> (width) + static_cast<size_t> (std::max (x0, 0))) * 4];

                for (int column = x0; column < x1; ++column, pixel += 4)
                    std::memcpy (pixel, &colour, 4);
            }
        }

        const int width, height;
        std::vector<std::uint8_t> pixels; // RGBA, rows top to bottom
    };

    //==============================================================================================
    // A 5 x 7 pixel font: one row per byte, bit 4 the leftmost pixel. Lower case draws as upper.
    const std::map<char, std::array<std::uint8_t, 7>>& getGlyphs()
    {
        static const std::map<char, std::array<std::uint8_t, 7>> glyphs {
            { '0', { 0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E } }, { '1', { 0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E } },
            { '2', { 0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F } }, { '3', { 0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E } },
            { '4', { 0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02 } }, { '5', { 0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E } },
            { '6', { 0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E } }, { '7', { 0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08 } },
            { '8', { 0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E } }, { '9', { 0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C } },
            { 'A', { 0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11 } }, { 'B', { 0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E } },
            { 'C', { 0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E } }, { 'D', { 0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C } },
            { 'E', { 0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F } }, { 'F', { 0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10 } },
            { 'G', { 0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F } }, { 'H', { 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11 } },
            { 'I', { 0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E } }, { 'J', { 0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C } },
            { 'K', { 0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11 } }, { 'L', { 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F } },
            { 'M', { 0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11 } }, { 'N', { 0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11 } },
            { 'O', { 0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E } }, { 'P', { 0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10 } },
            { 'Q', { 0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D } }, { 'R', { 0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11 } },
            { 'S', { 0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E } }, { 'T', { 0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04 } },
            { 'U', { 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E } }, { 'V', { 0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04 } },
            { 'W', { 0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A } }, { 'X', { 0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11 } },
            { 'Y', { 0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04 } }, { 'Z', { 0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F } },
            { '_', { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F } }, { '-', { 0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00 } },
            { '.', { 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C } }, { '#', { 0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A } },
            { ' ', { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 } },
        };
        return glyphs;
    }

    int textWidth (const std::string& text, int scale)
    {
        return (static_cast<int> (text.size()) * 6 - 1) * scale;
    }

    void drawText (Canvas& canvas, const std::string& text, int x, int y, int scale, Colour colour)
    {
        const auto& glyphs = getGlyphs();

        for (const char c : text)
        {
            const auto found = glyphs.find (static_cast<char> (std::toupper (static_cast<unsigned char> (c))));
            const auto& rows = found != glyphs.end() ? found->second : glyphs.at ('#');

            for (int row = 0; row < 7; ++row)
                for (int column = 0; column < 5; ++column)
                    if ((rows[static_cast<size_t> (row)] >> (4 - column)) & 1)
                        canvas.fill (x + column * scale, y + row * scale, scale, scale, colour);

            x += 6 * scale;
        }
    }

    /** Largest whole scale at which the text fits the width share and the height share. */
    int fittingScale (const std::string& text, int availableWidth, int availableHeight)
    {
        return std::min (availableWidth / std::max (1, textWidth (text, 1)), availableHeight / 7);
    }

    //==============================================================================================
    Colour groupColour (const std::string& group)
    {
        static const std::map<std::string, Colour> colours {
            { "logo", { 32, 120, 128, 255 } },         { "studio", { 52, 62, 80, 255 } },
            { "signature", { 232, 224, 200, 255 } },   { "speaker_disabled", { 96, 96, 96, 255 } },
            { "speaker_hovered", { 120, 170, 220, 255 } }, { "speaker_muted", { 190, 60, 60, 255 } },
            { "speaker_soloed", { 220, 190, 40, 255 } }, { "symbol_Blue", { 40, 90, 220, 255 } },
            { "symbol_Green", { 40, 170, 80, 255 } },  { "symbol_Red", { 210, 50, 50, 255 } },
            { "room", { 30, 44, 88, 255 } },           { "scrim", { 0, 0, 0, 170 } },
            { "tutorial", { 70, 40, 100, 255 } },      { "icon", { 110, 110, 120, 255 } },
            { "brand", { 225, 225, 230, 255 } },       { "glow", { 240, 150, 40, 200 } },
            { "headphone", { 60, 60, 66, 255 } },
        };

        const auto found = colours.find (group);

        if (found != colours.end())
            return found->second;

        Random random (group);
        return { toByte (random.between (40, 200)), toByte (random.between (40, 200)),
                 toByte (random.between (40, 200)), 255 };
    }

    /** A labelled placeholder: a vertical gradient in the group's colour, a frame, a cross for the
        larger ones, and the id, name and pixel size in the largest text that fits. With
        `fewColours` the gradient has eight steps, so the picture fits a 16-colour palette. */
    Canvas paintPlaceholder (const Picture& picture, bool fewColours)
    {
        Canvas canvas (picture.width, picture.height);
        auto base = groupColour (picture.group);

        if (fewColours)
            base.a = 255; // a palette without a transparency chunk is opaque

        const int w = picture.width, h = picture.height;

        for (int row = 0; row < h; ++row)
        {
            double position = static_cast<double> (row) / std::max (1, h - 1);

            if (fewColours)
                position = std::floor (position * 7.999) / 7.0;

            canvas.fill (0, row, w, 1, scaled (base, 1.0 - 0.3 * position));
        }

        const auto frameColour = towardsWhite (base, 0.5);
        const int frame = std::max (1, std::min (w, h) / 60);
        canvas.fill (0, 0, w, frame, frameColour);
        canvas.fill (0, h - frame, w, frame, frameColour);
        canvas.fill (0, 0, frame, h, frameColour);
        canvas.fill (w - frame, 0, frame, h, frameColour);

        if (std::min (w, h) >= 48)
        {
            const int steps = std::max (w, h);

            for (int i = 0; i < steps; ++i)
            {
                const int x = static_cast<int> (static_cast<long> (i) * (w - frame) / steps);
                const int y = static_cast<int> (static_cast<long> (i) * (h - frame) / steps);
                canvas.fill (x, y, frame, frame, frameColour);
                canvas.fill (w - frame - x, y, frame, frame, frameColour);
            }
        }

        const double luminance = 0.3 * base.r + 0.59 * base.g + 0.11 * base.b;
        const Colour ink = luminance > 150 ? Colour { 20, 20, 20, 255 } : Colour { 250, 250, 250, 255 };

        std::vector<std::pair<std::string, int>> lines;
        const std::string idText = picture.id > 0 ? "#" + std::to_string (picture.id) : "-";
        const int idScale = fittingScale (idText, w * 8 / 10, h * 3 / 10);

        if (idScale >= 1)
        {
            lines.push_back ({ idText, idScale });
            const int detailScale = std::max (1, idScale / 3);

            for (const auto& detail : { picture.name, std::to_string (w) + "x" + std::to_string (h) })
            {
                const int scale = std::min (detailScale, fittingScale (detail, w * 9 / 10, h));

                if (scale >= 1)
                    lines.push_back ({ detail, scale });
            }
        }

        auto blockHeight = [&lines]
        {
            int total = 0;

            for (const auto& line : lines)
                total += 9 * line.second;

            return total;
        };

        while (! lines.empty() && blockHeight() > h - 2 * frame)
            lines.pop_back();

        int y = (h - blockHeight()) / 2;

        for (const auto& [text, scale] : lines)
        {
            drawText (canvas, text, (w - textWidth (text, scale)) / 2, y + scale, scale, ink);
            y += 9 * scale;
        }

        return canvas;
    }

    //==============================================================================================
    void putU32BigEndian (std::vector<std::uint8_t>& out, std::uint32_t value)
    {
        for (int i = 3; i >= 0; --i)
            out.push_back (static_cast<std::uint8_t> (value >> (8 * i)));
    }

    void putChunk (std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data)
    {
        putU32BigEndian (out, static_cast<std::uint32_t> (data.size()));
        const auto typeStart = out.size();
        out.insert (out.end(), type, type + 4);
        out.insert (out.end(), data.begin(), data.end());
        const auto crc = crc32 (crc32 (0L, nullptr, 0), out.data() + typeStart, static_cast<uInt> (out.size() - typeStart));
        putU32BigEndian (out, static_cast<std::uint32_t> (crc));
    }

    std::vector<std::uint8_t> deflate (const std::vector<std::uint8_t>& raw)
    {
        auto size = compressBound (static_cast<uLong> (raw.size()));
        std::vector<std::uint8_t> packed (size);

        if (compress2 (packed.data(), &size, raw.data(), static_cast<uLong> (raw.size()), 6) != Z_OK)
            throw std::runtime_error ("zlib compression failed");

        packed.resize (size);
        return packed;
    }

    /** Appends the scanlines of a (sub-)image with the "Sub" filter, which turns the placeholders'
        flat rows into runs of zeros. */
    void appendFilteredRows (std::vector<std::uint8_t>& raw, const Canvas& canvas, int x0, int y0, int dx, int dy)
    {
        const auto columns = static_cast<size_t> ((canvas.width - x0 + dx - 1) / dx);
        const auto rows = static_cast<size_t> ((canvas.height - y0 + dy - 1) / dy);
        auto position = raw.size();
        raw.resize (position + rows * (columns * 4 + 1));
        auto* out = raw.data() + position;

        for (int y = y0; y < canvas.height; y += dy)
        {
            *out++ = 1;
            const auto* pixel = &canvas.pixels[(static_cast<size_t> (y) * static_cast<size_t> (canvas.width) + static_cast<size_t> (x0)) * 4];
            const std::uint8_t* previous = nullptr;

            for (int x = x0; x < canvas.width; x += dx)
            {
                for (size_t c = 0; c < 4; ++c)
                    *out++ = static_cast<std::uint8_t> (pixel[c] - (previous != nullptr ? previous[c] : 0));

                previous = pixel;
                pixel += 4 * dx;
            }
        }
    }

    std::vector<std::uint8_t> header (int width, int height, std::uint8_t bitDepth, std::uint8_t colourType, bool interlaced)
    {
        std::vector<std::uint8_t> data;
        putU32BigEndian (data, static_cast<std::uint32_t> (width));
        putU32BigEndian (data, static_cast<std::uint32_t> (height));
        data.insert (data.end(), { bitDepth, colourType, 0, 0, static_cast<std::uint8_t> (interlaced ? 1 : 0) });
        return data;
    }

    std::vector<std::uint8_t> encodePng (const Canvas& canvas, Picture::Format format)
    {
        static const std::uint8_t signature[] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
        std::vector<std::uint8_t> out (std::begin (signature), std::end (signature));
        std::vector<std::uint8_t> raw;

        if (format == Picture::Format::palette4)
        {
            std::map<Colour, std::uint8_t> indices;
            std::vector<std::uint8_t> palette;

            Colour previous { 0, 0, 0, 0 };

            for (size_t i = 0; i < canvas.pixels.size(); i += 4)
            {
                Colour colour;
                std::memcpy (&colour, &canvas.pixels[i], 4);

                if (std::memcmp (&colour, &previous, sizeof (Colour)) == 0)
                    continue;

                previous = colour;

                if (indices.count (colour) == 0)
                {
                    if (indices.size() == 16 || colour.a != 255)
                        throw std::logic_error ("picture does not fit an opaque 16-colour palette");

                    const auto index = static_cast<std::uint8_t> (indices.size());
                    indices[colour] = index;
                    palette.insert (palette.end(), { colour.r, colour.g, colour.b });
                }
            }

            Colour lastColour { 0, 0, 0, 0 }; // never in the palette, which is opaque
            std::uint8_t lastIndex = 0;

            for (int y = 0; y < canvas.height; ++y)
            {
                raw.push_back (0);

                for (int x = 0; x < canvas.width; x += 2)
                {
                    auto indexAt = [&] (int column)
                    {
                        Colour colour;
                        std::memcpy (&colour, &canvas.pixels[(static_cast<size_t> (y) * static_cast<size_t> (canvas.width) + static_cast<size_t> (column)) * 4], 4);

                        if (std::memcmp (&colour, &lastColour, sizeof (Colour)) != 0)
                        {
                            lastColour = colour;
                            lastIndex = indices.at (colour);
                        }

                        return lastIndex;
                    };

                    const int high = indexAt (x);
                    const int low = x + 1 < canvas.width ? indexAt (x + 1) : 0;
                    raw.push_back (static_cast<std::uint8_t> ((high << 4) | low));
                }
            }

            putChunk (out, "IHDR", header (canvas.width, canvas.height, 4, 3, false));
            putChunk (out, "PLTE", palette);
        }
        else if (format == Picture::Format::rgbaInterlaced)
        {
            // Adam7 passes: start column, start row, column step, row step.
            const int passes[7][4] = { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 },
                                       { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } };

            for (const auto& pass : passes)
                if (pass[0] < canvas.width && pass[1] < canvas.height)
                    appendFilteredRows (raw, canvas, pass[0], pass[1], pass[2], pass[3]);

            putChunk (out, "IHDR", header (canvas.width, canvas.height, 8, 6, true));
        }
        else
        {
            raw.reserve (static_cast<size_t> (canvas.height) * (static_cast<size_t> (canvas.width) * 4 + 1));
            appendFilteredRows (raw, canvas, 0, 0, 1, 1);
            putChunk (out, "IHDR", header (canvas.width, canvas.height, 8, 6, false));
        }

        putChunk (out, "IDAT", deflate (raw));
        putChunk (out, "IEND", {});
        return out;
    }

    //==============================================================================================
    /** Writes JUCE's binary path stream: one command byte, then its coordinates as 32-bit
        little-endian floats. */
    class PathWriter
    {
    public:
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

std::vector<std::uint8_t> makePictureFile (const Picture& picture)
{
    if (picture.kind == Picture::Kind::path)
        return makePath (picture.name);

    return encodePng (paintPlaceholder (picture, picture.format == Picture::Format::palette4), picture.format);
}
}
