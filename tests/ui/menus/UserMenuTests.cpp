// The user list (rows, selection bound to "hrtfBankSlot", the removal of unfinished users) and
// the user menu around it (geometry, header, footer links).

#include "ui/menus/UserMenu.h"

#include "service/ComboBoxPersistenceManager.h"
#include "identity/SabrelAPI.h"
#include "ui/toolkit/ComponentAttachment.h"

#include "MenuTestSupport.h"
#include "ParameterFixture.h"
#include "UiTestSupport.h"

#include <TestFolders.h>

#include <gtest/gtest.h>

using namespace sonoveil::test;

namespace
{
    /** Records what the rows and the list tell the editor. */
    struct OwnerRecorder : public UserInfo::Listener
    {
        void userSelectionChanged (int index) override { calls.add ("select " + juce::String (index)); }
        void userRequestedNewImage (int index) override { calls.add ("image " + juce::String (index)); }
        void userRequestedRemoval (int index) override { calls.add ("remove " + juce::String (index)); }
        void userHasHRTFUpdate (int index) override { calls.add ("profile " + juce::String (index)); }
        void userHasSoftwareUpdate (int index) override { calls.add ("software " + juce::String (index)); }

        juce::StringArray calls;
    };

    /** A scratch account store, the menu's stand-in assets and the parameter tree. */
    struct UserMenuTest : public ::testing::Test
    {
        ScopedProgramFolder folder;
        ScopedLibraryFolder libraries;
        MenuAssetsLoader loader { libraries.getPath() };
        corvex::ComboBoxPersistenceManager store { folder.getDataFolder().getChildFile ("Presets").getFullPathName() };
        ParameterFixture fixture;
        OwnerRecorder owner;

        /** Adds a record with the given members to the store, as a finished user by default. */
        void addUser (const juce::String& email, const juce::NamedValueSet& members = { { "img_id", "img_1" } })
        {
            addStoredRecord (store, email, members);
        }

        juce::StringArray names()
        {
            juce::StringArray result;
            for (const auto& name : store.getUserNames())
                result.add (juce::String::fromUTF8 (name.c_str()));
            return result;
        }

        static juce::Array<juce::Rectangle<int>> rowBounds (const UserInfoAccordion& list)
        {
            juce::Array<juce::Rectangle<int>> bounds;
            for (const auto& row : list.rows)
                bounds.add (row->getBounds());
            return bounds;
        }

        /** A click in a row's header. */
        static void clickHeader (UserInfo& row) { click (row, { 40.0f, 10.0f }); }
    };

    using R = juce::Rectangle<int>;
}

//==================================================================================================
TEST_F (UserMenuTest, RowsStackAndTheSelectedRowOpensAndClosesItsDetails)
{
    addUser ("ann@example.org");
    addUser ("bob@example.org");
    addUser ("cy@example.org");
    // Each of the three records is finished, so a reload keeps all three and the expected row
    // bounds assume one row per user.
    UserInfoAccordion list (loader, store, owner);

    // The argument picks which row is selected and opened: row 1 gets the selected and expanded
    // flags, the store saves index 1, and the owner hears exactly one "select 1".
    list.reloadUserData (1);
    ASSERT_EQ (list.rows.size(), 3u);
    // A closed row is 26 tall, an open one 150, and rows are 2 apart. So the tops are 0, 26 + 2 =
    // 28 and 28 + 150 + 2 = 180. The list height is 180 + 26 + 2 = 208, which keeps a trailing gap
    // after the last row.
    EXPECT_EQ (rowBounds (list), (juce::Array<R> { R (0, 0, 267, 26), R (0, 28, 267, 150), R (0, 180, 267, 26) }));
    EXPECT_EQ (list.getBounds().getWidth(), 267);
    EXPECT_EQ (list.getHeight(), 208);
    EXPECT_TRUE (list.rows[1]->selected && list.rows[1]->expanded);
    EXPECT_EQ (store.getSelectedIndex(), 1);
    EXPECT_EQ (owner.calls, juce::StringArray ("select 1"));

    // The selected row's header closes and reopens its details; the selection stays.
    clickHeader (*list.rows[1]);
    EXPECT_EQ (rowBounds (list), (juce::Array<R> { R (0, 0, 267, 26), R (0, 28, 267, 26), R (0, 56, 267, 26) }));
    // With every row closed the tops are 0, 28 and 56, and the height is 56 + 26 + 2 = 84.
    EXPECT_EQ (list.getHeight(), 84);
    clickHeader (*list.rows[1]);
    // Reopening puts the third row back at 180, so closing and reopening do not move the layout.
    EXPECT_EQ (rowBounds (list)[2], R (0, 180, 267, 26));
    EXPECT_EQ (list.getHeight(), 208);
    EXPECT_EQ (owner.calls, juce::StringArray ("select 1")) << "header clicks on the selected row select nothing";

    // Another row's header selects it, and a value past the last user changes nothing but the value.
    clickHeader (*list.rows[2]);
    EXPECT_EQ (rowBounds (list), (juce::Array<R> { R (0, 0, 267, 26), R (0, 28, 267, 26), R (0, 56, 267, 150) }));
    EXPECT_EQ (store.getSelectedIndex(), 2);
    // The value maps to a slot past the last of the three users. The second argument does not
    // force a change: row 2 stays selected and the store keeps index 2.
    list.setNormalizedValue (7.0f / 127.0f, true);
    EXPECT_TRUE (list.rows[2]->selected);
    EXPECT_EQ (store.getSelectedIndex(), 2);
}

TEST_F (UserMenuTest, TheParameterSelectsLikeAClickButOnlyAClickWritesItBack)
{
    addUser ("ann@example.org");
    addUser ("bob@example.org");
    addUser ("cy@example.org");
    UserInfoAccordion list (loader, store, owner);
    // Binds the list to the "hrtfBankSlot" parameter, so parameter changes drive the selection and
    // clicks write the parameter.
    ComponentAttachment attachment (fixture.state, "hrtfBankSlot", list);
    // Logs the parameter events the host sees; the tests count the 'b' and 'e' entries.
    HostRecorder host (fixture.processor);
    // Clears the owner log so that only the changes made after setup are compared.
    owner.calls.clear();

    // The host moves "hrtfBankSlot" to the third user.
    fixture.setPlain ("hrtfBankSlot", 2.0f);
    EXPECT_TRUE (list.rows[2]->selected);
    EXPECT_EQ (list.rows[2]->getHeight(), 150);
    EXPECT_EQ (store.getSelectedIndex(), 2);
    EXPECT_EQ (owner.calls, juce::StringArray ("select 2"));
    // The only host event is the host's own change. The list must not write the value back, so no
    // gesture begins ('b' count 0), which also rules out a feedback loop through the attachment.
    EXPECT_EQ (host.events.size(), 1u) << "only the host's own change: " << host.events.front();
    EXPECT_EQ (host.count ('b'), 0);

    // A click on the first row writes it as one gesture.
    host.events.clear();
    clickHeader (*list.rows[0]);
    EXPECT_EQ (store.getSelectedIndex(), 0);
    // A click writes the selection inside exactly one begin/end gesture pair.
    EXPECT_EQ (host.count ('b'), 1);
    EXPECT_EQ (host.count ('e'), 1);
    // Converts the normalized parameter value back to its plain range, where the first user is 0.
    EXPECT_EQ (fixture.parameter ("hrtfBankSlot").convertFrom0to1 (fixture.parameter ("hrtfBankSlot").getValue()), 0.0f);
}

TEST_F (UserMenuTest, OnlyUnfinishedUsersAfterTheFirstGoAtAReload)
{
    // Kinds of stored record: a record with "img_id" is finished, and the other sets lack it.
    const juce::NamedValueSet finished { { "img_id", "img_1" } };
    const juce::NamedValueSet signingIn { { "isFirstTimeUser", false } };   // no "img_id" yet
    const juce::NamedValueSet genericWithId { { "isGenericMode", true }, { "id", "generic-7" } };
    const juce::NamedValueSet genericWithoutId { { "isGenericMode", true } };
    const juce::NamedValueSet firstTime { { "isFirstTimeUser", true } };

    // One scenario: the users in store order, the address that userInOnboarding reports (empty for
    // none), and the names expected after the reload.
    struct Case
    {
        const char* what;
        std::vector<std::pair<juce::String, juce::NamedValueSet>> users;
        juce::String inOnboarding;
        juce::StringArray left;
    };

    // The table encodes the keep rule. Index 0 always stays. A later record without "img_id" goes,
    // unless it is generic with an "id", marked first-time, or the address the onboarding serves.
    // After a removal, later users move up.
    const Case cases[] = {
        { "a generic second user with an id stays", { { "a@x.org", finished }, { "b@x.org", genericWithId } }, {},
          { "a@x.org", "b@x.org" } },
        { "a generic second user without an id goes", { { "a@x.org", finished }, { "b@x.org", genericWithoutId } }, {},
          { "a@x.org" } },
        { "an unfinished middle user goes and the third moves up",
          { { "a@x.org", finished }, { "b@x.org", signingIn }, { "c@x.org", finished } }, {}, { "a@x.org", "c@x.org" } },
        { "two unfinished users in a row both go",
          { { "a@x.org", finished }, { "b@x.org", signingIn }, { "c@x.org", genericWithoutId } }, {}, { "a@x.org" } },
        { "the user the onboarding serves stays", { { "a@x.org", finished }, { "b@x.org", signingIn } }, "b@x.org",
          { "a@x.org", "b@x.org" } },
        { "a first-time user stays", { { "a@x.org", finished }, { "b@x.org", firstTime } }, {}, { "a@x.org", "b@x.org" } },
        { "the first user always stays", { { "a@x.org", signingIn }, { "b@x.org", finished } }, {}, { "a@x.org", "b@x.org" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        {
            // Locks the store's mutex while emptying its bank, so every case starts from an empty
            // store.
            const std::lock_guard<std::recursive_mutex> guard (store.lock);
            store.bank.removeAllChildren (nullptr);
        }

        for (const auto& [email, members] : c.users)
            addUser (email, members);

        UserInfoAccordion list (loader, store, owner);
        // The lambda captures the case by reference; it is only called during this iteration's
        // reload, while the case still exists.
        list.userInOnboarding = [&c] { return c.inOnboarding; };
        list.reloadUserData (0);

        EXPECT_EQ (names(), c.left);
        EXPECT_EQ ((int) list.rows.size(), c.left.size());
        // Opening a second manager on the same file shows that the removal was written to disk,
        // not only dropped from memory.
        EXPECT_EQ (corvex::ComboBoxPersistenceManager (store.file.getFullPathName()).getUserNames().size(),
                   (size_t) c.left.size()) << "the removal is saved";
    }
}

TEST_F (UserMenuTest, RowButtonsFollowTheRecordAndTheDisabledState)
{
    struct Case
    {
        const char* what;
        juce::NamedValueSet record;
        // newImage, updateProfile and updateSoftware say whether the button is a child of the row.
        // newImageEnabled says whether the image button can be pressed.
        bool newImage, newImageEnabled, updateProfile, updateSoftware;
    };

    // Per the table, a generic user keeps the image button but disabled. A profile update (status
    // 200, return 1) shows Update Profile and hides the image button. Adding force_download
    // reverses both. A software update only adds its own button.
    const Case cases[] = {
        { "finished personal user", { { "img_id", "img_1" } }, true, true, false, false },
        { "generic user", { { "isGenericMode", true }, { "id", "g" } }, true, false, false, false },
        { "profile update waiting",
          { { "img_id", "img_1" }, { "halvern_update_status_code", 200 }, { "halvern_update_return_code", 1 } },
          false, true, true, false },
        { "forced profile download",
          { { "img_id", "img_1" }, { "halvern_update_status_code", 200 }, { "halvern_update_return_code", 1 },
            { "force_download", true } },
          true, true, false, false },
        { "software update", { { "img_id", "img_1" }, { "software_update_status_code", 200 }, { "software_update_return_code", 1 } },
          true, true, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        {
            const std::lock_guard<std::recursive_mutex> guard (store.lock);
            store.bank.removeAllChildren (nullptr);
        }
        addUser ("a@x.org", c.record);

        UserInfoAccordion list (loader, store, owner);
        list.reloadUserData (0);
        auto& row = *list.rows[0];

        // A button that does not apply is detached from the row, not merely hidden, so presence is
        // checked through the parent.
        EXPECT_EQ (row.newImageButton.getParentComponent() == &row, c.newImage);
        EXPECT_EQ (row.newImageButton.isEnabled(), c.newImageEnabled);
        EXPECT_EQ (row.updateProfileButton.getParentComponent() == &row, c.updateProfile);
        EXPECT_EQ (row.updateSoftwareButton.getParentComponent() == &row, c.updateSoftware);

        // Both update buttons keep the same bounds whether or not they are attached, so attaching
        // one later needs no new layout.
        EXPECT_EQ (row.updateProfileButton.getBounds(), R (19, 107, 93, 23));
        EXPECT_EQ (row.updateSoftwareButton.getBounds(), R (135, 107, 93, 23));

        // Disabled rows ignore clicks; enabling them again enables the buttons but keeps the
        // record's own restriction.
        owner.calls.clear();
        // Disabling the list disables the row's buttons and makes a header click reach no
        // listener.
        list.setDisabled (true);
        EXPECT_FALSE (row.newImageButton.isEnabled());
        clickHeader (row);
        EXPECT_TRUE (owner.calls.isEmpty());
        list.setDisabled (false);
        // Enabling again restores each button to what the record allows, so a generic user's image
        // button stays disabled.
        EXPECT_EQ (row.newImageButton.isEnabled(), c.newImageEnabled);
    }
}

TEST_F (UserMenuTest, RowButtonsTellBothListeners)
{
    addUser ("a@x.org", { { "img_id", "img_1" }, { "software_update_status_code", 200 }, { "software_update_return_code", 1 } });
    UserInfoAccordion list (loader, store, owner);
    list.reloadUserData (0);
    owner.calls.clear();

    // triggerClick delivers the click asynchronously, so the message pump below is needed before
    // the log is read.
    list.rows[0]->newImageButton.triggerClick();
    list.rows[0]->updateSoftwareButton.triggerClick();
    pumpMessages (20);
    // The notifications keep the order of the clicks and carry the row's index.
    EXPECT_EQ (owner.calls, juce::StringArray ({ "image 0", "software 0" }));
}

//==================================================================================================
TEST_F (UserMenuTest, OpensToItsGeometryWithAndWithoutTheStudio)
{
    addUser ("ann@example.org");
    // The last argument is the standalone flag that the footer test varies, so this menu is the
    // plug-in variant.
    UserMenu menu (loader, store, owner, false);

    // Closed, the menu is only its 63-tall header at x 719. The list, the plus/minus buttons and
    // the footer links are hidden until it opens.
    EXPECT_EQ (menu.getBounds(), R (719, 0, 281, 63));
    for (auto* c : std::initializer_list<juce::Component*> { &menu.plusButton, &menu.minusButton, &menu.userList.viewport,
                                                             &menu.helpButton, &menu.emailSupportButton, &menu.playTutorialButton })
        EXPECT_FALSE (c->isVisible()) << c->getComponentID();

    struct Case { bool studioShown; int height, listHeight, buttonRowY; };

    // Showing the studio adds 39 pixels: 461 − 422. The list and the footer row grow or move by
    // the same 39 (230 − 191, 344 − 305). The logo always sits 75 above the bottom, for example
    // 461 − 75 = 386.
    for (const auto& c : { Case { true, 461, 230, 344 }, Case { false, 422, 191, 305 } })
    {
        SCOPED_TRACE (c.height);
        menu.studioShown = c.studioShown;
        // Opens the menu; the layout then uses the studioShown value set just before.
        menu.setSelected (true);

        EXPECT_EQ (menu.getBounds(), R (719, 0, 281, c.height));
        EXPECT_EQ (menu.userList.viewport.getBounds(), R (0, 100, 267, c.listHeight));
        EXPECT_EQ (menu.plusButton.getBounds(), R (197, 67, 30, 23));
        EXPECT_EQ (menu.minusButton.getBounds(), R (234, 67, 30, 23));
        EXPECT_EQ (menu.helpButton.getBounds(), R (14, c.buttonRowY, 45, 24));
        EXPECT_EQ (menu.emailSupportButton.getBounds(), R (64, c.buttonRowY, 108, 24));
        EXPECT_EQ (menu.playTutorialButton.getBounds(), R (177, c.buttonRowY, 82, 24));
        EXPECT_EQ (menu.logoButton.getBounds(), R (19, c.height - 75, 130, 60));
        for (auto* b : { &menu.plusButton, &menu.minusButton, &menu.helpButton, &menu.emailSupportButton, &menu.playTutorialButton })
            EXPECT_TRUE (b->isVisible()) << b->getComponentID();
    }

    // A press in the open body keeps it open; one in the header closes it.
    menu.mouseDown (mouseEventAt (menu, { 100.0f, 200.0f }));
    EXPECT_TRUE (menu.open);
    menu.mouseDown (mouseEventAt (menu, { 100.0f, 30.0f }));
    EXPECT_FALSE (menu.open);
    EXPECT_EQ (menu.getHeight(), 63);
    EXPECT_FALSE (menu.helpButton.isVisible());
}

TEST_F (UserMenuTest, TheHeaderShowsTheNameAndPersonalizeAsTheUserCallsFor)
{
    addUser ("ann.long.name@example.org");
    addUser ("bob@example.org");
    UserMenu menu (loader, store, owner, false);

    menu.setSelectedUser ("ann.long.name@example.org", true, false);
    // The shown name is the part of the address before '@'.
    EXPECT_EQ (menu.shownName, "ann.long.name");
    EXPECT_FALSE (menu.personalizeButton.isVisible());

    menu.setSelectedUser ("no-at-sign", false, true);
    // An address without '@' shows an empty name. This call's flags make the Personalize button
    // visible.
    EXPECT_EQ (menu.shownName, "");
    EXPECT_TRUE (menu.personalizeButton.isVisible());
    EXPECT_EQ (menu.personalizeButton.getBounds(), R (145, 20, 74, 23));

    // While busy is set, selecting a user leaves the plus and minus buttons disabled.
    menu.busy = true;
    menu.setSelectedUser ("bob@example.org", false, false);
    EXPECT_FALSE (menu.plusButton.isEnabled());
    EXPECT_FALSE (menu.minusButton.isEnabled());

    // The badge is drawn in its orange where the header places it: right-aligned with one user
    // shown by Personalize, its dot at x 259.
    menu.busy = false;
    menu.setSelectedUser ("bob@example.org", true, true);
    // The colour is checked at a pixel near the dot, within a tolerance of 30 per the shared near
    // helper, rather than matched exactly.
    EXPECT_TRUE (near (probe (menu, 263.0f, 52.0f), juce::Colour (0xffdca002), 30));
}

TEST_F (UserMenuTest, FooterLinksGoThroughTheOpenerWithEncodedSupportQuery)
{
    // The address holds '+', a space, parentheses, '&' and '=', each of which would split or
    // change a query string if sent unescaped.
    const juce::String email ("ann+tag (work)&co=1@example.org");
    // The profile id adds '#', '/', a space and non-ASCII UTF-8 bytes, to check multi-byte
    // encoding.
    const auto profile = juce::String::fromUTF8 ("hrtf #1/\xc3\xa9");
    addUser (email, { { "img_id", "img_1" }, { "hrtf_id", profile } });

    // Both builds are checked, because the product name in the support query differs between them.
    for (const bool standalone : { true, false })
    {
        SCOPED_TRACE (standalone);
        // Captures the addresses the menu opens, in order, for the assertions below.
        ScopedLinkRecorder links;
        UserMenu menu (loader, store, owner, standalone);
        // Loads the stored record into the menu's current user; the support link takes its e-mail
        // and profile from there.
        store.loadData (email, menu.currentUser);
        menu.setSelected (true);

        menu.emailSupportButton.triggerClick();
        menu.helpButton.triggerClick();
        menu.logoButton.triggerClick();
        // The three clicks are delivered asynchronously, so the queue is pumped before the
        // recorder is read.
        pumpMessages (20);

        ASSERT_EQ (links.addresses.size(), 3u);
        auto flag = standalone;
        const auto support = links.addresses[0];
        EXPECT_EQ (support, makeSupportURL (email, profile, flag));
        EXPECT_EQ (links.addresses[1], UserMenu::getHelpPageAddress());
        EXPECT_EQ (links.addresses[2], UserMenu::getWebSiteAddress());

        // Every value is percent-encoded, decodes to what was given, and the keys come in order.
        juce::StringArray keys;
        // Splits the query after the first '?' into key=value pairs on '&'. This only works if no
        // value contains a raw '&'.
        for (const auto& pair : juce::StringArray::fromTokens (support.fromFirstOccurrenceOf ("?", false, false), "&", {}))
        {
            const auto key = pair.upToFirstOccurrenceOf ("=", false, false);
            const auto value = pair.fromFirstOccurrenceOf ("=", false, false);
            keys.add (key);
            // Only unreserved URL characters and '%' may appear, so every reserved character in a
            // value must be percent-escaped.
            EXPECT_TRUE (value.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%")) << pair;

            if (key == "user_id")
            {
                EXPECT_EQ (juce::URL::removeEscapeChars (value), email);
            }
            else if (key == "hrtf_id")
            {
                EXPECT_EQ (juce::URL::removeEscapeChars (value), profile);
            }
            else if (key == "product_name")
            {
                EXPECT_TRUE (juce::URL::removeEscapeChars (value).endsWith (standalone ? " Standalone" : " Plugin"));
            }
        }

        // Key order is fixed, and the user and profile come after the product fields.
        EXPECT_EQ (keys, juce::StringArray ({ "product_name", "product_version", "client_name", "user_id", "hrtf_id" }));
    }
}
