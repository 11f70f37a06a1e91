#include "ui/onboarding/OnboardingText.h"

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

void showMessage (BoldTextEditor& box, const juce::String& text)
{
    box.setText (text, {}, {});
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

void startWorker (juce::Thread& worker)
{
    worker.waitForThreadToExit (-1);
    worker.startThread();
}
}
