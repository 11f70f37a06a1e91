#pragma once

#include "catalogue/PageControl.h"
#include "catalogue/StudioInfo.h"
#include "ui/toolkit/AttachedComponent.h"
#include "ui/toolkit/ButtonLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class AssetsLoader;
class SonoveilAudioProcessor;

namespace corvex
{
    class ApiHelper;
}

/** The maker's product page, opened by the logo buttons. */
inline constexpr const char* productPageAddress = "https://www.halvern.example/sonoveil";

/** The studio picture at the top of the editor, 1000 x 480: the current studio's loudspeaker
    page on its background picture (page 0) or one of its photographs, the maker's logo, the
    page selector and "Watch Video". Bound to "room": the value picks the studio. It also moves
    the editor's two hide buttons, whose places depend on the page selector and the video button.
    Message thread only. */
class StudioBackground : public AttachedComponent,
                         public PageControl::Listener,
                         public juce::ComboBox::Listener
{
public:
    StudioBackground (SonoveilAudioProcessor& processor, int studioHeight, juce::TextButton& hideControls,
                      juce::TextButton& hideStudio);
    ~StudioBackground() override;

    /** Selects the studio of the room value; a value past the catalogue's range is ignored.
        A change of studio returns the picture to page 0. */
    void setNormalizedValue (float value, bool notify) override;
    float getNormalizedValue() override { return value; }

    void pageChanged (PageControl* control, int page) override;

    /** Marks the loudspeakers the chosen layout lacks on the loudspeaker page. */
    void comboBoxChanged (juce::ComboBox* box) override;

    /** Shows "Watch Video" exactly when the service has a link for the current studio, and sets
        the hide buttons' places for it. */
    void enableOrDisableVideoButton();

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** The current studio's description image index on a photograph page, else 0. */
    int getDescriptionImageIndex() const noexcept { return currentPage > 0 ? currentPage - 1 : 0; }

    SonoveilAudioProcessor& processor;
    juce::TextButton& hideControlsButton;
    juce::TextButton& hideStudioButton;
    int hideControlsX = 364;
    int hideStudioX = 284;
    juce::Image logo;
    juce::ImageButton logoButton { "HalvernixLogoButton" };
    std::vector<StudioInfo*> studios;
    StudioInfo* currentStudio = nullptr;
    float value = -1.0f;
    float maximumRoomValue = 0.0f;
    PageControl pageControl;
    int currentPage = 0;
    CatalogueAssets::LazyImage loudspeakerBackground;   // behind the loudspeaker page
    BlueButtonLookAndFeel buttonLook { 11.5f, 10.0f };
    juce::TextButton watchVideoButton { "Watch Video" };
    corvex::ApiHelper& apiHelper;
    std::function<void()> onClick;
    juce::ComboBox* layoutComboBox = nullptr;

private:
    /** The first speaker page of a studio, or null. */
    static SurroundSpeakerInfo* speakerPageOf (StudioInfo* studio);

    /** Frees the decoded photographs of `studio` more than one page away from `shownPage`
        (all of them for `noPage`). */
    static void releasePhotographs (StudioInfo* studio, int shownPage);
    static constexpr int noPage = -1000;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StudioBackground)
};

/** The 102-pixel strip with the maker's logo shown in place of the studio picture while the
    studio is hidden. Message thread only. */
class StudioBanner : public juce::Component
{
public:
    explicit StudioBanner (const AssetsLoader& loader);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    juce::Image logo;
    juce::ImageButton logoButton { "HalvernixLogoButton" };
    std::function<void()> onClick;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StudioBanner)
};
