#include "ui/onboarding/TutorialPage.h"

#include "ui/onboarding/GradientBackgroundComponent.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/platform/LinkOpener.h"

#include <SonoveilSettings.h>

namespace
{
    const juce::Colour accent { 0xff006fff };
    constexpr int defaultWidth = 192, defaultHeight = 212;

    juce::String productPage (const char* path) { return juce::String (sonoveil::settings::webSite) + path; }
    juce::String helpArticle (const char* id) { return juce::String (sonoveil::settings::webSite) + "/hc/en-us/articles/" + id; }
}

TutorialPage::TutorialPage (int allowedPlacement, const juce::String& pageTitle, const juce::String& pageText,
                            const juce::String& learnMoreAddress)
    : title (pageTitle), text (pageText)
{
    setAllowedPlacement (allowedPlacement);
    styleBubble (*this);

    learnMoreButton.setComponentID ("learnMoreButton");
    learnMoreButton.setLookAndFeel (&learnMoreLook);
    learnMoreButton.setBounds (22, 187, 72, 23);
    learnMoreButton.onClick = [learnMoreAddress] { sonoveil::platform::openLink (learnMoreAddress); };
    addAndMakeVisible (learnMoreButton);

    okButton.setComponentID ("okButton");
    okButton.setLookAndFeel (&okLook);
    okButton.setBounds (145, 187, 35, 23);
    addAndMakeVisible (okButton);

    closeButton.setComponentID ("closeButton");
    GradientBackgroundComponent::makeCloseCross (closeButton);
    closeButton.setBounds (180, 22, 10, 10);
    closeButton.setAlwaysOnTop (true);
    addAndMakeVisible (closeButton);
}

TutorialPage::~TutorialPage()
{
    learnMoreButton.setLookAndFeel (nullptr);
    okButton.setLookAndFeel (nullptr);
}

void TutorialPage::styleBubble (juce::BubbleComponent& bubble)
{
    bubble.setColour (juce::BubbleComponent::backgroundColourId, juce::Colour (0xff001c40).withAlpha (0.95f));
    bubble.setColour (juce::BubbleComponent::outlineColourId, accent);

    // A plain bubble lets clicks through; the tour's bubbles are what the user acts on.
    bubble.setInterceptsMouseClicks (true, true);
}

void TutorialPage::getContentSize (int& width, int& height)
{
    width = defaultWidth;
    height = defaultHeight;
}

void TutorialPage::paintHeading (juce::Graphics& g, const juce::String& heading, int width)
{
    g.setColour (accent);
    g.fillRect (12, 30, width - 24, 1);

    g.setColour (juce::Colours::white);
    g.setFont (Corvex::getBold (12.0f));
    g.drawText (heading, 12, 9, width - 50, 14, juce::Justification::centredLeft, true);
}

void TutorialPage::paintContent (juce::Graphics& g, int width, int)
{
    paintHeading (g, title, width);

    g.setFont (Corvex::getRegular (12.0f));
    g.drawMultiLineText (text, 12, 52, width - 24, juce::Justification::left, 2.0f);
}

//==================================================================================================
HRTFTutorial::HRTFTutorial()
    : TutorialPage (juce::BubbleComponent::left, "Tutorial 1/6",
                    "Your profile is a Head Related Transfer Function (or HRTF) created from a picture of your ear. "
                    "Your personalized HRTF models how sound reflects around your head and ears and enters your "
                    "eardrum, to give you the most accurate spatial listening experience on headphones.",
                    productPage ("/pages/proaudio#hrtf"))
{
    setComponentID ("tutorialPage1");
}

HeadphoneTutorial::HeadphoneTutorial()
    : TutorialPage (juce::BubbleComponent::right, "Tutorial 2/6",
                    "Select your specific headphone, or a Standard headphone preset. Each preset is designed to "
                    "ensure your personalized sound is distortion-free and matches the certified sound quality of "
                    "the studio, while maintaining the tone that you love about your headphones.",
                    helpArticle ("900004373383"))
{
    setComponentID ("tutorialPage2");
}

void HeadphoneTutorial::getContentSize (int& width, int& height)
{
    width = 192;
    height = 212;
}

StudioAmbienceTutorial::StudioAmbienceTutorial()
    : TutorialPage (juce::BubbleComponent::above, "Tutorial 3/6",
                    "Tune your Ambience Level to how much of the room acoustics you'd like to hear.",
                    helpArticle ("900004383963"))
{
    setComponentID ("tutorialPage3");
    learnMoreButton.setTopLeftPosition (17, 100);
    okButton.setTopLeftPosition (152, 100);
}

void StudioAmbienceTutorial::getContentSize (int& width, int& height)
{
    width = 192;
    height = 124;
}

ChannelConfigTutorial::ChannelConfigTutorial()
    : TutorialPage (juce::BubbleComponent::left, "Tutorial 4/6",
                    "Select different layouts to hear convenient groups of speakers, or to change the channel order. "
                    "No additional downmixing is applied. If your channels need re-ordering, select \"Custom\" and "
                    "move the channels in the Inputs Tab.",
                    helpArticle ("4409894680857"))
{
    setComponentID ("tutorialPage4");
    learnMoreButton.setTopLeftPosition (13, 165);
    okButton.setTopLeftPosition (136, 165);
    closeButton.setTopLeftPosition (170, 12);
}

void ChannelConfigTutorial::getContentSize (int& width, int& height)
{
    width = 192;
    height = 200;
}

SpeakerControlTutorial::SpeakerControlTutorial()
    : TutorialPage (juce::BubbleComponent::right, "Tutorial 5/6",
                    "Listen to individual channels by solo and muting. Click the speakers in the Surround View above "
                    "to solo, and right click to mute. Alternatively, on the Main Controls Tab below, solo and mute "
                    "by clicking on the blue speaker elements below.",
                    helpArticle ("4409902821017"))
{
    setComponentID ("tutorialPage5");
}

HRTFIntensityTutorial::HRTFIntensityTutorial (bool placeLeft)
    : TutorialPage (placeLeft ? juce::BubbleComponent::left : juce::BubbleComponent::above, "Tutorial 6/6",
                    "Further customize your sound. HRTF Intensity changes how much of your personalized HRTF is "
                    "applied. Higher values achieve maximum spatial separation, lower values can reveal forensic "
                    "details in your mix. Minimum Phase Response increases the quality of your personalized HRTF.",
                    helpArticle ("900004384043"))
{
    setComponentID ("tutorialPage6");
}
