#pragma once

// What every fuzz target's entry points do around its own work: write its seeds and stop
// when asked, and stop the run on a problem its check reports.

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>

namespace marrowind::fuzz
{
/** With MARROWIND_WRITE_SEEDS=<folder> set, writes the target's seed inputs there and ends
    the process; otherwise returns 0 (for LLVMFuzzerInitialize). */
template <typename WriteSeeds>
int writeSeedsWhenAsked (WriteSeeds&& writeSeeds)
{
    if (const char* folder = std::getenv ("MARROWIND_WRITE_SEEDS"))
    {
        writeSeeds (juce::File (juce::String::fromUTF8 (folder)));
        std::exit (0);
    }

    return 0;
}

/** Aborts the run, saying what went wrong, when a check found a problem; otherwise
    returns 0 (for LLVMFuzzerTestOneInput). */
inline int abortOnProblem (const char* what, const juce::String& problem)
{
    if (problem.isNotEmpty())
    {
        std::fprintf (stderr, "%s: %s\n", what, problem.toRawUTF8());
        std::abort();
    }

    return 0;
}
} // namespace marrowind::fuzz
