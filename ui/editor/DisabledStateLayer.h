#pragma once

#include "ui/toolkit/BoldTextEditor.h"
#include "ui/toolkit/OneShotTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

class AssetsLoader;

/** The waiting layer: dims the whole window over everything below it (the user menu lies above
    it) and shows the logo while the editor waits for a status-check result. It takes every click
    over its area. Its owner makes it visible and then calls `setInfo`; becoming visible clears
    its text. A wait that lasts longer than a few seconds is said in words, so that a silent
    service does not leave the window dimmed without a reason. Message thread only. */
class DisabledStateLayer : public juce::Component
{
public:
    static constexpr int width = 1000;
    static constexpr int panelX = 285, panelWidth = 430, panelHeight = 300;

    DisabledStateLayer (const AssetsLoader& loader, int height);

    /** "StatusCheck", the one kind in use, leaves the text empty whatever `text` says, until the
        layer has been showing for `onboarding::slowRequestNoticeMs`: then it says that the
        window waits for the server. */
    void setInfo (const juce::String& text, const juce::String& kind);

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;

    /** The panel in the middle, which holds the text and draws nothing itself. */
    class InternalComponent : public juce::Component
    {
    };

    juce::Image logo;
    BoldTextEditor textArea { 260, 80, 18.0f, true, true, false, false };
    InternalComponent panel;

private:
    void clearText();

    OneShotTimer slowCheckNotice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisabledStateLayer)
};
