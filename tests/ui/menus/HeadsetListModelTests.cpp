/*
 * Checks how the headset list model exposes rows by model index, turns a normalized parameter
 * value into an index, and rebuilds its rows from a headphone list resource. The model starts from
 * the built-in catalogue's rows. update replaces them with the list's entries, reusing a built-in
 * row whose name matches in any case. It returns a result telling whether anything changed, which
 * rows it created, which search terms are new and which row to select again, and getRow and
 * getRows then read the state it left.
 */
#include "ui/menus/HeadsetListModel.h"

#include "service/HeadphoneResource.h"
#include "catalogue/HeadsetCollections.h"

#include "CatalogueTestAssets.h"
#include "HeadphoneListBuilder.h"
#include "MenuTestSupport.h"

#include <gtest/gtest.h>

using namespace sonoveil::test;

namespace
{
    // Members are built in declaration order, so the folder exists before the loader reads its
    // path, and the loader and catalogue exist before the model that takes both.
    struct HeadsetListModelTest : public ::testing::Test
    {
        ScopedLibraryFolder folder;
        MenuAssetsLoader loader { folder.getPath() };
        BrellicHeadsets catalogue { loader };
        HeadsetListModel model { catalogue, loader };

        std::vector<juce::String> listedNames() const
        {
            std::vector<juce::String> names;

            // Dereferences every entry, so this relies on getRows holding only live rows; empty
            // model indexes simply do not appear in the result.
            for (auto* row : model.getRows())
                names.push_back (row->name);

            return names;
        }
    };
}

TEST_F (HeadsetListModelTest, StartsWithTheBuiltInRowsAtTheirIndexesAndSelectsByRoundedValue)
{
    // Before any update the model holds exactly the 36 catalogue rows, each at the model index
    // equal to its position and each the catalogue's own object, compared by pointer.
    ASSERT_EQ (model.getRows().size(), 36u);

    for (int i = 0; i < 36; ++i)
    {
        ASSERT_NE (model.getRow (i), nullptr);
        EXPECT_EQ (model.getRow (i)->modelIndex, i);
        EXPECT_EQ (model.getRow (i), catalogue.getCollection()[(size_t) i]);
    }

    // Indexes just past the built-in rows, at the top of the range, and outside the range all give
    // null rather than failing.
    EXPECT_EQ (model.getRow (36), nullptr);
    EXPECT_EQ (model.getRow (127), nullptr);
    EXPECT_EQ (model.getRow (-1), nullptr);
    EXPECT_EQ (model.getRow (128), nullptr);

    // indexForValue multiplies by 127 and rounds to nearest: 2.6/127 gives 3, 2.4/127 gives 2,
    // 126.5001/127 gives 127 and -0.4/127 rounds to 0. When the product falls outside 0 to 127, as
    // for -1 (-127) or 1.5 (190.5), or the value is NaN, it returns -1.
    struct Case { float value; int index; };
    const Case cases[] = {
        { 0.0f, 0 }, { 2.0f / 127.0f, 2 }, { 1.0f, 127 }, { 2.6f / 127.0f, 3 }, { 2.4f / 127.0f, 2 }, { 126.5001f / 127.0f, 127 },
        { -0.4f / 127.0f, 0 }, { -1.0f, -1 }, { 1.5f, -1 }, { std::numeric_limits<float>::quiet_NaN(), -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (HeadsetListModel::indexForValue (c.value), c.index) << c.value;

    EXPECT_EQ (model.getRow (HeadsetListModel::indexForValue (2.0f / 127.0f))->name, "LCD-X");
}

TEST_F (HeadsetListModelTest, AListWithGapsKeepsEachRowAtItsOwnIndex)
{
    // Places the library file that the first entry refers to in the folder, so the new row at
    // index 0 can take its picture from it.
    folder.installTestLibrary ("libAcmeEQ.so");

    // Seven entries, of which four survive: 128 and -1 are out of range, the entry at 5 has an
    // empty name, and nothing is listed at 2. The entry at 1 repeats a built-in name in lower
    // case.
    HeadphoneListBuilder list;
    list.add ("Acme One", "Acme", 0, "https://example.com/eq/libAcmeEQ.so");
    list.add ("hd 600", "Sennheiser", 1);
    list.add ("Acme Three", "Acme", 3);
    list.add ("Acme Top", "Acme", 127);
    list.add ("Out Of Range", "Acme", 128);
    list.add ("Negative", "Acme", -1);
    list.add ("", "Acme", 5);

    // The built-in row at index 28 carries that repeated name; keeping its pointer shows whether
    // update reuses it or builds a new one.
    const auto* builtInHd600 = model.getRow (28);
    const auto result = model.update (list.resource, 0.0f);

    EXPECT_TRUE (result.changed);
    // Rows come in model index order, and the reused row keeps the built-in spelling of its name,
    // not the list's lower case.
    EXPECT_EQ (listedNames(), (std::vector<juce::String> { "Acme One", "HD 600", "Acme Three", "Acme Top" }));
    EXPECT_EQ (model.getRow (2), nullptr);
    EXPECT_EQ (model.getRow (5), nullptr);
    ASSERT_NE (model.getRow (3), nullptr);
    EXPECT_EQ (model.getRow (3)->name, "Acme Three");
    EXPECT_EQ (model.getRow (3)->modelIndex, 3);
    EXPECT_EQ (model.getRow (127)->modelIndex, 127);

    // A built-in row named (in any case) by the list is reused under its new index.
    EXPECT_EQ (model.getRow (1), builtInHd600);
    EXPECT_EQ (model.getRow (1)->modelIndex, 1);

    // New rows: the picture from the model's library, names and brands for the search.
    ASSERT_EQ (result.createdRows.size(), 3u);
    EXPECT_EQ (model.getRow (0)->picture.getWidth(), 5);
    EXPECT_EQ (model.getRow (0)->libraryName, "libAcmeEQ.so");
    // New search terms hold the new rows' names and their brand, but not the reused row's name,
    // which the search already had.
    EXPECT_TRUE (result.newSearchTerms.contains ("Acme Three"));
    EXPECT_TRUE (result.newSearchTerms.contains ("Acme"));
    EXPECT_FALSE (result.newSearchTerms.contains ("hd 600"));
    EXPECT_TRUE (model.brands.getProductNames().contains ("Acme"));
}

TEST_F (HeadsetListModelTest, ARepeatedNameIsSkippedAndEveryRowMadeOutlivesLaterLists)
{
    HeadphoneListBuilder first;
    first.add ("Acme One", "Acme", 0);
    // This entry differs from the one before only in case, so it is skipped and index 1 stays
    // empty; two rows are made.
    first.add ("ACME ONE", "Acme", 1);
    first.add ("Acme Two", "Acme", 2);

    const auto result = model.update (first.resource, 0.0f);
    EXPECT_EQ (result.createdRows.size(), 2u);
    EXPECT_EQ (listedNames(), (std::vector<juce::String> { "Acme One", "Acme Two" }));
    EXPECT_EQ (model.getRow (1), nullptr);

    // Raw pointer kept across later updates to show that a row an update made stays alive after a
    // later list drops it.
    auto* acmeTwo = model.getRow (2);

    // A later list that leaves the row out, then one that names it again: a new row is made,
    // and the one the earlier list made stays readable.
    HeadphoneListBuilder second;
    second.add ("Acme One", "Acme", 0);
    // This list leaves out the row at index 2.
    model.update (second.resource, 0.0f);
    EXPECT_EQ (listedNames(), (std::vector<juce::String> { "Acme One" }));

    HeadphoneListBuilder third;
    // The dropped name returns at index 4, with a lower-case repeat at 5 that is skipped again.
    third.add ("Acme Two", "Acme", 4);
    third.add ("acme two", "Acme", 5);
    model.update (third.resource, 0.0f);

    ASSERT_NE (model.getRow (4), nullptr);
    // A new row is built instead of reviving the dropped one, yet the old pointer still reads its
    // name.
    EXPECT_NE (model.getRow (4), acmeTwo);
    EXPECT_EQ (model.getRow (5), nullptr);
    EXPECT_EQ (acmeTwo->name, "Acme Two");
}

TEST_F (HeadsetListModelTest, ANewListKeepsTheSelectedModelByNameElseTakesTheDefault)
{
    struct Case
    {
        const char* what;
        float selectedValue;
        std::vector<const char*> names;
        const char* defaultName;
        const char* reselected;   // null: nothing selected anew
    };

    // The value 2/127 points at the built-in row at index 2, which the first and third lists name
    // again (the third in lower case), so that same row is chosen under its new index. When the
    // list drops it, or when 100/127 points at an index no built-in row has, the list's default is
    // chosen. In the last case neither is named, so nothing is chosen.
    const Case cases[] = {
        { "kept under its new index", 2.0f / 127.0f, { "Acme", "LCD-X", "Generic Open-Back" }, "Generic Open-Back", "LCD-X" },
        { "gone: the default", 2.0f / 127.0f, { "Acme", "Generic Open-Back" }, "Generic Open-Back", "Generic Open-Back" },
        { "named in another case: the same row, kept", 2.0f / 127.0f, { "lcd-x", "Acme" }, "Acme", "LCD-X" },
        { "nothing selected before", 100.0f / 127.0f, { "Acme", "Generic Open-Back" }, "Generic Open-Back", "Generic Open-Back" },
        { "neither named", 2.0f / 127.0f, { "Acme" }, "Missing", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh model per case, so one case's update cannot change which row the next case
        // starts from.
        HeadsetListModel fresh { catalogue, loader };
        HeadphoneListBuilder list;
        list.resource.model_default = c.defaultName;

        // Entries sit from index 10 on, so no list row lands where the selected built-in row was.
        for (size_t i = 0; i < c.names.size(); ++i)
            list.add (c.names[i], "Other Headphones", (int) i + 10);

        const auto result = fresh.update (list.resource, c.selectedValue);

        if (c.reselected == nullptr)
        {
            EXPECT_EQ (result.reselect, nullptr);
        }
        else
        {
            ASSERT_NE (result.reselect, nullptr);
            EXPECT_EQ (result.reselect->name, c.reselected);
            EXPECT_EQ (fresh.getRow (result.reselect->modelIndex), result.reselect);
        }
    }
}

TEST_F (HeadsetListModelTest, AListWithoutModelsChangesNothing)
{
    HeadphoneListBuilder empty;
    empty.resource.model_default = "HD 600";

    // A list with no models leaves the model untouched: the 36 built-in rows stay, and even a
    // default naming a built-in row is not chosen.
    const auto result = model.update (empty.resource, 2.0f / 127.0f);
    EXPECT_FALSE (result.changed);
    EXPECT_EQ (result.reselect, nullptr);
    EXPECT_EQ (model.getRows().size(), 36u);
}

TEST_F (HeadsetListModelTest, RowsTakeTheListsPromotionTextsAndTags)
{
    HeadphoneListBuilder list;
    {
        auto& tagged = list.add ("Acme One", "Acme", 0);
        tagged.metadata = { "studio", "HARMAN" };
        // Each comma placeholder in the detail becomes a real comma in the description.
        tagged.detail = "Light<comma/> open";
        tagged.salespro = true;
        tagged.salesstr = "Buy";
        tagged.saleshyperlink = "https://example.com/buy";
    }
    list.add ("HD 600", "Sennheiser", 1).metadata = { "reference" };

    // The built-in row at 28 is reused for the second entry; its description is saved to check
    // that an entry without detail keeps it.
    const auto* before = model.getRow (28);
    const auto oldDescription = before->description;
    model.update (list.resource, 0.0f);

    const auto* acme = model.getRow (0);
    EXPECT_EQ (acme->description, "Light, open");
    EXPECT_TRUE (acme->showPromotion);
    EXPECT_EQ (acme->promotionText, "Buy");
    EXPECT_EQ (acme->link, "https://example.com/buy");
    // A new row takes the list's metadata first, with three type tags appended after them.
    EXPECT_EQ (acme->tags, (juce::StringArray { "studio", "HARMAN", "Open-Back", "Closed-Back", "In-Ear" }));

    // Without "detail" the built-in description stays.
    EXPECT_EQ (model.getRow (1)->description, oldDescription);
    // The reused row's tags are replaced by the list's metadata alone, with no type tags appended.
    EXPECT_EQ (model.getRow (1)->tags, juce::StringArray { "reference" });
}
