/*
 * Dims the screen with 60% black behind the panel it holds.
 */
#include "ui/onboarding/ConfirmGenericHRTFLayer.h"

ConfirmGenericHRTFLayer::ConfirmGenericHRTFLayer()
{
    addAndMakeVisible (popUp);
}

void ConfirmGenericHRTFLayer::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.6f));
}
