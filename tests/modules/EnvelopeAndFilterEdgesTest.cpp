/*
 * Edge tests over the first module of six processor groups, each reached through a pick function
 * on one TalvorProcessor per test. Each test prepares the module with a block size, processes a
 * sample count and checks that outputs are written neither beyond what was prepared nor beyond
 * what was asked for.
 */
#include "modules/Bulkhead.h"
#include "modules/Cascade.h"
#include "modules/IrisGate.h"
#include "modules/Prism.h"
#include "modules/Spectra.h"
#include "modules/ThrusterArray.h"
#include "engine/TalvorProcessor.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

struct Case
{
    const char* name;
    // Returns a reference into the processor's group, so the module lives only as long as the
    // processor in the test.
    std::function<talvor::Module& (TalvorProcessor&)> pick;
};

const Case cases[] {
    { "ThrusterArray", [] (TalvorProcessor& p) -> talvor::Module& { return *p.env.modules[0]; } },
    { "Bulkhead", [] (TalvorProcessor& p) -> talvor::Module& { return *p.mm.modules[0]; } },
    { "IrisGate", [] (TalvorProcessor& p) -> talvor::Module& { return *p.lpg.modules[0]; } },
    { "Prism", [] (TalvorProcessor& p) -> talvor::Module& { return *p.flt.modules[0]; } },
    { "Cascade", [] (TalvorProcessor& p) -> talvor::Module& { return *p.cas.modules[0]; } },
    { "Spectra", [] (TalvorProcessor& p) -> talvor::Module& { return *p.spc.modules[0]; } },
};

TEST (EnvelopeAndFilterEdges, AnEmptyBlockRendersNothingWhateverTheCallAsksFor)
{
    TalvorProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& m = c.pick (processor);
        // A block size of 0 leaves the output buffers empty, which the check below relies on.
        m.prepare (48000.0, 0);
        m.process (512); // more than prepared: nothing may be written
        for (const auto& port : m.outputs)
            EXPECT_TRUE (port.buffer.empty());
    }
}

TEST (EnvelopeAndFilterEdges, ShortBlocksWriteOnlyTheirOwnSamples)
{
    TalvorProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& m = c.pick (processor);
        m.prepare (48000.0, 64);
        for (auto& port : m.inputs)
            std::fill (port.buffer.begin(), port.buffer.end(), 3.0f);
        // Filling the outputs with 123 marks every sample the module has not written.
        for (auto& port : m.outputs)
            std::fill (port.buffer.begin(), port.buffer.end(), 123.0f);

        // Only 16 of the 64 prepared samples are processed: the first 16 must change and the rest
        // keep the 123 mark. The ASSERT stops the test at the first stray write.
        m.process (16);

        for (const auto& port : m.outputs)
        {
            for (size_t i = 0; i < 16; ++i)
                EXPECT_NE (port.buffer[i], 123.0f) << port.name << " " << i;
            for (size_t i = 16; i < port.buffer.size(); ++i)
                ASSERT_EQ (port.buffer[i], 123.0f) << port.name << " " << i;
        }
    }
}

} // namespace
