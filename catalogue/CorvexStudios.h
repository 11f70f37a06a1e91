#pragma once

#include "catalogue/ProductCollection.h"
#include "catalogue/StudioInfo.h"
#include "catalogue/StudioPage.h"
#include "catalogue/SurroundSpeakerInfo.h"

#include <array>

class AssetsLoader;

/** The studio catalogue: the one captured room "Larkroom" (7.1.6) with its loudspeaker page
    and four description pages. The processor builds it on the thread that creates the
    processor and keeps it as long as it lives; editors borrow the studio and its pages. With
    no asset library every picture is empty and everything else is complete. */
class CorvexStudios : public ProductCollection<StudioInfo>
{
public:
    explicit CorvexStudios (const AssetsLoader& loader);
    ~CorvexStudios() override;

    /** The studios in catalogue order (the one built-in studio). */
    std::vector<StudioInfo*> getCollection() override;

    /** Each studio's first description page title ("Larkroom"). */
    juce::StringArray getProductNames() override;

    /** The largest "room" value that selects a page: the further and speaker pages of all
        studios minus 1 (0 for the built-in studio, -1 with no studio). */
    float getParameterRange() override;

private:
    float parameterRange = 0.0f;
    SurroundSpeakerInfo speakerPicture;
    std::array<StudioPage, 4> pages;
    StudioInfo studio;   // declared last: it points to the picture and the pages

    JUCE_DECLARE_NON_COPYABLE (CorvexStudios)
};
