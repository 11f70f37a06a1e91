// The renderer's headphone EQ: the model map built from the downloaded headphone lists, and
// loading a model's EQ response from its downloaded library or from the asset library.

#include "engine/SonoveilDSPBase.h"

#include "service/BuiltInHeadphoneNames.h"
#include "service/HeadphoneResource.h"

namespace
{
    // The entry of an index the list does not know. Constant and never copied on the audio
    // thread, so no reference count is touched there.
    const SonoveilDSPBase::Model unknownModel {};
}

//==================================================================================================
/** Registers a reader of the model map for its lifetime; the map it found stays alive until then.
    Takes no lock and frees nothing, so it serves the audio thread. */
class SonoveilDSPBase::ModelMapReader
{
public:
    explicit ModelMapReader (const SonoveilDSPBase& owner) noexcept : readers (owner.modelMapReaders)
    {
        // Sequentially consistent, paired with the writer's publish-then-count: either the writer
        // sees this reader, or this reader sees the writer's new map.
        readers.fetch_add (1);
        map = owner.currentModelMap.load();
    }

    ~ModelMapReader() { readers.fetch_sub (1); }

    const Model& find (int index) const noexcept
    {
        if (map == nullptr)
            return unknownModel;

        const auto entry = map->find (index);
        return entry != map->end() ? entry->second : unknownModel;
    }

    const ModelMap* get() const noexcept { return map; }

private:
    std::atomic<int>& readers;
    const ModelMap* map = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ModelMapReader)
};

//==================================================================================================
void SonoveilDSPBase::update (const HeadphoneResource& resource)
{
    if (resource.models.empty())
        return;

    const std::lock_guard<std::mutex> writer (modelMapWriteLock);

    const auto* current = currentModelMap.load();
    auto next = current != nullptr ? std::make_unique<ModelMap> (*current) : std::make_unique<ModelMap>();

    for (const auto& row : resource.models)
    {
        Model model;
        model.name = juce::String::fromUTF8 (row.name.data(), (int) row.name.size());
        model.libraryName = row.getLibraryName();

        const auto builtIn = builtInModelIndex.find (model.name);
        model.builtInIndex = builtIn != builtInModelIndex.end() ? builtIn->second : -1;

        (*next)[row.position] = std::move (model);
    }

    currentModelMap.store (next.get());
    modelMaps.push_back (std::move (next));

    // A reader that registered before the publish may still use an older map; those are freed by
    // a later update (or with the renderer) once no reader is seen.
    if (modelMapReaders.load() == 0)
        modelMaps.erase (modelMaps.begin(), modelMaps.end() - 1);
}

SonoveilDSPBase::Model SonoveilDSPBase::getModel (int index) const
{
    const ModelMapReader reader (*this);
    return reader.find (index);
}

SonoveilDSPBase::ModelMap SonoveilDSPBase::getModelMap() const
{
    const ModelMapReader reader (*this);
    return reader.get() != nullptr ? *reader.get() : ModelMap();
}

bool SonoveilDSPBase::selectedHeadphoneSupportsPresets (int model)
{
    const ModelMapReader reader (*this);
    const auto& entry = reader.find (model);
    return entry.libraryName.isNotEmpty() && assetsLoader.headphoneLibrarySupportsPresets (entry.libraryName);
}

//==================================================================================================
void SonoveilDSPBase::setHeadphoneEQ (int model, int amountIndex, bool stereo, bool force)
{
    if (model == headphoneModel.load (std::memory_order_relaxed)
        && amountIndex == headphoneAmountIndex.load (std::memory_order_relaxed)
        && stereo == headphoneStereo.load (std::memory_order_relaxed) && ! force)
        return;

    const std::lock_guard<std::recursive_mutex> guard (loadLock);
    loadHeadphoneEQ (model, amountIndex, stereo, force, true);
}

void SonoveilDSPBase::loadHeadphoneEQ (int model, int amountIndex, bool stereo, bool waitForLock,
                                       bool storeArguments)
{
    const auto storeArgumentsOnce = [&]
    {
        if (! storeArguments)
            return;

        // Stored before the outcome is known: a load that fails is not retried by the next
        // unforced call with the same arguments.
        headphoneModel.store (model, std::memory_order_relaxed);
        headphoneAmountIndex.store (amountIndex, std::memory_order_relaxed);
        headphoneStereo.store (stereo, std::memory_order_relaxed);
    };

    const ModelMapReader reader (*this);
    const auto& entry = reader.find (model);

    if (entry.name.isEmpty())
    {
        storeArgumentsOnce();
        loadBuiltInHeadphoneEQ (model, stereo);
        return;
    }

    if (entry.libraryName.isNotEmpty())
    {
        // Forced calls run with processing suspended and may wait for the library lock; unforced
        // ones must not.
        const auto lookup = readDownloadedHeadphoneEQ (entry, amountIndex, waitForLock);

        if (lookup == AssetsLoader::HeadphoneEQLookup::busy)
            return; // another thread holds the libraries: the next block tries again

        storeArgumentsOnce();

        if (lookup != AssetsLoader::HeadphoneEQLookup::libraryUnavailable)
            return; // loaded, or the library gave no data and the previous EQ stays
    }
    else
    {
        storeArgumentsOnce();
    }

    if (entry.builtInIndex >= 0)
        loadBuiltInHeadphoneEQ (entry.builtInIndex, stereo);
}

void SonoveilDSPBase::loadHeadphoneEQFromDownloadedLibrary (const Model& model, int amountIndex)
{
    readDownloadedHeadphoneEQ (model, amountIndex, true);
}

AssetsLoader::HeadphoneEQLookup SonoveilDSPBase::readDownloadedHeadphoneEQ (const Model& model, int amountIndex,
                                                                            bool waitForLock)
{
    // The image belongs to the library and is read into the convolver's buffer while the
    // library lock is still held.
    return assetsLoader.readHeadphoneEQ (
        model.libraryName, (int) sampleRate, amountIndex,
        [this] (const AssetsLoader::HeadphoneEQImage& image)
        {
            setHeadphoneEQImplementation ({ static_cast<const char*> (image.data), image.numBytes, image.numFrames,
                                            image.isStereo(), 0.0f, 0.0f });
        },
        waitForLock);
}

void SonoveilDSPBase::loadBuiltInHeadphoneEQ (int builtInIndex, bool stereo)
{
    if (assetsLoader.getMinimumHeadphoneResource == nullptr || builtInIndex < 0
        || builtInIndex >= numBuiltInHeadphoneModels)
        return;

    const int rate = (int) sampleRate;
    int bytes = 0;
    const auto* image = static_cast<const char*> (assetsLoader.getMinimumHeadphoneResource (builtInIndex, rate, &bytes));

    if (image == nullptr || bytes <= 0)
        return;

    setHeadphoneEQImplementation ({ image, bytes, stereo ? getIrLength (rate, true) : 32768, stereo, 0.0f, 0.0f });
}
