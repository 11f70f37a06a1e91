#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class AssetsLoader;

/** Where a screen asks the onboarding manager to go. Some codes mean a different step
    depending on the screen that sends them (see OnboardingManager). */
enum class View
{
    close = 0,
    eMail = 1,
    pin = 2,
    downloadAfterSignIn = 3,
    qrCode = 4,
    downloadAfterQrCode = 5
};

/** One fixed line of text that a screen paints. */
struct TextLine
{
    /** `style` "Regular" or "Bold" picks the interface font at `fontSize`; any other style keeps
        JUCE's default font. `colour` is eight hex digits, alpha first. */
    TextLine (juce::String text, juce::Justification justification, float fontSize, const juce::String& style,
              const juce::String& colour, int x, int y, int width, int height);

    juce::String text;
    juce::Justification justification;
    juce::Font font;
    juce::Colour colour;
    int x, y, width, height;
};

/** The frame every onboarding screen shares: full width, the product logo in the top-left
    corner as a button that opens the product page, the user text the screen works on, a compact
    mode for short editors and the navigation request the manager installs. Paints nothing
    itself. Message thread only. */
class GradientBackgroundComponent : public juce::Component
{
public:
    using Navigate = std::function<void (const juce::String& user, View view, const juce::MemoryBlock& unused,
                                         bool a, bool b)>;

    GradientBackgroundComponent (const AssetsLoader& loader, int height);
    ~GradientBackgroundComponent() override;

    /** Stores the user the screen works on; screens add their own preparation. */
    virtual void setInfo (const juce::String& user);

    /** Paints the lines in order, each into its box, without ellipsis. */
    static void drawTextLines (juce::Graphics& g, const std::vector<TextLine>& lines);

    /** Makes `button` the close cross of the onboarding screens and notices: grey, lighter under
        the pointer, darker when pressed. The owner sizes, places and stacks it. */
    static void makeCloseCross (juce::ShapeButton& button);

    /** The address the logo opens. */
    static juce::String getProductPageAddress();

    juce::Image logo;
    juce::String info;
    const bool compact;
    juce::ImageButton logoButton;
    Navigate navigate;

    /** Heights below this give compact mode. */
    static constexpr int compactLimit = 685;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GradientBackgroundComponent)
};
