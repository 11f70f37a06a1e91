/*
 * Checks the identity and path helpers. getEncodedIDString turns a machine UUID string into a
 * ten-character id, getLocalMachineID follows the UUID provider that ScopedProgramFolder installs,
 * and getPlatformUUID stays stable with no provider. Further tests pin the folder and file names
 * the program builds, makeSupportURL's percent-encoding of every query value, and the three
 * answers getPresetsString gives for a missing file, an undecipherable one and one written with
 * the matching key.
 */
#include "identity/SabrelAPI.h"
#include "identity/EncipheredFile.h"
#include <TestFolders.h>
#include "identity/platform/MachineId.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

namespace
{
bool isIdentifier (const juce::String& id)
{
    // Ten characters: the platform prefix M (see getPlatformPrefix), then nine from 0-9 and A-F.
    return id.length() == 10 && id[0] == 'M' && id.substring (1).containsOnly ("0123456789ABCDEF");
}

TEST (DeviceIdentifier, HasItsShapeAndIsStablePerUUID)
{
    // Empty, all-zero and non-UUID text must each still give a well-formed id, the same one on
    // every call.
    for (const auto* uuid : { "4C4C4544-0042-3510-8052-B4C04F4E4D32", "", "00000000-0000-0000-0000-000000000000",
                              "not a uuid at all, but still text" })
    {
        const auto id = getEncodedIDString (uuid);
        EXPECT_TRUE (isIdentifier (id)) << id;
        EXPECT_EQ (id, getEncodedIDString (uuid));
    }

    // Changing only the last UUID digit changes the id.
    EXPECT_NE (getEncodedIDString ("4C4C4544-0042-3510-8052-B4C04F4E4D32"),
               getEncodedIDString ("4C4C4544-0042-3510-8052-B4C04F4E4D33"));
}

TEST (DeviceIdentifier, FollowsThePlatformUUIDProvider)
{
    const sonoveil::test::ScopedProgramFolder folder ("11111111-2222-3333-4444-555555555555");
    EXPECT_EQ (getLocalMachineID(), getEncodedIDString ("11111111-2222-3333-4444-555555555555"));
}

TEST (DeviceIdentifier, MachineUUIDIsReadOrKeptStable)
{
    const sonoveil::test::ScopedProgramFolder folder;
    // With the provider cleared, two reads under the same data folder must agree on a 36-character
    // upper-case UUID.
    sonoveil::platform::setPlatformUUIDProvider ({});

    const auto first = sonoveil::platform::getPlatformUUID (folder.getDataFolder());
    EXPECT_EQ (first.length(), 36);
    EXPECT_TRUE (first.containsOnly ("0123456789ABCDEF-"));
    EXPECT_EQ (first, sonoveil::platform::getPlatformUUID (folder.getDataFolder()));
}

TEST (ProgramFolder, KeepsItsPathShape)
{
    const sonoveil::test::ScopedProgramFolder folder;
    const auto root = folder.getDataFolder().getFullPathName();

    EXPECT_EQ (getSabrelPath(), root + "/Application Support/Sabrel/");
    // The double slash stays in the returned string; juce::File drops it, as the next check shows.
    EXPECT_EQ (getPresetsFolderPath(), root + "/Application Support/Sabrel//Sonoveil/DorianKessel/");
    EXPECT_EQ (juce::File (getPresetsFolderPath()).getFullPathName(),
               root + "/Application Support/Sabrel/Sonoveil/DorianKessel");
    EXPECT_EQ (getAssetsFileName(), "libDorianKesselSonoveil.so");
    EXPECT_EQ (getPlatformPrefix(), 'M');
}

TEST (SupportLink, EncodesEveryQueryValue)
{
    bool standalone = true;
    // The + and @ in the address must be percent-encoded, and an empty hrtf id still leaves an
    // empty hrtf_id parameter at the end.
    const auto link = makeSupportURL ("a+b+c@example.com", "", standalone);

    EXPECT_TRUE (link.contains ("/pages/help?product_name=Halvern%20Studio%20Dorian%20Kessel%20Standalone&"));
    EXPECT_TRUE (link.contains ("&product_version=1.2.3.67&client_name=dorian_kessel&"));
    EXPECT_TRUE (link.contains ("&user_id=a%2Bb%2Bc%40example.com&"));
    EXPECT_TRUE (link.endsWith ("&hrtf_id="));

    // The browser-side parse must give back exactly what went in.
    const juce::URL url (makeSupportURL ("x+y&z=1@example.com", "id 7#", standalone));
    const auto& names = url.getParameterNames();
    const auto& values = url.getParameterValues();
    EXPECT_EQ (values[names.indexOf ("user_id")], "x+y&z=1@example.com");
    EXPECT_EQ (values[names.indexOf ("hrtf_id")], "id 7#");

    standalone = false;
    EXPECT_TRUE (makeSupportURL ("u", "h", standalone).contains ("Kessel%20Plugin&"));
}

TEST (InspectionReader, ReportsMissingAndUndecipherableFiles)
{
    const sonoveil::test::ScopedProgramFolder folder;
    const auto file = folder.getDataFolder().getChildFile ("inspect");

    // A missing file and plain text each give a fixed message instead of XML.
    EXPECT_EQ (getPresetsString (file.getFullPathName(), "key"), "File does not exist!");

    file.replaceWithText ("seven b");
    EXPECT_EQ (getPresetsString (file.getFullPathName(), "key"), "File cannot be decrypted!");

    juce::ValueTree tree ("bank");
    tree.setProperty ("lastSelectedPreset", 2, nullptr);
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    // Written with the cipher and the key derived from "key", so only that key reads the tree's
    // XML back.
    ASSERT_TRUE (sonoveil::cipher::writeFile (file, getEncryptionKeyData ("key"), stream.getData(), stream.getDataSize()));

    EXPECT_EQ (getPresetsString (file.getFullPathName(), "key"), tree.toXmlString());
    EXPECT_NE (getPresetsString (file.getFullPathName(), "other key"), tree.toXmlString());
}
}
