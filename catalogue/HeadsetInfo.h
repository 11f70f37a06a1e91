#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class AssetsLoader;
class HeadphoneModel;

/** One headphone model of the headphone menu: the record (name, model index, brand, type,
    texts, search tags, promotion and link) and its 287 x 92 row. The built-in rows belong to
    the built-in headphone catalogue, the downloaded ones to the headphone list. The row keeps
    its own pointer state (normal, hovering, pressed; selected is set by the list) and reports
    clicks; what it draws, and the texts and buttons on it, come from the view the menu installs,
    since the catalogue sits below the interface's widgets. Message thread. */
class HeadsetInfo : public juce::Component
{
public:
    enum State : int
    {
        selected = 0,
        hovering = 1,
        pressed = 2,
        normal = 3
    };

    /** What the interface puts on a row: it draws the row and keeps its child widgets in step
        with the record. Installed and taken back by the owner of the widgets, which outlives
        the installation. */
    class View
    {
    public:
        virtual ~View() = default;

        /** Draws the whole row (its children draw themselves on top). */
        virtual void paintRow (juce::Graphics& g, HeadsetInfo& row) = 0;

        /** The record changed through `update`; `descriptionChanged` when the list gave a new
            description. */
        virtual void recordChanged (HeadsetInfo& row, bool descriptionChanged) = 0;
    };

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

    /** Takes a downloaded model's promotion, link, description and search tags. A model tagged
        "harman" (any case) also gets `typeNames` as tags, so every type search finds it. A model
        without "detail" keeps the earlier description. */
    void update (const HeadphoneModel& model, const juce::StringArray& typeNames);

    /** The fill of the row for its state: selected 0xff0270ff, pressed black, otherwise the
        accent blue at half opacity. */
    juce::Colour getFillColor() const;

    /** Pointer state (kept while selected) and the click, which reports the model index on
        release. */
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    void paint (juce::Graphics& g) override;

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
    View* view = nullptr;                   // installed by the interface, not owned

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetInfo)
};
