/*
 * Shared helpers for the studio UI tests. They build mouse events at a component's centre, provide
 * left and right button modifiers, and make single-colour images. TestStudios is an in-memory
 * catalogue of studios with chosen first room values and one titled description page each, so that
 * list tests can control which rooms map to which studio.
 */
#pragma once

#include "catalogue/ProductCollection.h"
#include "catalogue/StudioInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace sonoveil::test
{
    /** A mouse event on `component` at its centre with the given modifiers (buttons included). */
    inline juce::MouseEvent mouseEventOn (juce::Component& component, juce::ModifierKeys mods, int clicks = 1)
    {
        /* The centre is in the component's own coordinates. It is used both as the event position
           and as the mouse-down position. */
        const auto centre = component.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        /* Pressure is 1, and orientation, rotation and tilt are 0. The component is both the event
           component and the originator, and no drag is reported. */
        return { juce::Desktop::getInstance().getMainMouseSource(), centre, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &component, &component, now, centre, now, clicks, false };
    }

    inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
    inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };

    /** An image of one colour. */
    inline juce::Image solidImage (juce::Colour colour, int w = 8, int h = 8)
    {
        /* The image is created without clearing, so the clear call is what sets every pixel to the
           colour. */
        juce::Image image (juce::Image::ARGB, w, h, false);
        image.clear (image.getBounds(), colour);
        return image;
    }

    /** A catalogue of studios whose first room values are given (each studio gets as many
        further pages as the gap to the next), with one description page each. */
    class TestStudios : public ProductCollection<StudioInfo>
    {
    public:
        /* For example, {0, 2, 5} with a last value of 6 makes three studios. Studio i gets 100 +
           10 * i as its last constructor argument, and the list test reads 120 back as the slider
           default once the third studio is current. */
        TestStudios (const AssetsLoader& loader, std::vector<int> firstRoomValues, int lastRoomValue)
            : range ((float) lastRoomValue)
        {
            for (size_t i = 0; i < firstRoomValues.size(); ++i)
            {
                auto studio = std::make_unique<StudioInfo> ((int) i, "Place " + juce::String ((int) i), "Category", "", "", "", "",
                                                            loader, 0, std::vector<int> {}, "5.1", 100.0f + 10.0f * (float) i);
                studio->firstRoomValue = firstRoomValues[i];
                /* The catalogue owns the pages in `pages`, and each studio holds only a raw
                   pointer to its page. The pages therefore live exactly as long as this object. */
                pages.push_back (std::make_unique<StudioPage>());
                pages.back()->title = "Room " + juce::String ((int) i);
                studio->descriptionPages.push_back (pages.back().get());
                studios.push_back (std::move (studio));
            }
        }

        /* Non-owning pointers, in construction order. Index i is studio i. */
        std::vector<StudioInfo*> getCollection() override
        {
            std::vector<StudioInfo*> all;
            for (auto& s : studios)
                all.push_back (s.get());
            return all;
        }

        juce::StringArray getProductNames() override { return {}; }
        /* Returns the last room value given to the constructor. */
        float getParameterRange() override { return range; }

        std::vector<std::unique_ptr<StudioPage>> pages;
        std::vector<std::unique_ptr<StudioInfo>> studios;
        float range;
    };
}
