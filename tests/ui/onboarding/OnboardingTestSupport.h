#pragma once

#include "SyncTestSupport.h"
#include "TestServiceSuite.h"
#include "UiTestSupport.h"

#include "ui/onboarding/GradientBackgroundComponent.h"
#include "ui/toolkit/BoldTextEditor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace sonoveil::test
{
    /** One navigation request of a screen. */
    struct Request
    {
        juce::String user;
        View view;
        bool a, b;
    };

    /** Records a screen's navigation requests instead of a manager. */
    inline void recordNavigation (GradientBackgroundComponent& screen, std::vector<Request>& requests)
    {
        screen.navigate = [&requests] (const juce::String& user, View view, const juce::MemoryBlock&, bool a, bool b)
        {
            requests.push_back ({ user, view, a, b });
        };
    }

    /** A scratch program folder with its account store, requests sent to the test service the
        suite shares, and links recorded instead of opened. */
    class OnboardingTest : public TestServiceSuite
    {
    protected:
        int requestsTo (const juce::String& path) const { return service->getRequests (path).size(); }

        ServiceFixture fixture { *service };
        ScopedLinkRecorder links;
    };

    /** The visible text of a message. */
    inline juce::String textOf (const BoldTextEditor& box) { return box.editor.getText(); }
}
