/*
 * Tests PathButton, which loads a path by id through an AssetsLoader and fills it in normalColour
 * or pressedColour. SquarePathLoader points the loader's asset lookup at squarePathAsset, which
 * serves one serialized 10 by 10 square and counts every call in lookups. Tests can therefore
 * check both the drawn pixels and how often the library was asked.
 */
#include "ui/toolkit/PathButton.h"

#include "storage/AssetsLoader.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

using sonoveil::test::near;
using sonoveil::test::probe;

namespace
{
    // The only id that squarePathAsset answers with data.
    constexpr int storedPathId = 129;
    // Calls made to squarePathAsset. The missing-asset test resets it before each case.
    int lookups = 0;

    /** Stands in for the asset library's image entry point: id 129 is a square path, every other
        id is missing. */
    const void* squarePathAsset (int imageAssetId, int* numBytes)
    {
        // Counted before the id check, so a request for an unknown id is counted too.
        ++lookups;

        // Serialized once, on the first call, and kept for the rest of the program, so the pointer
        // returned below stays valid.
        static const auto stored = []
        {
            juce::Path square;
            square.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
            juce::MemoryOutputStream out;
            square.writePathToStream (out);
            return out.getMemoryBlock();
        }();

        // An unknown id returns nullptr and leaves numBytes unwritten.
        if (imageAssetId != storedPathId)
            return nullptr;

        *numBytes = (int) stored.getSize();
        return stored.getData();
    }

    struct SquarePathLoader : public AssetsLoader
    {
        // Only the lookup function pointer is replaced. The base loader is given a directory path
        // that does not exist.
        SquarePathLoader() : AssetsLoader ("/nonexistent/") { getExternalAssetWithSize = &squarePathAsset; }
    };

    // True only when every pixel of a 1x snapshot has zero alpha.
    bool drawsNothing (juce::Component& c)
    {
        const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;
        return true;
    }
}

// Sets both colours, then puts the button in each state and reads where the square should and
// should not be filled.
TEST (PathButton, FillsItsStoredPathCentredInTheColourOfItsState)
{
    SquarePathLoader loader;
    // Two distinct opaque colours, so a read shows which one was used.
    const auto normalInk = juce::Colour (0xff336699), pressedInk = juce::Colour (0xffcc8800);

    enum class State { normal, over, down, disabled };
    struct Case { const char* name; State state; juce::Colour expected; };
    const Case cases[] = {
        { "normal", State::normal, normalInk },
        { "hover changes nothing", State::over, normalInk },
        { "pressed", State::down, pressedInk },
        { "disabled", State::disabled, juce::Colours::darkgrey },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The 20 by 18 size given to the constructor is checked by getBounds at the origin, and
        // the button has no text.
        PathButton button (loader, storedPathId, 20, 18);
        button.normalColour = normalInk;
        button.pressedColour = pressedInk;
        EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (0, 0, 20, 18));
        EXPECT_EQ (button.getButtonText(), juce::String());

        if (c.state == State::disabled)
            button.setEnabled (false);
        else
            button.setState (c.state == State::over ? juce::Button::buttonOver
                             : c.state == State::down ? juce::Button::buttonDown
                                                      : juce::Button::buttonNormal);

        // The square keeps its proportions: 18 x 18, centred, so a pixel-wide margin each side.
        EXPECT_TRUE (near (probe (button, 10.0f, 9.0f), c.expected)) << probe (button, 10.0f, 9.0f).toString();
        // (1.5, 0.5) is just inside the square's top-left corner, which runs from x 1 to 19.
        EXPECT_TRUE (near (probe (button, 1.5f, 0.5f), c.expected));
        // x 0.5 and 19.5 fall in the one-pixel margins on either side.
        EXPECT_EQ (probe (button, 0.5f, 9.0f).getAlpha(), 0);
        EXPECT_EQ (probe (button, 19.5f, 9.0f).getAlpha(), 0);
    }

    // Both colours start transparent: nothing shows until the owner sets them.
    PathButton unset (loader, storedPathId, 20, 18);
    // An unset button draws nothing, because both of its colours start transparent.
    EXPECT_TRUE (drawsNothing (unset));
}

// When no path can be loaded, the path stays empty and the button draws nothing, whether normal or
// pressed.
TEST (PathButton, AMissingAssetDrawsNothing)
{
    SquarePathLoader withLibrary;
    AssetsLoader withoutLibrary ("/nonexistent/");

    // lookups is the number of calls to squarePathAsset expected while the button is constructed.
    struct Case { const char* name; const AssetsLoader& loader; int id; int lookups; };
    // An unknown id asks the library once. A plain loader never reaches squarePathAsset, and ids 0
    // and -129 are not looked up at all.
    const Case cases[] = {
        { "an id the library does not hold", withLibrary, 5, 1 },
        { "no asset library", withoutLibrary, storedPathId, 0 },
        { "no id: nothing is asked for", withLibrary, 0, 0 },
        { "a negative id", withLibrary, -129, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Reset per case, so each count covers only that construction.
        lookups = 0;
        PathButton button (c.loader, c.id, 20, 18);
        // Opaque colours, so anything drawn would show in the snapshots.
        button.normalColour = juce::Colours::white;
        button.pressedColour = juce::Colours::white;

        EXPECT_EQ (lookups, c.lookups);
        EXPECT_TRUE (button.getPath().isEmpty());
        EXPECT_TRUE (drawsNothing (button));
        // Pressed as well, since pressing switches to the other colour.
        button.setState (juce::Button::buttonDown);
        EXPECT_TRUE (drawsNothing (button));
    }
}
