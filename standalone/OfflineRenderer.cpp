/*
 * Turns one multichannel file into a stereo rendering. `render` picks the WAV or AIFF format from
 * the extension. `processAudioFile` then reads the whole input into memory, prepares the target
 * and waits until it reports its responses loaded. It then feeds silence and then the file through
 * the target in fixed blocks, keeping channels 0 and 1. The reader's rate, bit depth, channel and
 * sample counts are stored in the renderer's fields and reused by the writer, so reading must come
 * before writing. Each failing step sets `errorMessage` and returns false; only a finished,
 * verified write clears it.
 */
#include "standalone/OfflineRenderer.h"

#include <limits>

namespace
{
    // Eight silent blocks of `blockSize` samples (4096 at the default 512) run before the file;
    // their output is thrown away, so the result starts at the file's first sample.
    constexpr int preRollBlocks = 8;
    // `isDrained` compares the convolver's current response size with this length, so the marker
    // counts as in use once its size reads 3.
    constexpr int markerLength = 3;

    // A unit impulse followed by zeros, one channel, `markerLength` samples long.
    juce::AudioBuffer<float> makeMarkerResponse()
    {
        juce::AudioBuffer<float> response (1, markerLength);
        response.clear();
        response.setSample (0, 0, 1.0f);
        return response;
    }
}

//==================================================================================================
OfflineRenderer::ConvolutionQueueWatcher::ConvolutionQueueWatcher (ConvolutionLoader& queue, double rate)
    : marker (queue)
{
    // Prepared for one channel and one-sample blocks, matching the single-sample scratch block
    // `isDrained` processes; the load that follows queues the marker behind every load already on
    // the shared loader.
    marker.prepare ({ rate, 1, 1 });
    marker.loadResponse (makeMarkerResponse(), rate);
}

// Returns true only once the marker's response has been swapped in; until then the convolver
// reports a different size.
bool OfflineRenderer::ConvolutionQueueWatcher::isDrained()
{
    // A block lets the marker take its prepared response, as every convolver does.
    scratch.clear();
    juce::dsp::AudioBlock<float> block (scratch);
    marker.process (juce::dsp::ProcessContextReplacing<float> (block));
    return marker.getCurrentIRSize() == markerLength;
}

//==================================================================================================
bool OfflineRenderer::render (const juce::String& inputPath, const juce::String& outputPath, Target& target)
{
    const auto extension = juce::File (inputPath).getFileExtension();

    // The comparison is case-sensitive: "take.WAV" falls through to the unsupported-format
    // message.
    if (extension == ".wav" || extension == ".wave")
    {
        juce::WavAudioFormat format;
        return processAudioFile (format, inputPath, outputPath, target);
    }

    if (extension == ".aif" || extension == ".aiff")
    {
        juce::AiffAudioFormat format;
        return processAudioFile (format, inputPath, outputPath, target);
    }

    errorMessage = TRANS ("Unsupported file format!");
    return false;
}

bool OfflineRenderer::readAudioFile (juce::AudioFormat& format, const juce::String& path,
                                     juce::AudioBuffer<float>& buffer)
{
    const juce::File file (path);
    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (! stream->openedOk())
    {
        errorMessage = TRANS ("Couldn't read the audio file!");
        return false;
    }

    // Ownership of the stream passes to the reader, hence the release; the true argument lets the
    // format delete it when it cannot open it.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));

    // `lengthInSamples` is 64-bit and would wrap in the int cast below; a rate under 1 would
    // truncate to 0.
    if (reader == nullptr || reader->sampleRate < 1.0 || reader->lengthInSamples < 0
        || reader->lengthInSamples > std::numeric_limits<int>::max())
    {
        errorMessage = TRANS ("Couldn't read the audio file!");
        return false;
    }

    sampleRate = (int) reader->sampleRate;
    bitsPerSample = (int) reader->bitsPerSample;
    numChannels = (int) reader->numChannels;
    // These fields feed the size check next. For example, 1000 samples of 2 channels at 24 bits
    // need at least 1000 × 2 × 3 = 6000 bytes in the file, header not counted.
    numSamples = (int) reader->lengthInSamples;

    // A file shorter than the samples its header declares is truncated; its reader would make
    // up the missing part as silence.
    if ((juce::int64) numSamples * numChannels * juce::jmax (1, bitsPerSample / 8) > file.getSize())
    {
        errorMessage = TRANS ("Couldn't read the audio file!");
        return false;
    }

    // Mono is refused; anything from 2 up to `maximumChannels` (16) passes.
    if (numChannels < 2 || numChannels > maximumChannels)
    {
        errorMessage = TRANS ("The audio file must have 2 to 16 channels!");
        return false;
    }

    // The output reuses the input's bit depth, so a depth the format can't write is refused before
    // any processing.
    if (! format.getPossibleBitDepths().contains (bitsPerSample))
    {
        errorMessage = TRANS ("The audio file's bit depth can't be written!");
        return false;
    }

    buffer.setSize (numChannels, numSamples);
    buffer.clear();

    // An empty file skips the read and still renders, producing a zero-length output.
    if (numSamples > 0 && ! reader->read (&buffer, 0, numSamples, 0, true, true))
    {
        errorMessage = TRANS ("Couldn't read the audio file!");
        return false;
    }

    return true;
}

bool OfflineRenderer::waitForResponses (Target& target)
{
    // Polls every 5 ms; with the default 20000 ms it gives up about 20 s after the call.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + responseTimeoutMs;

    while (! target.responsesLoaded())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            errorMessage = TRANS ("The impulse responses did not load in time!");
            return false;
        }

        juce::Thread::sleep (5);
    }

    return true;
}

bool OfflineRenderer::processAudioFile (juce::AudioFormat& format, const juce::String& inputPath,
                                        const juce::String& outputPath, Target& target)
{
    juce::AudioBuffer<float> input;

    if (! readAudioFile (format, inputPath, input))
        return false;

    // `initialize` comes before the wait, so responses handed over while preparing are among those
    // `responsesLoaded` checks.
    target.initialize (blockSize, sampleRate, numChannels);

    juce::AudioBuffer<float> work (numChannels, blockSize);
    work.clear();

    if (! waitForResponses (target))
        return false;

    // Read once, so the whole file is rendered with the same limiter settings even if they change
    // meanwhile.
    const bool limiterBypassed = target.isLimiterBypassed();
    const float limiterInputGainDb = target.getLimiterInputGainDb();

    // Silence first, so that every convolver has taken its response before the file starts.
    for (int i = 0; i < preRollBlocks; ++i)
    {
        work.clear();
        // Always a full `blockSize`, the size `initialize` prepared for.
        target.processBlock (work, blockSize, limiterBypassed, limiterInputGainDb);
    }

    juce::AudioBuffer<float> output (2, numSamples);
    output.clear();

    for (int position = 0; position < numSamples; position += blockSize)
    {
        // Example: 1300 samples at 512 give blocks of 512, 512 and 276 at positions 0, 512 and
        // 1024.
        const int n = juce::jmin (blockSize, numSamples - position);

        // The rest of a short last block keeps the previous block's samples; only n are kept.
        for (int ch = 0; ch < numChannels; ++ch)
            work.copyFrom (ch, 0, input, ch, position, n);

        target.processBlock (work, blockSize, limiterBypassed, limiterInputGainDb);

        // Only channels 0 and 1 of the processed block make up the stereo output; any further
        // channels are dropped.
        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, position, work, ch, 0, n);
    }

    // `startSample` 0 writes the whole buffer, so the output has the input's length.
    return writeAudioFile (format, outputPath, output, 0);
}

bool OfflineRenderer::writeAudioFile (juce::AudioFormat& format, const juce::String& path,
                                      const juce::AudioBuffer<float>& buffer, int startSample)
{
    const juce::File target (path);
    const int length = juce::jmax (0, buffer.getNumSamples() - startSample);
    // Set up front so every early return below leaves this message; only full success clears it.
    errorMessage = TRANS ("Couldn't write the rendered audio file!");

    // Written beside the target and moved over it only once complete: a failed render never
    // costs the user an existing file.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        // The inner scope destroys the writer and, with it, the stream, so the header is finished
        // and the file closed before it is read back.
        auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile(), 16384);

        if (! stream->openedOk())
            return false;

        // If no writer is made, `stream` still owns the stream and deletes it at scope end;
        // release happens only once the writer exists.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), (double) sampleRate, (unsigned int) buffer.getNumChannels(),
                                    bitsPerSample, {}, 0));

        if (writer == nullptr)
            return false;

        stream.release(); // the writer owns it now

        if (length > 0 && ! writer->writeFromAudioSampleBuffer (buffer, startSample, length))
            return false;
    }

    // Read the header back: a full disk shows up here rather than as a truncated file.
    if (std::unique_ptr<juce::AudioFormatReader> check (
            format.createReaderFor (new juce::FileInputStream (temporary.getFile()), true));
        check == nullptr || (int) check->numChannels != buffer.getNumChannels() || check->lengthInSamples != length)
        return false;

    // The target is replaced only here; on any earlier return the temporary file is deleted with
    // the `TemporaryFile` object.
    if (! temporary.overwriteTargetFileWithTemporary())
        return false;

    errorMessage = {};
    return true;
}
