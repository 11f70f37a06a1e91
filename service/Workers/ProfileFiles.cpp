/*
 * Checks and writes enciphered SOFA profile files. isReadableProfile is the single content test:
 * it runs on freshly downloaded bytes and on bytes deciphered from disk. storeProfile refuses to
 * write anything that fails that test or that does not survive an encipher and decipher round trip
 * with the device key.
 */
#include "service/Workers/ProfileFiles.h"

#include "identity/EncipheredFile.h"
#include "identity/SabrelAPI.h"
#include "identity/platform/DataFolder.h"
#include "storage/SofaProbe.h"

#include <mysofa.h>

namespace corvex::profiles
{
bool isReadableProfile (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return false;

    // A damaged answer from the service must not crash the host: a child reads it first.
    if (! sonoveil::isSofaDataSafeToRead (data, numBytes))
        return false;

    int error = 0;
    auto* hrtf = mysofa_load_data (static_cast<const char*> (data), numBytes, &error);

    if (hrtf == nullptr)
        return false;

    // The loaded object is freed whatever the outcome. Only the error code decides, so a load that
    // returns an object but reports an error still counts as unreadable.
    mysofa_free (hrtf);
    return error == MYSOFA_OK;
}

bool isUsableProfileFile (const juce::File& file)
{
    const auto plain = sonoveil::cipher::readFile (file, getEncryptionKeyData());
    return plain.has_value() && isReadableProfile (plain->getData(), plain->getSize());
}

bool storeProfile (const juce::File& file, const juce::MemoryBlock& profile)
{
    // A default juce::File has no path to write to, so it is refused before any enciphering work.
    if (file == juce::File() || ! isReadableProfile (profile.getData(), profile.getSize()))
        return false;

    const auto key = getEncryptionKeyData();
    const auto enciphered = sonoveil::cipher::encipher (key, profile.getData(), profile.getSize());
    // Deciphering the fresh ciphertext with the same key and comparing it byte for byte means a
    // file is written only when it is known to read back.
    const auto roundTrip = sonoveil::cipher::decipher (key, enciphered);

    if (! roundTrip.has_value() || *roundTrip != profile)
        return false;

    return sonoveil::platform::replaceFileAtomically (file, enciphered.getData(), enciphered.getSize());
}
}
