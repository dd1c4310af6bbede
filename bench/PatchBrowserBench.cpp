#include "engine/TalvorProcessor.h"
#include "library/Favorites.h"
#include "library/LibraryIndex.h"
#include "library/PatchBrowser.h"

#include <benchmark/benchmark.h>

// The library as a user with a big collection has it: 1000 saved patches in ten folders
// and 300 favourites, each a whole patch document as the processor writes it. Building
// the index reads the folders and every favourite; the browser's filter pass (every
// keystroke in the search field) reads the favourites again and compares the texts.

namespace
{
struct BigLibrary
{
    juce::File folder = juce::File::createTempFile ("library-bench");
    juce::File root = folder.getChildFile ("Patches");
    int64_t documentBytes = 0;

    BigLibrary()
    {
        TalvorProcessor processor;
        auto document = processor.createPatchState();
        const auto text = document->toString();
        documentBytes = text.getNumBytesAsUTF8();

        for (int i = 0; i < 1000; ++i)
        {
            const auto category = root.getChildFile ("Folder " + juce::String (i % 10));
            category.createDirectory();
            category.getChildFile ("Patch " + juce::String (i) + ".k310k").replaceWithText (text);
        }

        // Distinct sounds, so each is a favourite of its own.
        auto* param = document->getChildByName ("PARAM");
        const auto archive = patchArchiveFolder (root);
        for (int i = 0; i < 300; ++i)
        {
            param->setAttribute ("value", 0.001 * (i + 1));
            addFavorite (archive, *document, "Favourite " + juce::String (i), {});
        }
    }

    ~BigLibrary() { folder.deleteRecursively(); }
};

BigLibrary& bigLibrary()
{
    static BigLibrary library;
    return library;
}
} // namespace

static void BM_LibraryIndexBigLibrary (benchmark::State& state)
{
    // The first index of a run reads every favourite whole; later ones only look at them.
    // (The library calls this function more than once; the first build is timed once.)
    auto& library = bigLibrary();
    static const double firstMilliseconds = [&library] {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        buildLibraryIndex (library.root);
        return juce::Time::getMillisecondCounterHiRes() - start;
    }();
    state.counters["firstMs"] = firstMilliseconds;

    size_t entries = 0;

    for (auto _ : state)
        entries = buildLibraryIndex (library.root).size();
    state.counters["entries"] = static_cast<double> (entries);
    state.counters["documentBytes"] = static_cast<double> (library.documentBytes);
}
BENCHMARK (BM_LibraryIndexBigLibrary)->Unit (benchmark::kMillisecond);

// One keystroke: the favourites read again, the collection and the search words applied.
static void BM_PatchBrowserFilterPass (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto& library = bigLibrary();
    talvor::PatchBrowser browser ({}, "All patches", "Name", true, nullptr, nullptr, nullptr, nullptr, library.root);
    browser.searchEditor.setText ("patch 9", false);

    for (auto _ : state)
        browser.applyFilter();
    state.counters["rows"] = static_cast<double> (browser.visibleRows.size());
}
BENCHMARK (BM_PatchBrowserFilterPass)->Unit (benchmark::kMillisecond);

// The same keystroke when three of 300 favourites are broken 8 MB files whose root start
// tag never closes (a copy cut short, a file made by hand). The first pass reads each
// favourite once; every later pass is what a typed letter costs.
namespace
{
struct LibraryWithBrokenFavourites
{
    juce::File folder = juce::File::createTempFile ("broken-favourites-bench");
    juce::File root = folder.getChildFile ("Patches");
    double firstPassMilliseconds = 0.0;

    LibraryWithBrokenFavourites()
    {
        root.getChildFile ("My Patches").createDirectory();
        TalvorProcessor processor;
        auto document = processor.createPatchState();
        auto* param = document->getChildByName ("PARAM");
        const auto archive = patchArchiveFolder (root);
        for (int i = 0; i < 297; ++i)
        {
            param->setAttribute ("value", 0.001 * (i + 1));
            addFavorite (archive, *document, "Favourite " + juce::String (i), {});
        }

        // Just under the reader's 8 MB cap, so only the XML itself can refuse them.
        const std::string broken = "<?xml version=\"1.0\"?>\n<PARAMS favoriteActive=\"1\" patchName=\"Broken\" note=\""
                                 + std::string (8 * 1024 * 1024 - 4096, 'x');
        for (int i = 0; i < 3; ++i)
            favoritesFolder (archive).getChildFile ("broken" + juce::String (i) + ".k310k")
                .replaceWithData (broken.data(), broken.size());
    }

    ~LibraryWithBrokenFavourites() { folder.deleteRecursively(); }
};
} // namespace

static void BM_PatchBrowserFilterPassBrokenFavourites (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    static LibraryWithBrokenFavourites library;

    // The first browser of a run reads every favourite once (timed once: the library
    // calls this function more than once).
    static double opened = 0.0;
    if (opened == 0.0)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        talvor::PatchBrowser first ({}, "All patches", "Name", true, nullptr, nullptr, nullptr, nullptr, library.root);
        opened = juce::Time::getMillisecondCounterHiRes() - start;
    }
    talvor::PatchBrowser browser ({}, "All patches", "Name", true, nullptr, nullptr, nullptr, nullptr, library.root);
    browser.searchEditor.setText ("fav", false);

    for (auto _ : state)
        browser.applyFilter();
    state.counters["openMs"] = opened;
    state.counters["favourites"] = static_cast<double> (browser.favourites.size());
}
BENCHMARK (BM_PatchBrowserFilterPassBrokenFavourites)->Unit (benchmark::kMillisecond);

// Favouriting a factory row: the preset applied to a processor of its own, its document
// digested and written. The favourite is removed again outside the timing.
static void BM_FavoriteFactoryRow (benchmark::State& state)
{
    const auto folder = juce::File::createTempFile ("favourite-bench");
    const auto root = folder.getChildFile ("Patches");
    qova::PatchEntry entry;
    entry.name = "Preset";
    entry.collection = "Factory / Bench";
    entry.factoryIndex = 16;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (toggleFavoriteForEntry (entry, root));
        state.PauseTiming();
        removeFavorite (patchArchiveFolder (root), entry.reference());
        state.ResumeTiming();
    }
    folder.deleteRecursively();
}
BENCHMARK (BM_FavoriteFactoryRow)->Unit (benchmark::kMillisecond);
