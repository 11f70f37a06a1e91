#pragma once

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

// Where the system keeps its files and how one machine is told apart from another. Plain
// functions without state: every call computes its answer afresh, so all are safe on any thread.

/** The display name of the plug-in and the application. */
juce::String getHalvernPluginName();

/** The platform letter: first character of the device identifier. */
char getPlatformPrefix();

/** The maker's folder below the application-data folder, ending with a separator. */
juce::String getSabrelPath();

/** The product's folder for one client folder name, ending with a separator. The separator
    between maker and product folder is doubled; paths read it as one. */
juce::String getPresetsFolderPathInternal (const juce::String& clientFolder);

/** The program folder, ending with a separator. */
juce::String getPresetsFolderPath();

/** The file name of the asset library inside the program folder. */
juce::String getAssetsFileName();

/** The device identifier: "M" followed by 9 upper-case hexadecimal digits, stable per machine. */
juce::String getLocalMachineID();

/** The device identifier for one platform UUID text. */
juce::String getEncodedIDString (const juce::String& platformUUID);

/** The device key: Blowfish keyed with the identifier's 10 UTF-8 bytes. Never stored. */
juce::BlowFish getEncryptionKeyData();

/** Blowfish keyed with SHA-256 of the key text followed by the build's 34-byte constant. */
juce::BlowFish getEncryptionKeyData (const juce::String& keyText);

/** Inspection helper: the XML of the value tree enciphered in a file with the second key form,
    or "File does not exist!" / "File cannot be decrypted!". */
juce::String getPresetsString (const juce::String& filePath, const juce::String& keyText);

/** The help-page link with product, version, client, user and profile ids; every query value is
    percent-encoded. */
juce::String makeSupportURL (const juce::String& userId, const juce::String& hrtfId, bool& isStandalone);
