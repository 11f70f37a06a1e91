#pragma once

#include "catalogue/HeadsetInfo.h"
#include "ui/toolkit/ButtonLookAndFeels.h"
#include "ui/toolkit/HrefTextEditor.h"
#include "ui/toolkit/PathButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

class AssetsLoader;

/** What a headphone row shows: picture, name, the description with its links, the promotion
    button and the shopping link. Installed on a row for as long as it lives; the row draws
    through it and the widgets are the row's children meanwhile. Links open only through the
    platform's link opener. Message thread. */
class HeadsetRowView : public HeadsetInfo::View
{
public:
    HeadsetRowView (HeadsetInfo& row, const AssetsLoader& loader);
    ~HeadsetRowView() override;

    void paintRow (juce::Graphics& g, HeadsetInfo& row) override;
    void recordChanged (HeadsetInfo& row, bool descriptionChanged) override;

    /** The promotion and the link react: the list shows a promotion and gives a link. */
    bool isClickable() const;

    HeadsetInfo& row;
    HrefTextEditor descriptionBox { 11.0f, 1.0f, 0.73f };
    PromoButtonLookAndFeel promotionLook;
    juce::TextButton promotionButton;
    PathButton linkButton;

private:
    void openLink() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetRowView)
};
