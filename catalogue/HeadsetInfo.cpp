/*
 * Implements one headphone model's record and its fixed-size menu row. Construction loads a glow
 * image and a picture, which comes either from a downloaded EQ library or from the asset library.
 * update merges a downloaded list entry into the record and then asks the installed View to
 * refresh. The mouse handlers keep a pointer state that never overrides "selected", which only the
 * list sets, and the row reports a click by its model index. Painting is handed to the View
 * entirely.
 */
#include "catalogue/HeadsetInfo.h"

#include "service/BuiltInHeadphoneNames.h"
#include "service/HeadphoneResource.h"
#include "catalogue/CatalogueAssets.h"

namespace
{
    // Asset id of the glow image; every row loads it for itself at construction.
    constexpr int headphoneGlowImageId = 124;

    // Debug builds assert on an index outside 0 to numBuiltInHeadphoneModels - 1. Release builds
    // return an empty name instead of reading outside the name list, so 36 or -1 both give "".
    juce::String builtInName (int modelIndex)
    {
        jassert (juce::isPositiveAndBelow (modelIndex, numBuiltInHeadphoneModels));

        return juce::isPositiveAndBelow (modelIndex, numBuiltInHeadphoneModels)
                   ? juce::String (BuiltInHeadphoneNames[(size_t) modelIndex])
                   : juce::String();
    }
}

// Delegates to the general constructor with the looked-up name and an empty library name, so the
// picture always comes from imageAssetId.
HeadsetInfo::HeadsetInfo (int builtInModelIndex,
                          const AssetsLoader& loader,
                          int imageAssetId,
                          const juce::String& modelType,
                          const juce::String& modelBrand,
                          const juce::String& modelDescription)
    : HeadsetInfo (builtInName (builtInModelIndex), builtInModelIndex, loader, imageAssetId,
                   modelType, modelBrand, modelDescription, {})
{
}

// The members are initialised in declaration order, and the list follows it. The picture depends
// only on whether eqLibraryName is empty, never on imageAssetId once a library name is given.
HeadsetInfo::HeadsetInfo (const juce::String& modelName,
                          int headphoneModelIndex,
                          const AssetsLoader& loader,
                          int imageAssetId,
                          const juce::String& modelType,
                          const juce::String& modelBrand,
                          const juce::String& modelDescription,
                          const juce::String& eqLibraryName)
    : glowImage (CatalogueAssets::loadImage (loader, headphoneGlowImageId)),
      modelIndex (headphoneModelIndex),
      picture (eqLibraryName.isNotEmpty() ? CatalogueAssets::loadLibraryImage (loader, eqLibraryName, 0)
                                          : CatalogueAssets::loadImage (loader, imageAssetId)),
      type (modelType),
      name (modelName),
      brand (modelBrand),
      description (modelDescription),
      libraryName (eqLibraryName)
{
    // The row's size is fixed here; the list only positions rows.
    setSize (287, 92);
}

HeadsetInfo::~HeadsetInfo() = default;

namespace
{
    // Passes the byte count explicitly, so the conversion does not rely on a terminator; an empty
    // std::string gives an empty juce::String.
    juce::String fromList (const std::string& text)
    {
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    }
}

// The promotion flag, text and link are always overwritten, so an empty list value clears them.
// The tags are rebuilt from scratch, so repeated updates never pile up.
void HeadsetInfo::update (const HeadphoneModel& model, const juce::StringArray& typeNames)
{
    showPromotion = model.salespro;
    promotionText = fromList (model.salesstr);
    link = fromList (model.saleshyperlink);

    // True whenever the list supplied any detail at all, even one equal to the current
    // description.
    const auto descriptionChanged = ! model.detail.empty();

    // The list's format has no quoting, so its texts write a comma as "<comma/>".
    if (descriptionChanged)
        description = fromList (model.detail).replace ("<comma/>", ",");

    tags.clear();

    for (const auto& tag : model.metadata)
        tags.add (fromList (tag));

    // The second argument makes the match case-insensitive. addArray appends the type names
    // without removing duplicates.
    if (tags.contains ("harman", true))
        tags.addArray (typeNames);

    // Before a View is installed, the record changes but nothing on screen is refreshed.
    if (view != nullptr)
        view->recordChanged (*this, descriptionChanged);
}

// 0xff0270ff is RGB (2, 112, 255) at full opacity, so the default case is the selected blue at
// half alpha. Hovering and normal share that default.
juce::Colour HeadsetInfo::getFillColor() const
{
    switch (state)
    {
        case selected: return juce::Colour (0xff0270ff);
        case pressed:  return juce::Colours::black;
        default:       return juce::Colour::fromRGB (2, 112, 255).withAlpha (0.5f);
    }
}

// Selected stays selected under the pointer; any other state becomes hovering.
void HeadsetInfo::mouseEnter (const juce::MouseEvent&)
{
    if (state != selected)
        state = hovering;

    repaint();
}

void HeadsetInfo::mouseExit (const juce::MouseEvent&)
{
    if (state != selected)
        state = normal;

    repaint();
}

void HeadsetInfo::mouseDown (const juce::MouseEvent&)
{
    if (state != selected)
        state = pressed;

    repaint();
}

// Leaves the state as pressed until the list sets the states or the pointer leaves. JUCE sends
// mouseUp to the component that got the mouseDown, so a release outside the row still reports the
// click. A click on the selected row reports nothing.
void HeadsetInfo::mouseUp (const juce::MouseEvent&)
{
    // The list's selection sets every row's state; the row itself only reports the click.
    if (state != selected && onClick)
        onClick (modelIndex);
}

// With no View installed, the row draws nothing.
void HeadsetInfo::paint (juce::Graphics& g)
{
    if (view != nullptr)
        view->paintRow (g, *this);
}
