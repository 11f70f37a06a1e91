#include "ui/onboarding/OnboardingText.h"

#include "ui/toolkit/Fonts.h"

#include <SonoveilSettings.h>

namespace onboarding
{
juce::String getSupportAddress()
{
    // The web site's domain without its "www." host.
    auto host = juce::String (sonoveil::settings::webSite).fromFirstOccurrenceOf ("://", false, false);

    if (host.startsWith ("www."))
        host = host.substring (4);

    return "support@" + host;
}

void configureMessage (juce::TextEditor& box, int width, int height, float fontHeight, bool leftJustified, bool red)
{
    box.setSize (width, height);
    box.setReadOnly (true);
    box.setMultiLine (true, true);
    box.setCaretVisible (false);
    box.setScrollbarsShown (false);
    box.setLineSpacing (1.0f);
    box.setColour (juce::TextEditor::textColourId, red ? juce::Colour (0xffff002b) : juce::Colours::white);
    box.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    box.setColour (juce::TextEditor::highlightColourId, juce::Colours::transparentBlack);
    box.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    box.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    box.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    box.setFont (SBfonts::getPlain (fontHeight));
    box.setJustification (leftJustified ? juce::Justification::topLeft : juce::Justification::centred);
    box.setMouseCursor (juce::MouseCursor::NormalCursor);
}

void showMessage (juce::TextEditor& box, const juce::String& text)
{
    box.setText (text, true);
}

int measureTextHeight (juce::TextEditor& box)
{
    // The editor reports at least its own height; a one-pixel box gives the text's.
    const auto size = box.getBounds();
    box.setSize (size.getWidth(), 1);
    const auto height = box.getTextHeight();
    box.setBounds (size);
    return height;
}
}

namespace onboarding
{
void startWorker (juce::Thread& worker)
{
    worker.waitForThreadToExit (-1);
    worker.startThread();
}

juce::String getAllowedCharacters()
{
    return "abcdefghijklmnopqrstuvwxyz" "ABCDEFGHIJKLMNOPQRSTUVWXYZ" "0123456789" "!#$%&'*+-/=?^_`{|}~.\"(),:;<>@[\\]";
}
}
