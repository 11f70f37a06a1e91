/*
 * Tests HeadphoneResourceParserCSV, which reads rows of four comma-separated fields (a dotted key,
 * an empty field, a value and a flag) into a HeadphoneResource. Header rows set list fields
 * whatever the key's prefix. Model rows fill a models vector sized by the number row, and the
 * brands row decides which models stay and the position each gets. The tests pin token counting,
 * how runs of rows map to models, the limits of 128 models and positions 0 to 127, and how library
 * file names come from download URLs. They also check that readNewList starts fresh while
 * readFromFile fills an existing resource.
 */
#include "service/HeadphoneResource.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

namespace
{
using Strings = std::vector<std::string>;

// Parses a whole CSV text with a new parser through readNewList.
HeadphoneResource parse (const std::string& csv)
{
    HeadphoneResourceParserCSV parser;
    return parser.readNewList (csv.data(), csv.size());
}

// Model names with their stored positions, in vector order, so whole lists compare in one check.
std::vector<std::pair<std::string, int>> namesAndIndices (const HeadphoneResource& resource)
{
    std::vector<std::pair<std::string, int>> result;

    for (const auto& model : resource.models)
        result.emplace_back (model.name, model.position);

    return result;
}

using Numbered = std::vector<std::pair<std::string, int>>;

// A full list: header rows, including one unknown key that is ignored, then three models. A 0 in
// the last column clears that field's _flag, as for brandsalespromo and saleshyperlink.
const std::string sampleList =
    "hdr.ver,,2024.3,1\n"
    "hdr.brands,,Acme;Brellic,1\n"
    "hdr.brandsalespromo,,Acme deals;,0\n"
    "hdr.linearphaseHPEQ_lib,,https://cdn.example/libClarivex.2.dylib,1\n"
    "hdr.linearphaseHPEQ_version,, 12abc,1\n"
    "hdr.clarity_default,,4,1\n"
    "hdr.clarity_bypass,,1,1\n"
    "hdr.number,,3,1\n"
    "hdr.notification,,New models<comma/> more to come,1\n"
    "hdr.shownotification,,1,1\n"
    "hdr.model_default,,Acme One,1\n"
    "hdr.unknown_field,,ignored,1\n"
    "m0.name,,Acme Two,1\n"
    "m0.brand,,Acme,1\n"
    "m0.type,,Closed-Back,1\n"
    "m0.metadata,,studio;closed;,1\n"
    "m0.position,,1,1\n"
    "m0.library_version,,3,1\n"
    "m0.dylib_x86,,https://cdn.example/eq/libAcmeTwo.1.2.dylib,1\n"
    "m0.detail,,Flat<comma/> honest,1\n"
    "m0.salespro,,1,1\n"
    "m0.salesstr,,Buy now,1\n"
    "m0.saleshyperlink,,https://shop.example/two,0\n"
    "m1.name,,Brellic Q,1\n"
    "m1.brand,,Brellic,1\n"
    "m1.position,,0,1\n"
    "m1.salespro,,yes,1\n"
    "m2.name,,Acme One,1\n"
    "m2.brand,,Acme,1\n"
    "m2.position,,0,1\n";

TEST (HeadphoneList, SampleListParsesIntoItsRecords)
{
    const auto list = parse (sampleList);

    EXPECT_EQ (list.ver, "2024.3");
    EXPECT_TRUE (list.ver_flag);
    EXPECT_EQ (list.brands, (Strings { "Acme", "Brellic" }));
    // The trailing semicolon leaves an empty last entry; the row's flag column of 0 reads as
    // brandsalespromo_flag false.
    EXPECT_EQ (list.brandsalespromo, (Strings { "Acme deals", "" }));
    EXPECT_FALSE (list.brandsalespromo_flag);
    EXPECT_EQ (list.linearphaseHPEQ_lib, "https://cdn.example/libClarivex.2.dylib");
    // " 12abc" reads as 12: the leading space is skipped and the digits are read up to the first
    // non-digit.
    EXPECT_EQ (list.linearphaseHPEQ_version, 12);
    EXPECT_EQ (list.clarity_default, 4);
    EXPECT_TRUE (list.clarity_bypass);
    // The <comma/> marker is kept as written, not turned into a comma.
    EXPECT_EQ (list.notification, "New models<comma/> more to come");
    EXPECT_TRUE (list.shownotification);
    EXPECT_EQ (list.model_default, "Acme One");
    // The list has no dll row, so that field stays empty and unflagged.
    EXPECT_TRUE (list.linearphaseHPEQ_dll.empty());
    EXPECT_FALSE (list.linearphaseHPEQ_dll_flag);

    // Numbered brand after brand: Acme's two models first, by their own positions.
    EXPECT_EQ (namesAndIndices (list), (Numbered { { "Acme Two", 1 }, { "Brellic Q", 2 }, { "Acme One", 0 } }));

    // models[0] is m0, the first model in the file; the vector follows file order, not positions.
    const auto& two = list.models[0];
    EXPECT_EQ (two.type, "Closed-Back");
    // The trailing semicolon gives a third, empty entry.
    EXPECT_EQ (two.metadata, (Strings { "studio", "closed", "" }));
    EXPECT_EQ (two.library_version, 3);
    EXPECT_EQ (two.detail, "Flat<comma/> honest");
    EXPECT_TRUE (two.salespro);
    EXPECT_EQ (two.salesstr, "Buy now");
    EXPECT_EQ (two.saleshyperlink, "https://shop.example/two");
    EXPECT_FALSE (two.saleshyperlink_flag);
    EXPECT_TRUE (two.name_flag);
    // libAcmeTwo.1.2.dylib becomes libAcmeTwo.so: the part before the first dot, with .so added.
    EXPECT_EQ (two.getLibraryName(), "libAcmeTwo.so");
    // m1's salespro value "yes" reads false, yet its flag column of 1 still sets salespro_flag.
    EXPECT_FALSE (list.models[1].salespro) << "only exactly \"1\" is true";
    EXPECT_TRUE (list.models[1].salespro_flag);
}

TEST (HeadphoneList, RowsAreCountedInTheFlatTokenList)
{
    {
        // The CR before each LF stays in the flag token, so "1\r" is not "1" and the flag reads
        // false while the value is kept.
        SCOPED_TRACE ("carriage returns stay in the flag column");
        const auto list = parse ("h.ver,,7,1\r\nh.brands,,A,1\r\nh.number,,1,1\r\nm0.name,,X,1\r\nm0.brand,,A,1\r\n");
        EXPECT_EQ (list.ver, "7");
        EXPECT_FALSE (list.ver_flag);
        ASSERT_EQ (list.models.size(), 1u);
        EXPECT_EQ (list.models[0].name, "X");
        EXPECT_FALSE (list.models[0].name_flag);
    }

    {
        SCOPED_TRACE ("an empty line shifts every later row by one token");
        // The empty line adds one empty token, so the next row's fields shift; model_default's key
        // no longer falls where a key is read, and the field stays empty.
        const auto list = parse ("h.ver,,7,1\n\nh.model_default,,Z,1\n");
        EXPECT_EQ (list.ver, "7");
        EXPECT_TRUE (list.model_default.empty());
    }

    {
        SCOPED_TRACE ("a last line without its line feed still counts");
        EXPECT_EQ (parse ("h.ver,,8,1").ver, "8");
    }

    {
        SCOPED_TRACE ("a final incomplete row is ignored");
        // h.model_default,Z has only two fields; as an incomplete last row it is dropped, and the
        // earlier row's value stands.
        const auto list = parse ("h.ver,,8,1\nh.model_default,Z\n");
        EXPECT_EQ (list.ver, "8");
        EXPECT_TRUE (list.model_default.empty());
    }
}

TEST (HeadphoneList, ModelsFollowTheirSectionsAndTheDeclaredNumber)
{
    // h.number declares three models; the m1 row comes before any m0 row and is read as a header
    // row.
    const std::string header = "h.brands,,A,1\nh.number,,3,1\nm1.name,,early,1\n";

    {
        SCOPED_TRACE ("m0 to m3 with three declared: m3 ignored; an m1 row before m0 is a header row");
        // The m3 rows would be a fourth model and are dropped, since only three were declared.
        const auto list = parse (header + "m0.name,,a0,1\nm0.brand,,A,1\nm1.name,,a1,1\nm1.brand,,A,1\nm1.position,,1,1\n"
                                          "m2.name,,a2,1\nm2.brand,,A,1\nm2.position,,2,1\nm3.name,,a3,1\nm3.brand,,A,1\n");
        EXPECT_EQ (namesAndIndices (list), (Numbered { { "a0", 0 }, { "a1", 1 }, { "a2", 2 } }));
    }

    {
        SCOPED_TRACE ("sections m0, m0, x, x give models 0 and 1");
        // A model is a run of rows that share a prefix; the change from m0 to x starts model 1,
        // whatever x is called.
        const auto list = parse (header + "m0.name,,a0,1\nm0.brand,,A,1\nx.name,,x,1\nx.brand,,A,1\nx.position,,1,1\n");
        EXPECT_EQ (namesAndIndices (list), (Numbered { { "a0", 0 }, { "x", 1 } }));
    }

    {
        SCOPED_TRACE ("no number row: every model row is ignored");
        // Without a number row no models are allocated, so model rows have nowhere to go.
        EXPECT_TRUE (parse ("h.brands,,A,1\nm0.name,,a0,1\nm0.brand,,A,1\n").models.empty());
    }
}

TEST (HeadphoneList, BrandsDecideWhichModelsStayAndTheirNumbers)
{
    // Four models, one of them of a brand missing from the brands row.
    const std::string models = "h.number,,4,1\n"
                               "m0.name,,a0,1\nm0.brand,,A,1\n"
                               "m1.name,,stray,1\nm1.brand,,Unlisted,1\nm1.position,,1,1\n"
                               "m2.name,,b0,1\nm2.brand,,B,1\n"
                               "m3.name,,a1,1\nm3.brand,,A,1\nm3.position,,1,1\n";

    // Brand order B;A: b0 keeps 0, and A's models are offset by B's one model, so a0 goes from 0
    // to 1 and a1 from 1 to 2. The Unlisted model is dropped.
    EXPECT_EQ (namesAndIndices (parse ("h.brands,,B;A,1\n" + models)), (Numbered { { "a0", 1 }, { "b0", 0 }, { "a1", 2 } }));
    // A;B;A numbers A first (a0 0, a1 1) and puts B after A's two models, so b0 goes from 0 to 2.
    EXPECT_EQ (namesAndIndices (parse ("h.brands,,A;B;A,1\n" + models)), (Numbered { { "a0", 0 }, { "b0", 2 }, { "a1", 1 } }))
        << "a brand listed twice counts once";
    // An empty brands value, or no brands row at all, drops every model.
    EXPECT_TRUE (parse ("h.brands,,,1\n" + models).models.empty());
    EXPECT_TRUE (parse (models).models.empty());

    // A model with no brand passes brandIsValid only when the brands list holds an empty entry;
    // with no brands it fails.
    HeadphoneModel unbranded;
    HeadphoneResource withEmptyEntry;
    withEmptyEntry.brands = { "A", "" };
    EXPECT_TRUE (withEmptyEntry.brandIsValid (unbranded));
    EXPECT_FALSE (HeadphoneResource().brandIsValid (unbranded));
}

TEST (HeadphoneList, HostileCountsAndPositionsAreBounded)
{
    struct Case
    {
        const char* number;
        size_t modelsAllocated;
    };

    // Declared counts above 128, however large, allocate 128; negative, non-numeric and empty
    // values allocate none.
    for (const auto& c : std::vector<Case> { { "3", 3 }, { "128", 128 }, { "129", 128 }, { "2147483647", 128 },
                                             { "99999999999999", 128 }, { "-5", 0 }, { "abc", 0 }, { "", 0 } })
    {
        SCOPED_TRACE (c.number);
        HeadphoneResource resource;
        std::string value (c.number);
        // Calls the header-row handler directly for the number key, to see the allocation on its
        // own.
        HeadphoneResourceParserCSV::parseHeaderRow (resource, "number", value, true);
        EXPECT_EQ (resource.models.size(), c.modelsAllocated);
    }

    // Brand A has ok (0), negative (-3) and twin (0); B's models are offset by A's three. So last
    // goes from 124 to 127 and stays, far goes from 125 to 128, out of range, and huge is dropped.
    // From A, -3 is out of range and twin repeats 0.
    const auto list = parse ("h.brands,,A;B,1\nh.number,,6,1\n"
                             "m0.name,,ok,1\nm0.brand,,A,1\nm0.position,,0,1\n"
                             "m1.name,,negative,1\nm1.brand,,A,1\nm1.position,,-3,1\n"
                             "m2.name,,twin,1\nm2.brand,,A,1\nm2.position,,0,1\n"
                             "m3.name,,far,1\nm3.brand,,B,1\nm3.position,,125,1\n"
                             "m4.name,,last,1\nm4.brand,,B,1\nm4.position,,124,1\n"
                             "m5.name,,huge,1\nm5.brand,,B,1\nm5.position,,2147483647,1\n");
    EXPECT_EQ (namesAndIndices (list), (Numbered { { "ok", 0 }, { "last", 127 } }))
        << "outside 0-127 and repeated numbers are dropped";
}

TEST (HeadphoneList, LibraryNamesArePlainFileNames)
{
    struct Case
    {
        const char* url;
        const char* name;
    };

    // libQ.1.2.dylib gives libQ.so and lib.so?token=abc gives lib.so, while a last part with no
    // dot, as with libQ, gives only .so. An empty name comes back for the program's own assets
    // file name (see getAssetsFileName), for percent-encoded path characters and for a space.
    for (const auto& c : std::vector<Case> {
             { "", ".so" },
             { "https://cdn.example/eq/libQ.dylib", "libQ.so" },
             { "https://cdn.example/eq/libQ.1.2.dylib", "libQ.so" },
             { "https://cdn.example/eq/libQ", ".so" },
             { "libLocal.dylib", "libLocal.so" },
             { "https://cdn.example/eq/lib.so?token=abc", "lib.so" },
             { "https://cdn.example/eq/libDorianKesselSonoveil.dylib", "" },
             { "https://cdn.example/eq/lib%2F..%2Fx.dylib", "" },
             { "https://cdn.example/eq/lib Q.dylib", "" },
         })
    {
        SCOPED_TRACE (c.url);
        HeadphoneModel model;
        model.dylib_x86 = c.url;
        EXPECT_EQ (model.getLibraryName(), c.name);
    }
}

// A library name that is not UTF-8 names no file this program could write or load: the row is
// refused like a row of an unknown brand, and the rest of the list stays.
TEST (HeadphoneList, ARowWhoseLibraryNameIsNotUtf8IsRefused)
{
    // Three byte strings that are not valid UTF-8: a lead byte followed by a non-continuation
    // byte, two bytes that never occur in UTF-8, and a three-byte sequence cut short.
    for (const std::string bad : { "libA\xC3\x28.dylib", "https://cdn.example/eq/lib\xFF\xFE.dylib", "libA\xE2\x82.dylib" })
    {
        // Traced as hex, since the raw bytes would not print.
        SCOPED_TRACE (juce::String::toHexString (bad.data(), (int) bad.size()));
        HeadphoneModel model;
        model.dylib_x86 = bad;
        EXPECT_EQ (model.getLibraryName(), "");

        const auto list = parse ("h.brands,,A,1\nh.number,,2,1\n"
                                 "m0.name,,bad,1\nm0.brand,,A,1\nm0.position,,0,1\nm0.dylib_x86,," + bad + ",1\n"
                                 "m1.name,,good,1\nm1.brand,,A,1\nm1.position,,1,1\nm1.dylib_x86,,libGood.dylib,1\n");
        // Only the bad row's model is dropped; the good model keeps its place and its library
        // name.
        ASSERT_EQ (list.models.size(), 1u);
        EXPECT_EQ (list.models[0].name, "good");
        EXPECT_EQ (list.models[0].getLibraryName(), "libGood.so");
    }
}

TEST (HeadphoneList, NewListsNeverMergeIntoTheListInUse)
{
    auto inUse = parse (sampleList);
    // A new list keeps only its own rows and takes defaults elsewhere, such as clarity_default 6
    // and linearphaseHPEQ_version -1.
    const auto fresh = parse ("h.ver,,2025.1,1\nh.brands,,Acme,1\n");

    EXPECT_EQ (fresh.ver, "2025.1");
    EXPECT_TRUE (fresh.models.empty());
    EXPECT_EQ (fresh.clarity_default, 6);
    EXPECT_EQ (fresh.linearphaseHPEQ_version, -1);
    EXPECT_TRUE (fresh.notification.empty());
    // Parsing the new list did not touch inUse.
    EXPECT_EQ (inUse.ver, "2024.3");

    // The file reader keeps the merge for callers that ask for it, and a file that cannot be
    // opened changes nothing.
    const auto file = juce::File::createTempFile ("csv");
    ASSERT_TRUE (file.replaceWithText ("h.ver,,2025.2,1\n"));
    HeadphoneResourceParserCSV parser;
    // readFromFile fills the resource passed in, so ver is replaced while the sample's
    // model_default stays.
    parser.readFromFile (file.getFullPathName().toStdString(), inUse);
    EXPECT_EQ (inUse.ver, "2025.2");
    EXPECT_EQ (inUse.model_default, "Acme One");
    // The file is deleted, so the second read cannot open it.
    file.deleteFile();

    const auto before = namesAndIndices (inUse);
    // A file that cannot be opened leaves every field and model as they were.
    parser.readFromFile (file.getFullPathName().toStdString(), inUse);
    EXPECT_EQ (inUse.ver, "2025.2");
    EXPECT_EQ (namesAndIndices (inUse), before);
}

TEST (HeadphoneList, GarbageAndTruncatedInputIsHarmless)
{
    // Fixed seed, so every run sees the same 200 inputs.
    juce::Random random (1234);

    for (int round = 0; round < 200; ++round)
    {
        std::string bytes (static_cast<size_t> (random.nextInt (600)), '\0');

        // Each byte is one of the 15 characters the parser reacts to, and about one in eight is
        // XORed with a random byte.
        for (auto& byte : bytes)
            byte = static_cast<char> ("m0.,;\n\r1number" [random.nextInt (15)] ^ (random.nextInt (8) == 0 ? random.nextInt (256) : 0));

        const auto list = parse (bytes);
        EXPECT_LE (list.models.size(), 128u);

        for (const auto& model : list.models)
            EXPECT_TRUE (model.position >= 0 && model.position < 128);
    }

    // Every prefix of the sample, in 7-byte steps, parses to at most its three models.
    for (size_t cut = 0; cut < sampleList.size(); cut += 7)
        EXPECT_LE (parse (sampleList.substr (0, cut)).models.size(), 3u);

    Strings tokens;
    // Length 4 covers "a,,b"; the trailing b has no separator after it and is not a token.
    HeadphoneResourceParserCSV::tokenizeInput ("a,,b", 4, ',', tokens);
    EXPECT_EQ (tokens, (Strings { "a", "" })) << "bytes after the last separator are dropped";
}
}
