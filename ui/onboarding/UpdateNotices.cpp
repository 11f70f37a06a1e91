#include "ui/onboarding/UpdateNotices.h"

#include "ui/onboarding/GradientBackgroundComponent.h"
#include "ui/onboarding/OnboardingText.h"
#include "ui/toolkit/Fonts.h"

namespace
{
    constexpr int layerWidth = 1000;
    constexpr int panelX = 300;
    constexpr int initialPanelHeight = 215;
    constexpr int panelMargin = 100;    // the panel sits this much above the layer's centre, twice over
    constexpr int messageWidth = 320;

    constexpr int forcePanelX = 337, forcePanelWidth = 326, forcePanelHeight = 193;
    constexpr int forcePanelOffset = 293;   // (layer height - this) / 2 is the panel's top
}

//==================================================================================================
UpdatesInfoLayer::UpdatesInfoLayer (int height)
    : layerHeight (height)
{
    setSize (layerWidth, height);

    panel.panelHeight = initialPanelHeight;
    addAndMakeVisible (panel);
    placePanel();

    updateProfileButton.setSize (140, 40);
    updateSoftwareButton.setSize (140, 40);
    okButton.setSize (120, 40);
    doNotRemindButton.setSize (140, 40);

    updateProfileButton.setLookAndFeel (&blueLook);
    updateSoftwareButton.setLookAndFeel (&blueLook);
    okButton.setLookAndFeel (&blueLook);
    doNotRemindButton.setLookAndFeel (&greyLook);

    for (auto* button : { &updateProfileButton, &updateSoftwareButton, &okButton, &doNotRemindButton })
        panel.addAndMakeVisible (button);

    message.setTopLeftPosition (41, 75);
    message.editor.setScrollbarsShown (false);
    panel.addAndMakeVisible (message);

    title.setTopLeftPosition (5, 22);
    panel.addAndMakeVisible (title);

    GradientBackgroundComponent::makeCloseCross (closeButton);
    closeButton.setBounds (394 - 15, 5, 15, 15);
    closeButton.setAlwaysOnTop (true);
    panel.addAndMakeVisible (closeButton);
}

UpdatesInfoLayer::~UpdatesInfoLayer()
{
    for (auto* button : { &updateProfileButton, &updateSoftwareButton, &okButton, &doNotRemindButton })
        button->setLookAndFeel (nullptr);
}

void UpdatesInfoLayer::placePanel()
{
    panel.setBounds (panelX, (layerHeight - panelHeight - panelMargin) / 2, panelWidth, panelHeight);
}

void UpdatesInfoLayer::setInfo (const juce::String& newTitle, const juce::String& newKind, const juce::String& text)
{
    titleText = newTitle;
    kind = newKind;
    onboarding::showMessage (title, newTitle);

    const auto place = [this] (juce::Component& c, int x, int y)
    {
        panel.addChildComponent (c);
        c.setTopLeftPosition (x, y);
    };

    // The message's own height moves the buttons below it.
    const auto showText = [this, &text]
    {
        onboarding::showMessage (message, text);
        const auto textHeight = onboarding::measureTextHeight (message.editor);
        message.setSize (messageWidth, textHeight + 5);
        message.editor.setSize (messageWidth, textHeight + 5);
        return textHeight;
    };

    int height = panelHeight;

    if (kind == "SoftwareUpdate")
    {
        const auto t = showText();
        place (closeButton, closeButton.getX(), closeButton.getY());
        place (updateSoftwareButton, 129, 95 + t);
        place (doNotRemindButton, 129, 150 + t);
        height = 210 + t;
    }
    else if (kind == "HRTFUpdate")
    {
        place (closeButton, closeButton.getX(), closeButton.getY());
        place (updateProfileButton, 129, 104);
        place (doNotRemindButton, 129, 159);
        height = 215;
    }
    else if (kind == "Both")
    {
        const auto t = showText();
        place (closeButton, closeButton.getX(), closeButton.getY());
        place (updateSoftwareButton, 39, 95 + t);
        place (updateProfileButton, 219, 95 + t);
        place (doNotRemindButton, 129, 150 + t);
        height = 210 + t;
    }
    else if (kind == "RemoveUser")
    {
        place (okButton, 139, 124);
        place (closeButton, closeButton.getX(), closeButton.getY());
        height = 202;
    }
    else if (kind == "ForceHRTFDownload")
    {
        place (updateProfileButton, 129, 124);
        height = 215;
    }
    else if (kind == "StatusCheckForUpdate")
    {
        place (okButton, 139, 124);
        height = 202;
    }

    panelHeight = height;
    panel.panelHeight = height;
    placePanel();
    panel.repaint();
    repaint();
}

void UpdatesInfoLayer::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.6f));
}

void UpdatesInfoLayer::visibilityChanged()
{
    if (! isVisible())
        return;

    // Every showing starts from an empty panel; the owner's setInfo fills it.
    titleText.clear();
    onboarding::showMessage (title, {});
    onboarding::showMessage (message, {});

    for (juce::Component* c : { static_cast<juce::Component*> (&updateProfileButton), static_cast<juce::Component*> (&updateSoftwareButton),
                                static_cast<juce::Component*> (&okButton), static_cast<juce::Component*> (&doNotRemindButton),
                                static_cast<juce::Component*> (&closeButton) })
        panel.removeChildComponent (c);
}

void UpdatesInfoLayer::InternalComponent::paint (juce::Graphics& g)
{
    const juce::Rectangle<float> box (1.0f, 1.0f, 398.0f, (float) panelHeight - 2.0f);
    g.setColour (juce::Colour (0xff404040));
    g.drawRoundedRectangle (box, 6.0f, 1.0f);
    g.setColour (juce::Colour (0xff1a1a1a).withAlpha (0.9f));
    g.fillRoundedRectangle (box, 6.0f);
}

//==================================================================================================
ForceSoftwareUpdateLayer::ForceSoftwareUpdateLayer (int height)
{
    setSize (layerWidth, height);
    panel.setBounds (forcePanelX, (height - forcePanelOffset) / 2, forcePanelWidth, forcePanelHeight);
    addAndMakeVisible (panel);

    updateButton.setBounds (119, 137, 88, 36);
    updateButton.setLookAndFeel (&blueLook);
    panel.addAndMakeVisible (updateButton);
}

ForceSoftwareUpdateLayer::~ForceSoftwareUpdateLayer()
{
    updateButton.setLookAndFeel (nullptr);
}

void ForceSoftwareUpdateLayer::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.4f));
}

void ForceSoftwareUpdateLayer::InternalComponent::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff1a1a1a));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) forcePanelWidth, (float) forcePanelHeight, 6.0f);
    g.setColour (juce::Colour (0xffff9500));
    g.drawRoundedRectangle (1.0f, 1.0f, forcePanelWidth - 2.0f, forcePanelHeight - 2.0f, 6.0f, 1.0f);

    const auto justification = juce::Justification::centredLeft;
    g.setColour (juce::Colours::white);
    g.setFont (SBfonts::getBold (18.0f));
    g.drawText ("Software Update Required", 20, 20, 286, 21, justification, true);
    g.setFont (SBfonts::getPlain (12.0f));
    g.drawText ("Greetings!", 20, 61, 286, 14, justification, true);
    g.drawText ("We need to update your Halvern software real quick.", 20, 89, 286, 14, justification, true);
    g.drawText ("Click the button below to update.", 20, 103, 286, 14, justification, true);
}
