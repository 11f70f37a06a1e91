/*
 * Tests AssetsLoader against libraries placed into a temporary program folder: the asset library,
 * which loadAssetsLibrary binds once and tries again after a failed open, and downloaded headphone
 * EQ libraries, which open by name on first use and keep their records after
 * closeHeadphoneLibraries. ProgramFolder creates the folder and links built libraries into it
 * under chosen names. The tests then inspect the loader's handles and entry points directly,
 * taking lockHeadphoneLibraries before each findHeadphoneLibrary. The later tests cover
 * readHeadphoneEQ, which passes an image to a callback while the library is held open. They also
 * cover its busy result when another thread holds the lock, and closing libraries while a reader
 * thread is running.
 */
#include "storage/AssetsLoader.h"
#include "identity/SabrelAPI.h"
#include <TestFolders.h>
#include "identity/platform/DataFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    /** A temporary program folder into which tests place libraries under chosen names. Each name
        is a symbolic link to a built library, so every name is a file of its own for dlopen only
        when it links to a different library. */
    class ProgramFolder
    {
    public:
        // A failure here is only recorded as an expectation, so the test goes on with whatever
        // folder exists.
        ProgramFolder() { EXPECT_TRUE (sonoveil::platform::createPrivateFolder (folder)); }

        // The ASSERTs below return from this helper only, not from the calling test; a failed
        // placement shows up as a later failure in the caller.
        void place (const char* builtLibrary, const juce::String& name) const
        {
            ASSERT_TRUE (juce::File (builtLibrary).existsAsFile()) << builtLibrary;
            // The second argument of createSymbolicLink lets a later placement under the same name
            // replace the earlier link.
            ASSERT_TRUE (juce::File (builtLibrary).createSymbolicLink (folder.getChildFile (name), true));
        }

        // Members initialise in declaration order, so getPresetsFolderPath is called only after
        // scoped exists, and folder is built from that path. Moving scoped below path would read
        // the path first.
        sonoveil::test::ScopedProgramFolder scoped;
        const juce::String path { getPresetsFolderPath() };
        const juce::File folder { path };
    };

    // The file names the tests ask the loader for. Each one links to a different built EQ library.
    const juce::String amountLibrary ("AmountEq.so");
    const juce::String fixedLibrary ("FixedEq.so");
    const juce::String incompleteLibrary ("IncompleteEq.so");

    // Places all three EQ libraries so that a test can open any of them by its bare name.
    void placeEqFixtures (const ProgramFolder& programFolder)
    {
        programFolder.place (SONOVEIL_EQ_FIXTURE_AMOUNT_FILE, amountLibrary);
        programFolder.place (SONOVEIL_EQ_FIXTURE_FIXED_FILE, fixedLibrary);
        programFolder.place (SONOVEIL_EQ_FIXTURE_INCOMPLETE_FILE, incompleteLibrary);
    }

    // Decodes the bytes with whichever image format JUCE recognises. Bytes that cannot be decoded
    // give an invalid image with empty bounds.
    juce::Image decodeImage (const juce::MemoryBlock& bytes)
    {
        return juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
    }
}

//==================================================================================================
TEST (AssetsLoader, BindsTheAssetLibraryOfTheProgramFolderOnce)
{
    ProgramFolder programFolder;
    programFolder.place (SONOVEIL_ASSET_LIBRARY_FILE, getAssetsFileName());

    AssetsLoader loader (programFolder.path);
    EXPECT_EQ (loader.assetsLibraryHandle, nullptr) << "construction opens nothing";

    // The asset library is looked up by file name inside the folder given to the constructor.
    loader.loadAssetsLibrary (getAssetsFileName());
    ASSERT_TRUE (loader.isAssetsLibraryComplete());

    int numBytes = 0;
    // The entry points are function pointers held by the loader and called directly, each
    // reporting its size through the out-parameter.
    EXPECT_NE (loader.getExternalAsset (1, 48000, &numBytes), nullptr);
    EXPECT_EQ (numBytes, 142760);
    EXPECT_NE (loader.getMinimumHeadphoneResource (0, 44100, &numBytes), nullptr);
    EXPECT_EQ (numBytes, 131160);

    EXPECT_NE (loader.getImageAsset (18, numBytes), nullptr);
    EXPECT_GT (numBytes, 0);
    // A missing image index returns null and writes 0 to the size.
    EXPECT_EQ (loader.getImageAsset (151, numBytes), nullptr);
    EXPECT_EQ (numBytes, 0);

    // A second load with the same name must keep the first handle and entry point, so the library
    // is bound only once.
    const auto* handle = loader.assetsLibraryHandle;
    const auto entryPoint = loader.getExternalAsset;
    loader.loadAssetsLibrary (getAssetsFileName());
    EXPECT_EQ (loader.assetsLibraryHandle, handle);
    EXPECT_EQ (loader.getExternalAsset, entryPoint);
}

TEST (AssetsLoader, MissingAssetLibraryYieldsNoAssetUntilItAppears)
{
    ProgramFolder programFolder;
    AssetsLoader loader (programFolder.path);
    loader.loadAssetsLibrary (getAssetsFileName());

    EXPECT_EQ (loader.assetsLibraryHandle, nullptr);
    EXPECT_EQ (loader.getMinimumHeadphoneResource, nullptr);
    EXPECT_EQ (loader.getExternalAsset, nullptr);
    EXPECT_EQ (loader.getExternalAssetWithSize, nullptr);
    EXPECT_FALSE (loader.isAssetsLibraryComplete());

    // Starting from a non-zero count shows that a miss overwrites the size with 0 even when no
    // library is open.
    int numBytes = 77;
    EXPECT_EQ (loader.getImageAsset (18, numBytes), nullptr);
    EXPECT_EQ (numBytes, 0);

    // A failed open is tried again by a later call.
    programFolder.place (SONOVEIL_ASSET_LIBRARY_FILE, getAssetsFileName());
    loader.loadAssetsLibrary (getAssetsFileName());
    EXPECT_TRUE (loader.isAssetsLibraryComplete());
}

TEST (AssetsLoader, AssetLibraryLackingAnEntryPointKeepsTheOthersUsable)
{
    ProgramFolder programFolder;
    // A library built with only some entry points is placed under the asset library's name.
    programFolder.place (SONOVEIL_PARTIAL_ASSETS_FIXTURE_FILE, getAssetsFileName());

    AssetsLoader loader (programFolder.path);
    loader.loadAssetsLibrary (getAssetsFileName());

    // The library opens and its missing symbol stays null, which alone makes the library
    // incomplete.
    EXPECT_NE (loader.assetsLibraryHandle, nullptr);
    EXPECT_EQ (loader.getExternalAsset, nullptr);
    EXPECT_FALSE (loader.isAssetsLibraryComplete());

    int numBytes = 0;
    ASSERT_NE (loader.getMinimumHeadphoneResource, nullptr);
    EXPECT_NE (loader.getMinimumHeadphoneResource (0, 44100, &numBytes), nullptr);
    // The size 4 comes from this partial library, so these calls reached it rather than the full
    // asset library.
    EXPECT_EQ (numBytes, 4);
    EXPECT_NE (loader.getImageAsset (18, numBytes), nullptr);
    EXPECT_EQ (numBytes, 4);
}

//==================================================================================================
TEST (AssetsLoader, DownloadedLibrariesOpenOnFirstUseAndTellWhetherTheySupportPresets)
{
    ProgramFolder programFolder;
    placeEqFixtures (programFolder);
    AssetsLoader loader (programFolder.path);

    // complete is the result of loadHeadphoneLibraryIfNeeded, and version is -1 wherever no
    // version can be read.
    const struct
    {
        juce::String name;
        bool complete, supportsPresets;
        int version;
    } cases[] = {
        { amountLibrary, true, true, 3 },
        { fixedLibrary, true, false, 2 },
        { incompleteLibrary, false, false, -1 },
        { "NeverDownloaded.so", false, false, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Asking before the library was opened opens nothing.
        EXPECT_FALSE (loader.headphoneLibrarySupportsPresets (c.name));
        {
            // The lock is held for as long as the record pointer returned by findHeadphoneLibrary
            // is in use.
            const auto lock = loader.lockHeadphoneLibraries();
            const auto* record = loader.findHeadphoneLibrary (c.name);
            // Either no record exists yet or it exists with no open handle. Both mean nothing was
            // opened.
            EXPECT_TRUE (record == nullptr || record->libraryHandle == nullptr);
        }

        EXPECT_EQ (loader.loadHeadphoneLibraryIfNeeded (c.name), c.complete);
        EXPECT_EQ (loader.headphoneLibrarySupportsPresets (c.name), c.supportsPresets);
        EXPECT_EQ (loader.getHeadphoneLibraryVersion (c.name), c.version);

        // This lock lasts to the end of the loop iteration, covering both uses of record.
        const auto lock = loader.lockHeadphoneLibraries();
        const auto* record = loader.findHeadphoneLibrary (c.name);
        ASSERT_NE (record, nullptr) << "every name asked for keeps a record";
        EXPECT_EQ (record->isComplete(), c.complete);
    }

    // A library that exists on disk counts as downloaded even though it is incomplete.
    EXPECT_TRUE (loader.headphoneLibraryWasDownloaded (incompleteLibrary));
    EXPECT_FALSE (loader.headphoneLibraryWasDownloaded ("NeverDownloaded.so"));

    const auto lock = loader.lockHeadphoneLibraries();
    const auto* incomplete = loader.findHeadphoneLibrary (incompleteLibrary);
    // The incomplete library is open and has getAssetWithSize but lacks getLibraryVersion, which
    // is why its version reads -1.
    EXPECT_NE (incomplete->libraryHandle, nullptr);
    EXPECT_NE (incomplete->getAssetWithSize, nullptr);
    EXPECT_EQ (incomplete->getLibraryVersion, nullptr);
    // Dereferenced without a check because every name asked for keeps a record, including one
    // whose file never existed.
    EXPECT_EQ (loader.findHeadphoneLibrary ("NeverDownloaded.so")->libraryHandle, nullptr);
}

TEST (AssetsLoader, ClosedLibrariesKeepTheirRecordsAndReopenOnTheNextLoad)
{
    ProgramFolder programFolder;
    placeEqFixtures (programFolder);
    AssetsLoader loader (programFolder.path);

    ASSERT_TRUE (loader.loadHeadphoneLibraryIfNeeded (amountLibrary));
    ASSERT_TRUE (loader.headphoneLibrarySupportsPresets (amountLibrary));

    // Closing clears the handle and all three entry points of each record but leaves the record in
    // place.
    loader.closeHeadphoneLibraries();
    {
        const auto lock = loader.lockHeadphoneLibraries();
        const auto* record = loader.findHeadphoneLibrary (amountLibrary);
        ASSERT_NE (record, nullptr);
        EXPECT_EQ (record->libraryHandle, nullptr);
        EXPECT_EQ (record->getAssetWithSize, nullptr);
        EXPECT_EQ (record->getImageAssetWithSize, nullptr);
        EXPECT_EQ (record->getLibraryVersion, nullptr);
    }

    // Without an open library the question answers false and does not reopen it.
    EXPECT_FALSE (loader.headphoneLibrarySupportsPresets (amountLibrary));
    EXPECT_TRUE (loader.loadHeadphoneLibraryIfNeeded (amountLibrary));
    EXPECT_TRUE (loader.headphoneLibrarySupportsPresets (amountLibrary));
}

TEST (AssetsLoader, LibraryNamesThatAreNotBareFileNamesAreNeverOpened)
{
    ProgramFolder programFolder;
    programFolder.place (SONOVEIL_EQ_FIXTURE_AMOUNT_FILE, amountLibrary);

    // A real library just outside the program folder, and the asset library inside it: neither is
    // a downloaded EQ library, whatever the headphone list says.
    programFolder.place (SONOVEIL_EQ_FIXTURE_FIXED_FILE, "../Outside.so");
    programFolder.place (SONOVEIL_ASSET_LIBRARY_FILE, getAssetsFileName());

    AssetsLoader loader (programFolder.path);

    // Each name is a parent path, a dot prefix, an absolute path, a detour through a subfolder,
    // empty, a dot entry, the asset library, "Presets", or a bare name with a trailing newline.
    for (const auto& name : { juce::String ("../Outside.so"), juce::String ("./" + amountLibrary),
                              programFolder.folder.getChildFile (amountLibrary).getFullPathName(),
                              juce::String ("sub/../" + amountLibrary), juce::String(), juce::String ("."),
                              juce::String (".."), getAssetsFileName(), juce::String ("Presets"),
                              amountLibrary + "\n" })
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (loader.headphoneLibraryWasDownloaded (name));
        EXPECT_FALSE (loader.loadHeadphoneLibraryIfNeeded (name));
        EXPECT_FALSE (loader.headphoneLibrarySupportsPresets (name));
        EXPECT_EQ (loader.getHeadphoneLibraryVersion (name), -1);
        EXPECT_EQ (loader.getHeadphoneLibraryImage (name, 0).getSize(), 0u);

        const auto lock = loader.lockHeadphoneLibraries();
        // A refused name must not even create a record.
        EXPECT_EQ (loader.findHeadphoneLibrary (name), nullptr);
    }

    // The bare name still opens after all the refusals, so the refusals left no lasting state
    // behind.
    EXPECT_TRUE (loader.loadHeadphoneLibraryIfNeeded (amountLibrary));
}

TEST (AssetsLoader, LibraryImagesAreCopiesThatOutliveTheLibrary)
{
    ProgramFolder programFolder;
    placeEqFixtures (programFolder);
    AssetsLoader loader (programFolder.path);

    // Index 0 and index -1 give images, index 1 gives nothing, and an incomplete library gives
    // nothing for any index.
    const auto picture = loader.getHeadphoneLibraryImage (fixedLibrary, 0);
    const auto logo = loader.getHeadphoneLibraryImage (fixedLibrary, -1);
    EXPECT_EQ (loader.getHeadphoneLibraryImage (fixedLibrary, 1).getSize(), 0u);
    EXPECT_EQ (loader.getHeadphoneLibraryImage (incompleteLibrary, 0).getSize(), 0u);

    loader.closeHeadphoneLibraries();

    // Decoding after the close still gives the right bounds, 2 by 2 and 1 by 1, so the returned
    // blocks are copies that do not point into the library.
    EXPECT_EQ (decodeImage (picture).getBounds(), juce::Rectangle<int> (2, 2));
    EXPECT_EQ (decodeImage (logo).getBounds(), juce::Rectangle<int> (1, 1));
}

//==================================================================================================
TEST (AssetsLoader, ReadHeadphoneEQHandsTheImageOverWhileTheLibraryIsHeldOpen)
{
    ProgramFolder programFolder;
    placeEqFixtures (programFolder);
    AssetsLoader loader (programFolder.path);

    juce::MemoryBlock copies[2];

    for (int amount = 0; amount < 2; ++amount)
    {
        // The final false means the call does not wait for the lock (see the busy test). The lock
        // is free here, so the read still delivers.
        const auto result = loader.readHeadphoneEQ (amountLibrary, 48000, amount, [&] (const AssetsLoader::HeadphoneEQImage& image)
        {
            EXPECT_TRUE (image.isStereo());
            EXPECT_EQ (image.numFrames, 512);
            // The image is copied inside the callback, because its data is only promised while the
            // callback runs.
            copies[amount].append (image.data, static_cast<size_t> (image.numBytes));
        }, false);

        EXPECT_EQ (result, AssetsLoader::HeadphoneEQLookup::delivered);
    }

    // Amounts 0 and 1 must select different images.
    EXPECT_NE (copies[0], copies[1]);

    juce::WavAudioFormat wav;
    // The stream reads copies[1] without copying it, and the reader owns the stream. copies
    // outlives reader, so the borrowed bytes stay valid.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (copies[1], false), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, 512);

    auto ignore = [] (const AssetsLoader::HeadphoneEQImage&) { ADD_FAILURE() << "no image expected"; };
    // Amount 6 gives noData. Libraries that are incomplete or missing give libraryUnavailable. In
    // all three cases the callback must not run.
    EXPECT_EQ (loader.readHeadphoneEQ (amountLibrary, 44100, 6, ignore, true), AssetsLoader::HeadphoneEQLookup::noData);
    EXPECT_EQ (loader.readHeadphoneEQ (incompleteLibrary, 44100, 0, ignore, true),
               AssetsLoader::HeadphoneEQLookup::libraryUnavailable);
    EXPECT_EQ (loader.readHeadphoneEQ ("Missing.so", 44100, 0, ignore, true),
               AssetsLoader::HeadphoneEQLookup::libraryUnavailable);
}

TEST (AssetsLoader, ReadHeadphoneEQWithoutWaitingReportsABusyLock)
{
    ProgramFolder programFolder;
    placeEqFixtures (programFolder);
    AssetsLoader loader (programFolder.path);

    std::atomic<bool> held { false }, release { false };
    // Holds the library lock on another thread until released, so that a non-waiting read meets a
    // busy lock.
    std::thread other ([&]
    {
        const auto lock = loader.lockHeadphoneLibraries();
        held = true;

        while (! release)
            std::this_thread::yield();
    });

    // Waits for the other thread to own the lock before testing.
    while (! held)
        std::this_thread::yield();

    int calls = 0;
    // With waiting off, the busy lock returns busy at once and the callback is not run. The calls
    // count of 1 below confirms this.
    EXPECT_EQ (loader.readHeadphoneEQ (amountLibrary, 44100, 0, [&] (const auto&) { ++calls; }, false),
               AssetsLoader::HeadphoneEQLookup::busy);
    EXPECT_FALSE (loader.tryLockHeadphoneLibraries().owns_lock());

    release = true;
    other.join();

    EXPECT_EQ (loader.readHeadphoneEQ (amountLibrary, 44100, 0, [&] (const auto&) { ++calls; }, false),
               AssetsLoader::HeadphoneEQLookup::delivered);
    EXPECT_EQ (calls, 1);

    // The lock is recursive: a thread that holds it may call every method.
    const auto lock = loader.tryLockHeadphoneLibraries();
    ASSERT_TRUE (lock.owns_lock());
    EXPECT_TRUE (loader.headphoneLibrarySupportsPresets (amountLibrary));
}

TEST (AssetsLoader, ClosingLibrariesWhileAnotherThreadReadsTheirImagesIsSafe)
{
    ProgramFolder programFolder;
    placeEqFixtures (programFolder);
    AssetsLoader loader (programFolder.path);

    std::atomic<bool> done { false };
    std::atomic<int> delivered { 0 };

    // Reads amount 2 in a loop, without waiting, while the main thread closes and reopens the
    // libraries.
    std::thread reader ([&]
    {
        while (! done)
        {
            loader.readHeadphoneEQ (amountLibrary, 44100, 2, [&] (const AssetsLoader::HeadphoneEQImage& image)
            {
                // Reads the whole image: a closed library here would be a fault.
                const auto* bytes = static_cast<const unsigned char*> (image.data);
                unsigned sum = 0;

                for (int i = 0; i < image.numBytes; ++i)
                    sum += bytes[i];

                // Counts only deliveries whose bytes were readable and not all zero.
                if (sum > 0)
                    ++delivered;
            }, false);
        }
    });

    // Each round closes everything, reopens the amount library, and opens the fixed library
    // through its version query.
    for (int i = 0; i < 200; ++i)
    {
        loader.closeHeadphoneLibraries();
        loader.loadHeadphoneLibraryIfNeeded (amountLibrary);
        loader.getHeadphoneLibraryVersion (fixedLibrary);
    }

    // Makes sure at least one read overlapped the close-and-reopen work before stopping.
    while (delivered == 0)
        std::this_thread::yield();

    done = true;
    reader.join();
    EXPECT_GT (delivered.load(), 0);
}
