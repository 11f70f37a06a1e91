/*
 * Checks an offline renderer that reads an audio file, pushes it through a Target in fixed blocks
 * and writes a stereo file in the input's own format. FakeTarget records every call the renderer
 * makes to it. The fixture writes sine-tone test files into a temporary folder and reads the
 * outputs back, identifying them by content. The order of calls the assertions require is: poll
 * responsesLoaded until it returns true, initialize, read the limiter bypass once, run eight
 * pre-roll blocks, then run the file's blocks. Other tests cover refused inputs that leave an
 * existing output untouched, a bit depth the writer cannot produce, a response-loading timeout,
 * the convolution queue watcher and the standalone holder's alert on failure.
 */
#include "FakeProcessor.h"
#include "NullAudioDevice.h"
#include "standalone/OfflineRenderer.h"
#include "standalone/StandalonePluginHolder.h"
#include <TestFolders.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace
{
    /** Sums every channel into both ears through a short decaying echo, so the output depends on
        all inputs and on the previous blocks. */
    class FakeTarget final : public OfflineRenderer::Target
    {
    public:
        // Records the renderer's parameters and sizes the echo state to two zeroed ears.
        // processBlock indexes echo, which stays empty until this runs, so the renderer must call
        // initialize before the first block.
        void initialize (int blockSize, int sampleRate, int numChannels) override
        {
            initializedBlockSize = blockSize;
            initializedRate = sampleRate;
            initializedChannels = numChannels;
            echo.assign (2, 0.0f);
        }

        // Returns false for the first pollsUntilLoaded calls and true after that. With
        // pollsUntilLoaded = 3, calls one to three return false and call four returns true, so a
        // render that starts as soon as loading finishes polls exactly four times. With the
        // default of 0, the first call already returns true.
        bool responsesLoaded() override { return ++polls > pollsUntilLoaded; }
        // Counts the reads so a test can check that the renderer asks exactly once per render, and
        // always reports the limiter as bypassed.
        bool isLimiterBypassed() override { ++limiterReads; return true; }
        float getLimiterInputGainDb() override { return 0.0f; }

        // For each sample, averages all input channels and feeds that average into a one-pole echo
        // per ear: the new value is half the previous value plus the average scaled by 0.9 for the
        // left ear or 0.7 for the right. Only channels 0 and 1 are overwritten, and other channels
        // keep their input. A constant average of 1 settles at 1.8 on the left and 1.4 on the
        // right.
        void processBlock (juce::AudioBuffer<float>& buffer, int numSamples, bool, float) override
        {
            ++blocks;
            blockSizes.insert (numSamples);
            channelsSeen = buffer.getNumChannels();

            for (int i = 0; i < numSamples; ++i)
            {
                float sum = 0.0f;

                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    sum += buffer.getSample (ch, i);

                for (int ear = 0; ear < 2; ++ear)
                {
                    // The different ear gains make the left RMS about 0.9 / 0.7 ≈ 1.29 times the
                    // right, which the first test checks with a margin of 1.1.
                    echo[(size_t) ear] = 0.5f * echo[(size_t) ear] + sum / (float) buffer.getNumChannels() * (ear == 0 ? 0.9f : 0.7f);
                    buffer.setSample (ear, i, echo[(size_t) ear]);
                }
            }
        }

        // Counters and captured parameters that the tests compare with what the renderer should
        // have done; blockSizes collects each distinct block length seen.
        int pollsUntilLoaded = 0, polls = 0, limiterReads = 0;
        int initializedBlockSize = 0, initializedRate = 0, initializedChannels = 0, blocks = 0, channelsSeen = 0;
        std::set<int> blockSizes;
        std::vector<float> echo;
    };

    class OfflineRendererTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Every test works in its own fresh folder, which TearDown deletes along with anything
            // the renderer left behind.
            folder = sonoveil::test::makeTemporaryFolder ("sonoveil-render");
            ASSERT_TRUE (folder.isDirectory());
        }

        void TearDown() override { folder.deleteRecursively(); }

        // Channel ch gets a sine wave of amplitude 0.25 at 220 + 110·ch Hz; for example, channel 2
        // is at 440 Hz. The distinct frequencies keep the channel average from cancelling to
        // silence.
        static juce::AudioBuffer<float> tones (int channels, int length, double rate)
        {
            juce::AudioBuffer<float> buffer (channels, length);

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < length; ++i)
                    buffer.setSample (ch, i, 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi
                                                                      * (220.0 + 110.0 * ch) * i / rate));

            return buffer;
        }

        // Writes tones in the given format and returns the file. The writer is destroyed at the
        // end of the block, which finalises the file before the caller reads it.
        juce::File writeFile (juce::AudioFormat& format, const juce::String& name, int channels, int length,
                              double rate, int bits)
        {
            const auto file = folder.getChildFile (name);
            auto stream = std::make_unique<juce::FileOutputStream> (file);
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format.createWriterFor (stream.get(), rate, (unsigned int) channels, bits, {}, 0));
            EXPECT_NE (writer, nullptr);

            if (writer != nullptr)
            {
                // The writer now owns the stream, so the unique_ptr lets it go; on failure the
                // unique_ptr still deletes the stream.
                stream.release();
                writer->writeFromAudioSampleBuffer (tones (channels, length, rate), 0, length);
            }

            return file;
        }

        // All fields stay zero or empty when no registered format can open the file.
        struct Read
        {
            int channels = 0, bits = 0, length = 0;
            double rate = 0.0;
            juce::String formatName;
            juce::AudioBuffer<float> samples;
        };

        static Read readBack (const juce::File& file)
        {
            juce::AudioFormatManager manager;
            manager.registerBasicFormats();
            // By content, not by extension: the output keeps the input's format whatever its name.
            std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (std::make_unique<juce::FileInputStream> (file)));
            Read r;

            if (reader == nullptr)
                return r;

            r.channels = (int) reader->numChannels;
            r.bits = (int) reader->bitsPerSample;
            r.length = (int) reader->lengthInSamples;
            r.rate = reader->sampleRate;
            r.formatName = reader->getFormatName();
            r.samples.setSize (r.channels, r.length);
            // Reads every channel from the start of the file into samples.
            reader->read (&r.samples, 0, r.length, 0, true, true);
            return r;
        }

        juce::File folder;
    };
}

TEST_F (OfflineRendererTest, RendersMultichannelFilesToStereoOfTheSameFormat)
{
    struct Case
    {
        const char* input;
        const char* output;
        int channels, bits, length;
        double rate;
        bool wav;
    };

    // The cases cover 12, 6, 16 and 2 channels; 24, 16, 32 and 8 bits; a ".wave" input; an AIFF
    // input whose output is named ".wav" yet must stay AIFF; and a zero-length file.
    const Case cases[] = {
        { "mix-7.1.4.wav", "out-7.1.4.wav", 12, 24, 48000, 48000.0, true },
        { "mix-5.1.aif", "out-5.1.aif", 6, 16, 22050, 44100.0, false },
        { "mix-16.wave", "out-16.wav", 16, 32, 1000, 96000.0, true },
        { "stereo.aiff", "named-as-aiff-but-wav.wav", 2, 8, 513, 44100.0, false },
        { "empty.wav", "empty-out.wav", 2, 16, 0, 48000.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);
        juce::WavAudioFormat wav;
        juce::AiffAudioFormat aiff;
        // The cast gives both branches of the conditional the common base type.
        juce::AudioFormat& format = c.wav ? static_cast<juce::AudioFormat&> (wav) : aiff;
        const auto input = writeFile (format, c.input, c.channels, c.length, c.rate, c.bits);
        const auto output = folder.getChildFile (c.output);

        FakeTarget target;
        target.pollsUntilLoaded = 3;
        OfflineRenderer renderer;
        ASSERT_TRUE (renderer.render (input.getFullPathName(), output.getFullPathName(), target)) << renderer.errorMessage;

        const auto result = readBack (output);
        // Asserting here stops the case before the sample loops below index channels that do not
        // exist.
        ASSERT_EQ (result.channels, 2);
        EXPECT_EQ (result.formatName, format.getFormatName());
        EXPECT_EQ (result.channels, 2);
        EXPECT_EQ (result.bits, c.bits);
        EXPECT_EQ (result.rate, c.rate);
        EXPECT_EQ (result.length, c.length);

        // Blocks are always 512 samples, with the last one padded. The block count is 8 pre-roll
        // blocks plus the length rounded up to whole blocks: 48000 samples give 94 + 8 = 102,
        // 22050 give 44 + 8 = 52, 513 give 2 + 8 = 10, and an empty file gives 8.
        EXPECT_EQ (target.initializedBlockSize, 512);
        EXPECT_EQ (target.initializedRate, (int) c.rate);
        EXPECT_EQ (target.initializedChannels, c.channels);
        EXPECT_EQ (target.channelsSeen, c.channels);
        EXPECT_EQ (target.blockSizes, std::set<int> { 512 });
        EXPECT_EQ (target.blocks, 8 + (c.length + 511) / 512); // pre-roll, then the file
        EXPECT_EQ (target.polls, 4);
        EXPECT_EQ (target.limiterReads, 1);

        // An empty file has no samples to check.
        if (c.length > 0)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                const float* data = result.samples.getReadPointer (ch);
                EXPECT_TRUE (std::all_of (data, data + c.length, [] (float x) { return std::isfinite (x); }));
                // An RMS above 0.001 shows that the echo actually carried signal into both ears.
                EXPECT_GT (result.samples.getRMSLevel (ch, 0, c.length), 0.001f);
            }

            // Left and right went through different gains: the output is the render, not a copy.
            EXPECT_GT (result.samples.getRMSLevel (0, 0, c.length), result.samples.getRMSLevel (1, 0, c.length) * 1.1f);
        }
    }
}

TEST_F (OfflineRendererTest, BadInputsWriteNothingAndKeepAnExistingOutput)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;

    const auto emptyFile = folder.getChildFile ("empty.wav");
    ASSERT_TRUE (emptyFile.create());
    const auto brokenFile = folder.getChildFile ("broken.wav");
    // A text payload after a short header prefix, so no reader can parse it as audio.
    ASSERT_TRUE (brokenFile.replaceWithText ("RIFF\x10\x00\x00\x00WAVEfmt garbage that is no audio"));
    const auto truncated = folder.getChildFile ("truncated.aif");
    {
        const auto whole = writeFile (aiff, "whole.aif", 6, 4000, 44100.0, 16);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (whole.loadFileAsData (bytes));
        // Only the first 40 bytes of a valid AIFF file are kept, which cuts the file inside its
        // header.
        ASSERT_TRUE (truncated.replaceWithData (bytes.getData(), 40));
    }

    struct Case
    {
        juce::File input;
        bool unsupportedFormat;
    };

    // Mono and 17-channel inputs are both refused, so these cases accept only 2 to 16 channels. An
    // upper-case ".WAV" and a ".flac" name are the only cases expected to fail with the exact
    // unsupported-format text; every other failure must still give a non-empty message.
    const Case cases[] = {
        { emptyFile, false },
        { brokenFile, false },
        { truncated, false },
        { folder.getChildFile ("missing.wav"), false },
        { writeFile (wav, "mono.wav", 1, 1000, 48000.0, 24), false },
        { writeFile (wav, "seventeen.wav", 17, 1000, 48000.0, 24), false },
        { writeFile (wav, "capitals.WAV", 2, 1000, 48000.0, 24), true },
        { writeFile (wav, "mix.flac", 2, 1000, 48000.0, 24), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input.getFileName().toStdString());
        const auto output = folder.getChildFile ("existing-output.wav");
        // The output is rewritten for every case so that each case proves on its own that a failed
        // render keeps it.
        ASSERT_TRUE (output.replaceWithText ("keep me"));

        FakeTarget target;
        OfflineRenderer renderer;
        EXPECT_FALSE (renderer.render (c.input.getFullPathName(), output.getFullPathName(), target));
        EXPECT_EQ (renderer.errorMessage == "Unsupported file format!", c.unsupportedFormat) << renderer.errorMessage;
        EXPECT_TRUE (renderer.errorMessage.isNotEmpty());
        EXPECT_EQ (output.loadFileAsString(), "keep me");
        EXPECT_EQ (target.blocks, 0);
        // The pattern matches only names starting with a dot, so the test's own inputs and output
        // are not counted.
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0); // no temporary left
    }
}

TEST_F (OfflineRendererTest, ABitDepthTheWriterCannotWriteIsRefused)
{
    // The AIFF reader takes 32-bit integer samples, its writer offers 8, 16 and 24 bits only.
    juce::AiffAudioFormat aiff;
    // This assertion guards the premise: if the writer ever offered 32 bits, the rest of the test
    // would no longer exercise a refusal.
    ASSERT_FALSE (aiff.getPossibleBitDepths().contains (32));

    // The file is assembled by hand because the AIFF writer cannot produce 32-bit samples.
    const int frames = 600, channels = 2;
    juce::MemoryOutputStream bytes;
    bytes.write ("FORM", 4);
    // The FORM size is the "AIFF" tag (4), the COMM chunk with its header (8 + 18 = 26), the SSND
    // header plus its two words (16), and the sample bytes: 600 · 2 · 4 = 4800, for a total of
    // 4846.
    bytes.writeIntBigEndian (4 + 26 + 16 + frames * channels * 4);
    bytes.write ("AIFF", 4);
    bytes.write ("COMM", 4);
    bytes.writeIntBigEndian (18);
    bytes.writeShortBigEndian (channels);
    bytes.writeIntBigEndian (frames);
    bytes.writeShortBigEndian (32);
    const unsigned char rate44100[] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    bytes.write (rate44100, sizeof (rate44100));
    bytes.write ("SSND", 4);
    // The SSND size is the offset and block-size words (8) plus the 4800 sample bytes.
    bytes.writeIntBigEndian (8 + frames * channels * 4);
    bytes.writeIntBigEndian (0);
    bytes.writeIntBigEndian (0);
    // Samples are interleaved big-endian 32-bit integers; an amplitude of 2·10⁸ stays well inside
    // the int range.
    for (int i = 0; i < frames * channels; ++i)
        bytes.writeIntBigEndian ((int) (200000000.0 * std::sin (0.05 * i)));

    const auto input = folder.getChildFile ("deep.aif");
    ASSERT_TRUE (input.replaceWithData (bytes.getData(), bytes.getDataSize()));
    // This confirms the reader accepts the file as 32-bit, so the refusal below can only come from
    // the output side.
    ASSERT_EQ (readBack (input).bits, 32);

    FakeTarget target;
    OfflineRenderer renderer;
    const auto output = folder.getChildFile ("out.aif");
    EXPECT_FALSE (renderer.render (input.getFullPathName(), output.getFullPathName(), target));
    EXPECT_TRUE (renderer.errorMessage.containsIgnoreCase ("bit depth"));
    EXPECT_FALSE (output.exists());
    EXPECT_EQ (target.blocks, 0);
}

TEST_F (OfflineRendererTest, GivesUpWhenResponsesNeverLoad)
{
    juce::WavAudioFormat wav;
    const auto input = writeFile (wav, "mix.wav", 6, 1000, 48000.0, 24);
    const auto output = folder.getChildFile ("out.wav");

    FakeTarget target;
    // With this value responsesLoaded never returns true, so only the timeout can end the wait.
    target.pollsUntilLoaded = std::numeric_limits<int>::max();
    OfflineRenderer renderer;
    // A 50 ms timeout keeps the failing wait short.
    renderer.responseTimeoutMs = 50;
    EXPECT_FALSE (renderer.render (input.getFullPathName(), output.getFullPathName(), target));
    EXPECT_TRUE (renderer.errorMessage.isNotEmpty());
    EXPECT_FALSE (output.exists());
    EXPECT_EQ (target.blocks, 0);
}

TEST_F (OfflineRendererTest, QueueWatcherSeesEveryEarlierLoadPrepared)
{
    ConvolutionLoader queue;
    const juce::dsp::ProcessSpec spec { 48000.0, 512, 2 };
    StereoConvolver convolver (queue);
    convolver.prepare (spec);

    // A 20000-sample response with an impulse at sample 0 on the left and sample 100 on the right,
    // so both channels are non-zero.
    juce::AudioBuffer<float> response (2, 20000);
    response.clear();
    response.setSample (0, 0, 1.0f);
    response.setSample (1, 100, 1.0f);
    convolver.loadResponse (std::move (response), 48000.0);

    OfflineRenderer::ConvolutionQueueWatcher watcher (queue, 48000.0);
    // The 10-second deadline bounds the polling loop, which checks every 2 ms, if the watcher
    // never drains.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (! watcher.isDrained() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (2);

    ASSERT_TRUE (watcher.isDrained());

    // The convolver takes the prepared response at its next block.
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::dsp::AudioBlock<float> audio (block);
    convolver.process (juce::dsp::ProcessContextReplacing<float> (audio));
    // A size of 20000 shows that the watcher reported drained only once the load had been
    // prepared.
    EXPECT_EQ (convolver.getCurrentIRSize(), 20000);
}

TEST_F (OfflineRendererTest, HolderShowsTheRenderAlertAndWritesNothingOnFailure)
{
    auto settings = std::make_unique<juce::PropertiesFile> (folder.getChildFile ("s.settings"), juce::PropertiesFile::Options());
    StandalonePluginHolder::Hooks hooks;
    hooks.createProcessor = [] { return std::make_unique<FakeProcessor>(); };
    hooks.addDeviceTypes = [] (juce::AudioDeviceManager& m) { m.addAudioDeviceType (std::make_unique<NullAudioDeviceType>()); };
    StandalonePluginHolder holder (settings.get(), false, {}, nullptr, {}, false, std::move (hooks));
    juce::StringArray alerts;
    // Alerts are captured instead of shown, so the test can check their title and text.
    holder.showAlert = [&] (const juce::String& title, const juce::String& message) { alerts.add (title + "|" + message); };

    FakeTarget target;
    const auto output = folder.getChildFile ("out.wav");
    // The file does not exist, yet the message is the unsupported-format one, so the upper-case
    // extension is refused before any attempt to open the file.
    EXPECT_FALSE (holder.renderAudioFileThrough (target, folder.getChildFile ("in.WAV"), output));
    ASSERT_EQ (alerts.size(), 1);
    EXPECT_EQ (alerts[0], "Error while rendering audio file|Unsupported file format!");

    const auto empty = folder.getChildFile ("empty.wav");
    ASSERT_TRUE (empty.create());
    // An empty ".wav" passes the extension check and fails later; the alert title is the same and
    // only the message differs.
    EXPECT_FALSE (holder.renderAudioFileThrough (target, empty, output));
    ASSERT_EQ (alerts.size(), 2);
    EXPECT_TRUE (alerts[1].startsWith ("Error while rendering audio file|"));
    EXPECT_FALSE (output.exists());
}
