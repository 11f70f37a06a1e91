#include "ui/toolkit/DismissButton.h"

#include <iterator>

DismissButton::DismissButton (int size, juce::Colour colour)
    : juce::ShapeButton ({}, colour, colour.withAlpha (0.8f), colour.withAlpha (0.65f))
{
    auto cross = makeCross();
    cross.scaleToFit (0.0f, 0.0f, 50.0f, 25.0f, true);
    setShape (cross, false, true, false);

    setSize (size, size);
    setAlwaysOnTop (true);
}

juce::Path DismissButton::makeCross()
{
    static constexpr float points[][2] = {
        { 127.6f, 0.0f },  { 141.8f, 14.2f }, { 85.0f, 70.9f },  { 141.7f, 127.6f },
        { 127.5f, 141.8f }, { 70.9f, 85.0f },  { 14.2f, 141.7f }, { 0.0f, 127.6f },
        { 56.7f, 70.9f },  { 0.0f, 14.2f },   { 14.2f, 0.0f },   { 70.9f, 56.7f },
    };

    juce::Path cross;
    cross.startNewSubPath (points[0][0], points[0][1]);

    for (size_t i = 1; i < std::size (points); ++i)
        cross.lineTo (points[i][0], points[i][1]);

    cross.closeSubPath();
    cross.setUsingNonZeroWinding (true);
    return cross;
}
