/*
 * Checks the studio catalogue, which lists a single studio, Larkroom, together with its record,
 * its description pages and one speaker photograph whose overlays mark each loudspeaker of a 7.1.6
 * room. A fake asset loader over a temporary folder supplies PNGs as wide as their asset id, so
 * imageIdOf tells which asset each picture was loaded from. The tests read the record's values and
 * links, confirm that pictures stay undecoded until a tile is painted, and walk the four
 * description pages and sixteen speaker slots in order. The checks are then repeated with a plain
 * loader, to show that only the pictures go missing.
 */
#include <gtest/gtest.h>

#include "storage/AssetsLoader.h"
#include "CatalogueTestAssets.h"
#include "catalogue/CorvexStudios.h"

namespace
{
    using sonoveil::test::imageIdOf;

    class StudioCatalogue : public ::testing::Test
    {
    protected:
        // The folder is declared first because the loader is built from its path.
        sonoveil::test::ScopedLibraryFolder folder;
        sonoveil::test::FakeAssetsLoader loader { folder.getPath() };
    };

    // Checks that the catalogue lists exactly one studio and returns that studio's record.
    StudioInfo& onlyStudio (CorvexStudios& studios)
    {
        const auto collection = studios.getCollection();
        EXPECT_EQ (collection.size(), 1u);
        return *collection.front();
    }

    TEST_F (StudioCatalogue, ListsOneStudioWhoseOnlyRoomValueIsZero)
    {
        CorvexStudios studios (loader);
        auto& studio = onlyStudio (studios);

        EXPECT_EQ (studios.getProductNames(), juce::StringArray ("Larkroom"));
        EXPECT_TRUE (studios.getProductTypes().isEmpty());
        EXPECT_EQ (studios.getParameterRange(), 0.0f);
        // The only room value is zero and no further pages follow, so the studio has just the one
        // speaker page.
        EXPECT_EQ (studio.firstRoomValue, 0);
        EXPECT_TRUE (studio.furtherPages.empty());
        ASSERT_EQ (studio.speakerPages.size(), 1u);
        EXPECT_EQ (studio.descriptionPages.size(), 4u);
    }

    TEST_F (StudioCatalogue, StudioRecordHoldsTheRoomsValuesAndPictures)
    {
        CorvexStudios studios (loader);
        auto& studio = onlyStudio (studios);

        EXPECT_EQ (studio.index, 0);
        EXPECT_EQ (studio.category, "Film Scores");
        EXPECT_EQ (studio.layoutName, "7.1.6");
        EXPECT_EQ (studio.defaultLfeCutoff, 160.0f);
        EXPECT_FALSE (studio.wideThumbnail);
        EXPECT_TRUE (studio.location.isNotEmpty());
        EXPECT_TRUE (studio.webLink.startsWith ("https://"));
        EXPECT_TRUE (studio.instagramLink.startsWith ("https://"));
        // Links the studio does not have are empty strings.
        EXPECT_TRUE (studio.spotifyLink.isEmpty());
        EXPECT_TRUE (studio.facebookLink.isEmpty());
        // The thumbnail is asset 18, the lowest id the fake loader serves; the two page pictures
        // are assets 27 and 28.
        EXPECT_EQ (imageIdOf (studio.thumbnail), 18);
        ASSERT_EQ (studio.pageImages.size(), 2u);
        EXPECT_EQ (imageIdOf (studio.pageImages[0]), 27);
        EXPECT_EQ (imageIdOf (studio.pageImages[1]), 28);
        EXPECT_EQ (studio.getWidth(), 287);
        EXPECT_EQ (studio.getHeight(), 58);
        EXPECT_EQ (studio.tileState, 3);
    }

    TEST_F (StudioCatalogue, PicturesAreDecodedOnlyWhenFirstDrawn)
    {
        // The catalogue is built with the processor; an instance without an editor never draws.
        CorvexStudios studios (loader);
        auto& studio = onlyStudio (studios);
        // Building the catalogue alone must not decode any picture.
        EXPECT_FALSE (studio.thumbnail.isDecoded());

        for (const auto& picture : studio.pageImages)
            EXPECT_FALSE (picture.isDecoded());

        int overlays = 0;

        for (auto* page : studio.speakerPages)
        {
            for (const auto& overlay : page->speakers)
            {
                // Null overlays are skipped; the count checked after the loop shows that some
                // overlays were examined.
                if (overlay == nullptr)
                    continue;

                ++overlays;

                for (const auto* picture : { &overlay->inactiveImage, &overlay->hoveredImage, &overlay->soloedImage,
                                             &overlay->silentImage })
                    EXPECT_FALSE (picture->isDecoded());
            }
        }

        EXPECT_GT (overlays, 0);

        // Drawing the studio's tile decodes its thumbnail, and only that.
        juce::Image canvas (juce::Image::ARGB, studio.getWidth(), studio.getHeight(), true);
        juce::Graphics g (canvas);
        // Only the tile's own paint runs, so the page pictures must stay undecoded.
        studio.paint (g);
        EXPECT_TRUE (studio.thumbnail.isDecoded());
        EXPECT_EQ (imageIdOf (studio.thumbnail), 18);
        EXPECT_FALSE (studio.pageImages[0].isDecoded());
    }

    TEST_F (StudioCatalogue, DescriptionPagesInOrder)
    {
        struct ExpectedPage
        {
            int imageId;
            const char* subtitle;   // null: the room and its studio complex
        };

        // The pages use assets 23 to 26 in order. The first two have no fixed subtitle, so they
        // are checked to begin with the room's name instead.
        const ExpectedPage expected[] { { 23, nullptr }, { 24, nullptr }, { 25, "Dorian Kessel" }, { 26, "Maren Tolle" } };

        CorvexStudios studios (loader);
        auto& studio = onlyStudio (studios);
        ASSERT_EQ (studio.descriptionPages.size(), 4u);

        for (size_t i = 0; i < 4; ++i)
        {
            SCOPED_TRACE ("page " + std::to_string (i + 1));
            const auto& page = *studio.descriptionPages[i];
            EXPECT_EQ (page.title, "Larkroom");
            // A page holds raw image bytes and their size rather than an Image, so the bytes are
            // decoded here to read the asset id.
            EXPECT_EQ (imageIdOf (page.firstImage, page.firstImageSize), expected[i].imageId);
            // No page has a second image: its pointer is null and its size is zero.
            EXPECT_EQ (page.secondImage, nullptr);
            EXPECT_EQ (page.secondImageSize, 0);
            EXPECT_TRUE (page.text.isNotEmpty());

            if (expected[i].subtitle != nullptr)
                EXPECT_EQ (page.subtitle, expected[i].subtitle);
            else
                EXPECT_TRUE (page.subtitle.startsWith ("Larkroom, "));
        }

        // The two room pages share one subtitle, and the second of them describes the 7.1.6
        // layout.
        EXPECT_EQ (studio.descriptionPages[0]->subtitle, studio.descriptionPages[1]->subtitle);
        EXPECT_TRUE (studio.descriptionPages[1]->text.contains ("7.1.6"));
    }

    // The expected overlay for one slot: its rectangle in the photograph and the asset ids of its
    // four looks. Zero width marks a slot the room lacks. Such a slot's ids are all zero, the
    // value imageIdOf gives for an invalid picture.
    struct ExpectedSpeaker
    {
        const char* slot;
        float x, y, width, height;
        int inactive, hovered, silent, soloed;
    };

    // The 7.1.6 photograph, by SpeakerSlot; the room has no wide loudspeakers.
    const ExpectedSpeaker speakerPicture[] {
        { "L", 418, 283, 25, 59, 29, 43, 57, 71 },
        { "R", 557, 283, 25, 59, 30, 44, 58, 72 },
        { "C", 493, 283, 14, 21.5f, 31, 45, 59, 73 },
        { "LFE", 490, 301, 20, 20, 32, 46, 60, 74 },
        { "Ls", 206, 321, 49, 58, 33, 47, 61, 75 },
        { "Rs", 745, 322, 49, 59, 34, 48, 62, 76 },
        { "Lrs", 34, 353, 111, 136, 35, 49, 63, 77 },
        { "Rrs", 855, 353, 111, 136, 36, 50, 64, 78 },
        { "Lw", 0, 0, 0, 0, 0, 0, 0, 0 },
        { "Rw", 0, 0, 0, 0, 0, 0, 0, 0 },
        { "Ltf", 365, 202, 23, 25, 37, 51, 65, 79 },
        { "Rtf", 612, 202, 23, 25, 38, 52, 66, 80 },
        { "Ltm", 205, 147, 70, 58, 39, 53, 67, 81 },
        { "Rtm", 725, 147, 70, 58, 40, 54, 68, 82 },
        { "Ltr", 8, 45, 156, 128, 41, 55, 69, 83 },
        { "Rtr", 836, 45, 156, 128, 42, 56, 70, 84 },
    };

    TEST_F (StudioCatalogue, SpeakerPictureHasOneOverlayPerSlotWithItsRectangleAndLooks)
    {
        CorvexStudios studios (loader);
        auto& picture = *onlyStudio (studios).speakerPages.front();

        EXPECT_EQ (picture.studioIndex, 0);
        // The photograph is 1000 by 480, and the overlay rectangles are in its coordinates.
        EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> (0, 0, 1000, 480));
        ASSERT_EQ (picture.speakers.size(), 16u);
        // There are sixteen overlays but only fourteen children, because the two wide slots exist
        // without being added to the picture.
        EXPECT_EQ (picture.getNumChildComponents(), 14);

        for (size_t slot = 0; slot < 16; ++slot)
        {
            const auto& expected = speakerPicture[slot];
            SCOPED_TRACE (expected.slot);
            const auto& overlay = *picture.speakers[slot];
            // A slot counts as present when its expected width is positive. An absent slot must be
            // hidden, have no parent and have empty bounds.
            const bool present = expected.width > 0;

            EXPECT_EQ (overlay.getParentComponent(), present ? &picture : nullptr);
            EXPECT_EQ (overlay.isVisible(), present);
            // toNearestInt rounds each coordinate, so a fractional size becomes the nearest whole
            // pixel.
            EXPECT_EQ (overlay.getBounds(),
                       juce::Rectangle<float> (expected.x, expected.y, expected.width, expected.height).toNearestInt());
            EXPECT_EQ (imageIdOf (overlay.inactiveImage), expected.inactive);
            EXPECT_EQ (imageIdOf (overlay.hoveredImage), expected.hovered);
            EXPECT_EQ (imageIdOf (overlay.silentImage), expected.silent);
            EXPECT_EQ (imageIdOf (overlay.soloedImage), expected.soloed);
            EXPECT_EQ (overlay.state, 0);
        }

        // The half-pixel centre loudspeaker is taken to the nearest pixel, not cut.
        EXPECT_EQ (picture.speakers[2]->getHeight(), 22);
    }

    TEST_F (StudioCatalogue, WithoutAssetLibraryOnlyThePicturesAreMissing)
    {
        // A plain loader over the empty folder. The catalogue's text, values and layout stay the
        // same, and only the pictures come out invalid or null.
        AssetsLoader bareLoader (folder.getPath());
        CorvexStudios studios (bareLoader);
        auto& studio = onlyStudio (studios);

        EXPECT_EQ (studios.getProductNames(), juce::StringArray ("Larkroom"));
        EXPECT_EQ (studios.getParameterRange(), 0.0f);
        EXPECT_EQ (studio.firstRoomValue, 0);
        EXPECT_EQ (studio.category, "Film Scores");
        EXPECT_FALSE (studio.thumbnail.isValid());
        ASSERT_EQ (studio.pageImages.size(), 2u);
        EXPECT_FALSE (studio.pageImages[0].isValid());
        EXPECT_FALSE (studio.pageImages[1].isValid());

        for (auto* page : studio.descriptionPages)
        {
            EXPECT_EQ (page->firstImage, nullptr);
            EXPECT_EQ (page->firstImageSize, 0);
            EXPECT_TRUE (page->text.isNotEmpty());
        }

        const auto& picture = *studio.speakerPages.front();
        ASSERT_EQ (picture.speakers.size(), 16u);
        // Missing pictures do not change which overlays are added: it is still fourteen of the
        // sixteen.
        EXPECT_EQ (picture.getNumChildComponents(), 14);

        for (const auto& overlay : picture.speakers)
        {
            EXPECT_FALSE (overlay->inactiveImage.isValid());
            EXPECT_FALSE (overlay->hoveredImage.isValid());
            EXPECT_FALSE (overlay->silentImage.isValid());
            EXPECT_FALSE (overlay->soloedImage.isValid());
        }
    }
}
