#pragma once

#include "catalogue/HeadsetBrand.h"
#include "catalogue/HeadsetInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

class AssetsLoader;

/** One brand of the headphone list: a 50-pixel header (logo, name, chevron, promotion) above the
    brand's rows, which it shows only while expanded. The rows are its children but not its
    own; the list re-parents them whenever it rebuilds its groups. Message thread. */
class HeadsetInfoGroup : public juce::Component
{
public:
    enum MouseState : int
    {
        hoveringHeader = 0,
        pressedHeader = 1,
        notHovering = 2
    };

    static constexpr int headerHeight = 50;
    static constexpr int rowStep = 94;   // a 92-pixel row and a 2-pixel gap

    /** Takes, in their order, the candidate rows whose brand is the brand's name (exactly). A
        promotion text that is empty or "void" shows no promotion. */
    HeadsetInfoGroup (const AssetsLoader& loader, const HeadsetBrand& brand,
                      const std::vector<HeadsetInfo*>& candidateRows, const std::string& promotion);
    ~HeadsetInfoGroup() override;

    /** Expands (full height, rows shown) or collapses (header only, rows hidden). */
    void setExpanded (bool shouldBeExpanded);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    juce::Image brandLogo;
    juce::Path chevron;
    bool expanded = false;
    bool holdsSelection = false;             // the selected row is one of this group's
    juce::String brandName;
    int fullHeight = headerHeight;           // the header and every row
    bool hasPromotion = false;
    juce::String promotionText;
    std::vector<HeadsetInfo*> rows;          // not owned
    int mouseState = notHovering;
    juce::ScrollBar* scrollBar = nullptr;    // the list's vertical scroll bar, not owned
    std::function<void (HeadsetInfoGroup*)> onClick;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetInfoGroup)
};
