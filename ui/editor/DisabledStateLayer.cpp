/*
 * Builds the dimming layer: a centred panel holding a bold text area, the logo drawn at the top,
 * and a one-shot timer. setInfo with the StatusCheck kind empties the text and starts the timer.
 * If the timer fires while the layer is visible, the text area widens to the whole panel and shows
 * the waiting message centred. Hiding the layer stops the timer, and showing it again restores the
 * narrow, left-aligned empty text.
 */
#include "ui/editor/DisabledStateLayer.h"

#include "catalogue/CatalogueAssets.h"
#include "ui/onboarding/OnboardingText.h"

namespace
{
    constexpr int logoAssetId = 20;
    const juce::Rectangle<int> textBounds (13, 66, 260, 80);
}

DisabledStateLayer::DisabledStateLayer (const AssetsLoader& loader, int height)
{
    setComponentID ("disabledStateLayer");
    setSize (width, height);
    logo = CatalogueAssets::loadImage (loader, logoAssetId);

    panel.setComponentID ("disabledStatePanel");
    panel.setBounds (panelX, (height - 400) / 2, panelWidth, panelHeight);
    addAndMakeVisible (panel);

    textArea.setBounds (textBounds);
    panel.addAndMakeVisible (textArea);

    slowCheckNotice.onTimeout = [this]
    {
        // visibilityChanged also stops the timer when the layer hides; this check keeps a late
        // firing from writing into a hidden layer.
        if (! isVisible())
            return;

        // Across the panel, so that the whole sentence fits.
        textArea.setBounds (0, textBounds.getY(), panelWidth, textBounds.getHeight());
        textArea.editor.setBounds (textArea.getLocalBounds());
        textArea.editor.setJustification (juce::Justification::centredTop);
        textArea.setText ({}, {}, onboarding::waitingForServerText);
        panel.repaint();
    };
}

void DisabledStateLayer::clearText()
{
    textArea.setText ({}, {}, {});
    // Undoes the widening done on timeout, putting both the text area and its editor back at
    // textBounds.
    textArea.setBounds (textBounds);
    textArea.editor.setBounds (textArea.getLocalBounds());
    textArea.editor.setJustification (juce::Justification::left);
}

void DisabledStateLayer::setInfo (const juce::String&, const juce::String& kind)
{
    // At first the dimmed window and the logo are the message; words come only if the check
    // goes unanswered for a few seconds.
    if (kind == "StatusCheck")
    {
        textArea.setText ({}, {}, {});
        slowCheckNotice.startTimer (onboarding::slowRequestNoticeMs);
    }
}

void DisabledStateLayer::visibilityChanged()
{
    if (! isVisible())
    {
        slowCheckNotice.stopTimer();
        return;
    }

    clearText();
    panel.repaint();
    repaint();
}

void DisabledStateLayer::paint (juce::Graphics& g)
{
    // Dark grey at 0.8 alpha darkens everything below the layer while letting it show through.
    g.fillAll (juce::Colour::fromRGB (26, 26, 26).withAlpha (0.8f));

    if (logo.isValid())
        g.drawImage (logo, juce::Rectangle<float> (288.0f, 0.0f, 412.0f, 60.0f), juce::RectanglePlacement::stretchToFit);
}
