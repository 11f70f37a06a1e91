/*
 * Implements the pill-shaped page selector and its buttons. The control creates two text buttons
 * laid out from x = 83, then five numbered buttons at fixed positions, and points every button's
 * click at selectPage. selectPage sets every button's state and then tells the listeners.
 * setNumButtons shows a leading run of the buttons and resizes the control from nextX, the right
 * edge of the text buttons.
 */
#include "catalogue/PageControl.h"

namespace
{
    constexpr int buttonHeight = 15;
    constexpr int controlHeight = 23;
    constexpr int textPadding = 12;
}

// Only button 0 starts chosen; the owner sets the position.
PageButton::PageButton (int index, const juce::String& buttonText, int width, const juce::Font& labelFont)
    : text (buttonText), state (index == 0 ? chosen : normal), font (labelFont)
{
    setSize (width, buttonHeight);
}

// The unnamed bool only picks this overload. Index 2 gives "1" at x = 172, and index 6 gives "5"
// at x = 252. These positions are absolute and do not depend on the text buttons' widths.
PageButton::PageButton (int index, bool, const juce::Font& labelFont)
    : text (juce::String (index - 1)), state (normal), font (labelFont)
{
    setBounds (20 * index + 132, 4, 20, buttonHeight);
}

// Repaints even when the state is unchanged.
void PageButton::setState (int newState)
{
    state = newState;
    repaint();
}

void PageButton::mouseEnter (const juce::MouseEvent&)
{
    if (state != chosen)
        setState (underMouse);
}

void PageButton::mouseExit (const juce::MouseEvent&)
{
    if (state != chosen)
        setState (normal);
}

void PageButton::mouseDown (const juce::MouseEvent&)
{
    if (state != chosen)
        setState (pressed);
}

// Choosing here covers a button with no onClick. With one, selectPage resets every button and
// leaves this one chosen again.
void PageButton::mouseUp (const juce::MouseEvent&)
{
    if (state == chosen)
        return;

    setState (chosen);

    if (onClick)
        onClick();
}

void PageButton::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    // A 13-pixel pill inset by one pixel inside the 15-pixel button; a radius of 7.5 rounds its
    // ends fully.
    const juce::Rectangle<float> pill { 1.0f, 1.0f, w - 2.0f, 13.0f };

    g.setColour (state == chosen                              ? juce::Colour (0xff006fff)
                 : state == underMouse || state == pressed    ? juce::Colour::fromRGB (154, 154, 155).withAlpha (0.5f)
                                                              : juce::Colours::black);
    g.fillRoundedRectangle (pill, 7.5f);

    // Only pressed and hovered buttons get a visible outline; the grey equals the hover fill's RGB
    // at full opacity.
    g.setColour (state == pressed ? juce::Colours::white : state == underMouse ? juce::Colour (0xff9a9a9b) : juce::Colours::transparentBlack);
    g.drawRoundedRectangle (pill, 7.5f, 1.0f);

    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (text, 0, 0, getWidth(), buttonHeight, juce::Justification::centred);
}

//==================================================================================================
PageControl::PageControl (int height, bool, const juce::Font& labelFont)
    : studioHeight (height), font (labelFont)
{
    setTopLeftPosition (453, studioHeight - 36);

    // Each text button is its label's width plus 12. If the labels measured 40 and 30, the buttons
    // would sit at x = 83 and x = 123, and nextX would end at 153.
    for (int j = 0; j < 2; ++j)
    {
        const auto width = font.getStringWidth (names[j]) + textPadding;
        buttons.push_back (std::make_unique<PageButton> (j, names[j], width, font));
        buttons.back()->setTopLeftPosition (nextX, 4);
        addAndMakeVisible (*buttons.back());
        nextX += width;
    }

    // addChildComponent adds the buttons hidden; only the next line makes some of them visible.
    for (int j = 2; j < maxButtons; ++j)
    {
        buttons.push_back (std::make_unique<PageButton> (j, true, font));
        addChildComponent (*buttons.back());
        buttons.back()->setVisible (j == 3 || j == 4);
    }

    // j is captured by value, so each button selects its own index; the buttons are owned by this
    // control, so the captured this cannot outlive them.
    for (int j = 0; j < maxButtons; ++j)
        buttons[(size_t) j]->onClick = [this, j] { selectPage (j); };

    setSize (nextX + 4, controlHeight);
}

// Detaches the buttons before the vector's unique_ptrs delete them after this body.
PageControl::~PageControl()
{
    removeAllChildren();
}

// A null listener is ignored, and the set keeps each listener only once.
void PageControl::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.insert (listener);
}

void PageControl::removeListener (Listener* listener)
{
    listeners.erase (listener);
}

// buttonCount starts at maxButtons, so a first call with pages == 6 returns early and changes
// nothing.
void PageControl::setNumButtons (int pages)
{
    const auto count = pages + 1;

    if (count == buttonCount)
        return;

    buttonCount = count;

    // The buttons are shown by index from 0. For example, pages = 3 gives count = 4, which shows
    // "Surround", "Studio", "1" and "2".
    for (int j = 0; j < maxButtons; ++j)
        buttons[(size_t) j]->setVisible (j < count);

    // Below three buttons no width is added; count = 4 gives a width of nextX + 44.
    setSize (nextX + (count < 3 ? 0 : 20 * count - 40) + 4, controlHeight);
}

// The page number is the button index. An out-of-range page leaves every button normal but is
// still reported.
void PageControl::selectPage (int page)
{
    for (int j = 0; j < maxButtons; ++j)
        buttons[(size_t) j]->setState (j == page ? PageButton::chosen : PageButton::normal);

    notifyPageChanged (page);
}

void PageControl::notifyPageChanged (int page)
{
    // A listener may remove itself while it is told; iterate over a copy.
    const auto current = listeners;

    // The membership check skips a listener that an earlier listener removed during this pass.
    // Listeners added during the pass are not told this time.
    for (auto* listener : current)
        if (listeners.count (listener) != 0)
            listener->pageChanged (this, page);
}

void PageControl::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();

    g.setColour (juce::Colour (0xff404040));
    // Outer pill: the full width, with a radius of half the 23-pixel height. The black inner pill
    // below holds the buttons from x = 81 to two pixels short of the right edge.
    g.fillRoundedRectangle (0.0f, 0.0f, w, (float) controlHeight, 11.5f);

    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (81.0f, 2.0f, w - 83.0f, 19.0f, 9.5f);

    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText ("View Selector", 10, 0, 71, controlHeight, juce::Justification::centred);
}
