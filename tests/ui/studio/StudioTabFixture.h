#pragma once

#include "engine/SonoveilAudioProcessor.h"
#include "engine/SonoveilParameters.h"
#include "ui/studio/StudioMenu.h"
#include "ui/toolkit/ComboBoxAttachment.h"

#include "UiTestSupport.h"

#include <TestFolders.h>

#include <gtest/gtest.h>

#include <memory>

namespace sonoveil::test
{
    /** Makes the next processor a standalone application's (the flag is read at construction). */
    struct ScopedWrapperType
    {
        explicit ScopedWrapperType (bool standalone)
        {
            if (standalone)
                juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        }

        ~ScopedWrapperType() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }
    };

    /** A processor in a scratch program folder and its control strip, with "surroundLayout"
        bound to the layout box as the editor binds it. */
    struct StudioTabFixture
    {
        /** With `withAssetLibrary` the built asset library is in the program folder before the
            processor is made, so that it renders rooms and responses (without it, what plays
            before the first loads land falls silent once they have). */
        explicit StudioTabFixture (bool standalone = false, bool withAssetLibrary = false)
            : wrapper (standalone),
              assetLibraryInstalled (withAssetLibrary && installAssetLibrary (juce::File (SONOVEIL_ASSET_LIBRARY_FILE)))
        {
            layoutAttachment = std::make_unique<ComboBoxAttachment> (*processor->parameters.getParameter ("surroundLayout"),
                                                                     strip->mainTab.layoutComboBox);
            strip->studioList.setNormalizedValue (0.0f, false);
            strip->mainTab.setStudioIndex (0);
            pumpMessages (20);
        }

        ~StudioTabFixture()
        {
            layoutAttachment.reset();
            strip.reset();
            processor.reset();
        }

        /** Gives the processor this input bus (stereo output) as a host does, through a change
            of bus when it already has it, and lets the interface follow. */
        void setInput (const juce::AudioChannelSet& input)
        {
            const auto apply = [this] (const juce::AudioChannelSet& set)
            {
                juce::AudioProcessor::BusesLayout layout;
                layout.inputBuses.add (set);
                layout.outputBuses.add (juce::AudioChannelSet::stereo());
                ASSERT_TRUE (processor->setBusesLayout (layout));
                pumpMessages (30);
            };

            if (processor->getChannelLayoutOfBus (true, 0) == input)
                apply (input == juce::AudioChannelSet::stereo() ? juce::AudioChannelSet::create5point1()
                                                                : juce::AudioChannelSet::stereo());

            apply (input);
        }

        /** Chooses a layout as a user does (the box's listeners hear of it later). */
        void selectLayout (int item)
        {
            strip->mainTab.layoutComboBox.setSelectedItemIndex (item, juce::sendNotificationAsync);
            pumpMessages (30);
        }

        float plain (const juce::String& id) { return processor->parameters.getRawParameterValue (id)->load(); }
        int layout() { return roundParameterToInt (plain ("surroundLayout")); }
        bool soloParameter (int slot) { return plain (paramIds::channelSolo (slot + 1)) > 0.5f; }
        bool muteParameter (int slot) { return plain (paramIds::channelMute (slot + 1)) > 0.5f; }

        ScopedWrapperType wrapper;
        ScopedProgramFolder folder;
        bool assetLibraryInstalled = false;
        std::unique_ptr<SonoveilAudioProcessor> processor = std::make_unique<SonoveilAudioProcessor> (16);
        PageControl pageControl { 480, true, juce::Font (10.0f) };
        std::unique_ptr<StudioMenu> strip = std::make_unique<StudioMenu> (*processor, processor->renderer.assetsLoader,
                                                                          processor->studios, pageControl);
        std::unique_ptr<ComboBoxAttachment> layoutAttachment;
    };

    /** A mouse event on `component` at (x, y) of its own coordinates. */
    inline juce::MouseEvent mouseAt (juce::Component& component, float x, float y,
                                     juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        const juce::Point<float> at { x, y };
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &component, &component, now, at, now, 1, false };
    }
}
