#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** A catalogue of items of type T (studios, headphone rows, brands) as the interface lists it,
    without knowing which catalogue it holds. The catalogue owns its items; the pointers it
    hands out stay valid while it lives. Message thread, unless a catalogue says otherwise. */
template <typename T>
class ProductCollection
{
public:
    virtual ~ProductCollection() = default;

    /** The items in catalogue order. */
    virtual std::vector<T*> getCollection() = 0;

    /** Display names in catalogue order. */
    virtual juce::StringArray getProductNames() = 0;

    /** Type names by which the items can be grouped; none by default. */
    virtual juce::StringArray getProductTypes() { return {}; }

    /** The largest parameter value that selects something in this catalogue; 0 by default. */
    virtual float getParameterRange() { return 0.0f; }
};
