// The renderer's HRTF profiles: recalling a user's enciphered profile into the SOFA store,
// selecting the HRIR pair of each loudspeaker direction and reloading the strips.

#include "engine/SonoveilDSPBase.h"

#include "engine/RendererTables.h"

#include "identity/SabrelAPI.h"

namespace
{
    std::vector<SofaBuffer::Position> makeRoomDirections()
    {
        std::vector<SofaBuffer::Position> directions;

        for (const auto& speaker : RendererTables::capturedRoom)
            directions.push_back ({ speaker.azimuthDegrees, speaker.elevationDegrees });

        return directions;
    }

    // Built before any renderer exists, so that re-selecting on the audio thread allocates nothing.
    const std::vector<SofaBuffer::Position> roomDirections = makeRoomDirections();
}

//==================================================================================================
bool SonoveilDSPBase::recallProfile (int userIndex, bool force)
{
    const auto path = userBank.getHrtfPath (userIndex);
    const juce::File file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();

    if (! file.existsAsFile())
        return false;

    if (path == lastProfilePath && ! force)
        return true;

    const std::lock_guard<std::recursive_mutex> guard (loadLock);

    // Recorded only once the profile is in the store: a profile that failed to load must not
    // pass as loaded on the next unforced recall.
    lastProfilePath = {};

    if (! sofaStore.loadEncipheredSofaFile (file, getEncryptionKeyData()))
        return false;

    lastProfilePath = path;
    applyLoadedHrtfSet();
    return true;
}

bool SonoveilDSPBase::loadHRTFFile (const juce::String& path)
{
    const std::lock_guard<std::recursive_mutex> guard (loadLock);

    if (! juce::File::isAbsolutePath (path) || ! sofaStore.loadSofaFile (path))
        return false;

    // The store no longer holds the recalled profile.
    lastProfilePath = {};
    applyLoadedHrtfSet();
    return true;
}

void SonoveilDSPBase::setClearFieldOption (int option)
{
    if (option == clearFieldOption)
        return;

    const std::lock_guard<std::recursive_mutex> guard (loadLock);
    clearFieldOption = option;
    selectHrirs();
    setHRTFSurroundImplementation();
}

void SonoveilDSPBase::setMinimumPhase (bool shouldUseMinimumPhase)
{
    if (shouldUseMinimumPhase == minimumPhase)
        return;

    const std::lock_guard<std::recursive_mutex> guard (loadLock);
    minimumPhase = shouldUseMinimumPhase;
    selectHrirs();
    setHRTFSurroundImplementation();
}

const juce::AudioBuffer<float>* SonoveilDSPBase::getHrirPair (int strip) const noexcept
{
    if (! hrtfSetLoaded || strip < 0 || strip >= sofaStore.getNumLoadBuffers())
        return nullptr;

    return &sofaStore.getLoadBuffer (strip);
}

//==================================================================================================
void SonoveilDSPBase::applyLoadedHrtfSet()
{
    hrtfSetLoaded = true;
    selectHrirs();
    setHRTFSurroundImplementation();
}

void SonoveilDSPBase::selectHrirs()
{
    selectHrirs (room, clearFieldOption, minimumPhase);
}

void SonoveilDSPBase::selectHrirs (int forRoom, int clearField, bool useMinimumPhase)
{
    // Before the first room load the directions are not known yet; that load selects them.
    if (forRoom == 0)
        sofaStore.setPosition (roomDirections, clearField, useMinimumPhase);
}
