/*
 * Checks the headset-brand catalogue against a fake asset loader whose pictures are PNGs as wide
 * as their asset id, so imageIdOf reads back which logo a brand got. Each test gets a fresh
 * temporary library folder, a loader over it and a collection built through that loader. The tests
 * cover the seven built-in brands, brands added from downloaded models or by name, how promotion
 * lists pair texts with brands and renumber their indexes, and the sort comparator on its own.
 */
#include <gtest/gtest.h>

#include "storage/AssetsLoader.h"
#include "CatalogueTestAssets.h"
#include "service/HeadphoneResource.h"
#include "catalogue/HeadsetBrandCollection.h"

namespace
{
    using sonoveil::test::imageIdOf;

    class BrandCatalogue : public ::testing::Test
    {
    protected:
        // Linear search by exact name that returns null when no brand matches, which the tests use
        // to show that a brand was not added.
        HeadsetBrand* find (const juce::String& name)
        {
            for (auto* brand : brands.getCollection())
                if (brand->name == name)
                    return brand;

            return nullptr;
        }

        // Gives -100 for an absent brand, a value outside every index these tests use (the -1 in
        // the sort test included), so a missing brand cannot pass for a real position.
        int indexOf (const juce::String& name)
        {
            const auto* brand = find (name);
            return brand != nullptr ? brand->index : -100;
        }

        // Members initialise top to bottom, and this order is needed: the loader takes the
        // folder's path, and the collection reads its logos through the loader while it is being
        // built.
        sonoveil::test::ScopedLibraryFolder folder;
        sonoveil::test::FakeAssetsLoader loader { folder.getPath() };
        HeadsetBrandCollection brands { loader };
    };

    TEST_F (BrandCatalogue, SevenBuiltInBrandsInBrandOrderWithTheirLogos)
    {
        struct Expected
        {
            const char* name;
            int logoId;
        };

        const Expected expected[] { { "AKG", 116 }, { "Audeze", 117 }, { "Corvex", 119 }, { "beyerdynamic", 122 },
                                    { "Sennheiser", 120 }, { "Sony", 121 }, { "Other Headphones", 123 } };

        const auto collection = brands.getCollection();
        // ASSERT ends the test here, so the loop below never reads past the seven expected
        // entries.
        ASSERT_EQ (collection.size(), 7u);

        for (size_t i = 0; i < collection.size(); ++i)
        {
            SCOPED_TRACE (expected[i].name);
            EXPECT_EQ (collection[i]->name, expected[i].name);
            EXPECT_EQ (collection[i]->index, (int) i);
            EXPECT_EQ (imageIdOf (collection[i]->logo), expected[i].logoId);
        }

        EXPECT_EQ (brands.getProductNames(),
                   juce::StringArray ("AKG", "Audeze", "Corvex", "beyerdynamic", "Sennheiser", "Sony", "Other Headphones"));
        EXPECT_EQ (brands.getProductTypes(), juce::StringArray ("Open-Back", "Closed-Back", "In-Ear"));
        EXPECT_EQ (brands.getParameterRange(), 0.0f);
        EXPECT_TRUE (brands.promotions.empty());
    }

    HeadphoneModel modelOf (const std::string& brand, const std::string& libraryAddress)
    {
        HeadphoneModel model;
        model.name = brand + " One";
        model.brand = brand;
        model.dylib_x86 = libraryAddress;
        return model;
    }

    TEST_F (BrandCatalogue, NewBrandGoesLastWithItsLibrarysLogoAndIsAddedOnce)
    {
        folder.installTestLibrary ("libAcmeEQ.so");

        // The library is installed as libAcmeEQ.so while the model points at a versioned download
        // address, and the brand still gets that library's logo.
        brands.update (modelOf ("Acme", "https://downloads.example/eq/libAcmeEQ.2.1.so"));
        ASSERT_NE (find ("Acme"), nullptr);
        EXPECT_EQ (indexOf ("Acme"), 7);
        EXPECT_EQ (brands.getProductNames()[7], "Acme");
        // A 7 by 3 logo cannot be one of the fake assets, which are all one pixel high, so it must
        // have come from the installed test library.
        EXPECT_EQ (find ("Acme")->logo.getWidth(), 7);
        EXPECT_EQ (find ("Acme")->logo.getHeight(), 3);

        // A second model of the brand, even from another library, changes nothing.
        brands.update (modelOf ("Acme", "https://downloads.example/eq/libMissing.so"));
        EXPECT_EQ (brands.getCollection().size(), 8u);
        EXPECT_EQ (indexOf ("Acme"), 7);
        EXPECT_EQ (find ("Acme")->logo.getWidth(), 7);

        // A built-in brand keeps its place and logo.
        brands.update (modelOf ("Sony", "https://downloads.example/eq/libAcmeEQ.so"));
        EXPECT_EQ (indexOf ("Sony"), 5);
        EXPECT_EQ (imageIdOf (find ("Sony")->logo), 121);
    }

    TEST_F (BrandCatalogue, BrandWhoseLibraryCannotBeOpenedIsListedWithoutLogo)
    {
        // Added in this order, so Nolib takes index 7 and Unnamed 8. A library absent from the
        // folder and an empty library name both leave the brand listed, with an invalid logo.
        brands.addBrandIfNew ("Nolib", "libMissing.so");
        brands.addBrandIfNew ("Unnamed", "");

        for (const auto* name : { "Nolib", "Unnamed" })
        {
            SCOPED_TRACE (name);
            ASSERT_NE (find (name), nullptr);
            EXPECT_FALSE (find (name)->logo.isValid());
        }

        EXPECT_EQ (indexOf ("Nolib"), 7);
        EXPECT_EQ (indexOf ("Unnamed"), 8);
    }

    TEST_F (BrandCatalogue, PromotionsPairByPositionAndTheListReordersKnownBrands)
    {
        brands.addBrandIfNew ("Acme", "");
        // Names and texts pair by position: Sony and Acme get texts, while AKG has none and so
        // gets no promotion. Each named brand's index becomes its place in the names list, which
        // gives Sony 0, Acme 1 and AKG 2.
        brands.setPromos ({ "Sony", "Acme", "AKG" }, { "Sony sale", "Acme sale" });

        EXPECT_EQ (brands.promotions.size(), 2u);
        EXPECT_EQ (brands.promotions["Sony"], "Sony sale");
        EXPECT_EQ (brands.promotions["Acme"], "Acme sale");
        EXPECT_EQ (brands.promotions.count ("AKG"), 0u);

        struct Expected
        {
            const char* name;
            int index;
        };

        // Brands the list does not name keep their built-in index, so indexes tie; ties keep
        // name order (byte order: upper case first).
        const Expected expected[] { { "Sony", 0 }, { "Acme", 1 }, { "Audeze", 1 }, { "AKG", 2 }, { "Corvex", 2 },
                                    { "beyerdynamic", 3 }, { "Sennheiser", 4 }, { "Other Headphones", 6 } };

        const auto collection = brands.getCollection();
        ASSERT_EQ (collection.size(), std::size (expected));

        for (size_t i = 0; i < collection.size(); ++i)
        {
            EXPECT_EQ (collection[i]->name, expected[i].name) << "position " << i;
            EXPECT_EQ (collection[i]->index, expected[i].index) << expected[i].name;
        }

        // A later list overwrites a brand's promotion and re-orders again.
        brands.setPromos ({ "AKG", "Sony" }, { "AKG sale", "New Sony sale", "unpaired" });
        // The third text has no name to pair with and is dropped. AKG moves to 0 and Sony to 1,
        // their places in the new list.
        EXPECT_EQ (brands.promotions["Sony"], "New Sony sale");
        EXPECT_EQ (brands.promotions["AKG"], "AKG sale");
        EXPECT_EQ (brands.promotions.count ("unpaired"), 0u);
        EXPECT_EQ (indexOf ("AKG"), 0);
        EXPECT_EQ (indexOf ("Sony"), 1);
    }

    TEST_F (BrandCatalogue, BrandsTheMapDoesNotHoldAreIgnoredByTheReordering)
    {
        // Acme is not in the collection, so it is neither added nor given a promotion, but it
        // still uses up place 1: AKG gets 2, not 1. The empty text list leaves every brand without
        // a promotion.
        brands.setPromos ({ "Sony", "Acme", "AKG" }, {});

        EXPECT_EQ (brands.getCollection().size(), 7u);
        EXPECT_EQ (find ("Acme"), nullptr);
        EXPECT_EQ (indexOf ("Sony"), 0);
        EXPECT_EQ (indexOf ("AKG"), 2);
        EXPECT_TRUE (brands.promotions.empty());
    }

    TEST (HeadsetBrandCollectionSort, OrdersPresentBrandsBySignedIndex)
    {
        struct Case
        {
            int a, b;
            bool less;
        };

        // Each case gives two indexes and whether the first sorts before the second. Equal indexes
        // are not less, even though the two brands have different names, and a negative index
        // sorts below zero.
        const Case cases[] { { 0, 1, true }, { 1, 0, false }, { 2, 2, false }, { -1, 0, true }, { 0, -1, false } };
        AssetsLoader bareLoader (juce::String {});

        for (const auto& c : cases)
        {
            HeadsetBrand a (c.a, "A", bareLoader, 0), b (c.b, "B", bareLoader, 0);
            EXPECT_EQ (HeadsetBrandCollection::sort (&a, &b), c.less) << c.a << " < " << c.b;
            // A null brand on either side is never ordered first.
            EXPECT_FALSE (HeadsetBrandCollection::sort (nullptr, &b));
            EXPECT_FALSE (HeadsetBrandCollection::sort (&a, nullptr));
        }
    }
}
