#pragma once

#include <juce_graphics/juce_graphics.h>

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

    /** Draws the first picture (the second with `second`) scaled from its full size into
        (0, 0, 1000 x 480); nothing without one. The picture is decoded on first use and kept
        until `release`. Message thread. */
    void drawImage (juce::Graphics& g, bool second);

    /** The decoded picture, empty without stored bytes. */
    juce::Image getImage (bool second);

    /** Whether the first picture (the second with `second`) is held decoded. */
    bool isDecoded (bool second) const noexcept { return (second ? decodedSecond : decodedFirst).isValid(); }

    /** Frees both decoded pictures; they are decoded again when next drawn. */
    void release() noexcept
    {
        decodedFirst = {};
        decodedSecond = {};
    }

private:
    juce::Image decodedFirst, decodedSecond;
};
