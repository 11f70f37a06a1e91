#include "ui/onboarding/PendingScreens.h"

ScanQRComponent::ScanQRComponent (const AssetsLoader& loader, int height, corvex::ComboBoxPersistenceManager& s,
                                  SonoveilAudioProcessor& p)
    : GradientBackgroundComponent (loader, height), store (s), processor (p)
{
}

void ScanQRComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
}

DownloadAndSuccessComponent::DownloadAndSuccessComponent (const AssetsLoader& loader, int height,
                                                          corvex::ComboBoxPersistenceManager& s, SonoveilAudioProcessor& p)
    : GradientBackgroundComponent (loader, height), store (s), processor (p)
{
}

void DownloadAndSuccessComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
}
