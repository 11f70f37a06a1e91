#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class AssetsLoader;

/** One headphone model of the headphone menu: the record (name, model index, brand, type,
    texts, search tags, promotion and link) and its 287 x 92 row. The built-in rows belong to
    the built-in headphone catalogue, the downloaded ones to the headphone list. Message thread. */
class HeadsetInfo : public juce::Component
{
public:
    /** The row of built-in model `builtInModelIndex` (0 to 35): its name comes from
        `BuiltInHeadphoneNames`, its library name is empty. */
    HeadsetInfo (int builtInModelIndex,
                 const AssetsLoader& loader,
                 int imageAssetId,
                 const juce::String& modelType,
                 const juce::String& modelBrand,
                 const juce::String& modelDescription);

    /** Any row. With a library name the picture is the downloaded EQ library's picture (empty
        when that library cannot be opened); without one it is the asset library's image of
        `imageAssetId` (empty below id 1). */
    HeadsetInfo (const juce::String& modelName,
                 int headphoneModelIndex,
                 const AssetsLoader& loader,
                 int imageAssetId,
                 const juce::String& modelType,
                 const juce::String& modelBrand,
                 const juce::String& modelDescription,
                 const juce::String& eqLibraryName);

    ~HeadsetInfo() override;

    juce::Image glowImage;           // drawn behind the picture
    bool showPromotion = false;      // the downloaded list's "salespro"
    juce::String promotionText;      // "salesstr"
    juce::String link;               // "saleshyperlink"
    int modelIndex;                  // the `HeadphoneModelIndex` of this row
    juce::Image picture;
    juce::String type;               // "Open-Back", "Closed-Back", "In-Ear" or empty
    juce::String name;
    juce::String brand;
    juce::String description;
    juce::String libraryName;        // downloaded EQ library; empty for a built-in row
    juce::StringArray tags;          // extra search words from the downloaded list
    int state = 3;                   // 0 selected, 1 hovering, 2 pressed, 3 normal
    juce::ScrollBar* scrollBar = nullptr;   // the list's vertical scroll bar, not owned
    std::function<void (int)> onClick;      // receives the model index

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetInfo)
};
