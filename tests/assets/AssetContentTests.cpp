/*
 * Checks the shipped sound and picture assets by decoding them through JUCE and measuring them. It
 * fetches responses and pictures from the shared test library, decodes WAV data with decodeWav and
 * pictures with JUCE's image loader, and then measures level, energy, decay and colour. Those
 * measurements pin down both the bytes of each asset and what it sounds or looks like. The helpers
 * in the anonymous namespace only read data. Every test fetches its assets afresh, so the tests
 * need no particular order.
 */
#include "AssetTestSupport.h"

#include "assets/generator/TutorialCutOuts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_set>

using namespace sonoveil::test::assets;

namespace
{
    // One stored response in raw form: a label for test traces, plus a pointer and byte count
    // exactly as the library returned them.
    struct StoredResponse
    {
        std::string label;
        const void* data;
        int numBytes;
    };

    /** Every distinct stored response reachable by an id at one stored rate. */
    std::vector<StoredResponse> responsesAt (int sampleRate)
    {
        // Holds headphone sets first, then impulse responses 1 to numImpulseResponseIds, each
        // labelled by its kind and id.
        std::vector<StoredResponse> result;

        for (int model = 0; model < numHeadphoneModels; ++model)
        {
            // Model 1 is skipped so that each stored response is checked once. AssetLibraryTests
            // checks that it gives the same pointer and size as model 0.
            if (model == 1)
                continue; // the same set as model 0

            int numBytes = 0;
            const auto* data = getLibrary().getMinimumHeadphoneResource (model, sampleRate, &numBytes);
            result.push_back ({ "model " + std::to_string (model), data, numBytes });
        }

        for (int id = 1; id <= numImpulseResponseIds; ++id)
        {
            int numBytes = 0;
            const auto* data = getLibrary().getExternalAsset (id, sampleRate, &numBytes);
            result.push_back ({ "impulse response " + std::to_string (id), data, numBytes });
        }

        return result;
    }

    DecodedResponse decode (int id, int sampleRate, bool headphone)
    {
        int numBytes = 0;
        const auto* data = headphone ? getLibrary().getMinimumHeadphoneResource (id, sampleRate, &numBytes)
                                     : getLibrary().getExternalAsset (id, sampleRate, &numBytes);
        // A failed decode is recorded as a test failure but not a fatal one. An empty
        // DecodedResponse is returned instead, so the caller's test carries on.
        auto decoded = decodeWav (data, numBytes);
        EXPECT_TRUE (decoded.has_value());
        return decoded.has_value() ? std::move (*decoded) : DecodedResponse {};
    }

    // Headphone models start at 0; impulse response ids start at 1.
    DecodedResponse headphoneEq (int model, int sampleRate) { return decode (model, sampleRate, true); }
    DecodedResponse impulseResponse (int id, int sampleRate) { return decode (id, sampleRate, false); }

    double levelDb (const DecodedResponse& response, int channel, double frequency)
    {
        // Level in dB of one channel at one frequency, measured with the response's own sample
        // rate, so results at different rates can be compared.
        return magnitudeDb (response.samples.getReadPointer (channel), response.samples.getNumSamples(),
                            response.sampleRate, frequency);
    }

    /** Reverberation time from the backward-integrated energy between -5 and -25 dB. */
    double decaySeconds (const DecodedResponse& response, int channel)
    {
        // Schroeder-style decay: remaining[n] is the energy from sample n to the end.
        // remaining[length] is the zero sentinel that the backward sum starts from.
        const auto* samples = response.samples.getReadPointer (channel);
        const int length = response.samples.getNumSamples();
        std::vector<double> remaining (static_cast<size_t> (length) + 1, 0.0);

        for (int n = length - 1; n >= 0; --n)
            remaining[static_cast<size_t> (n)] = remaining[static_cast<size_t> (n) + 1] + double (samples[n]) * samples[n];

        // Finds the first sample where the remaining energy has fallen to the given dB below the
        // total. For -25 dB the threshold is remaining[0] × 0.00316. If it is never reached, the
        // result is the whole length in seconds.
        auto timeOf = [&] (double decibels)
        {
            const double threshold = remaining[0] * std::pow (10.0, decibels / 10.0);
            int n = 0;

            while (n < length && remaining[static_cast<size_t> (n)] > threshold)
                ++n;

            return n / response.sampleRate;
        };

        // A 20 dB drop is scaled to a 60 dB reverberation time. For example, -5 dB at 0.05 s and
        // -25 dB at 0.15 s give 3 × 0.10 = 0.30 s.
        return 3.0 * (timeOf (-25.0) - timeOf (-5.0));
    }

    // Returns an invalid Image when the id has no data, so callers check isValid before measuring.
    juce::Image picture (int id)
    {
        int numBytes = 0;
        const auto* data = getLibrary().getExternalAssetWithSize (id, &numBytes);
        return data != nullptr ? juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (numBytes)) : juce::Image();
    }

    /** Distinct colours of a picture (transparent pixels count as one). */
    size_t distinctColours (const juce::Image& image)
    {
        // Keyed on packed ARGB, so two pixels of the same colour but different opacity count as
        // different colours.
        std::unordered_set<juce::uint32> colours;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                colours.insert (image.getPixelAt (x, y).getARGB());

        return colours.size();
    }

    /** Mean colour of the visible pixels, weighted by their opacity. */
    juce::Colour meanColour (const juce::Image& image)
    {
        // Each channel is weighted by alpha, so the colour of fully transparent pixels adds
        // nothing and the mean reflects only what is drawn.
        double r = 0, g = 0, b = 0, weight = 0;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                const auto a = c.getFloatAlpha();
                r += a * c.getRed();
                g += a * c.getGreen();
                b += a * c.getBlue();
                weight += a;
            }
        }

        // Truncates toward zero when converting to 8 bits. A mean of 0.9 per channel therefore
        // still compares equal to black.
        return juce::Colour::fromRGB ((juce::uint8) (r / weight), (juce::uint8) (g / weight), (juce::uint8) (b / weight));
    }

    std::vector<double> thirdOctaveCentres()
    {
        // Starts at 31.5 Hz and steps by a third of an octave while below 17 kHz. That gives 28
        // centres, the last about 16.1 kHz, because 31.5 × 2^9 = 16128 Hz.
        std::vector<double> centres;

        for (double f = 31.5; f < 17000.0; f *= std::pow (2.0, 1.0 / 3.0))
            centres.push_back (f);

        return centres;
    }
}

//==================================================================================================
TEST (AssetContent, EveryResponseDecodesWithJuceAndCarriesItsPeakChunk)
{
    // Each stored copy is visited at its own sample rate, so every stored byte block is read once.
    for (const auto& copy : getStoredCopies())
    {
        for (const auto& response : responsesAt (copy.sampleRate))
        {
            // The trace names the response and rate, so a failure inside the nested loops points
            // to one asset.
            SCOPED_TRACE (response.label + " at " + std::to_string (copy.sampleRate));
            const auto decoded = decodeWav (response.data, response.numBytes);
            // ASSERT here, because the checks below dereference the decoded data.
            ASSERT_TRUE (decoded.has_value());

            const int channels = decoded->samples.getNumChannels();
            // A response whose byte count equals the copy's mono size must decode to one channel;
            // any other size must decode to two.
            EXPECT_EQ (channels, response.numBytes == copy.monoBytes ? 1 : 2);
            EXPECT_EQ (decoded->sampleRate, copy.sampleRate);
            EXPECT_EQ (decoded->samples.getNumSamples(), copy.numFrames);

            // Chunk layout: fmt (IEEE float, 32 bits), fact, PEAK, then data.
            const auto* bytes = static_cast<const char*> (response.data);
            // WAV layout: the fmt chunk id follows the 12-byte RIFF header. Offset 20 is the
            // format tag (3 means IEEE float) and offset 34 is bits per sample.
            EXPECT_EQ (std::memcmp (bytes + 12, "fmt ", 4), 0);
            EXPECT_EQ (bytes[20], 3);
            EXPECT_EQ (bytes[34], 32);
            EXPECT_EQ (std::memcmp (bytes + 36, "fact", 4), 0);
            // The PEAK chunk holds 16 bytes of id, size, version and timestamp. Per-channel
            // entries of 8 bytes follow, so the data chunk starts at 64 + 8 × channels, for
            // example at 80 for stereo.
            EXPECT_EQ (std::memcmp (bytes + 48, "PEAK", 4), 0);
            EXPECT_EQ (std::memcmp (bytes + 64 + 8 * channels, "data", 4), 0);

            for (int channel = 0; channel < channels; ++channel)
            {
                const auto range = decoded->samples.findMinMax (channel, 0, copy.numFrames);
                // Peak magnitude is the larger of the most negative sample, negated, and the most
                // positive sample.
                const float peak = std::max (-range.getStart(), range.getEnd());
                float storedPeak = 0.0f;
                std::uint32_t storedPosition = 0;
                // memcpy reads the float and the position from unaligned offsets inside the PEAK
                // entry for this channel.
                std::memcpy (&storedPeak, bytes + 64 + 8 * channel, 4);
                std::memcpy (&storedPosition, bytes + 68 + 8 * channel, 4);

                EXPECT_GT (peak, 1.0e-3f) << "not silence";
                EXPECT_LT (peak, 4.0f);
                EXPECT_FLOAT_EQ (storedPeak, peak);
                // ASSERT, because the stored position is used as a sample index on the next line.
                ASSERT_LT (storedPosition, static_cast<std::uint32_t> (copy.numFrames));
                // The stored position must point at a sample whose magnitude is the stored peak,
                // not just at any sample.
                EXPECT_FLOAT_EQ (std::abs (decoded->samples.getSample (channel, static_cast<int> (storedPosition))), peak);
            }
        }
    }
}

// Ids 1 to 13 are the rooms, each measured at the 44.1 kHz copy.
TEST (AssetContent, RoomsAreDecorrelatedDecayingNoiseWithTheirOwnDecayPerDirection)
{
    std::vector<double> decays;

    for (int id = 1; id <= 13; ++id)
    {
        SCOPED_TRACE (id);
        const auto room = impulseResponse (id, 44100);
        ASSERT_EQ (room.samples.getNumChannels(), 2);
        const int length = room.samples.getNumSamples();
        const auto* left = room.samples.getReadPointer (0);
        const auto* right = room.samples.getReadPointer (1);

        // Normalised cross-correlation at zero lag: the inner product over the square root of the
        // two energies. A value of 1 would mean the ears hear the same signal.
        const double cross = std::inner_product (left, left + length, right, 0.0);
        EXPECT_LT (std::abs (cross) / std::sqrt (energy (left, length) * energy (right, length)), 0.2) << "decorrelated ears";

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto* samples = room.samples.getReadPointer (channel);
            // Compares the first and last quarter of each ear. The tail must be at least 30 dB
            // below the head.
            const double head = energy (samples, length / 4);
            const double tail = energy (samples + 3 * length / 4, length / 4);
            EXPECT_LT (10.0 * std::log10 (tail / head), -30.0) << "decays";
        }

        // Only the left ear's decay is measured and collected for the comparison between
        // directions.
        const double decay = decaySeconds (room, 0);
        EXPECT_GT (decay, 0.1);
        EXPECT_LT (decay, 0.6);
        decays.push_back (decay);

        // Treble decays faster than bass: the tail is darker than the start.
        auto bandRatioDb = [&] (int start, int count)
        {
            // Copies a window of 2048 samples into its own buffer so that magnitudeDb analyses
            // only that stretch.
            juce::AudioBuffer<float> part (1, count);
            part.copyFrom (0, 0, room.samples, 0, start, count);
            double low = 0.0, high = 0.0;

            // Sums power, not dB, over 13 bass points from 200 to 800 Hz and 13 treble points from
            // 6 to 9 kHz, then returns treble over bass in dB.
            for (double f = 200.0; f <= 800.0; f += 50.0)
                low += std::pow (10.0, magnitudeDb (part.getReadPointer (0), count, 44100.0, f) / 10.0);

            for (double f = 6000.0; f <= 9000.0; f += 250.0)
                high += std::pow (10.0, magnitudeDb (part.getReadPointer (0), count, 44100.0, f) / 10.0);

            return 10.0 * std::log10 (high / low);
        };

        // The window that starts 4410 samples in (100 ms at 44.1 kHz) must have a treble-to-bass
        // ratio at least 3 dB lower than the first window.
        EXPECT_LT (bandRatioDb (4410, 2048), bandRatioDb (0, 2048) - 3.0);
    }

    // The spread between the shortest and longest decay over all 13 rooms must exceed 30 ms.
    const auto [shortest, longest] = std::minmax_element (decays.begin(), decays.end());
    EXPECT_GT (*longest - *shortest, 0.03) << "directions differ in decay";
}

// Every rate except 44.1 kHz is compared with the 44.1 kHz copy.
TEST (AssetContent, EveryResponseHasTheSameFrequencyResponseAtEveryRate)
{
    // At 1 kHz for the filters; for the rooms, whose noise differs from copy to copy, the energy
    // per second of audio band, which sets how loud the room sounds.
    for (const int rate : { 48000, 88200, 96000, 176400, 192000 })
    {
        SCOPED_TRACE (rate);

        // Four headphone models are sampled, not all of them. The filters 14 to 17 are compared at
        // 1 kHz within 0.5 dB.
        for (const int model : { 0, 10, 28, 35 })
            EXPECT_NEAR (levelDb (headphoneEq (model, rate), 0, 1000.0), levelDb (headphoneEq (model, 44100), 0, 1000.0), 0.5);

        for (const int id : { 14, 15, 16, 17 })
            EXPECT_NEAR (levelDb (impulseResponse (id, rate), 0, 1000.0), levelDb (impulseResponse (id, 44100), 0, 1000.0), 0.5);

        for (const int id : { 1, 7, 13 })
        {
            const auto high = impulseResponse (id, rate);
            const auto base = impulseResponse (id, 44100);
            // When the gain is the same, the sum of squares of a response falls in proportion to
            // the rate; at 88.2 kHz it is half the 44.1 kHz sum. Multiplying by the rate lets the
            // two copies be compared within 1 dB.
            const double highEnergy = energy (high.samples.getReadPointer (0), high.samples.getNumSamples()) * rate;
            const double baseEnergy = energy (base.samples.getReadPointer (0), base.samples.getNumSamples()) * 44100.0;
            EXPECT_NEAR (10.0 * std::log10 (highEnergy / baseEnergy), 0.0, 1.0) << "room " << id;
        }
    }
}

TEST (AssetContent, HeadphoneEqsAreSmoothDistinctCurvesAroundUnity)
{
    const auto centres = thirdOctaveCentres();
    std::vector<std::vector<double>> curves;

    // Model 1 is skipped again because it shares model 0's set. The curves therefore line up with
    // models 0 and 2 onward.
    for (int model = 0; model < numHeadphoneModels; ++model)
    {
        if (model == 1)
            continue;

        SCOPED_TRACE (model);
        const auto eq = headphoneEq (model, 44100);
        std::vector<double> curve;
        double largestSideDifference = 0.0;

        for (const double f : centres)
        {
            // The left channel gives the curve. The right channel is used only to measure how far
            // the two sides drift apart.
            curve.push_back (levelDb (eq, 0, f));
            largestSideDifference = std::max (largestSideDifference, std::abs (levelDb (eq, 1, f) - curve.back()));
            EXPECT_LT (std::abs (curve.back()), 15.0) << f << " Hz";

            if (curve.size() > 1)
            {
                // Neighbouring third-octave points may differ by less than 4 dB, which rules out
                // sharp notches or peaks.
                EXPECT_LT (std::abs (curve.back() - curve[curve.size() - 2]), 4.0) << "smooth at " << f << " Hz";
            }
        }

        EXPECT_GT (largestSideDifference, 0.05) << "the sides differ a little";
        EXPECT_LT (largestSideDifference, 2.0);
        curves.push_back (curve);
    }

    // Every pair of models must differ by more than 1 dB at one or more centres, so no two models
    // share a curve.
    for (size_t a = 0; a < curves.size(); ++a)
    {
        for (size_t b = a + 1; b < curves.size(); ++b)
        {
            double largest = 0.0;

            for (size_t i = 0; i < centres.size(); ++i)
                largest = std::max (largest, std::abs (curves[a][i] - curves[b][i]));

            EXPECT_GT (largest, 1.0) << "curves " << a << " and " << b << " are distinct";
        }
    }
}

TEST (AssetContent, LoudspeakersAreShortBandLimitedResponses)
{
    // Ids 14 to 16 are the single-channel loudspeaker responses.
    for (int id = 14; id <= 16; ++id)
    {
        SCOPED_TRACE (id);
        const auto speaker = impulseResponse (id, 44100);
        ASSERT_EQ (speaker.samples.getNumChannels(), 1);

        const auto* samples = speaker.samples.getReadPointer (0);
        const int length = speaker.samples.getNumSamples();
        // 4410 samples are 100 ms at 44.1 kHz, and they must hold over 99.9 % of the energy.
        EXPECT_GT (energy (samples, 4410) / energy (samples, length), 0.999) << "within 100 ms";

        EXPECT_NEAR (levelDb (speaker, 0, 1000.0), 0.0, 2.0);
        // The 15 Hz level must sit at least 6 dB under the 1 kHz level. The 21.5 kHz level need
        // only be lower, by any amount.
        EXPECT_LT (levelDb (speaker, 0, 15.0), levelDb (speaker, 0, 1000.0) - 6.0) << "rolls off at the bottom";
        EXPECT_LT (levelDb (speaker, 0, 21500.0), levelDb (speaker, 0, 1000.0)) << "and at the top";
    }
}

TEST (AssetContent, OverallEqIsTheSameGentleTiltOnBothSides)
{
    // Id 17 is the stereo overall equaliser.
    const auto eq = impulseResponse (17, 44100);
    ASSERT_EQ (eq.samples.getNumChannels(), 2);

    const double bass = levelDb (eq, 0, 100.0);
    const double treble = levelDb (eq, 0, 10000.0);
    // The tilt is measured as the 100 Hz level minus the 10 kHz level and must fall between 1 and
    // 6 dB.
    EXPECT_GT (bass - treble, 1.0);
    EXPECT_LT (bass - treble, 6.0);

    for (const double f : thirdOctaveCentres())
    {
        EXPECT_LT (std::abs (levelDb (eq, 0, f)), 3.0) << f << " Hz";
        // Both sides must match within 0.01 dB at every third-octave centre.
        EXPECT_NEAR (levelDb (eq, 1, f), levelDb (eq, 0, f), 0.01);
    }
}

//==================================================================================================
TEST (AssetContent, EveryPictureDecodesToItsPixelSizeInItsStoredFormat)
{
    // Only ids for which expectedPictureSize gives a size are checked. Others, such as paths or
    // ids with no image, are skipped.
    for (int id = 18; id <= 190; ++id)
    {
        const auto expected = expectedPictureSize (id);

        if (! expected.has_value())
            continue;

        SCOPED_TRACE (id);
        int numBytes = 0;
        const auto* data = static_cast<const unsigned char*> (getLibrary().getExternalAssetWithSize (id, &numBytes));
        ASSERT_NE (data, nullptr);

        // IHDR: bit depth, colour type and interlace method.
        const bool palette = id == 107;
        const bool interlaced = id >= 179 && id <= 181;
        // PNG IHDR fields after the 8-byte signature and the chunk's 8-byte header: offset 24 is
        // bit depth, 25 is colour type (3 palette, 6 RGBA) and 28 is interlace. Id 107 is the one
        // 4-bit palette picture; ids 179 to 181 are the interlaced ones.
        EXPECT_EQ (data[24], palette ? 4 : 8);
        EXPECT_EQ (data[25], palette ? 3 : 6);
        EXPECT_EQ (data[28], interlaced ? 1 : 0);

        const auto image = juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (numBytes));
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), expected->x);
        EXPECT_EQ (image.getHeight(), expected->y);
    }
}

// Expected bounds and closed sub-path counts per path id, with bounds checked within 0.3.
TEST (AssetContent, PathsLoadAsJucePathsOfTheirShapes)
{
    const struct
    {
        int id;
        float width, height;
        int closedSubPaths;
    } cases[] = {
        { 126, 8.5f, 4.2f, 1 },
        { 127, 13.4f, 15.0f, 2 },
        { 128, 14.0f, 14.0f, 2 },
        { 129, 20.0f, 18.0f, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        int numBytes = 0;
        const auto* data = getLibrary().getExternalAssetWithSize (c.id, &numBytes);
        ASSERT_NE (data, nullptr);

        juce::Path path;
        // The return value is not checked. An empty or unreadable path would fail the bounds and
        // count checks instead.
        path.loadPathFromData (data, static_cast<size_t> (numBytes));
        EXPECT_TRUE (path.isUsingNonZeroWinding());
        EXPECT_NEAR (path.getBounds().getWidth(), c.width, 0.3f);
        EXPECT_NEAR (path.getBounds().getHeight(), c.height, 0.3f);

        int closed = 0, lines = 0;

        // Counts closePath and lineTo elements. Only the triangle at id 126 also has its number of
        // lines checked.
        for (juce::Path::Iterator i (path); i.next();)
        {
            closed += i.elementType == juce::Path::Iterator::closePath ? 1 : 0;
            lines += i.elementType == juce::Path::Iterator::lineTo ? 1 : 0;
        }

        EXPECT_EQ (closed, c.closedSubPaths);

        if (c.id == 126)
        {
            EXPECT_EQ (lines, 3) << "a triangle of three lines";
        }
    }
}

TEST (AssetContent, TutorialScrimsDimAllButAClearCutOutAroundEachExplainedControl)
{
    namespace tour = sonoveil::assetgen::tour;

    // Generic scrims 98-103 and personal ones 104-109 for pages 1-6; backgrounds 137-140 for pages 1-4.
    std::vector<std::pair<int, int>> scrims;
    // Page p gives the generic scrim 97 + p and the personal scrim 103 + p. For page 3 those are
    // ids 100 and 106. Backgrounds 136 + p exist only for pages 1 to 4.
    for (int page = 1; page <= tour::numPages; ++page)
        scrims.insert (scrims.end(), { { 97 + page, page }, { 103 + page, page } });
    for (int page = 1; page <= 4; ++page)
        scrims.push_back ({ 136 + page, page });

    for (const auto& [id, page] : scrims)
    {
        SCOPED_TRACE ("id " + std::to_string (id) + ", page " + std::to_string (page));
        const auto image = picture (id);
        ASSERT_TRUE (image.isValid());

        std::vector<juce::Rectangle<int>> clear, softEdges;

        for (const auto& control : tour::explainedControls (page))
        {
            // toPicture maps a control's rectangle into picture pixels. The expanded rectangle
            // adds the clear margin, the soft edge and one pixel, and bounds the zone where
            // opacity may ramp.
            const auto r = tour::toPicture (page, control);
            clear.push_back ({ r.x, r.y, r.w, r.h });
            const auto e = tour::toPicture (page, control.expanded (tour::clearMargin + tour::softEdge + 1));
            softEdges.push_back ({ e.x, e.y, e.w, e.h });
            // ASSERT, because the sampling below reads pixels inside each clear rectangle.
            ASSERT_TRUE (image.getBounds().contains (clear.back()));
        }

        int mostOpaque = 0;

        // Sampled every 2 pixels. Every sample in a clear rectangle may have an alpha of at most
        // 10.
        for (const auto& area : clear)
            for (int y = area.getY(); y < area.getBottom(); y += 2)
                for (int x = area.getX(); x < area.getRight(); x += 2)
                    mostOpaque = std::max (mostOpaque, (int) image.getPixelAt (x, y).getAlpha());

        EXPECT_LE (mostOpaque, 10) << "the explained control shows through";

        // Outside every soft-edge rectangle, sampled every 5 pixels, the scrim must be an even dim
        // with alpha between 140 and 200.
        for (int y = 0; y < image.getHeight(); y += 5)
        {
            for (int x = 0; x < image.getWidth(); x += 5)
            {
                const auto inSoftEdge = std::any_of (softEdges.begin(), softEdges.end(), [x, y] (const auto& e) { return e.contains (x, y); });

                if (inSoftEdge)
                    continue;

                const int alpha = image.getPixelAt (x, y).getAlpha();
                if (alpha < 140 || alpha > 200)
                {
                    // Reports only the first stray pixel. The return leaves the whole test, so the
                    // scrims after this one are not checked in that run.
                    ADD_FAILURE() << "alpha " << alpha << " at " << x << ", " << y;
                    return;
                }
            }
        }

        // Equality with black after truncation means the opacity-weighted mean of each channel is
        // below 1.
        EXPECT_EQ (meanColour (image), juce::Colours::black) << "a dark scrim";
    }
}

TEST (AssetContent, PalettePictureCarriesItsTransparency)
{
    int numBytes = 0;
    const auto* data = static_cast<const char*> (getLibrary().getExternalAssetWithSize (107, &numBytes));
    ASSERT_NE (data, nullptr);
    // The PNG is copied into a string so chunk names can be found with find. A missing PLTE or
    // IDAT gives npos, which fails the order checks.
    const std::string bytes (data, static_cast<size_t> (numBytes));
    const auto plte = bytes.find ("PLTE"), trns = bytes.find ("tRNS"), idat = bytes.find ("IDAT");
    ASSERT_NE (trns, std::string::npos);
    EXPECT_LT (plte, trns);
    EXPECT_LT (trns, idat) << "the transparency chunk comes between palette and data";
}

TEST (AssetContent, PicturesAreDrawingsOfWhatTheyShow)
{
    // Loudspeakers: one drawing in four looks (disabled, hovered, muted, soloed) that differ,
    // transparent around the loudspeaker.
    for (int speaker = 0; speaker < 14; ++speaker)
    {
        SCOPED_TRACE ("loudspeaker " + std::to_string (speaker));
        std::vector<juce::Colour> looks;

        for (int look = 0; look < 4; ++look)
        {
            // Looks are stored in blocks of 14, one per look, starting at id 29. Speaker 3 in look
            // 2 is id 29 + 28 + 3 = 60.
            const auto image = picture (29 + 14 * look + speaker);
            ASSERT_TRUE (image.isValid());
            EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "look " << look;
            EXPECT_EQ (image.getPixelAt (image.getWidth() - 1, image.getHeight() - 1).getAlpha(), 0) << "look " << look;
            looks.push_back (meanColour (image));
        }

        for (size_t a = 0; a < looks.size(); ++a)
        {
            for (size_t b = a + 1; b < looks.size(); ++b)
            {
                // Colour distance is the sum of absolute channel differences of the mean colours.
                // Each pair of looks must differ by more than 40.
                const auto difference = std::abs (looks[a].getRed() - looks[b].getRed()) + std::abs (looks[a].getGreen() - looks[b].getGreen())
                                      + std::abs (looks[a].getBlue() - looks[b].getBlue());
                EXPECT_GT (difference, 40) << "looks " << a << " and " << b;
            }
        }
    }

    // Drawn glyphs, marks and headphones stand free on a transparent ground: no labelled box.
    for (const int id : { 18, 85, 88, 112, 113, 114, 115, 124, 125, 130, 131, 132, 133, 134, 141, 165, 179, 190 })
    {
        SCOPED_TRACE (id);
        const auto image = picture (id);
        ASSERT_TRUE (image.isValid());
        const auto last = juce::Point<int> (image.getWidth() - 1, image.getHeight() - 1);

        // All four corners must be fully transparent, which a drawing inside a filled box would
        // fail.
        for (const auto corner : { juce::Point<int>(), juce::Point<int> (last.x, 0), juce::Point<int> (0, last.y), last })
            EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getAlpha(), 0) << corner.toString();
    }

    // Rooms, portraits and headphones are anti-aliased drawings with shading, not flat bands.
    for (const int id : { 21, 22, 23, 24, 25, 91, 92, 95, 97, 141, 165, 180 })
    {
        SCOPED_TRACE (id);
        // More than 300 distinct ARGB values indicate shading and anti-aliasing.
        EXPECT_GT (distinctColours (picture (id)), 300u) << "flat bands of colour have a few dozen";
    }

    // Headphone drawings differ in colour from model to model.
    EXPECT_NE (meanColour (picture (141)), meanColour (picture (142)));
    EXPECT_NE (meanColour (picture (155)), meanColour (picture (183)));
}
