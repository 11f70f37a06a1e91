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

    // An error page of the server itself (or a proxy) carries no request id to quote.
    const auto id = [&] (const char* separator) { return execId.isNotEmpty() ? separator + execId : juce::String(); };

    switch (status)
    {
        case 400: return "Invalid request. Please contact support at " + support + id (". Your support ID is : ");
        case 401: return "User authentication error. Please contact support at " + support + id (". \nYour support ID is : ");
        case 403: return "Unauthorized product. Please contact support at " + support + id (". Your support ID is : ");
        case 500: return "Internal server error. Please contact support at " + support + id (". Your support ID is : ");
        default:  break;
    }

    if (status > 500)
        return "Server error (" + juce::String (status) + "). Please contact support at " + support + id (". Your support ID is : ");

    if (status >= 400)
        return "The service refused the request (" + juce::String (status) + "). Please contact support at " + support
             + id (". Your support ID is : ");

    return {};
}

juce::String refusalText (int status, const juce::String& execId, const juce::String& serviceMessage)
{
    // A server's fault reads as one, with the support id, whatever words came with it.
    if (status >= 500 || serviceMessage.isEmpty())
        return serviceErrorText (status, execId);

    return serviceMessage;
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
}
