#include "ui/toolkit/DismissButton.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

using sonoveil::test::near;
using sonoveil::test::probe;

TEST (DismissButton, DrawsACrossThatDarkensUnderThePointerAndWhenPressed)
{
    const auto colour = juce::Colours::black.withAlpha (0.4f);

    struct Case { const char* name; juce::Button::ButtonState state; float alpha; };
    const Case cases[] = {
        { "normal", juce::Button::buttonNormal, 0.4f },
        { "over", juce::Button::buttonOver, 0.8f },
        { "down", juce::Button::buttonDown, 0.65f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DismissButton cross (20, colour);
        EXPECT_EQ (cross.getBounds(), juce::Rectangle<int> (0, 0, 20, 20));
        EXPECT_TRUE (cross.isAlwaysOnTop());

        cross.setState (c.state);
        const auto ink = juce::Colours::black.withAlpha (c.alpha);

        // Where the bars cross, and the middle of one bar on its way to a corner.
        EXPECT_TRUE (near (probe (cross, 10.0f, 10.0f), ink)) << probe (cross, 10.0f, 10.0f).toString();
        EXPECT_TRUE (near (probe (cross, 6.0f, 6.0f), ink)) << probe (cross, 6.0f, 6.0f).toString();

        // Between two arms, at the middle of each side, nothing is drawn.
        for (const auto p : { juce::Point<float> (10.0f, 2.5f), { 10.0f, 17.5f }, { 2.5f, 10.0f }, { 17.5f, 10.0f } })
            EXPECT_EQ (probe (cross, p.x, p.y).getAlpha(), 0) << p.toString();
    }

    // The outline spans a 141.8-unit square, so the cross is as wide as it is high.
    const auto shape = DismissButton::makeCross().getBounds();
    EXPECT_NEAR (shape.getWidth(), 141.8f, 0.01f);
    EXPECT_NEAR (shape.getHeight(), 141.8f, 0.01f);
}
