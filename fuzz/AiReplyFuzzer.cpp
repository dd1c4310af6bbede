// libFuzzer target: AI replies through extractPatchText (all three connection kinds) and
// applyAiPatch on one candidate processor. Built with -DMARROWIND_BUILD_FUZZERS=ON and
// clang; see fuzz/README.md. Any problem the candidate check finds aborts the run, so the
// fuzzer keeps the input.

#include "FuzzEntry.h"
#include "ai/ReplyFuzzing.h"

#include <cstdio>
#include <cstdlib>

namespace
{
struct FuzzRig
{
    TalvorProcessor live;
    TalvorProcessor candidate;
    std::unique_ptr<juce::XmlElement> before { live.createPatchState() };
    marrowind::test::ReplyFuzzCounts counts;

    ~FuzzRig()
    {
        std::fprintf (stderr, "ai reply fuzzer: %d inputs, %d read as patches, %d applied\n", counts.inputs, counts.patchesRead,
                      counts.applied);
    }
};

FuzzRig& rig()
{
    static FuzzRig instance;
    return instance;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& r = rig();
    return marrowind::fuzz::abortOnProblem ("candidate problem",
                                            marrowind::test::fuzzOneReply (data, size, r.candidate, *r.before, r.counts));
}
