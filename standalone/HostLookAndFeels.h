#pragma once

#include "ui/toolkit/HelveticaButtonLookAndFeel.h"

/** The standalone host's dark chrome: the main window's title bar and its buttons, the
    "OPTIONS" button, the options menu and the audio settings dialog. Message thread only; each
    owner detaches its look-and-feel from its components before destroying it. */

/** Title bar of the main window: dark bar, centred grey title, yellow minimise and red close
    shapes at the right end. */
class TitleBarLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TitleBarLookAndFeel() = default;

    void drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                     int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                     bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow& window, int titleBarX, int titleBarY,
                                        int titleBarW, int titleBarH, juce::Button* minimiseButton,
                                        juce::Button* maximiseButton, juce::Button* closeButton,
                                        bool positionTitleBarButtonsOnLeft) override;
};

/** The options menu: dark rounded background, grey items, blue highlight, thin separators. */
class OptionsMenuLookAndFeel : public juce::LookAndFeel_V4
{
public:
    OptionsMenuLookAndFeel() = default;

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area, bool isHighlighted,
                                       const juce::PopupMenu::Item& item,
                                       const juce::PopupMenu::Options& options) override;
};

/** The "OPTIONS" pill in the title bar. */
class OptionsButtonLookAndFeel : public HelveticaButtonLookAndFeel
{
public:
    OptionsButtonLookAndFeel();

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

private:
    juce::Font font;
};

/** The audio settings dialog, and every component without a look-and-feel of its own while the
    dialog exists. Its list-box and window colours are set by the dialog. */
class AudioMidiSettingsLookAndFeel : public HelveticaButtonLookAndFeel
{
public:
    AudioMidiSettingsLookAndFeel();

    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    void drawLevelMeter (juce::Graphics& g, int width, int height, float level) override;

    /** Number of lit dots of the eight-dot level meter: level x 8, halves to even. */
    static int litDotsForLevel (float level) noexcept;
};
