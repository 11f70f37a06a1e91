// Compiles the precompiled JUCE headers that the project's targets reuse.
