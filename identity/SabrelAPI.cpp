/*
 * Derives the program's folder paths, file names, device identifier and the two Blowfish key forms
 * from fixed texts and the platform UUID. getLocalMachineID feeds the device key, and
 * getPresetsString reads a file with the key-text form through the enciphered-file reader.
 */
#include "identity/SabrelAPI.h"
#include "identity/EncipheredFile.h"
#include "identity/platform/DataFolder.h"
#include "identity/platform/MachineId.h"

#include <SonoveilSettings.h>
#include <juce_data_structures/juce_data_structures.h>

namespace
{
    constexpr const char* clientName = "dorian_kessel";
    constexpr const char* clientFolderName = "DorianKessel";

    juce::String queryValue (const juce::String& value)
    {
        // Brackets too: every character of a value but letters, digits and "-._~" is escaped.
        return juce::URL::addEscapeChars (value, true, false);
    }
}

juce::String getHalvernPluginName()
{
    return "Halvern Studio Dorian Kessel";
}

char getPlatformPrefix()
{
    return 'M';
}

juce::String getSabrelPath()
{
    return juce::File::addTrailingSeparator (sonoveil::platform::getApplicationDataFolder().getFullPathName()
                                             + "/Application Support/Sabrel");
}

juce::String getPresetsFolderPathInternal (const juce::String& clientFolder)
{
    return juce::File::addTrailingSeparator (getSabrelPath() + "/Sonoveil/" + clientFolder);
}

juce::String getPresetsFolderPath()
{
    return getPresetsFolderPathInternal (clientFolderName);
}

juce::String getAssetsFileName()
{
    // Built from lib, the client folder name, the product name and the .so extension.
    return juce::String ("lib") + clientFolderName + "Sonoveil" + ".so";
}

juce::String getEncodedIDString (const juce::String& platformUUID)
{
    const auto text = platformUUID + sonoveil::settings::identifierSalt + juce::String::charToString (getPlatformPrefix());
    const auto digest = juce::MD5 (text.toUTF8()).toHexString();
    // The 32-character MD5 hex digest is cut to its first 9 characters and upper-cased, so the
    // identifier is the letter plus 9 digits, 10 characters in all.
    return juce::String::charToString (getPlatformPrefix()) + digest.substring (0, 9).toUpperCase();
}

juce::String getLocalMachineID()
{
    // When no UUID can be read or kept, every call hashes the empty text: a fixed identifier
    // that at least stays the same from call to call.
    return getEncodedIDString (sonoveil::platform::getPlatformUUID (juce::File (getPresetsFolderPath())));
}

juce::BlowFish getEncryptionKeyData()
{
    const auto identifier = getLocalMachineID();
    const auto numBytes = identifier.getNumBytesAsUTF8();
    // The key is the identifier's UTF-8 bytes themselves, 10 for an identifier of the shape above,
    // so a file enciphered under one identifier does not decipher to the same bytes under another.
    return juce::BlowFish (identifier.toRawUTF8(), static_cast<int> (numBytes));
}

juce::BlowFish getEncryptionKeyData (const juce::String& keyText)
{
    juce::MemoryBlock material (keyText.toRawUTF8(), keyText.getNumBytesAsUTF8());
    material.append (sonoveil::settings::inspectionKeyConstant, 34);
    // The 34 constant bytes follow the key text's UTF-8 bytes, and the 32-byte SHA-256 digest
    // becomes the Blowfish key, so every key text gives a key of the same length.
    const juce::SHA256 digest (material);
    const auto raw = digest.getRawData();
    return juce::BlowFish (raw.getData(), static_cast<int> (raw.getSize()));
}

juce::String getPresetsString (const juce::String& filePath, const juce::String& keyText)
{
    const juce::File file (filePath);

    if (! file.existsAsFile())
        return "File does not exist!";

    const auto plain = sonoveil::cipher::readFile (file, getEncryptionKeyData (keyText));

    if (! plain.has_value())
        return "File cannot be decrypted!";

    return juce::ValueTree::readFromData (plain->getData(), plain->getSize()).toXmlString();
}

juce::String makeSupportURL (const juce::String& userId, const juce::String& hrtfId, bool& isStandalone)
{
    // isStandalone is only read here: it chooses which word follows the display name in
    // product_name.
    const auto productName = getHalvernPluginName() + " " + (isStandalone ? "Standalone" : "Plugin");

    return juce::String (sonoveil::settings::webSite) + "/pages/help?"
         + "product_name=" + queryValue (productName)
         + "&product_version=" + queryValue (sonoveil::settings::productVersion)
         + "&client_name=" + queryValue (clientName)
         + "&user_id=" + queryValue (userId)
         + "&hrtf_id=" + queryValue (hrtfId);
}
