#include "catalogue/CorvexStudios.h"

#include "catalogue/CatalogueAssets.h"

namespace
{
    // One loudspeaker of the 7.1.6 picture (1000 x 480): where the overlay sits and the
    // ImageAssetIds of its four looks. A zero rectangle and ids mean no loudspeaker.
    struct SpeakerPictureEntry
    {
        float x, y, width, height;
        int inactive, hovered, silent, soloed;
    };

    // In SpeakerSlot order: L R C LFE Ls Rs Lrs Rrs Lw Rw Ltf Rtf Ltm Rtm Ltr Rtr. The room has
    // no wide loudspeakers; the image groups of each look skip them.
    constexpr SpeakerPictureEntry speakerPicture716[] {
        { 418.0f, 283.0f, 25.0f, 59.0f, 29, 43, 57, 71 },
        { 557.0f, 283.0f, 25.0f, 59.0f, 30, 44, 58, 72 },
        { 493.0f, 283.0f, 14.0f, 21.5f, 31, 45, 59, 73 },
        { 490.0f, 301.0f, 20.0f, 20.0f, 32, 46, 60, 74 },
        { 206.0f, 321.0f, 49.0f, 58.0f, 33, 47, 61, 75 },
        { 745.0f, 322.0f, 49.0f, 59.0f, 34, 48, 62, 76 },
        { 34.0f, 353.0f, 111.0f, 136.0f, 35, 49, 63, 77 },
        { 855.0f, 353.0f, 111.0f, 136.0f, 36, 50, 64, 78 },
        { 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0 },
        { 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0 },
        { 365.0f, 202.0f, 23.0f, 25.0f, 37, 51, 65, 79 },
        { 612.0f, 202.0f, 23.0f, 25.0f, 38, 52, 66, 80 },
        { 205.0f, 147.0f, 70.0f, 58.0f, 39, 53, 67, 81 },
        { 725.0f, 147.0f, 70.0f, 58.0f, 40, 54, 68, 82 },
        { 8.0f, 45.0f, 156.0f, 128.0f, 41, 55, 69, 83 },
        { 836.0f, 45.0f, 156.0f, 128.0f, 42, 56, 70, 84 },
    };

    std::vector<int> speakerImageIds (int SpeakerPictureEntry::*look)
    {
        std::vector<int> ids;

        for (const auto& entry : speakerPicture716)
            ids.push_back (entry.*look);

        return ids;
    }

    std::vector<juce::Rectangle<float>> speakerRectangles()
    {
        std::vector<juce::Rectangle<float>> rectangles;

        for (const auto& entry : speakerPicture716)
            rectangles.emplace_back (entry.x, entry.y, entry.width, entry.height);

        return rectangles;
    }

    constexpr int larkroomIndex = 0;
    constexpr int larkroomThumbnailId = 18;           // the room's logo
    constexpr int dorianSignatureId = 27;             // shown with the third page
    constexpr int marenSignatureId = 28;              // shown with the fourth page
    constexpr float larkroomLfeCutoffHz = 160.0f;

    const char* const roomName = "Larkroom";
    const char* const roomSubtitle = "Larkroom, Westmere Sound";

    struct PageContent
    {
        int imageId;
        const char* subtitle;
        const char* text;
    };

    const PageContent larkroomPages[] {
        { 23,   // wide view of the room
          roomSubtitle,
          "Larkroom was built at Westmere Sound Studios in Los Angeles as a room for mixing "
          "film scores." },
        { 24,   // control view of the room
          roomSubtitle,
          "The room is designed for immersive score mixing. Its monitoring is a 7.1.6 "
          "loudspeaker layout: left, centre and right, a subwoofer, side and rear pairs at ear "
          "height and six height loudspeakers in front, middle and rear pairs." },
        { 25,   // portrait of the mixing engineer
          "Dorian Kessel",
          "Dorian Kessel is a film-score mixing engineer and the resident mixer of Larkroom. "
          "The room's 7.1.6 monitoring was set up and tuned for Dorian Kessel's score mixes." },
        { 26,   // portrait of the assistant engineer
          "Maren Tolle",
          "Maren Tolle is the assistant engineer of Larkroom and works with Dorian Kessel on "
          "recording sessions and score mixes." },
    };

    std::array<StudioPage, 4> makeLarkroomPages (const AssetsLoader& loader)
    {
        std::array<StudioPage, 4> pages;

        for (size_t i = 0; i < pages.size(); ++i)
        {
            const auto& content = larkroomPages[i];
            auto& page = pages[i];
            page.title = roomName;
            page.subtitle = content.subtitle;
            page.text = content.text;

            // Kept encoded: the bytes belong to the asset library and are decoded when drawn.
            const auto image = CatalogueAssets::getImageBytes (loader, content.imageId);
            page.firstImage = image.data;
            page.firstImageSize = image.data != nullptr ? image.size : 0;
        }

        return pages;
    }
}

CorvexStudios::CorvexStudios (const AssetsLoader& loader)
    : speakerPicture (larkroomIndex, loader,
                      speakerImageIds (&SpeakerPictureEntry::inactive),
                      speakerImageIds (&SpeakerPictureEntry::hovered),
                      speakerImageIds (&SpeakerPictureEntry::silent),
                      speakerImageIds (&SpeakerPictureEntry::soloed),
                      speakerRectangles()),
      pages (makeLarkroomPages (loader)),
      studio (larkroomIndex,
              "Westmere Sound Studios, Los Angeles, California",
              "Film Scores",
              "https://www.westmere-sound.example/engineers/dorian-kessel",
              "https://social.westmere-sound.example/larkroom",
              {},
              {},
              loader,
              larkroomThumbnailId,
              { dorianSignatureId, marenSignatureId },
              "7.1.6",
              larkroomLfeCutoffHz,
              false)
{
    studio.speakerPages.push_back (&speakerPicture);

    for (auto& page : pages)
        studio.descriptionPages.push_back (&page);

    // Every page that selects a "room" value gets its own value, studio after studio; the
    // description pages are shown beside them and take none.
    int roomValues = 0;

    for (auto* s : getCollection())
    {
        s->firstRoomValue = roomValues;
        roomValues += (int) (s->furtherPages.size() + s->speakerPages.size());
    }

    parameterRange = (float) (roomValues - 1);
}

// Members go in reverse order: the studio before the pages and the picture it points to.
CorvexStudios::~CorvexStudios() = default;

std::vector<StudioInfo*> CorvexStudios::getCollection()
{
    return { &studio };
}

juce::StringArray CorvexStudios::getProductNames()
{
    juce::StringArray names;

    for (auto* s : getCollection())
        names.add (s->descriptionPages.empty() ? juce::String() : s->descriptionPages.front()->title);

    return names;
}

float CorvexStudios::getParameterRange()
{
    return parameterRange;
}
