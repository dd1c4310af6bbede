#include "engine/PatchGraph.h"

#include <gtest/gtest.h>

using namespace talvor;

namespace
{
/** A module with configurable jacks; its outputs carry a fixed value or a copy of input 0. */
class TestModule : public Module
{
public:
    TestModule (std::initializer_list<PortKind> ins, std::initializer_list<PortKind> outs) : Module ("test")
    {
        int i = 0;
        for (auto k : ins)
            addInput ("in" + juce::String (i++), k);
        i = 0;
        for (auto k : outs)
            addOutput ("out" + juce::String (i++), k);
    }

    void process (int numSamples) override
    {
        ++processCount;
        const int n = renderLength (numSamples);
        for (auto& port : outputs)
            for (int i = 0; i < n; ++i)
                port.buffer[static_cast<size_t> (i)] = generator ? generator (i) : (inputs.empty() ? constant : inputs[0].buffer[static_cast<size_t> (i)]);
        lastInput = inputs.empty() || inputs[0].buffer.empty() ? 0.0f : inputs[0].buffer[0];
    }

    float constant = 0.0f;
    float lastInput = 0.0f;
    int processCount = 0;
    std::function<float (int)> generator;
};

struct GraphFixture : ::testing::Test
{
    PatchGraph graph;
    std::vector<TestModule*> m;

    TestModule& add (std::initializer_list<PortKind> ins, std::initializer_list<PortKind> outs)
    {
        auto module = std::make_unique<TestModule> (ins, outs);
        m.push_back (module.get());
        graph.addModule (std::move (module));
        return *m.back();
    }

    /** n modules, each with one CV input and one CV output. */
    void addChain (int n)
    {
        for (int i = 0; i < n; ++i)
            add ({ PortKind::cv }, { PortKind::cv });
    }
};
} // namespace

TEST_F (GraphFixture, WithoutCablesOrderIsIndexOrderAndOnlyPinnedOrRackedModulesRun)
{
    addChain (4);
    graph.pinModule (1);
    {
        const juce::ScopedLock sl (graph.getWriterLock());
        graph.setInCabinet (3, true);
        graph.setCables (graph.cablesWhileLocked());
    }
    EXPECT_EQ (graph.getProcessingOrder(), (std::vector<int> { 0, 1, 2, 3 }));
    graph.prepare (48000.0, 16);
    graph.process (16);
    EXPECT_EQ (m[0]->processCount, 0);
    EXPECT_EQ (m[1]->processCount, 1);
    EXPECT_EQ (m[2]->processCount, 0);
    EXPECT_EQ (m[3]->processCount, 1);
}

TEST (PatchGraphOrder, SweepsPlaceSourcesFirstAndCyclesLast)
{
    struct Case
    {
        const char* name;
        int numModules;
        std::vector<Cable> cables;
        std::vector<int> expected;
    };

    const std::vector<Case> cases {
        { "chain backwards", 4, { { 3, 0, 2, 0 }, { 2, 0, 1, 0 }, { 1, 0, 0, 0 } }, { 3, 2, 1, 0 } },
        // 0 feeds 2: 2 is freed during the sweep and placed in the same sweep, after 1.
        { "freed higher index joins the sweep", 3, { { 0, 0, 2, 0 } }, { 0, 1, 2 } },
        // 2 feeds 0: 0 waits for the next sweep.
        { "freed lower index waits a sweep", 3, { { 2, 0, 0, 0 } }, { 1, 2, 0 } },
        // A cycle 1 <-> 3 and 0 fed by 3: all three run last, in index order.
        { "cycle and its downstream run last", 5, { { 1, 0, 3, 0 }, { 3, 0, 1, 0 }, { 3, 0, 0, 0 } }, { 2, 4, 0, 1, 3 } },
        { "self patch does not block", 2, { { 1, 0, 1, 0 } }, { 0, 1 } },
        // Two cables between the same modules count twice.
        { "parallel cables", 3, { { 2, 0, 0, 0 }, { 2, 1, 0, 1 } }, { 1, 2, 0 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PatchGraph::computeProcessingOrder (c.cables, c.numModules), c.expected) << c.name;
}

TEST_F (GraphFixture, ValidationChecksRangesAndAudioAgreement)
{
    add ({ PortKind::cv, PortKind::audio, PortKind::gate }, { PortKind::cv, PortKind::audio, PortKind::gate });
    add ({ PortKind::cv, PortKind::audio, PortKind::gate }, { PortKind::cv, PortKind::audio, PortKind::gate });

    struct Case
    {
        Cable cable;
        bool valid;
    };
    const Case cases[] = {
        { { 0, 1, 1, 1 }, true },  // audio -> audio
        { { 0, 1, 1, 2 }, false }, // audio -> gate
        { { 0, 1, 1, 0 }, false }, // audio -> cv
        { { 0, 2, 1, 0 }, true },  // gate -> cv
        { { 0, 0, 1, 2 }, true },  // cv -> gate
        { { 0, 0, 1, 1 }, false }, // cv -> audio
        { { 0, 0, 0, 0 }, true },  // a module patched to itself
        { { 2, 0, 1, 0 }, false }, { { -1, 0, 1, 0 }, false }, { { 0, 3, 1, 0 }, false }, { { 0, 0, 1, 3 }, false },
        { { 0, -1, 1, 0 }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (graph.validateCable (c.cable), c.valid)
            << c.cable.sourceModule << ":" << c.cable.sourcePort << " -> " << c.cable.destModule << ":" << c.cable.destPort;
}

TEST_F (GraphFixture, DuplicatesAreRefusedAndColourFallsBackToTheEndsFormula)
{
    addChain (3);
    EXPECT_TRUE (graph.addCable ({ 0, 0, 2, 0, -1 }));
    EXPECT_FALSE (graph.addCable ({ 0, 0, 2, 0, 3 })) << "same four ends, other colour";
    EXPECT_TRUE (graph.addCable ({ 1, 0, 2, 0, 4 }));

    const auto cables = graph.getCables();
    ASSERT_EQ (cables.size(), 2u);
    EXPECT_EQ (cables[0].colourSlot, (31 * 0 + 7 * 0 + 13 * 2 + 0) % 6);
    EXPECT_EQ (cables[1].colourSlot, 4);

    // Moving a fallback-coloured cable keeps its colour rather than recomputing it.
    EXPECT_TRUE (graph.replaceCable ({ 0, 0, 2, 0 }, { 0, 0, 1, 0 }));
    EXPECT_EQ (graph.getCables()[0].colourSlot, 2);
    EXPECT_EQ (graph.getCables()[0].destModule, 1);
    EXPECT_FALSE (graph.replaceCable ({ 0, 0, 1, 0 }, { 1, 0, 2, 0 })) << "would duplicate another cable";
    EXPECT_TRUE (graph.replaceCable ({ 0, 0, 1, 0 }, { 0, 0, 1, 0 })) << "unchanged is fine";
    EXPECT_FALSE (graph.removeCable ({ 2, 0, 0, 0 }));
    EXPECT_TRUE (graph.removeCable ({ 0, 0, 1, 0 }));
    EXPECT_EQ (graph.getCables().size(), 1u);
}

TEST (PatchGraphColour, FallbackStaysInRangeForAnyEnds)
{
    EXPECT_EQ (effectiveColourSlot ({ 1, 2, 3, 4, 7 }), (31 + 14 + 39 + 4) % 6);
    EXPECT_EQ (effectiveColourSlot ({ 1, 2, 3, 4, 5 }), 5);
    const int slot = effectiveColourSlot ({ std::numeric_limits<int32_t>::max(), -5, std::numeric_limits<int32_t>::min(), 9, -1 });
    EXPECT_GE (slot, 0);
    EXPECT_LE (slot, 5);
}

TEST_F (GraphFixture, InputsSumEveryCableAndCyclesReadThePreviousBlock)
{
    auto& a = add ({}, { PortKind::cv });
    auto& b = add ({}, { PortKind::cv });
    auto& sum = add ({ PortKind::cv }, { PortKind::cv });
    a.constant = 1.5f;
    b.constant = 2.0f;
    graph.addCable ({ 0, 0, 2, 0 });
    graph.addCable ({ 1, 0, 2, 0 });
    graph.prepare (48000.0, 8);
    graph.process (8);
    EXPECT_FLOAT_EQ (sum.outputs[0].buffer[7], 3.5f);

    // A module patched to itself reads its own previous block.
    auto& echo = add ({ PortKind::cv }, { PortKind::cv });
    graph.prepare (48000.0, 8);
    graph.addCable ({ 3, 0, 3, 0 });
    graph.addCable ({ 0, 0, 3, 0 });
    graph.process (8);
    EXPECT_FLOAT_EQ (echo.lastInput, 1.5f);
    graph.process (8);
    EXPECT_FLOAT_EQ (echo.lastInput, 3.0f);
}

TEST_F (GraphFixture, ModuleThatLosesItsLastCableIsSilencedAndStopped)
{
    auto& src = add ({}, { PortKind::cv });
    add ({ PortKind::cv }, {});
    src.constant = 4.0f;
    graph.addCable ({ 0, 0, 1, 0 });
    graph.prepare (48000.0, 4);
    graph.process (4);
    EXPECT_EQ (src.outputs[0].buffer[3], 4.0f);
    EXPECT_TRUE (graph.isActive (0));

    graph.clearCables();
    EXPECT_FALSE (graph.isActive (0));
    EXPECT_EQ (src.outputs[0].buffer[3], 0.0f);
    graph.process (4);
    EXPECT_EQ (src.processCount, 1);
}

TEST_F (GraphFixture, TelemetryCountsGatePulsesAndMeasuresRoughness)
{
    auto& gate = add ({}, { PortKind::gate });
    auto& cv = add ({}, { PortKind::cv });
    auto& alternating = add ({}, { PortKind::cv });
    auto& steady = add ({}, { PortKind::cv });
    add ({ PortKind::cv }, {});

    // 100 rising edges through 5 V in a block of 200 samples.
    gate.generator = [] (int i) { return (i % 2) ? 10.0f : 0.0f; };
    cv.generator = gate.generator;
    alternating.generator = [] (int i) { return (i % 2) ? 1.0f : -1.0f; };
    steady.constant = 3.0f;

    for (int s = 0; s < 4; ++s)
        graph.addCable ({ s, 0, 4, 0 });
    graph.prepare (48000.0, 200);
    graph.process (200);
    graph.process (200);

    const auto& t = graph.getTelemetry();
    EXPECT_EQ (t.pulseCount[0].load(), 200);
    EXPECT_EQ (t.pulseCount[1].load(), 0) << "control voltage carries no pulses";
    EXPECT_FLOAT_EQ (t.roughness[2].load(), 1.0f);
    EXPECT_FLOAT_EQ (t.roughness[3].load(), 0.0f);
    EXPECT_FLOAT_EQ (t.sourcePeak[0].load(), 10.0f);
    EXPECT_FLOAT_EQ (t.sourceLast[2].load(), 1.0f);
    EXPECT_FLOAT_EQ (t.destLast[0].load(), 1.0f + 10.0f + 10.0f + 3.0f);
    EXPECT_FLOAT_EQ (t.sourceSnapshot[0][1].load(), 10.0f); // sample floor(200 * 1 / 64) = 3
    EXPECT_FLOAT_EQ (t.sourceSnapshot[0][2].load(), 0.0f);  // sample 6
}

TEST_F (GraphFixture, OnlyTheFirst192CablesGetTelemetry)
{
    auto& src = add ({}, { PortKind::gate });
    src.generator = [] (int i) { return i == 1 ? 10.0f : 0.0f; };
    for (int i = 0; i < 200; ++i)
        add ({ PortKind::cv }, {});
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE (graph.addCable ({ 0, 0, i + 1, 0 }));
    graph.prepare (48000.0, 8);
    graph.process (8);
    EXPECT_EQ (graph.getTelemetry().pulseCount[191].load(), 1);
    EXPECT_EQ (m[200]->processCount, 1) << "cables past 191 still carry signal";
}
