#pragma once

#include "ui/toolkit/BoldTextEditor.h"
#include "ui/toolkit/ButtonLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The update notice: dims the window and shows a small panel with a title, an optional message
    and the buttons that fit the kind of notice. It decides nothing: the owner makes it visible,
    then fills it with `setInfo`, and installs the buttons' handlers. Becoming visible clears it.
    Message thread only. */
class UpdatesInfoLayer : public juce::Component
{
public:
    explicit UpdatesInfoLayer (int height);
    ~UpdatesInfoLayer() override;

    /** Shows the title (and, for "SoftwareUpdate" and "Both", the message) and lays the panel
        out for the kind: "SoftwareUpdate", "HRTFUpdate", "Both", "RemoveUser",
        "ForceHRTFDownload" or "StatusCheckForUpdate"; another kind changes only the title. */
    void setInfo (const juce::String& title, const juce::String& kind, const juce::String& message);

    void paint (juce::Graphics&) override;
    void visibilityChanged() override;

    /** The panel in the middle of the layer, 400 wide. */
    class InternalComponent : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
        int panelHeight = 215;
    };

    BlueButtonOBLookAndFeel blueLook;
    GrayButtonOBLookAndFeel greyLook;
    juce::TextButton updateProfileButton { "Update Profile" };
    juce::TextButton updateSoftwareButton { "Update Software" };
    juce::TextButton okButton { "OK" };
    juce::TextButton doNotRemindButton { "Do Not Remind Me" };
    BoldTextEditor title { 390, 50, 18.0f, true, false, false, false };
    BoldTextEditor message { 320, 100, 15.0f, true, false, false, false };
    juce::ShapeButton closeButton { {}, {}, {}, {} };
    int panelHeight = 215;
    const int layerHeight;
    InternalComponent panel;
    juce::String titleText;
    juce::String kind;

    static constexpr int panelWidth = 400;

private:
    void placePanel();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdatesInfoLayer)
};

/** The blocking "Software Update Required" notice with its one "Update" button; it has no close
    button and stays until its owner hides it. Message thread only. */
class ForceSoftwareUpdateLayer : public juce::Component
{
public:
    explicit ForceSoftwareUpdateLayer (int height);
    ~ForceSoftwareUpdateLayer() override;

    void paint (juce::Graphics&) override;

    class InternalComponent : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
    };

    BlueButtonOBLookAndFeel blueLook;
    juce::TextButton updateButton { "Update" };
    InternalComponent panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ForceSoftwareUpdateLayer)
};
