#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace sonoveil
{
    /** Keeps something that costs while it exists (a tooltip window polls the pointer several
        times a second) only while `owner` is on screen: made when it starts showing, destroyed
        when it or its window is hidden or minimised. Watches the owner and its
        top-level component, whose visibility and minimising JUCE reports to listeners, so no
        timer is needed to notice. Message thread. */
    template <typename Thing>
    class WhileShowing : private juce::ComponentListener
    {
    public:
        WhileShowing (juce::Component& ownerToWatch, std::function<std::unique_ptr<Thing>()> makeThing)
            : owner (ownerToWatch), make (std::move (makeThing))
        {
            owner.addComponentListener (this);
            update();
        }

        ~WhileShowing() override
        {
            watchTopLevel (nullptr);
            owner.removeComponentListener (this);
        }

        /** The thing while the owner shows, else null. */
        Thing* get() const noexcept { return thing.get(); }

    private:
        void update()
        {
            watchTopLevel (owner.getTopLevelComponent());

            if (! owner.isShowing())
                thing.reset();
            else if (thing == nullptr)
                thing = make();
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
        std::function<std::unique_ptr<Thing>()> make;
        juce::Component::SafePointer<juce::Component> topLevel;
        std::unique_ptr<Thing> thing;
    };
}
