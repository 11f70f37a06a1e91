/*
 * Builds the tour's skip-or-continue bubble. It is styled like a tutorial page, its two buttons
 * sit at fixed spots near the bottom of the 191 x 110 content, and it paints a heading above the
 * question text.
 */
#include "ui/onboarding/SkipTutorial.h"

#include "ui/onboarding/TutorialPage.h"
#include "ui/toolkit/Fonts.h"

SkipTutorial::SkipTutorial()
{
    setComponentID ("skipTutorial");
    setAllowedPlacement (juce::BubbleComponent::above);
    TutorialPage::styleBubble (*this);

    skipButton.setComponentID ("skipButton");
    skipButton.setLookAndFeel (&skipLook);
    skipButton.setBounds (11, 74, 40, 23);
    addAndMakeVisible (skipButton);

    continueButton.setComponentID ("continueButton");
    continueButton.setLookAndFeel (&continueLook);
    continueButton.setBounds (117, 74, 61, 23);
    addAndMakeVisible (continueButton);
}

SkipTutorial::~SkipTutorial()
{
    // Detaches the buttons from the member look-and-feels before those members are destroyed.
    skipButton.setLookAndFeel (nullptr);
    continueButton.setLookAndFeel (nullptr);
}

void SkipTutorial::getContentSize (int& width, int& height)
{
    width = 191;
    height = 110;
}

void SkipTutorial::paintContent (juce::Graphics& g, int width, int)
{
    TutorialPage::paintHeading (g, title, width);

    g.setFont (Corvex::getRegular (12.0f));
    // The question starts 12 px in, with its first baseline at 50 px so it sits below the heading,
    // and it wraps within the content width less 50.
    g.drawMultiLineText (text, 12, 50, width - 50, juce::Justification::left, 2.0f);
}
