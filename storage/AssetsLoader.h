#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <mutex>

/** Call shapes of the asset library's three C entry points. Each returns a pointer to one whole
    stored file (WAV image, PNG image or vector path) and writes its length, or returns null and
    writes nothing. The bytes belong to the library and stay valid while it is open. */
using MinimumHeadphoneResourceFunction = const void* (*) (int modelIndex, int sampleRate, int* numBytes);
using ExternalAssetFunction = const void* (*) (int impulseResponseAssetId, int sampleRate, int* numBytes);
using ExternalAssetWithSizeFunction = const void* (*) (int imageAssetId, int* numBytes);

/** Call shapes of a downloaded headphone-EQ library's three C entry points. `getAssetWithSize`
    takes (out byte count, out length in frames, out channel code, 0, sample rate, amount index
    0-5) and returns a whole WAV image; channel code 1 means stereo. `getImageAssetWithSize` takes
    (out byte count, index: 0 the model's picture, -1 the brand's logo). */
using HeadphoneAssetWithSizeFunction = const void* (*) (int* numBytes, int* numFrames, int* channelCode,
                                                        int reserved, int sampleRate, int amountIndex);
using HeadphoneImageAssetWithSizeFunction = const void* (*) (int* numBytes, int index);
using HeadphoneLibraryVersionFunction = int (*)();

/** One downloaded headphone-EQ library of the program folder, opened on first use. A record that
    could not open its file keeps every member null. Not thread-safe on its own: its owner,
    `AssetsLoader`, serialises every use (see there). */
class DownloadedHeadphoneLibrary
{
public:
    DownloadedHeadphoneLibrary() = default;
    ~DownloadedHeadphoneLibrary();

    /** Opens folder + name with RTLD_NOW unless already open, and looks up each entry point that is
        still unset. A failed open or a missing symbol leaves the member null. */
    void loadLibrary (const juce::String& folder, const juce::String& name);

    /** Closes the library and clears the handle and the entry points; the next `loadLibrary` opens
        the file again (used when newer libraries have been downloaded). */
    void closeLibrary();

    /** The library is open and exports all three entry points. */
    bool isComplete() const noexcept;

    void* libraryHandle = nullptr;
    HeadphoneAssetWithSizeFunction getAssetWithSize = nullptr;
    HeadphoneImageAssetWithSizeFunction getImageAssetWithSize = nullptr;
    HeadphoneLibraryVersionFunction getLibraryVersion = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownloadedHeadphoneLibrary)
};

/** Opens the asset library and the downloaded headphone-EQ libraries of the program folder at run
    time; neither is linked. A missing library or entry point leaves its pointer null and every
    lookup through it yields no asset; nothing is reported otherwise.

    Threads. The asset library's handle and entry points are set once by `loadAssetsLibrary`,
    which the owner calls before it shares the loader with any other thread; afterwards they are
    only read, from any thread, without a lock.

    The downloaded libraries are used from the message thread, service worker threads and the audio
    thread. One recursive lock guards the map, every record's handle and entry points, and every
    call through a record together with the reading of what the call returned, because closing a
    library invalidates its images. The methods below take the lock themselves and may wait for it.
    The audio thread must never wait behind a slow open on another thread, so it first takes the
    lock with `tryLockHeadphoneLibraries()`: when that fails it skips the work for this block and
    retries in a later one; when it succeeds, the methods it then calls re-enter the lock without
    waiting. `readHeadphoneEQ` does both steps in one call. */
class AssetsLoader
{
public:
    /** `folder` is the program folder, ending with a separator. Nothing is opened yet. */
    explicit AssetsLoader (const juce::String& folder);

    /** Closes the asset library, then every downloaded library. */
    ~AssetsLoader();

    const juce::String& getFolder() const noexcept { return folder; }

    //==============================================================================================
    /** Opens folder + fileName once (RTLD_NOW) and looks up "getMinimumHeadphoneResource",
        "getExternalAsset" and "getExternalAssetWithSize". Does nothing when already open; after a
        failed open a later call tries again. Call before the loader is shared between threads. */
    void loadAssetsLibrary (const juce::String& fileName);

    /** The asset library is open and exports all three entry points. */
    bool isAssetsLibraryComplete() const noexcept;

    /** The stored PNG image or vector path of an `ImageAssetId`; null with `numBytes` 0 when the
        library, its entry point or the id is missing. Any thread. */
    const void* getImageAsset (int imageAssetId, int& numBytes) const noexcept;

    void* assetsLibraryHandle = nullptr;
    MinimumHeadphoneResourceFunction getMinimumHeadphoneResource = nullptr;
    ExternalAssetFunction getExternalAsset = nullptr;
    ExternalAssetWithSizeFunction getExternalAssetWithSize = nullptr;

    //==============================================================================================
    /** A downloaded library's file name comes from the service's headphone list. Only a bare file
        name that `PersistenceManager::isSafeFileName` accepts is ever looked for or opened; any
        other name counts as a library that is absent. */
    static bool isUsableLibraryName (const juce::String& libraryName);

    /** A file of that name exists in the program folder. */
    bool headphoneLibraryWasDownloaded (const juce::String& libraryName) const;

    /** Creates the library's record on first use, opens the library when it is not open, and returns
        true when it is open with all three entry points. A file that is missing or incomplete
        leaves a record without a library (or without the missing entry points). */
    bool loadHeadphoneLibraryIfNeeded (const juce::String& libraryName) const;

    /** Whether the library's EQ depends on the amount: its images for amount indices 0 and 1 at
        44100 Hz differ. False when the library is not open or incomplete; opens nothing. */
    bool headphoneLibrarySupportsPresets (const juce::String& libraryName) const;

    /** Closes every downloaded library and clears its handle and entry points; the records stay,
        so the next `loadHeadphoneLibraryIfNeeded` opens the file again. */
    void closeHeadphoneLibraries() const;

    /** The version the library reports after opening it when needed; -1 when it cannot be opened
        with all three entry points. */
    int getHeadphoneLibraryVersion (const juce::String& libraryName) const;

    /** A copy of one of the library's images (0: the model's picture, -1: the brand's logo),
        opening the library when needed; empty when it cannot be opened with all three entry points
        or returns no data. */
    juce::MemoryBlock getHeadphoneLibraryImage (const juce::String& libraryName, int index) const;

    //==============================================================================================
    /** The EQ response a downloaded library returned, valid only while the library lock is held. */
    struct HeadphoneEQImage
    {
        const void* data = nullptr;
        int numBytes = 0;
        int numFrames = 0;
        int channelCode = 0;

        bool isStereo() const noexcept { return channelCode == 1; }
    };

    enum class HeadphoneEQLookup
    {
        delivered,          // `use` was called with the image
        busy,               // another thread holds the lock: nothing was done, try again later
        libraryUnavailable, // the library cannot be opened with all three entry points
        noData              // the library returned no image, or a byte count or length of 0
    };

    /** Opens the library when needed and calls its `getAssetWithSize` (sampleRate, amountIndex),
        all under the library lock, then calls `use (const HeadphoneEQImage&)` with the lock still
        held: `use` must copy whatever it keeps. With `waitForLock` false (the audio thread) a busy
        lock returns `busy` at once. */
    template <typename Use>
    HeadphoneEQLookup readHeadphoneEQ (const juce::String& libraryName, int sampleRate, int amountIndex,
                                       Use&& use, bool waitForLock) const
    {
        std::unique_lock<std::recursive_mutex> guard (libraryLock, std::defer_lock);

        if (waitForLock)
            guard.lock();
        else if (! guard.try_lock())
            return HeadphoneEQLookup::busy;

        if (! loadHeadphoneLibraryIfNeeded (libraryName))
            return HeadphoneEQLookup::libraryUnavailable;

        HeadphoneEQImage image;
        image.data = findHeadphoneLibrary (libraryName)->getAssetWithSize (&image.numBytes, &image.numFrames,
                                                                           &image.channelCode, 0, sampleRate,
                                                                           amountIndex);

        if (image.data == nullptr || image.numBytes <= 0 || image.numFrames <= 0)
            return HeadphoneEQLookup::noData;

        use (static_cast<const HeadphoneEQImage&> (image));
        return HeadphoneEQLookup::delivered;
    }

    /** Takes the library lock without waiting; check `owns_lock()`. For the audio thread. */
    std::unique_lock<std::recursive_mutex> tryLockHeadphoneLibraries() const;

    /** Takes the library lock, waiting for it. Not for the audio thread. */
    std::unique_lock<std::recursive_mutex> lockHeadphoneLibraries() const;

    /** The record of a library name, or null when there is none yet. Only with the library lock
        held; the record lives as long as the loader, its pointers until the library is closed. */
    DownloadedHeadphoneLibrary* findHeadphoneLibrary (const juce::String& libraryName) const;

private:
    const juce::String folder;

    mutable std::recursive_mutex libraryLock;
    mutable std::map<juce::String, std::unique_ptr<DownloadedHeadphoneLibrary>> downloadedLibraries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AssetsLoader)
};
