#pragma once

#include "ui/toolkit/ButtonLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One step of the guided tour: a dark blue speech bubble pointing at a part of the editor,
    with a title, an explanation, "Learn More" (a help page, opened through the platform's link
    opener), "OK" and a close cross. The tutorial installs what "OK" and the cross do. Message
    thread only. */
class TutorialPage : public juce::BubbleComponent
{
public:
    /** `allowedPlacement` takes JUCE's bubble placement flags (above 1, below 2, left 4,
        right 8); `learnMoreAddress` is the page "Learn More" opens. */
    TutorialPage (int allowedPlacement, const juce::String& title, const juce::String& text,
                  const juce::String& learnMoreAddress);
    ~TutorialPage() override;

    /** 192 x 212 unless a step needs another size. */
    void getContentSize (int& width, int& height) override;

    /** The rule under the title, the title and the explanation. */
    void paintContent (juce::Graphics&, int width, int height) override;

    /** Gives a bubble of the tour its colours and lets it take the clicks on it. */
    static void styleBubble (juce::BubbleComponent& bubble);

    /** Draws the blue rule and the title of a bubble of the tour, content width `width`. */
    static void paintHeading (juce::Graphics&, const juce::String& title, int width);

    juce::String title;
    juce::String text;
    TutorialButtonLookAndFeel learnMoreLook { 11.5f };
    BlueButtonLookAndFeel okLook { 11.5f, 10.0f };
    juce::TextButton learnMoreButton { "Learn More" };
    juce::TextButton okButton { "OK" };
    juce::ShapeButton closeButton { {}, {}, {}, {} };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TutorialPage)
};

/** Step 1: the personalised HRTF profile, pointing left at the user menu. */
class HRTFTutorial : public TutorialPage
{
public:
    HRTFTutorial();
};

/** Step 2: the headphone model, pointing right at the headphone menu. */
class HeadphoneTutorial : public TutorialPage
{
public:
    HeadphoneTutorial();
    void getContentSize (int& width, int& height) override;
};

/** Step 3: the ambience level, above the control strip. */
class StudioAmbienceTutorial : public TutorialPage
{
public:
    StudioAmbienceTutorial();
    void getContentSize (int& width, int& height) override;
};

/** Step 4: the layout combo box, whose list the tour opens beside it. */
class ChannelConfigTutorial : public TutorialPage
{
public:
    ChannelConfigTutorial();
    void getContentSize (int& width, int& height) override;
};

/** Step 5: soloing and muting loudspeakers. */
class SpeakerControlTutorial : public TutorialPage
{
public:
    SpeakerControlTutorial();
};

/** Step 6: HRTF intensity and minimum phase, on the Settings tab. */
class HRTFIntensityTutorial : public TutorialPage
{
public:
    /** Placed above the tab, or to its left (`placeLeft`) on a short editor. */
    explicit HRTFIntensityTutorial (bool placeLeft);
};
