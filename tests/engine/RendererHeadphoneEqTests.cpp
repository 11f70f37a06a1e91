// The renderer's headphone EQ: which response each model loads (downloaded library, built-in
// response of the same name, or nothing), the amount buckets, the skipped and forced calls, and
// the model map changing while the audio thread reads it.

#include "engine/SonoveilDSP.h"
#include "TestFolders.h"

#include <AllocationCounter.h>
#include "service/BuiltInHeadphoneNames.h"
#include "service/HeadphoneResource.h"
#include "identity/SabrelAPI.h"
#include "identity/platform/DataFolder.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace sonoveil::test;

namespace
{
/** A concrete renderer that notes every response handed to its headphone-EQ convolver. */
class RecordingRenderer : public SonoveilDSP
{
public:
    RecordingRenderer() : SonoveilDSP (16) {}

    void setHeadphoneEQImplementation (const Asset& response) override
    {
        loads.push_back (response);
        SonoveilDSP::setHeadphoneEQImplementation (response);
    }

    std::vector<Asset> loads;
};

HeadphoneModel makeModel (const std::string& name, int position, const std::string& library)
{
    HeadphoneModel model;
    model.name = name;
    model.brand = "Brand";
    model.position = position;
    model.dylib_x86 = library.empty() ? std::string() : "https://downloads.example.com/eq/" + library + ".dylib";
    return model;
}

/** A renderer at 48 kHz in a scratch program folder holding the asset library and three
    downloaded EQ libraries, with a headphone list of the interesting kinds. */
struct EqRenderer : ::testing::Test
{
    static constexpr int rate = 48000;

    // Positions in the headphone list.
    enum
    {
        amountModel = 50,      // library whose EQ depends on the amount
        fixedModel = 51,       // library with one EQ for every amount
        missingBuiltIn = 52,   // library never downloaded, named like built-in row 2
        missingOnly = 53,      // library never downloaded, no built-in of that name
        namedBuiltIn = 54,     // no library, named like built-in row 4
        libraryBuiltIn = 55,   // library present, named like built-in row 0
        incompleteModel = 56   // library without an entry point, no built-in of that name
    };

    EqRenderer()
    {
        const juce::File programFolder (getPresetsFolderPath());
        sonoveil::platform::createPrivateFolder (programFolder);
        juce::File (SONOVEIL_ASSET_LIBRARY_FILE).copyFileTo (programFolder.getChildFile (getAssetsFileName()));
        juce::File (SONOVEIL_EQ_FIXTURE_AMOUNT_FILE).copyFileTo (programFolder.getChildFile ("AmountEq.so"));
        juce::File (SONOVEIL_EQ_FIXTURE_FIXED_FILE).copyFileTo (programFolder.getChildFile ("FixedEq.so"));
        juce::File (SONOVEIL_EQ_FIXTURE_INCOMPLETE_FILE).copyFileTo (programFolder.getChildFile ("IncompleteEq.so"));

        renderer = std::make_unique<RecordingRenderer>();
        renderer->initialize (512, rate);
    }

    static HeadphoneResource makeList()
    {
        HeadphoneResource list;
        list.models = { makeModel ("Amount One", amountModel, "AmountEq"),
                        makeModel ("Fixed One", fixedModel, "FixedEq"),
                        makeModel (BuiltInHeadphoneNames[2], missingBuiltIn, "NeverDownloaded"),
                        makeModel ("Ghost", missingOnly, "AlsoNeverDownloaded"),
                        makeModel (BuiltInHeadphoneNames[4], namedBuiltIn, ""),
                        makeModel (BuiltInHeadphoneNames[0], libraryBuiltIn, "FixedEq"),
                        makeModel ("Partial", incompleteModel, "IncompleteEq") };
        return list;
    }

    const char* builtInImage (int index) const
    {
        int bytes = 0;
        return static_cast<const char*> (renderer->assetsLoader.getMinimumHeadphoneResource (index, rate, &bytes));
    }

    const char* libraryImage (const juce::String& library, int amountIndex) const
    {
        const void* data = nullptr;
        renderer->assetsLoader.readHeadphoneEQ (
            library, rate, amountIndex, [&] (const AssetsLoader::HeadphoneEQImage& image) { data = image.data; }, true);
        return static_cast<const char*> (data);
    }

    /** The data of the responses loaded by one call. */
    std::vector<const void*> loadsOf (int model, int amountIndex, bool stereo, bool force)
    {
        renderer->loads.clear();
        renderer->setHeadphoneEQ (model, amountIndex, stereo, force);
        std::vector<const void*> result;

        for (const auto& load : renderer->loads)
            result.push_back (load.data);

        return result;
    }

    ScopedProgramFolder folder;
    std::unique_ptr<RecordingRenderer> renderer;
};

using Loads = std::vector<const void*>;

/** The call allocates nothing. The counter sees every thread, so the count is retried while the
    convolution queue's thread may still be preparing an earlier response. */
template <typename Call>
bool allocatesNothing (Call&& call)
{
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        {
            const ScopedAllocationCount allocations;
            call();

            if (allocations.count() == 0)
                return true;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    return false;
}
} // namespace

// Each kind of model loads what the precedence gives: its downloaded library, else the built-in
// response of the same name, else nothing (the previous EQ stays).
TEST_F (EqRenderer, ModelsLoadWhatThePrecedenceGives)
{
    ASSERT_TRUE (renderer->assetsLoader.isAssetsLibraryComplete());

    // With no list every index is a built-in row; the responses have the asset library's
    // per-rate length, or the fixed one for a mono request.
    EXPECT_EQ (loadsOf (2, 0, true, true), Loads { builtInImage (2) });
    EXPECT_EQ (renderer->loads.back().length, 17834);
    EXPECT_TRUE (renderer->loads.back().stereo);
    EXPECT_EQ (loadsOf (35, 0, false, true), Loads { builtInImage (35) });
    EXPECT_EQ (renderer->loads.back().length, 32768);
    EXPECT_FALSE (renderer->loads.back().stereo);
    EXPECT_EQ (loadsOf (amountModel, 0, true, true), Loads {});

    renderer->update (makeList());

    struct Case
    {
        const char* name;
        int model;
        const char* expected;
        bool downloaded;
    };

    const Case cases[] = {
        { "amount-dependent library", amountModel, libraryImage ("AmountEq.so", 3), true },
        { "fixed library", fixedModel, libraryImage ("FixedEq.so", 3), true },
        { "library missing, built-in name", missingBuiltIn, builtInImage (2), false },
        { "library missing, no built-in name", missingOnly, nullptr, false },
        { "no library, built-in name", namedBuiltIn, builtInImage (4), false },
        { "library before the built-in of its name", libraryBuiltIn, libraryImage ("FixedEq.so", 3), true },
        { "library incomplete, no built-in name", incompleteModel, nullptr, false },
        { "index the list does not know", 7, builtInImage (7), false },
        { "unknown index above the built-in rows", 100, nullptr, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (loadsOf (c.model, 3, true, true), c.expected != nullptr ? Loads { c.expected } : Loads {});
        EXPECT_EQ (renderer->headphoneModel.load(), c.model);
        EXPECT_EQ (renderer->headphoneAmountIndex.load(), 3);

        if (c.downloaded)
        {
            // A downloaded EQ keeps the length and channel code its library reports.
            EXPECT_EQ (renderer->loads.back().length, 512);
            EXPECT_TRUE (renderer->loads.back().stereo);
        }
    }

    EXPECT_TRUE (renderer->selectedHeadphoneSupportsPresets (amountModel));
    EXPECT_FALSE (renderer->selectedHeadphoneSupportsPresets (fixedModel));
    EXPECT_FALSE (renderer->selectedHeadphoneSupportsPresets (missingBuiltIn));
    EXPECT_FALSE (renderer->selectedHeadphoneSupportsPresets (2));
}

// The amount index selects the library's response; unchanged arguments are skipped unless forced;
// a library without data for an amount keeps the previous EQ, and that call is not retried.
TEST_F (EqRenderer, AmountsAndSkippedCalls)
{
    renderer->update (makeList());

    // "presetAmount" 60 and 79 are both index 3; 80 is index 4.
    EXPECT_EQ (loadsOf (amountModel, 3, true, false), Loads { libraryImage ("AmountEq.so", 3) });
    EXPECT_EQ (loadsOf (amountModel, 3, true, false), Loads {});
    EXPECT_EQ (loadsOf (amountModel, 4, true, false), Loads { libraryImage ("AmountEq.so", 4) });
    EXPECT_NE (libraryImage ("AmountEq.so", 3), libraryImage ("AmountEq.so", 4));
    EXPECT_EQ (loadsOf (amountModel, 4, true, true), Loads { libraryImage ("AmountEq.so", 4) });

    // The fixed library gives one response for every amount.
    EXPECT_EQ (loadsOf (fixedModel, 0, true, false), Loads { libraryImage ("FixedEq.so", 5) });

    // Amount index 6 has no data: nothing loads, and the stored arguments stop a retry.
    EXPECT_EQ (loadsOf (amountModel, 6, true, false), Loads {});
    EXPECT_EQ (renderer->headphoneAmountIndex.load(), 6);
    EXPECT_EQ (loadsOf (amountModel, 6, true, false), Loads {});

    // Built-in rows ignore the amount but a new amount is still a new call.
    EXPECT_EQ (loadsOf (5, 0, true, false), Loads { builtInImage (5) });
    EXPECT_EQ (loadsOf (5, 1, true, false), Loads { builtInImage (5) });
    EXPECT_EQ (loadsOf (5, 1, true, false), Loads {});
}

// The per-block call never waits for the libraries: while another thread holds them it skips
// without recording its arguments, and the next block loads. A forced call waits.
TEST_F (EqRenderer, BusyLibrariesDeferThePerBlockCall)
{
    renderer->update (makeList());
    loadsOf (2, 0, true, true);

    std::promise<void> locked, release;
    std::thread holder ([&]
    {
        const auto guard = renderer->assetsLoader.lockHeadphoneLibraries();
        locked.set_value();
        release.get_future().wait();
    });

    locked.get_future().wait();
    EXPECT_EQ (loadsOf (amountModel, 2, true, false), Loads {});
    EXPECT_EQ (renderer->headphoneModel.load(), 2);

    // Built-in rows do not touch the libraries.
    EXPECT_EQ (loadsOf (3, 0, true, false), Loads { builtInImage (3) });

    release.set_value();
    holder.join();
    EXPECT_EQ (loadsOf (amountModel, 2, true, false), Loads { libraryImage ("AmountEq.so", 2) });
    EXPECT_EQ (renderer->headphoneModel.load(), static_cast<int> (amountModel));
}

// A new list adds and overwrites entries but never removes one; a list without models changes
// nothing; the EQ in use is not reloaded by a new list.
TEST_F (EqRenderer, UpdateMergesLists)
{
    renderer->update (makeList());
    loadsOf (fixedModel, 0, true, true);
    renderer->loads.clear();

    HeadphoneResource second;
    second.models = { makeModel (BuiltInHeadphoneNames[9], fixedModel, ""), makeModel ("New", 60, "AmountEq") };
    renderer->update (second);
    renderer->update (HeadphoneResource {});
    EXPECT_TRUE (renderer->loads.empty());

    const auto map = renderer->getModelMap();
    EXPECT_EQ (map.size(), 8u);
    EXPECT_EQ (map.at (fixedModel).name, juce::String (BuiltInHeadphoneNames[9]));
    EXPECT_TRUE (map.at (fixedModel).libraryName == ".so"); // what the list derives for no library
    EXPECT_EQ (map.at (fixedModel).builtInIndex, 9);
    EXPECT_EQ (map.at (60).libraryName, "AmountEq.so");
    EXPECT_EQ (map.at (amountModel).builtInIndex, -1);
    EXPECT_EQ (renderer->getModel (missingBuiltIn).builtInIndex, 2);
    EXPECT_TRUE (renderer->getModel (61).name.isEmpty());

    EXPECT_EQ (loadsOf (fixedModel, 0, true, true), Loads { builtInImage (9) });
}

// The audio thread's unchanged per-block call allocates nothing, and its lookups stay sound while
// a service worker replaces the map again and again.
TEST_F (EqRenderer, MapReplacedWhileTheAudioThreadReads)
{
    renderer->update (makeList());
    loadsOf (amountModel, 3, true, true);

    EXPECT_TRUE (allocatesNothing ([&] { renderer->setHeadphoneEQ (amountModel, 3, true, false); }));

    std::atomic<bool> stop { false };
    std::thread worker ([&]
    {
        for (int i = 0; i < 300; ++i)
        {
            HeadphoneResource list;
            list.models = { makeModel (i % 2 == 0 ? "Amount One" : "Amount Two", amountModel, "AmountEq"),
                            makeModel (BuiltInHeadphoneNames[(size_t) (i % 36)], 70, "") };
            renderer->update (list);
        }

        stop = true;
    });

    int lookups = 0;

    while (! stop || lookups < 100)
    {
        const auto supports = renderer->selectedHeadphoneSupportsPresets (amountModel);
        EXPECT_TRUE (supports);
        renderer->setHeadphoneEQ (70, 0, true, false);
        renderer->setHeadphoneEQ (amountModel, lookups % 6, true, false);
        ++lookups;
    }

    worker.join();
    EXPECT_EQ (renderer->getModel (amountModel).name, "Amount Two");
    EXPECT_EQ (renderer->getModel (70).builtInIndex, 299 % 36);
}
