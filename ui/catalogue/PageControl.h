#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

/** The studio picture's page selector. The catalogue's loudspeaker pages listen to it, so it
    sits beside them below the engine; the studio picture area builds and places it. Message
    thread only. */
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

    PageControl() = default;
    ~PageControl() override = default;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Tells every listener, in set order, that `page` is shown. */
    void notifyPageChanged (int page);

    /** Listeners insert and remove themselves; not owned. */
    std::set<Listener*> listeners;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageControl)
};
