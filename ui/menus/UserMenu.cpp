/*
 * Builds the user drop-down. It loads its logo, icon and chevron through the asset loader, places
 * the "+"/"-" buttons, the user-list viewport and the footer buttons at fixed coordinates, and
 * sends the footer links to the platform link opener. setSelected switches between the closed and
 * open heights, shows or hides the open-only children, and places the footer relative to the
 * bottom edge. setSelectedUser stores the header name, the update flag and the personalize flag,
 * which paint reads. Most children start hidden and show only once the menu opens.
 */
#include "ui/menus/UserMenu.h"
#include "ui/menus/MenuLook.h"

#include "service/ComboBoxPersistenceManager.h"
#include "identity/SabrelAPI.h"
#include "catalogue/CatalogueAssets.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/platform/LinkOpener.h"

#include <SonoveilSettings.h>

namespace
{
    constexpr int logoAssetId = 110, userIconAssetId = 127;
    constexpr int logoButtonWidth = 130, logoButtonHeight = 60, logoButtonX = 19;
    constexpr int footerHeight = 75;
    // This offset is measured up from the bottom edge: at the full open height of 461, the footer
    // buttons sit at y 344.
    constexpr int footerButtonHeight = 24, footerButtonRowOffset = 117;   // above the bottom edge
    constexpr int helpWidth = 45, emailSupportWidth = 108, playTutorialWidth = 82;
    constexpr int plusMinusWidth = 30, plusMinusHeight = 23, plusMinusY = 67, minusX = 234, plusX = 197;
    // The list spans from y 100 to 131 above the bottom: 230 pixels at height 461, 191 at height
    // 422.
    constexpr int listY = 100, listBottomMargin = 131;                   // the list is h - 231 high
    constexpr int personalizeWidth = 74, personalizeHeight = 23, personalizeY = 20;
    constexpr int nameAreaRightMargin = 49;
    // This is the logo's opacity while the button is held down.
    constexpr float pressedLogoOpacity = 0.65f;

    const juce::Colour userBadgeColour (0xffdca002);
    const juce::String badgeText ("UPDATE AVAILABLE");
    const juce::String versionText ("v1.2.3.67");
}

juce::String UserMenu::getWebSiteAddress()
{
    return sonoveil::settings::webSite;
}

juce::String UserMenu::getHelpPageAddress()
{
    return juce::String (sonoveil::settings::webSite) + "/pages/faq-surround";
}

UserMenu::UserMenu (const AssetsLoader& loader, corvex::ComboBoxPersistenceManager& accountStore, UserInfo::Listener& owner,
                    bool isStandalone)
    : standalone (isStandalone),
      userList (loader, accountStore, owner),
      store (accountStore)
{
    setComponentID ("userMenu");

    logo = CatalogueAssets::loadImage (loader, logoAssetId);
    userIcon = CatalogueAssets::loadPath (loader, userIconAssetId);
    chevron = CatalogueAssets::loadPath (loader, menuLook::chevronAssetId);

    logoButton.setComponentID ("userMenuLogoButton");
    // The image is scaled to the button with its proportions kept; the normal and hover images are
    // the logo at full opacity, and the pressed image is dimmed.
    logoButton.setImages (false, true, true, logo, 1.0f, {}, logo, 1.0f, {}, logo, pressedLogoOpacity, {});
    logoButton.onClick = [] { sonoveil::platform::openLink (getWebSiteAddress()); };
    // y 386 matches the open layout, because setSelected places the logo at 461 - 75 = 386.
    logoButton.setBounds (logoButtonX, 386, logoButtonWidth, logoButtonHeight);
    addAndMakeVisible (logoButton);

    helpButton.setComponentID ("helpButton");
    helpButton.setSize (helpWidth, footerButtonHeight);
    helpButton.setLookAndFeel (&footerLook);
    helpButton.onClick = [] { sonoveil::platform::openLink (getHelpPageAddress()); };
    // addChildComponent leaves the button hidden until setSelected opens the menu.
    addChildComponent (helpButton);

    emailSupportButton.setComponentID ("emailSupportButton");
    emailSupportButton.setSize (emailSupportWidth, footerButtonHeight);
    emailSupportButton.setLookAndFeel (&footerLook);
    emailSupportButton.onClick = [this]
    {
        // The URL is built from currentUser at click time, so it uses whatever that member holds
        // when the button is pressed.
        auto isStandaloneFlag = standalone;
        sonoveil::platform::openLink (makeSupportURL (currentUser.profileName, currentUser.hrtf_id, isStandaloneFlag));
    };
    addChildComponent (emailSupportButton);

    // The badge text is measured once at 9 points, and badgeX is chosen so the text ends at x 255.
    badgeWidth = Corvex::getRegular (9.0f).getStringWidth (badgeText);
    badgeX = 255 - badgeWidth;

    playTutorialButton.setComponentID ("playTutorialButton");
    playTutorialButton.setSize (playTutorialWidth, footerButtonHeight);
    playTutorialButton.setLookAndFeel (&footerLook);
    addChildComponent (playTutorialButton);

    // The menu starts closed: 281 x 63 at x 719.
    setBounds (x, 0, width, closedHeight);

    plusButton.setComponentID ("plusButton");
    plusButton.setBounds (plusX, plusMinusY, plusMinusWidth, plusMinusHeight);
    plusButton.setLookAndFeel (&plusMinusLook);
    addChildComponent (plusButton);

    minusButton.setComponentID ("minusButton");
    minusButton.setBounds (minusX, plusMinusY, plusMinusWidth, plusMinusHeight);
    minusButton.setLookAndFeel (&plusMinusLook);
    addChildComponent (minusButton);

    // This first list height suits the full open height; setSelected resizes it for the height
    // actually used.
    userList.viewport.setBounds (0, listY, UserInfo::width, openHeight - listY - listBottomMargin);
    addChildComponent (userList.viewport);

    personalizeButton.setComponentID ("personalizeButton");
    // The button sits 136 pixels in from the right edge (x 145 at width 281), but never left of x
    // 19.
    personalizeButton.setBounds (juce::jmax (width - 136, 19), personalizeY, personalizeWidth, personalizeHeight);
    personalizeButton.setLookAndFeel (&personalizeLook);
    addChildComponent (personalizeButton);

    // buttonClicked is empty, so this registration only adds a listener; the actions come from
    // each button's onClick.
    for (auto* button : { &helpButton, &emailSupportButton, &playTutorialButton, &plusButton, &minusButton, &personalizeButton })
        button->addListener (this);
}

UserMenu::~UserMenu()
{
    // Each button's listener and look-and-feel pointer are cleared before the look members and
    // this listener go away.
    for (auto* button : { &helpButton, &emailSupportButton, &playTutorialButton, &plusButton, &minusButton, &personalizeButton })
    {
        button->removeListener (this);
        button->setLookAndFeel (nullptr);
    }
}

void UserMenu::setSelected (bool shouldBeOpen)
{
    open = shouldBeOpen;
    // Closed gives 63; open gives 461 with the studio shown and 422 without.
    const auto h = ! open ? closedHeight : studioShown ? openHeight : openHeightWithoutStudio;
    setSize (width, h);

    // personalizeButton is not in this list: setSelectedUser alone controls its visibility.
    for (auto* c : std::initializer_list<juce::Component*> { &plusButton, &minusButton, &userList.viewport, &logoButton,
                                                             &helpButton, &emailSupportButton, &playTutorialButton })
        c->setVisible (open);

    if (open)
    {
        // Example: 461 - 117 = 344, or 305 at height 422.
        const auto rowY = h - footerButtonRowOffset;
        userList.viewport.setBounds (0, listY, UserInfo::width, h - listY - listBottomMargin);
        logoButton.setTopLeftPosition (logoButtonX, h - footerHeight);
        helpButton.setTopLeftPosition (14, rowY);
        // The footer buttons follow each other with 5-pixel gaps: Help at 14, Email Support at 19
        // + 45 = 64, Play Tutorial at 24 + 45 + 108 = 177.
        emailSupportButton.setTopLeftPosition (19 + helpButton.getWidth(), rowY);
        playTutorialButton.setTopLeftPosition (24 + helpButton.getWidth() + emailSupportButton.getWidth(), rowY);
    }

    repaint();
}

void UserMenu::setSelectedUser (const juce::String& email, bool isUpdateAvailable, bool shouldShowPersonalize)
{
    // Without "@" there is no name part to show.
    shownName = email.containsChar ('@') ? email.upToFirstOccurrenceOf ("@", false, false) : juce::String();
    // The width at the 16-point header font lets paint right-align the name.
    nameWidth = Corvex::getRegular (16.0f).getStringWidth (shownName);

    updateAvailable = isUpdateAvailable;
    // The buttons take busy as it is when this method runs; a later change to busy alone does not
    // update them.
    plusButton.setEnabled (! busy);
    minusButton.setEnabled (! busy);

    showPersonalize = shouldShowPersonalize;
    personalizeButton.setVisible (showPersonalize);

    repaint();
}

void UserMenu::mouseDown (const juce::MouseEvent& e)
{
    // Only a press in the header strip toggles the menu; presses in the open body below do nothing
    // here.
    if (e.y <= closedHeight)
        setSelected (! open);
}

void UserMenu::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    // f is the right end of the name area (232 at width 281); the icon sits at f + 10 and the
    // chevron at f + 30.
    const auto f = w - nameAreaRightMargin;
    // The name is right-aligned to end at f, but it never starts left of x 19.
    const auto nameX = juce::jmax (f - nameWidth, 19);

    if (open)
    {
        g.fillAll (juce::Colour::fromRGB (26, 26, 26).withAlpha (0.8f));
        g.setColour (juce::Colours::black.withAlpha (0.4f));
        g.fillRect (0, h - footerHeight, w, footerHeight);

        g.setColour (juce::Colours::white);
        g.setFont (Corvex::getRegular (14.0f));
        g.drawText ("User Profile", 19, 70, 120, 17, juce::Justification::centredLeft, false);

        g.setColour (menuLook::accent);
        g.fillRect (0, 74, 15, 10);
        g.fillRect (14, h - 80, 253, 2);

        g.setColour (juce::Colours::white);
        g.setFont (Corvex::getRegular (9.0f));
        g.drawText (versionText, 19, h - 26, 150, 10, juce::Justification::centredLeft, false);
    }

    // The user count is read from the store on each paint.
    const auto userCount = (int) store.getUserNames().size();

    g.setColour (juce::Colours::white);
    g.setFont (Corvex::getRegular (16.0f));

    // The name shows only with two or more users and no Personalize button, because both would use
    // the same header space.
    if (userCount >= 2 && ! showPersonalize)
        g.drawText (shownName, nameX, 23, f - nameX, 17, juce::Justification::centredLeft, true);

    if (! userIcon.isEmpty())
    {
        auto icon = userIcon;
        // The icon path is scaled to fit a 13 x 15 box with its proportions kept.
        icon.applyTransform (icon.getTransformToScaleToFit (juce::Rectangle<float> ((float) f + 10.0f, 24.0f, 13.0f, 15.0f), true));
        g.fillPath (icon);
    }

    if (! chevron.isEmpty())
    {
        auto shape = chevron;
        shape.applyTransform (shape.getTransformToScaleToFit (juce::Rectangle<float> ((float) f + 30.0f, 28.5f, 6.0f, 6.0f), true));

        if (open)
            shape.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi, (float) f + 33.0f, 31.5f));

        g.fillPath (shape);
    }

    if (updateAvailable)
    {
        // With no name drawn (Personalize shown or a single user), the badge goes right-aligned at
        // y 48. Otherwise it starts at the smaller of badgeX and nameX, at y 46. A user count of 0
        // takes the second branch.
        const auto rightAligned = showPersonalize || userCount == 1;
        const auto badgeLeft = rightAligned ? badgeX - 1 : juce::jmin (badgeX, nameX);
        const auto badgeY = rightAligned ? 48 : 46;

        g.setColour (userBadgeColour);
        g.setFont (Corvex::getRegular (9.0f));
        g.drawText (badgeText, badgeLeft, badgeY, badgeWidth, 9, juce::Justification::centredLeft, false);
        // The dot sits 5 pixels to the right of the badge text.
        g.fillEllipse ((float) (badgeLeft + badgeWidth + 5), (float) badgeY, 8.0f, 8.0f);
    }
}
