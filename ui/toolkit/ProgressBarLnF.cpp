#include "ui/toolkit/ProgressBarLnF.h"

namespace
{
    const juce::Colour discBlue { 0xff006fff };
}

void ProgressBarLnF::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                      double progress, const juce::String& text)
{
    if (width == height)
        drawCircularProgressBar (g, bar, text, progress);
    else
        drawLinearProgressBar (g, bar, width, height, progress, text);
}

void ProgressBarLnF::drawCircularProgressBar (juce::Graphics& g, juce::ProgressBar& bar, const juce::String&,
                                              double progress)
{
    const auto area = bar.getLocalBounds().toFloat().reduced (2.0f);

    if (progress >= 0.0 && progress <= 1.0)
    {
        juce::Path pie;
        pie.addPieSegment (area, 0.0f, juce::degreesToRadians ((float) progress * 360.0f), 0.0f);
        g.setColour (discBlue);
        g.fillPath (pie);
    }
    else
    {
        g.setColour (discBlue.withAlpha (0.1f));
        g.fillEllipse (area);
    }
}

void ProgressBarLnF::drawLinearProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                            double progress, const juce::String& text)
{
    // JUCE's own drawing picks its linear form for the bars that reach this (not square).
    juce::LookAndFeel_V4::drawProgressBar (g, bar, width, height, progress, text);
}
