/*
 * Tests the font resolver and what is built on it: the resolved family must be installed and
 * actually loaded, bold must measure wider than regular, the button looks and feels must give
 * fixed label fonts, configureLabel must style labels by their height, and valueVerification must
 * accept only plain signed decimals. A last test scans the product sources for any file other than
 * the resolver that names a family or builds a font from a string literal.
 */
#include "ui/toolkit/ButtonComponentCommonLookAndFeel.h"
#include "ui/toolkit/ButtonLookAndFeels.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/ToggleLookAndFeels.h"
#include "ui/toolkit/platform/FontResolver.h"

#include <TestFolders.h>

#include <gtest/gtest.h>

#include <regex>

using sonoveil::platform::getInterfaceTypefaceName;

TEST (FontResolver, PicksAnInstalledFamilyPreferringArialThenLiberationSans)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    const auto family = getInterfaceTypefaceName();

    // Whatever is chosen must be one of the installed families.
    EXPECT_TRUE (installed.contains (family)) << family;

    // Preference order: the first family is required whenever it is installed, the second only
    // when the first is missing; with neither installed only the check above applies.
    if (installed.contains ("Arial"))
    {
        EXPECT_EQ (family, "Arial");
    }
    else if (installed.contains ("Liberation Sans"))
    {
        EXPECT_EQ (family, "Liberation Sans");
    }

    // JUCE really loads that face rather than falling back to its default one.
    EXPECT_EQ (Corvex::getRegular (12.0f).getTypefacePtr()->getName(), family);
}

TEST (FontResolver, BoldIsMeasurablyWiderThanRegularAtTheSameHeight)
{
    const juce::String text ("Headphone Monitoring 0123456789");

    const auto regular = Corvex::getRegular (20.0f).getStringWidthFloat (text);
    // A margin of 3 percent over the regular width on a mix of letters and digits.
    EXPECT_GT (Corvex::getBold (20.0f).getStringWidthFloat (text), regular * 1.03f);
    EXPECT_GT (SBfonts::getBold (20.0f).getStringWidthFloat (text), SBfonts::getPlain (20.0f).getStringWidthFloat (text) * 1.03f);
}

TEST (Fonts, KeepTheirStyleAndHeight)
{
    const auto family = getInterfaceTypefaceName();

    // Each font is paired with the style it must report, all at the same height of 10.5.
    for (const auto& [font, style] : { std::pair { Corvex::getRegular (10.5f), "Regular" }, { Corvex::getBold (10.5f), "Bold" },
                                       { SBfonts::getPlain (10.5f), "Regular" }, { SBfonts::getBold (10.5f), "Bold" } })
    {
        EXPECT_EQ (font.getTypefaceName(), family);
        EXPECT_EQ (font.getTypefaceStyle(), style);
        EXPECT_FLOAT_EQ (font.getHeight(), 10.5f);
    }

    EXPECT_TRUE (SBfonts::getBold (9.0f).isBold());
    EXPECT_FALSE (SBfonts::getPlain (9.0f).isBold());
}

TEST (Fonts, ButtonLookAndFeelsGiveTheirLabelFontWhateverHeightIsAskedFor)
{
    juce::TextButton button ("Label");
    HelveticaButtonLookAndFeel helvetica;
    ButtonComponentCommonLookAndFeel common;
    LightGrayButtonWithLargerTextLookAndFeel larger;
    MeterButtonLookAndFeel meter;
    ResetButtonLookAndFeel reset;
    BlueButtonLookAndFeel blue (11.5f, 13.0f);

    struct Case { juce::LookAndFeel* lf; const char* style; float height; };
    // The expected height does not depend on the asked height: each look and feel has its own
    // fixed size, and blue's is its second constructor argument, 13.
    const Case cases[] = { { &helvetica, "Regular", 10.0f }, { &common, "Regular", 15.0f }, { &larger, "Regular", 15.0f },
                           { &meter, "Bold", 8.75f }, { &reset, "Regular", 8.0f }, { &blue, "Regular", 13.0f } };

    for (const auto& c : cases)
    {
        // Asked heights below, between and above the fixed sizes.
        for (const int asked : { 5, 23, 80 })
        {
            const auto font = c.lf->getTextButtonFont (button, asked);
            EXPECT_EQ (font.getTypefaceName(), getInterfaceTypefaceName());
            EXPECT_EQ (font.getTypefaceStyle(), c.style);
            EXPECT_FLOAT_EQ (font.getHeight(), c.height);
        }
    }
}

TEST (Fonts, ConfigureLabelGreysCaptionsOfTwelvePixelsAndBelow)
{
    // 12 and 11 get one colour and 12.5 the other, so the caption threshold includes 12 itself.
    for (const auto& [height, colour] : { std::pair { 12.0f, 0xffc8c8c9u }, { 11.0f, 0xffc8c8c9u }, { 12.5f, 0xffffffffu } })
    {
        juce::Label label;
        // A nonzero border first, so the zero border afterwards shows that configureLabel resets
        // it.
        label.setBorderSize (juce::BorderSize<int> (3));
        Corvex::configureLabel (label, height);

        EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (colour)) << height;
        EXPECT_EQ (label.findColour (juce::Label::textWhenEditingColourId), juce::Colour (colour));
        for (const auto id : { juce::Label::backgroundColourId, juce::Label::outlineColourId,
                               juce::Label::backgroundWhenEditingColourId, juce::Label::outlineWhenEditingColourId })
            EXPECT_EQ (label.findColour (id), juce::Colours::transparentBlack);

        EXPECT_EQ (label.getJustificationType(), juce::Justification (juce::Justification::centredLeft));
        EXPECT_EQ (label.getBorderSize(), juce::BorderSize<int> (0));
        EXPECT_EQ (label.getFont().getTypefaceStyle(), "Regular");
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), height);
    }
}

TEST (Fonts, ValueVerificationAcceptsPlainSignedDecimalsOnly)
{
    // A lone sign and a leading dot are accepted; a trailing dot, exponents, commas, spaces,
    // units, doubled signs or dots, hex and the empty string are refused.
    for (const auto* accepted : { "12", "-3.5", "+.5", ".5", "0007", "-", "+", "-0.000" })
        EXPECT_TRUE (Corvex::valueVerification (accepted)) << accepted;

    for (const auto* refused : { "", "1.", "1e3", "1,5", "1 ", " 1", "3 dB", "3dB", "--1", ".", "1.2.3", "0x10" })
        EXPECT_FALSE (Corvex::valueVerification (refused)) << refused;
}

// Every font comes through the resolver: no other product source names a family or builds a
// font from a literal name.
TEST (Fonts, NoOtherSourceNamesAFontFamily)
{
    const auto root = sonoveil::test::getSourceFolder();
    // Matches a quoted string that begins with one of the listed family names, or a Font
    // constructed with a string literal as its first argument.
    const std::regex family (R"re("(Arial|Helvetica[^"]*|Liberation [^"]*|DejaVu[^"]*|FreeSans|Nimbus Sans[^"]*)"|\bFont\s*\(\s*")re");
    // The path has no extension, so comparing each file's path with its extension removed skips
    // both the resolver's header and its source.
    const auto resolver = root.getChildFile ("ui/toolkit/platform/FontResolver");
    int scanned = 0;

    for (const auto* folder : { "engine", "service", "ui", "standalone", "plugin", "assets", "limiter" })
    {
        // Searches every subfolder for headers and sources.
        for (const auto& entry : juce::RangedDirectoryIterator (root.getChildFile (folder), true, "*.h;*.cpp"))
        {
            const auto file = entry.getFile();
            if (file.withFileExtension ({}) == resolver)
                continue;

            ++scanned;
            const auto text = file.loadFileAsString().toStdString();
            std::smatch match;
            // On failure this prints the file's relative path and the matched text.
            EXPECT_FALSE (std::regex_search (text, match, family))
                << file.getRelativePathFrom (root) << " names " << (match.empty() ? std::string() : match.str());
        }
    }

    // More than 50 scanned files guards against a wrong source folder letting the test pass with
    // nothing scanned.
    EXPECT_GT (scanned, 50);
}
