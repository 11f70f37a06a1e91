#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sonoveil::test
{
    /** A PNG of 29 x 29 random black and white modules, the same every time, standing in for the
        service's QR code; empty when encoding fails. */
    inline juce::MemoryBlock fakeQrCodePng()
    {
        juce::Image code (juce::Image::RGB, 29, 29, true);
        juce::Random random (29);

        for (int y = 0; y < 29; ++y)
            for (int x = 0; x < 29; ++x)
                code.setPixelAt (x, y, random.nextBool() ? juce::Colours::black : juce::Colours::white);

        juce::MemoryOutputStream png;

        if (! juce::PNGImageFormat().writeImageToStream (code, png))
            return {};

        return png.getMemoryBlock();
    }
}
