#pragma once

#include "ui/toolkit/HyperlinkTextEditor.h"

/** A hyperlink text whose links are given as anchors, "<a href='" URL "'>" link text "</a>":
    only the link texts show, underlined, and a click on one opens its URL. Anchors that are not
    closed stay as plain text. Message thread. */
class HrefTextEditor : public HyperlinkTextEditor
{
public:
    using HyperlinkTextEditor::HyperlinkTextEditor;

    /** Shows the text without its markup. Unlike the base, the view stays on the last link. */
    void setTextWithHyperlinks (const juce::String& text) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HrefTextEditor)
};
