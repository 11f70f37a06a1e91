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

juce::String serviceErrorText (int status, const juce::String& execId)
{
    const auto support = getSupportAddress();

    switch (status)
    {
        case 400: return "Invalid request. Please contact support at " + support + ". Your support ID is : " + execId;
        case 401: return "User authentication error. Please contact support at " + support + ". \nYour support ID is : " + execId;
        case 403: return "Unauthorized product. Please contact support at " + support + ". Your support ID is : " + execId;
        case 500: return "Internal server error. Please contact support at " + support + ". Your support ID is : " + execId;
        default:  return {};
    }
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
