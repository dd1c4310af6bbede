#include "engine/PatchGraph.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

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

    /** Publishes a whole cable list, as patch loading does. */
    void publish (std::vector<Cable> cables)
    {
        const juce::ScopedLock sl (graph.getWriterLock());
        graph.setCables (std::move (cables));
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
    EXPECT_FALSE (graph.isActive (0)) << "readers see the new graph at once";
    graph.process (4);
    EXPECT_EQ (src.outputs[0].buffer[3], 0.0f);
    EXPECT_EQ (src.processCount, 1);
}

TEST_F (GraphFixture, AStoppedModuleComesBackWithoutItsOldSignal)
{
    // A cycle: the reader (index 0) runs before the source and reads its previous block.
    auto& reader = add ({ PortKind::cv }, { PortKind::cv });
    auto& source = add ({ PortKind::cv }, { PortKind::cv });
    source.generator = [] (int) { return 4.0f; };
    const std::vector<Cable> cycle { { 1, 0, 0, 0 }, { 0, 0, 1, 0 } };

    publish (cycle);
    graph.prepare (48000.0, 4);
    graph.process (4);
    graph.process (4);
    EXPECT_EQ (reader.lastInput, 4.0f);

    publish ({});
    graph.process (4);
    publish (cycle);
    graph.process (4);
    EXPECT_EQ (reader.lastInput, 0.0f) << "the source's last block before it stopped";
    graph.process (4);
    EXPECT_EQ (reader.lastInput, 4.0f);
}

TEST_F (GraphFixture, TheNextBlockRunsTheLatestOfSeveralPublishedGraphs)
{
    // Three sources of 1, 2 and 4 into a summing module: its output names the graph it ran.
    for (const float value : { 1.0f, 2.0f, 4.0f })
        add ({}, { PortKind::cv }).constant = value;
    auto& sum = add ({ PortKind::cv }, { PortKind::cv });

    const Cable one { 0, 0, 3, 0 }, two { 1, 0, 3, 0 }, four { 2, 0, 3, 0 };
    struct Case
    {
        const char* name;
        std::vector<std::vector<Cable>> publishedBetweenBlocks;
        float expected;
    };
    const Case cases[] = {
        { "one graph", { { one } }, 1.0f },
        { "three in a row", { { one }, { two }, { four } }, 4.0f },
        // The summing module stops: its jack reads 0, not its last block.
        { "a graph and one without cables", { { one, two, four }, {} }, 0.0f },
        { "back to what ran before", { { one, four }, { two }, { one } }, 1.0f },
        { "grows twice", { { two }, { two, four } }, 6.0f },
    };

    graph.prepare (48000.0, 8);
    for (const auto& c : cases)
    {
        // Each case starts from a block that ran only the first source.
        publish ({ one });
        graph.process (8);

        for (const auto& cables : c.publishedBetweenBlocks)
            publish (cables);
        EXPECT_EQ (graph.getCables().size(), c.publishedBetweenBlocks.back().size()) << c.name;

        graph.process (8);
        EXPECT_EQ (sum.outputs[0].buffer[7], c.expected) << c.name;
        EXPECT_EQ (graph.isActive (3), ! c.publishedBetweenBlocks.back().empty()) << c.name;
    }
}

TEST_F (GraphFixture, GraphsPublishedWhileNothingPlaysTakeEffectAtTheFirstBlock)
{
    auto& source = add ({}, { PortKind::cv });
    auto& sink = add ({ PortKind::cv }, { PortKind::cv });
    source.constant = 2.5f;

    // Many publications with no block to take them: only the newest waits.
    for (int i = 0; i < 500; ++i)
    {
        graph.addCable ({ 0, 0, 1, 0 });
        graph.removeCable ({ 0, 0, 1, 0 });
    }
    graph.addCable ({ 0, 0, 1, 0 });

    graph.prepare (48000.0, 4);
    graph.process (4);
    EXPECT_EQ (sink.outputs[0].buffer[3], 2.5f);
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

TEST_F (GraphFixture, WritersAndReadersNeverDisturbAPlayingGraph)
{
    // Twelve sources of 1, 2, 4, ... 2048 into a summing module. Graph number g cables the
    // sources of g's set bits, so the sum names the graph a block ran. A writer publishes
    // graphs 1 to 2000 in turn and now and then resets a source; a reader copies the
    // cables, order and active flags; the audio thread runs blocks meanwhile. Every 20
    // graphs the writer lets a block run, so blocks take graphs all along the way.
    constexpr int numSources = 12, sinkIndex = numSources, lastGraph = 2000, blockSize = 16;
    for (int i = 0; i < numSources; ++i)
        add ({}, { PortKind::cv }).constant = static_cast<float> (1 << i);
    auto& sink = add ({ PortKind::cv }, { PortKind::cv });
    graph.prepare (48000.0, blockSize);

    const auto cablesOf = [] (int g) {
        std::vector<Cable> cables;
        for (int i = 0; i < numSources; ++i)
            if ((g >> i) & 1)
                cables.push_back ({ i, 0, sinkIndex, 0 });
        return cables;
    };

    std::atomic<bool> writerDone { false }, readerStarted { false };
    std::atomic<int> blocks { 0 };
    const auto waitForABlock = [&blocks] {
        for (const int seen = blocks; blocks == seen;)
            std::this_thread::yield();
    };
    std::thread writer ([&] {
        while (! readerStarted)
            std::this_thread::yield();
        for (int g = 1; g <= lastGraph; ++g)
        {
            publish (cablesOf (g));
            if (g % 97 == 0)
                graph.prepareModule (g % numSources, 48000.0, blockSize);
            if (g % 20 == 0)
                waitForABlock();
        }
        writerDone = true;
    });

    // The first fault each side saw, if any.
    std::string readerFault, audioFault;
    const auto note = [] (std::string& first, std::string fault) {
        if (first.empty())
            first = std::move (fault);
    };
    std::thread reader ([&] {
        int lastSeen = 0;
        readerStarted = true;
        while (! writerDone)
        {
            int g = 0;
            for (const auto& c : graph.getCables())
                g += 1 << c.sourceModule;
            if (g < lastSeen)
                note (readerFault, "cables went back from " + std::to_string (lastSeen) + " to " + std::to_string (g));
            lastSeen = g;
            if (graph.getProcessingOrder().size() != static_cast<size_t> (numSources + 1))
                note (readerFault, "an order without every module");
            if (g > 0 && ! graph.isActive (sinkIndex))
                note (readerFault, "a cabled module reads as inactive");
            std::this_thread::yield(); // leaves the writer its turns on a machine of few cores
        }
    });

    // The audio thread checks each block inside it, where no module reset can come between.
    int lastRun = 0;
    const auto runBlock = [&] {
        const PatchGraph::BlockScope block (graph);
        graph.processWithinBlock (blockSize);
        ++blocks;
        const int g = static_cast<int> (sink.outputs[0].buffer[blockSize - 1]);
        if (g < lastRun || g > lastGraph)
            note (audioFault, "block ran graph " + std::to_string (g) + " after " + std::to_string (lastRun));
        lastRun = g;
        for (int i = 0; i < numSources; ++i)
        {
            const float expected = ((g >> i) & 1) != 0 ? static_cast<float> (1 << i) : 0.0f;
            if (m[static_cast<size_t> (i)]->outputs[0].buffer[0] != expected)
                note (audioFault, "source " + std::to_string (i) + " in graph " + std::to_string (g));
        }
    };
    std::thread audio ([&] {
        while (! writerDone)
        {
            runBlock();
            std::this_thread::yield();
        }
        runBlock(); // the first block after the last publication
    });

    writer.join();
    reader.join();
    audio.join();

    EXPECT_EQ (readerFault, "");
    EXPECT_EQ (audioFault, "");
    EXPECT_EQ (lastRun, lastGraph);
    EXPECT_GE (blocks, lastGraph / 20);
}
