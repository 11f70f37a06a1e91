#pragma once

#include <juce_core/juce_core.h>

/** One description page of a studio: up to two stored pictures (PNG bytes owned by the asset
    library, decoded only when drawn) with a title, a subtitle and a text. Built and owned by
    the studio catalogue; the studio record and the interface only point to it. */
struct StudioPage
{
    const void* firstImage = nullptr;
    int firstImageSize = 0;
    const void* secondImage = nullptr;
    int secondImageSize = 0;
    juce::String title;
    juce::String subtitle;
    juce::String text;
};
