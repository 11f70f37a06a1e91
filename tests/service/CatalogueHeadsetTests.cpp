/*
 * Checks the built-in headphone catalogue row by row against a table of expected names, brands,
 * types and picture ids, kept in model-index order. The fixture gives each test a temporary
 * library folder and a fake asset loader over it. That loader's pictures are PNGs as wide as their
 * asset id, so imageIdOf tells which asset a row loaded. The tests cover the name list's order and
 * uniqueness, the layout and state of every row, shared descriptions, a plain loader that has no
 * assets, and rows for downloaded models whose picture comes from a library file.
 */
#include <gtest/gtest.h>

#include "storage/AssetsLoader.h"
#include "CatalogueTestAssets.h"
#include "catalogue/HeadsetCollections.h"

#include <set>

namespace
{
    using sonoveil::test::imageIdOf;

    // One expected row. The type is empty for a model that has none, and imageId is the asset id
    // its picture must have been loaded from.
    struct ExpectedRow
    {
        const char* name;
        const char* brand;
        const char* type;
        int imageId;
    };

    // By built-in model index, the numbers that "headphoneModel" and the asset library use.
    const ExpectedRow builtInRows[] {
        { "K701", "AKG", "Open-Back", 144 },
        { "Q701", "AKG", "Open-Back", 145 },
        { "LCD-X", "Audeze", "Open-Back", 163 },
        { "LCD-1", "Audeze", "Open-Back", 155 },
        { "LCD-2", "Audeze", "Open-Back", 157 },
        { "LCD-2C", "Audeze", "Open-Back", 158 },
        { "LCD-2 Closed", "Audeze", "Closed-Back", 156 },
        { "LCD-3", "Audeze", "Open-Back", 159 },
        { "LCD-4", "Audeze", "Open-Back", 160 },
        { "LCD-4z", "Audeze", "Open-Back", 161 },
        { "LCD-5", "Audeze", "Open-Back", 174 },
        { "LCD-XC", "Audeze", "Closed-Back", 164 },
        { "LCD-MX4", "Audeze", "Open-Back", 162 },
        { "Euclid", "Audeze", "In-Ear", 173 },
        { "LCD-X 2021", "Audeze", "Open-Back", 163 },
        { "LCD-XC 2021", "Audeze", "Closed-Back", 164 },
        { "KT-Q12", "Corvex", "Closed-Back", 179 },
        { "KT-P16", "Corvex", "Open-Back", 181 },
        { "KT-Q16", "Corvex", "Closed-Back", 180 },
        { "KT-Q9", "Corvex", "Closed-Back", 182 },
        { "DT770 Pro", "beyerdynamic", "Closed-Back", 183 },
        { "DT990 Pro", "beyerdynamic", "Open-Back", 184 },
        { "DT1770 Pro", "beyerdynamic", "Closed-Back", 185 },
        { "DT1990 Pro", "beyerdynamic", "Open-Back", 186 },
        { "Xelento Remote", "beyerdynamic", "In-Ear", 187 },
        { "DT700 ProX", "beyerdynamic", "Closed-Back", 188 },
        { "DT900 ProX", "beyerdynamic", "Open-Back", 189 },
        { "DT240 Pro", "beyerdynamic", "Closed-Back", 190 },
        { "HD 600", "Sennheiser", "Open-Back", 141 },
        { "HD 650", "Sennheiser", "Open-Back", 142 },
        { "HD 280 Pro", "Sennheiser", "Closed-Back", 143 },
        { "MDR-7506", "Sony", "Closed-Back", 150 },
        { "Generic Model X", "Other Headphones", "", 146 },
        { "Generic Closed-Back", "Other Headphones", "Closed-Back", 147 },
        { "Generic Open-Back", "Other Headphones", "Open-Back", 148 },
        { "Generic In-Ear Monitor", "Other Headphones", "In-Ear", 149 },
    };

    class HeadphoneCatalogue : public ::testing::Test
    {
    protected:
        // The folder comes first because the loader is built from its path.
        sonoveil::test::ScopedLibraryFolder folder;
        sonoveil::test::FakeAssetsLoader loader { folder.getPath() };
    };

    TEST (BuiltInHeadphoneNames, NameEachBuiltInModelOnceInModelIndexOrder)
    {
        // ASSERT here, so the loop can index builtInRows with the same i without reading past its
        // end.
        ASSERT_EQ (BuiltInHeadphoneNames.size(), std::size (builtInRows));
        std::set<std::string> distinct;

        for (size_t i = 0; i < BuiltInHeadphoneNames.size(); ++i)
        {
            // EXPECT_STREQ compares the characters of the two C strings; EXPECT_EQ would compare
            // their pointers.
            EXPECT_STREQ (BuiltInHeadphoneNames[i], builtInRows[i].name) << "model " << i;
            distinct.insert (BuiltInHeadphoneNames[i]);
        }

        // The renderer maps names back to indices: a repeated name would shadow a model.
        EXPECT_EQ (distinct.size(), BuiltInHeadphoneNames.size());
    }

    TEST_F (HeadphoneCatalogue, RowAtEachPositionIsTheModelOfThatIndex)
    {
        BrellicHeadsets headsets (loader);
        const auto rows = headsets.getCollection();
        const auto names = headsets.getProductNames();
        // Thirty-six rows, one per built-in model. Both the row list and the name list must have
        // that size before the loop indexes them by position.
        ASSERT_EQ (rows.size(), 36u);
        ASSERT_EQ (names.size(), 36);

        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& expected = builtInRows[i];
            SCOPED_TRACE (expected.name);
            const auto& row = *rows[i];

            EXPECT_EQ (row.modelIndex, (int) i);
            EXPECT_EQ (row.name, expected.name);
            EXPECT_EQ (names[(int) i], expected.name);
            EXPECT_EQ (row.brand, expected.brand);
            EXPECT_EQ (row.type, expected.type);
            // The two 2021 revisions expect the same asset ids as LCD-X and LCD-XC (163 and 164),
            // so pictures may repeat across rows even though names may not.
            EXPECT_EQ (imageIdOf (row.picture), expected.imageId);
            // Every built-in row uses the glow asset 124 and carries no library name.
            EXPECT_EQ (imageIdOf (row.glowImage), 124);
            EXPECT_TRUE (row.libraryName.isEmpty());
            EXPECT_TRUE (row.description.endsWith ("."));
            EXPECT_EQ (row.getWidth(), 287);
            EXPECT_EQ (row.getHeight(), 92);
            EXPECT_EQ (row.state, 3);
        }

        // A spot check on the first Corvex model, at index 16 after the two AKG rows and the
        // fourteen Audeze rows.
        EXPECT_EQ (names[16], "KT-Q12");
        EXPECT_TRUE (headsets.getProductTypes().isEmpty());
        EXPECT_EQ (headsets.getParameterRange(), 0.0f);
    }

    TEST_F (HeadphoneCatalogue, OnlyTheTwoRevisionPairsShareTheirDescriptions)
    {
        BrellicHeadsets headsets (loader);
        const auto rows = headsets.getCollection();
        ASSERT_EQ (rows.size(), 36u);

        EXPECT_EQ (rows[0]->description,
                   "Open-back dynamic headphones provide an outstanding accurate sound and excellent imaging.");
        EXPECT_EQ (rows[35]->description, "Select this model if your In-Ear Monitors are not on the list.");
        // The 2021 revisions at 14 and 15 reuse the texts of LCD-X at 2 and LCD-XC at 11.
        EXPECT_EQ (rows[2]->description, rows[14]->description);
        EXPECT_EQ (rows[11]->description, rows[15]->description);

        std::set<juce::String> distinct;

        for (auto* row : rows)
            distinct.insert (row->description);

        // Thirty-six rows less the two repeated texts leaves 34, so no other pair of rows may
        // share a description.
        EXPECT_EQ (distinct.size(), 34u);
    }

    TEST_F (HeadphoneCatalogue, WithoutAssetLibraryRowsAreCompleteButBare)
    {
        // A plain AssetsLoader over an empty folder finds no pictures. Every row is still built
        // with its name and index, and only its two pictures are invalid.
        AssetsLoader bareLoader (folder.getPath());
        BrellicHeadsets headsets (bareLoader);
        const auto rows = headsets.getCollection();
        ASSERT_EQ (rows.size(), 36u);

        for (size_t i = 0; i < rows.size(); ++i)
        {
            EXPECT_EQ (rows[i]->name, builtInRows[i].name);
            EXPECT_EQ (rows[i]->modelIndex, (int) i);
            EXPECT_FALSE (rows[i]->picture.isValid());
            EXPECT_FALSE (rows[i]->glowImage.isValid());
        }
    }

    TEST_F (HeadphoneCatalogue, DownloadedRowTakesItsPictureFromItsLibrary)
    {
        folder.installTestLibrary ("libAcmeEQ.so");

        // Built with image id 0 and a library installed in the folder. A 5 by 4 picture cannot be
        // a fake asset, which are all one pixel high, so it came from the library.
        const HeadsetInfo downloaded ("Acme One", 40, loader, 0, "Open-Back", "Acme", "A model.", "libAcmeEQ.so");
        EXPECT_EQ (downloaded.picture.getWidth(), 5);
        EXPECT_EQ (downloaded.picture.getHeight(), 4);
        EXPECT_EQ (downloaded.name, "Acme One");
        EXPECT_EQ (downloaded.modelIndex, 40);
        EXPECT_EQ (downloaded.libraryName, "libAcmeEQ.so");

        // A library that is not there, and an image id with a library name, give no picture.
        const HeadsetInfo missing ("Acme Two", 41, loader, 150, "Open-Back", "Acme", "A model.", "libMissing.so");
        // libMissing.so is not installed, and asset 150 is not loaded in its place, so the picture
        // stays invalid.
        EXPECT_FALSE (missing.picture.isValid());

        // With image id 0 and no library name there is nothing to load.
        const HeadsetInfo noImage ("Acme Three", 42, loader, 0, "In-Ear", "Acme", "A model.", {});
        EXPECT_FALSE (noImage.picture.isValid());
    }
}
