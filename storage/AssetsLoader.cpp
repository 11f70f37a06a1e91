/*
 * Loads code libraries from the program folder at run time with dlopen and fills their C entry
 * points with dlsym. A missing file or symbol leaves a null pointer, which the completeness checks
 * and accessors treat as an absent asset. Downloaded headphone libraries live in a map of records
 * keyed by file name. A record is created on first load, closed and reopened in place, and never
 * removed before the loader dies. Every use of the map goes through one recursive lock, so public
 * methods that already hold it can call each other.
 */
#include "storage/AssetsLoader.h"
#include "storage/PersistenceManager.h"

#include <dlfcn.h>

namespace
{
    void* openLibrary (const juce::String& path)
    {
        // RTLD_NOW resolves every symbol at open, so unresolved dependencies fail here rather than
        // at a later call. RTLD_LOCAL keeps each library's same-named entry points apart.
        return dlopen (path.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    }

    template <typename Function>
    void lookUp (void* handle, Function& function, const char* name)
    {
        // dlsym returns null for a missing symbol, which leaves the pointer null.
        if (function == nullptr)
            function = reinterpret_cast<Function> (dlsym (handle, name));
    }
}

//==================================================================================================
DownloadedHeadphoneLibrary::~DownloadedHeadphoneLibrary()
{
    closeLibrary();
}

void DownloadedHeadphoneLibrary::loadLibrary (const juce::String& folder, const juce::String& name)
{
    // A second call on an open library does nothing; after a failed open the handle is null, so
    // the next call tries again.
    if (libraryHandle != nullptr)
        return;

    libraryHandle = openLibrary (folder + name);

    if (libraryHandle == nullptr)
        return;

    lookUp (libraryHandle, getAssetWithSize, "getAssetWithSize");
    lookUp (libraryHandle, getImageAssetWithSize, "getImageAssetWithSize");
    lookUp (libraryHandle, getLibraryVersion, "getLibraryVersion");
}

void DownloadedHeadphoneLibrary::closeLibrary()
{
    if (libraryHandle != nullptr)
        dlclose (libraryHandle);

    // The pointers lead into unloaded code, so they are cleared and isComplete is false until the
    // next load.
    libraryHandle = nullptr;
    getAssetWithSize = nullptr;
    getImageAssetWithSize = nullptr;
    getLibraryVersion = nullptr;
}

bool DownloadedHeadphoneLibrary::isComplete() const noexcept
{
    return libraryHandle != nullptr && getAssetWithSize != nullptr && getImageAssetWithSize != nullptr
        && getLibraryVersion != nullptr;
}

//==================================================================================================
AssetsLoader::AssetsLoader (const juce::String& programFolder)
    : folder (programFolder)
{
}

AssetsLoader::~AssetsLoader()
{
    if (assetsLibraryHandle != nullptr)
        dlclose (assetsLibraryHandle);

    // Destroying the records closes each library, under the lock so no thread is still reading
    // one's data.
    const std::lock_guard<std::recursive_mutex> guard (libraryLock);
    downloadedLibraries.clear();
}

void AssetsLoader::loadAssetsLibrary (const juce::String& fileName)
{
    if (assetsLibraryHandle != nullptr)
        return;

    assetsLibraryHandle = openLibrary (folder + fileName);

    if (assetsLibraryHandle == nullptr)
        return;

    lookUp (assetsLibraryHandle, getMinimumHeadphoneResource, "getMinimumHeadphoneResource");
    lookUp (assetsLibraryHandle, getExternalAsset, "getExternalAsset");
    lookUp (assetsLibraryHandle, getExternalAssetWithSize, "getExternalAssetWithSize");
}

bool AssetsLoader::isAssetsLibraryComplete() const noexcept
{
    return assetsLibraryHandle != nullptr && getMinimumHeadphoneResource != nullptr && getExternalAsset != nullptr
        && getExternalAssetWithSize != nullptr;
}

const void* AssetsLoader::getImageAsset (int imageAssetId, int& numBytes) const noexcept
{
    // Zeroed first so that every null return also reports 0 bytes.
    numBytes = 0;

    if (getExternalAssetWithSize == nullptr)
        return nullptr;

    int size = 0;
    const auto* data = getExternalAssetWithSize (imageAssetId, &size);

    if (data == nullptr || size <= 0)
        return nullptr;

    numBytes = size;
    return data;
}

//==================================================================================================
bool AssetsLoader::isUsableLibraryName (const juce::String& libraryName)
{
    return PersistenceManager::isSafeFileName (libraryName);
}

bool AssetsLoader::headphoneLibraryWasDownloaded (const juce::String& libraryName) const
{
    // Checked before any path is built; accepted names hold no separator and are not "." or "..",
    // so the path stays inside the folder.
    return isUsableLibraryName (libraryName) && juce::File (folder + libraryName).existsAsFile();
}

bool AssetsLoader::loadHeadphoneLibraryIfNeeded (const juce::String& libraryName) const
{
    if (! isUsableLibraryName (libraryName))
        return false;

    const std::lock_guard<std::recursive_mutex> guard (libraryLock);

    // operator[] inserts an empty record for a new name. The record stays even when the open
    // fails, so each later call retries the open.
    auto& record = downloadedLibraries[libraryName];

    if (record == nullptr)
        record = std::make_unique<DownloadedHeadphoneLibrary>();

    record->loadLibrary (folder, libraryName);
    return record->isComplete();
}

bool AssetsLoader::headphoneLibrarySupportsPresets (const juce::String& libraryName) const
{
    if (! isUsableLibraryName (libraryName))
        return false;

    const std::lock_guard<std::recursive_mutex> guard (libraryLock);

    // operator[] also inserts an empty entry for an unknown name, which the null check below turns
    // into false.
    const auto& record = downloadedLibraries[libraryName];

    if (record == nullptr || ! record->isComplete())
        return false;

    int numBytes = 0, numFrames = 0, channelCode = 0;
    // Both calls overwrite the same outputs, which go unused. Only the returned addresses are
    // compared, so two nulls or one shared image give false.
    const auto* first = record->getAssetWithSize (&numBytes, &numFrames, &channelCode, 0, 44100, 0);
    const auto* second = record->getAssetWithSize (&numBytes, &numFrames, &channelCode, 0, 44100, 1);
    return first != second;
}

void AssetsLoader::closeHeadphoneLibraries() const
{
    const std::lock_guard<std::recursive_mutex> guard (libraryLock);

    // Records stay with null members, so the next load reopens the file, for example a newer
    // download.
    for (auto& entry : downloadedLibraries)
        if (entry.second != nullptr)
            entry.second->closeLibrary();
}

int AssetsLoader::getHeadphoneLibraryVersion (const juce::String& libraryName) const
{
    // Held across the load and the call so the library cannot close in between; the nested lock in
    // the load re-enters.
    const std::lock_guard<std::recursive_mutex> guard (libraryLock);

    if (! loadHeadphoneLibraryIfNeeded (libraryName))
        return -1;

    // Not null: the load returned true only after creating the record.
    return findHeadphoneLibrary (libraryName)->getLibraryVersion();
}

juce::MemoryBlock AssetsLoader::getHeadphoneLibraryImage (const juce::String& libraryName, int index) const
{
    const std::lock_guard<std::recursive_mutex> guard (libraryLock);

    if (! loadHeadphoneLibraryIfNeeded (libraryName))
        return {};

    int numBytes = 0;
    const auto* data = findHeadphoneLibrary (libraryName)->getImageAssetWithSize (&numBytes, index);

    if (data == nullptr || numBytes <= 0)
        return {};

    // Copied while the lock is held, because the bytes belong to the library and vanish when it
    // closes.
    return juce::MemoryBlock (data, static_cast<size_t> (numBytes));
}

std::unique_lock<std::recursive_mutex> AssetsLoader::tryLockHeadphoneLibraries() const
{
    // Returns at once; on a thread that already holds the recursive lock it succeeds.
    return std::unique_lock<std::recursive_mutex> (libraryLock, std::try_to_lock);
}

std::unique_lock<std::recursive_mutex> AssetsLoader::lockHeadphoneLibraries() const
{
    return std::unique_lock<std::recursive_mutex> (libraryLock);
}

DownloadedHeadphoneLibrary* AssetsLoader::findHeadphoneLibrary (const juce::String& libraryName) const
{
    // find, unlike operator[], creates no record.
    const auto found = downloadedLibraries.find (libraryName);
    return found != downloadedLibraries.end() ? found->second.get() : nullptr;
}
