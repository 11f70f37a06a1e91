#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace sonoveil
{
    /** Tells when `owner` starts or stops being on screen: when it or its window is hidden or
        shown, minimised or restored, or it moves into another window. Watches the owner and its
        top-level component, whose visibility and minimising JUCE reports to listeners, so no
        timer is needed to notice. `changed` gets the new state, only when it changes.
        Message thread. */
    class ShowingWatcher : private juce::ComponentListener
    {
    public:
        ShowingWatcher (juce::Component& ownerToWatch, std::function<void (bool showing)> changedCallback)
            : owner (ownerToWatch), changed (std::move (changedCallback))
        {
            owner.addComponentListener (this);
            watchTopLevel (owner.getTopLevelComponent());
            showing = owner.isShowing();
        }

        ~ShowingWatcher() override
        {
            watchTopLevel (nullptr);
            owner.removeComponentListener (this);
        }

        bool isShowing() const noexcept { return showing; }

    private:
        void update()
        {
            watchTopLevel (owner.getTopLevelComponent());

            if (const auto now = owner.isShowing(); now != showing)
            {
                showing = now;

                if (changed)
                    changed (now);
            }
        }

        void watchTopLevel (juce::Component* top)
        {
            if (top == &owner)
                top = nullptr;   // the owner itself is watched already

            if (topLevel.getComponent() == top)
                return;

            if (auto* old = topLevel.getComponent())
                old->removeComponentListener (this);

            topLevel = top;

            if (top != nullptr)
                top->addComponentListener (this);
        }

        void componentVisibilityChanged (juce::Component&) override      { update(); }
        void componentParentHierarchyChanged (juce::Component&) override { update(); }

        void componentBeingDeleted (juce::Component& component) override
        {
            if (&component == topLevel.getComponent())
                watchTopLevel (nullptr);
        }

        juce::Component& owner;
        std::function<void (bool)> changed;
        juce::Component::SafePointer<juce::Component> topLevel;
        bool showing = false;
    };

    /** Keeps something that costs while it exists (a tooltip window polls the pointer several
        times a second) only while `owner` is on screen: made when it starts showing, destroyed
        when it or its window is hidden or minimised. Message thread. */
    template <typename Thing>
    class WhileShowing
    {
    public:
        WhileShowing (juce::Component& ownerToWatch, std::function<std::unique_ptr<Thing>()> makeThing)
            : make (std::move (makeThing))
        {
            watcher = std::make_unique<ShowingWatcher> (ownerToWatch, [this] (bool showing) { update (showing); });
            update (watcher->isShowing());
        }

        /** The thing while the owner shows, else null. */
        Thing* get() const noexcept { return thing.get(); }

    private:
        void update (bool showing)
        {
            if (! showing)
                thing.reset();
            else if (thing == nullptr)
                thing = make();
        }

        std::function<std::unique_ptr<Thing>()> make;
        std::unique_ptr<Thing> thing;
        std::unique_ptr<ShowingWatcher> watcher;   // last: gone first, so it calls nothing half destroyed
    };
}
