#include "engine/PatchState.h"
#include "engine/TalvorProcessor.h"
#include "library/LibraryPatches.h"
#include "library/PatchDigest.h"

#include <benchmark/benchmark.h>

namespace
{
/** A processor playing the dense rack patch: every module racked, many cables. */
TalvorProcessor& denseRackProcessor()
{
    // Kept until the process ends: other benchmarks of the run tear the message manager
    // down before static destructors would run.
    static auto& processor = *new TalvorProcessor();
    static const bool loaded = [] {
        const auto document = readPatchDocument (juce::File (MARROWIND_BENCH_DIR).getChildFile ("dense-rack.k310k"));
        return document != nullptr && processor.loadPatchState (*document);
    }();
    juce::ignoreUnused (loaded);
    return processor;
}

juce::File scratchArchive()
{
    static const auto folder = juce::File::createTempFile ("archive");
    return folder;
}
} // namespace

// The rounded digest of a whole patch document (the favourite's name, the star's key).
static void BM_PatchDigestFullPatch (benchmark::State& state)
{
    const auto document = denseRackProcessor().createPatchState();
    for (auto _ : state)
        benchmark::DoNotOptimize (patchDigest (*document, true));
    state.counters["bytes"] = static_cast<double> (document->toString().getNumBytesAsUTF8());
}
BENCHMARK (BM_PatchDigestFullPatch)->Unit (benchmark::kMillisecond);

// One star refresh: the patch document, its digest, and the favourite file looked up.
// Argument 1: the patch is a favourite (its snapshot is there to read); 0: it is not.
static void BM_StarRefresh (benchmark::State& state)
{
    auto& processor = denseRackProcessor();
    const auto archive = scratchArchive();
    if (state.range (0) != 0)
        toggleFavoriteForCurrentPatch (processor, archive);

    for (auto _ : state)
        benchmark::DoNotOptimize (isCurrentPatchFavorite (processor, archive));

    archive.deleteRecursively();
}
BENCHMARK (BM_StarRefresh)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

