#pragma once

#include "CatalogueTestAssets.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace sonoveil::test
{
    /** The catalogue tests' stand-in asset library, with the vector paths the menus draw (the
        chevron 126, the settings icon 128, the shopping cart 129) as a filled square each. */
    inline const void* menuAssetWithSize (int assetId, int* numBytes)
    {
        if (assetId == 126 || assetId == 127 || assetId == 128 || assetId == 129)
        {
            static const juce::MemoryBlock square = []
            {
                juce::Path path;
                path.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
                juce::MemoryOutputStream out;
                path.writePathToStream (out);
                return out.getMemoryBlock();
            }();

            *numBytes = (int) square.getSize();
            return square.getData();
        }

        return fakeExternalAssetWithSize (assetId, numBytes);
    }

    class MenuAssetsLoader : public AssetsLoader
    {
    public:
        explicit MenuAssetsLoader (const juce::String& programFolder) : AssetsLoader (programFolder)
        {
            getExternalAssetWithSize = &menuAssetWithSize;
        }
    };

    /** A mouse event at a point of a component, as the main mouse source would deliver it. */
    inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, {}, juce::MouseInputSource::defaultPressure,
                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &component, &component,
                 now, position, now, 1, false };
    }

    /** Press and release at a point of a component (its centre by default). */
    inline void click (juce::Component& component, juce::Point<float> position = { -1.0f, -1.0f })
    {
        if (position.x < 0.0f)
            position = component.getLocalBounds().getCentre().toFloat();

        const auto e = mouseEventAt (component, position);
        component.mouseEnter (e);
        component.mouseDown (e);
        component.mouseUp (e);
    }

    /** The value a host hears for a model index. */
    inline juce::String headphoneModelEvent (int modelIndex)
    {
        return "v:headphoneModel=" + juce::String ((float) modelIndex / 127.0f, 4);
    }
}
