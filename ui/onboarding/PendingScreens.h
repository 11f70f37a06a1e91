#pragma once

#include "ui/onboarding/GradientBackgroundComponent.h"
#include "ui/onboarding/OnboardingListener.h"

class SonoveilAudioProcessor;

namespace corvex
{
    class ComboBoxPersistenceManager;
}

/** The ear-photograph QR-code screen, so far only its frame and the inputs the manager sets:
    a black screen of the right size that the flow can switch to. */
class ScanQRComponent : public GradientBackgroundComponent
{
public:
    ScanQRComponent (const AssetsLoader& loader, int height, corvex::ComboBoxPersistenceManager& store,
                     SonoveilAudioProcessor& processor);

    void paint (juce::Graphics&) override;

    corvex::ComboBoxPersistenceManager& store;
    SonoveilAudioProcessor& processor;

    /** The flow serves a user stored before it began. */
    bool existingUser = false;

    /** "Skip for Now" is offered. */
    bool skipOffered = false;
};

/** The profile download and success screen, so far only its frame and the inputs the manager
    sets: a black screen of the right size that the flow can switch to. */
class DownloadAndSuccessComponent : public GradientBackgroundComponent
{
public:
    DownloadAndSuccessComponent (const AssetsLoader& loader, int height, corvex::ComboBoxPersistenceManager& store,
                                 SonoveilAudioProcessor& processor);

    void paint (juce::Graphics&) override;

    corvex::ComboBoxPersistenceManager& store;
    SonoveilAudioProcessor& processor;

    /** Told when a flow ends with the profile in place; not owned, may be null. */
    corvex::OnboardingListener* listener = nullptr;

    bool existingUser = false;
    bool returningUser = false;
    bool profileUpdate = false;

    /** Download the generic set instead of a personal profile; set before `setInfo`. */
    bool genericProfile = false;
};
