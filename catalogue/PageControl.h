#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

/** One button of the page selector: "Surround", "Studio" or a photograph's number. Message
    thread only. */
class PageButton : public juce::Component
{
public:
    enum State : int
    {
        chosen = 0,
        underMouse = 1,
        pressed = 2,
        normal = 3
    };

    /** A text button, `width` x 15; chosen at start when it is button 0. */
    PageButton (int index, const juce::String& text, int width, const juce::Font& labelFont);

    /** Number button `index`: text index - 1, 20 x 15 at (20 * index + 132, 4). */
    PageButton (int index, bool numbered, const juce::Font& labelFont);

    /** A chosen button ignores the mouse; a release chooses it and runs `onClick`. */
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    void setState (int newState);

    juce::String text;
    int state = normal;
    std::function<void()> onClick;

private:
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageButton)
};

/** The studio picture's pill-shaped page selector ("View Selector"): "Surround" (the loudspeaker
    page), "Studio" and the numbers of the further photographs. The catalogue's loudspeaker pages
    listen to it, so it sits beside them below the engine; the studio picture area builds it,
    handing in the label font of the interface, and places it. Message thread only. */
class PageControl : public juce::Component
{
public:
    /** Told which page the selector now shows. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void pageChanged (PageControl* control, int page) = 0;
    };

    static constexpr int maxButtons = 7;

    /** Seven buttons ("Surround", "Studio", "1" to "5"; "2" and "3" visible), top-left at
        (453, studioHeight - 36). `labelFont` is Arial Regular 10 of the interface. */
    PageControl (int studioHeight, bool withButtons, const juce::Font& labelFont);
    ~PageControl() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Shows buttons for the loudspeaker page and `pages` photographs and resizes. */
    void setNumButtons (int pages);

    /** What a button's click does: chooses page `page` and tells every listener. */
    void selectPage (int page);

    /** Tells every listener, in set order, that `page` is shown. */
    void notifyPageChanged (int page);

    void paint (juce::Graphics&) override;

    std::vector<std::unique_ptr<PageButton>> buttons;
    int buttonCount = maxButtons;
    const int studioHeight;
    int nextX = 83;
    juce::StringArray names { "Surround", "Studio" };

    /** Listeners insert and remove themselves; not owned. */
    std::set<Listener*> listeners;

private:
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageControl)
};
