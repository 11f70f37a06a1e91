#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class SonoveilAudioProcessor;

/** The seam through which the processor builds its editor without knowing the interface: the
    plug-in entry registers the product's editor here, and with none registered the processor
    shows JUCE's generic editor. Register on the message thread before the first editor is
    asked for; reading is safe on any thread. */
namespace sonoveil
{
using EditorFactory = juce::AudioProcessorEditor* (*) (SonoveilAudioProcessor&);

/** Replaces the registered factory; null removes it. */
void registerEditorFactory (EditorFactory factory) noexcept;

/** The registered factory, or null. */
EditorFactory getEditorFactory() noexcept;
} // namespace sonoveil
