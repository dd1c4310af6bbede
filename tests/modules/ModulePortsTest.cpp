/*
 * Checks, for each module type in one table, that a module declares its input and output jacks
 * with the expected names, kinds and order, that every instance in the processor's graph has the
 * same jacks and that the pool has the expected size, and that one prepared 64-sample block fills
 * every output with finite samples. Each ModuleCase pairs a factory that builds a standalone
 * module over a TalvorProcessor's parameter state with its key, graph prefix, pool size and jack
 * lists. The parameterized suite runs three tests over moduleCases(), and describe turns both port
 * lists into comparable strings. A separate test checks how FlightComputer clamps a program change
 * to a slot.
 */
#include "engine/ConnectionState.h"
#include "engine/TalvorProcessor.h"
#include "modules/Bridge.h"
#include "modules/Bulkhead.h"
#include "modules/Cascade.h"
#include "modules/Conflux.h"
#include "modules/ContactPlate.h"
#include "modules/Doppler.h"
#include "modules/FlightComputer.h"
#include "modules/FlightPath.h"
#include "modules/IrisGate.h"
#include "modules/MemoryCore.h"
#include "modules/Orbit.h"
#include "modules/Paradox.h"
#include "modules/Prism.h"
#include "modules/Pulsar.h"
#include "modules/Spectra.h"
#include "modules/ThrusterArray.h"
#include "modules/TimeRift.h"
#include "modules/Translator.h"
#include "modules/UncertaintyDrive.h"
#include "modules/VectorField.h"
#include "modules/VoidChamber.h"
#include "modules/WarpCore.h"
#include "modules/WaveformReactor.h"
#include "modules/atlas/Atlas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace talvor
{
namespace
{

/** Modules built on the real parameter layout, outside the processor's graph. */
struct Environment
{
    // Owns the real parameter layout; the standalone modules read their parameters from its state.
    TalvorProcessor host;
    // Members initialise in declaration order, so host must stay above this reference or it would
    // bind to an unconstructed processor.
    juce::AudioProcessorValueTreeState& state = host.getParameterState();
    // Only the Translator factory uses this; every other module takes the parameter state instead.
    ConnectionState connections;
};

using Factory = std::function<std::unique_ptr<Module> (Environment&)>;

// Captures the key pointer by value; the string literals passed in have static storage, so the
// factory stays valid after make returns. It fits only modules constructed from (state, key);
// Bridge and Translator need their own lambdas in the table.
template <typename ModuleType>
Factory make (const char* key)
{
    return [key] (Environment& env) { return std::make_unique<ModuleType> (env.state, key); };
}

// The expected name and kind of one port, compared against a module's Port entries through
// describe.
struct Jack
{
    std::string name;
    PortKind kind;
};

using Jacks = std::vector<Jack>;

/** A run of jacks named stem1, stem2 ... stemN, as the channel modules declare them. */
Jacks series (const char* stem, int count, PortKind kind)
{
    // Numbering starts at 1, so series ("in", 3, audio) gives in1, in2, in3; a count of 0 gives an
    // empty list.
    Jacks jacks;
    for (int n = 1; n <= count; ++n)
        jacks.push_back ({ stem + std::to_string (n), kind });
    return jacks;
}

// Takes the first list by value and appends to that copy, so a case can join series runs and
// literal lists in one expression.
Jacks operator+ (Jacks first, const Jacks& second)
{
    first.insert (first.end(), second.begin(), second.end());
    return first;
}

struct ModuleCase
{
    // Used as the test name and by PrintTo, so it must be unique and a valid test name.
    const char* type;
    Factory create;
    const char* key; // the key of the standalone instance, which is also the graph's first instance
    // A graph key belongs to this type when it is the prefix alone or the prefix plus digits or
    // one uppercase letter.
    const char* prefix;
    int instances; // the size of the processor's pool of this type
    Jacks inputs;
    Jacks outputs;
};

// Short aliases so each case in the table fits on a few lines.
constexpr auto cv = PortKind::cv;
constexpr auto audio = PortKind::audio;
constexpr auto gate = PortKind::gate;

std::vector<ModuleCase> moduleCases()
{
    // The order inside each list is the order compared, so reordering a module's ports fails the
    // test. Bridge and Translator take no key; their expected keys "bridge" and "translator"
    // differ from their graph prefixes "out" and "midi".
    return {
        { "WaveformReactor", make<WaveformReactor> ("osc1"), "osc1", "osc", 24,
          { { "pitch", cv }, { "timbre", cv }, { "symmetry", cv }, { "modfreq", cv }, { "modindex", cv } },
          { { "final", audio }, { "sine", audio }, { "modosc", audio } } },
        { "WarpCore", make<WarpCore> ("twsA"), "twsA", "tws", 24,
          { { "pitch", cv }, { "twist", cv } },
          { { "final", audio }, { "modosc", audio } } },
        { "Paradox", make<Paradox> ("pdxA"), "pdxA", "pdx", 12,
          { { "pitch", cv }, { "warp", cv }, { "morph", cv }, { "mod pitch", cv }, { "index", cv },
            { "FM / scan A", audio }, { "mod FM / scan B", audio }, { "sync", gate } },
          { { "final", audio }, { "sine", audio }, { "modulator", audio } } },
        { "Prism", make<Prism> ("fltA"), "fltA", "flt", 24,
          series ("in", 3, audio) + series ("cv", 3, cv),
          series ("out", 3, audio) },
        { "Cascade", make<Cascade> ("casA"), "casA", "cas", 24,
          { { "inA", audio }, { "inB", audio }, { "cutoffA", cv }, { "cutoffB", cv },
            { "resonanceA", cv }, { "resonanceB", cv }, { "driveA", cv }, { "driveB", cv } },
          { { "outA", audio }, { "outB", audio } } },
        { "IrisGate", make<IrisGate> ("lpgA"), "lpgA", "lpg", 24,
          series ("in", 4, audio) + series ("cv", 4, cv),
          series ("out", 4, audio) },
        { "Spectra", make<Spectra> ("spcA"), "spcA", "spc", 12,
          { { "in", audio }, { "mod", audio }, { "tiltCv", cv } },
          { { "odd", audio }, { "even", audio }, { "all", audio } } },
        { "TimeRift", make<TimeRift> ("dlyA"), "dlyA", "dly", 24,
          { { "inA", audio }, { "inB", audio }, { "tcvA", cv }, { "tcvB", cv } },
          { { "outA", audio }, { "outB", audio } } },
        { "Doppler", make<Doppler> ("shfA"), "shfA", "shf", 24,
          { { "in", audio }, { "cv", cv } },
          { { "up", audio }, { "down", audio }, { "ring", audio } } },
        { "VoidChamber", make<VoidChamber> ("revA"), "revA", "rev", 24,
          { { "inL", audio }, { "inR", audio } },
          { { "outL", audio }, { "outR", audio } } },
        { "Bridge", [] (Environment& env) { return std::make_unique<Bridge> (env.state); }, "bridge", "out", 1,
          series ("in", 4, audio) + series ("level", 4, cv) + series ("pan", 4, cv),
          {} },
        { "Conflux", make<Conflux> ("mixA"), "mixA", "mix", 24,
          series ("in", 6, audio) + Jacks { { "panCv1", cv }, { "panCv2", cv } },
          { { "outL", audio }, { "outR", audio }, { "env", cv } } },
        { "VectorField", make<VectorField> ("rtrA"), "rtrA", "rtr", 12,
          series ("in", 4, audio) + series ("xcv", 4, cv) + series ("ycv", 4, cv),
          { { "frontL", audio }, { "frontR", audio }, { "rearL", audio }, { "rearR", audio } } },
        { "Translator", [] (Environment& env) { return std::make_unique<Translator> (env.connections); }, "translator", "midi", 1,
          { { "pitch", cv }, { "gate", gate }, { "velocity", cv }, { "cc", cv },
            { "osc 1", cv }, { "osc 2", cv }, { "osc 3", cv }, { "osc 4", cv }, { "clock", gate }, { "run", gate } },
          { { "pitch", cv }, { "pulse", gate }, { "vel", cv }, { "cc", cv }, { "clock", gate }, { "run", gate },
            { "osc 1", cv }, { "osc 2", cv }, { "osc 3", cv }, { "osc 4", cv } } },
        { "FlightPath", make<FlightPath> ("seq"), "seq", "seq", 12,
          { { "clkA", gate }, { "clkB", gate } },
          { { "cvA", cv }, { "pulseA", gate }, { "cvB", cv }, { "pulseB", gate } } },
        { "Orbit", make<Orbit> ("rotA"), "rotA", "rot", 12,
          { { "clk", gate }, { "rate", cv }, { "glide", cv }, { "stages", cv } },
          { { "cv", cv }, { "pulse", gate } } },
        { "Pulsar", make<Pulsar> ("penA"), "penA", "pen", 24,
          { { "clkIn", gate }, { "ratIn", gate } },
          { { "tick", gate }, { "divA", gate }, { "divB", gate }, { "ratchet", gate }, { "tock", gate } } },
        { "FlightComputer", make<FlightComputer> ("prgA"), "prgA", "prg", 24,
          { { "advIn", gate } },
          { { "chg", gate } } },
        { "ContactPlate", make<ContactPlate> ("kbd"), "kbd", "kbd", 12,
          {},
          { { "pitch", cv }, { "pulse", gate }, { "press", cv } } },
        { "MemoryCore", make<MemoryCore> ("loopA"), "loopA", "loop", 12,
          { { "pitchIn", cv }, { "gateIn", gate }, { "clkIn", gate } },
          { { "pitch", cv }, { "gate", gate }, { "bar", gate } } },
        { "Atlas", make<Atlas> ("atlA"), "atlA", "atl", 24,
          { { "pitch", cv }, { "timbre", cv }, { "colour", cv }, { "fm", cv }, { "model", cv }, { "trigger", gate } },
          { { "out", audio } } },
        { "ThrusterArray", make<ThrusterArray> ("envA"), "envA", "env", 24,
          series ("trig", 4, gate) + series ("attack", 4, cv) + series ("decay", 4, cv),
          series ("env", 4, cv) },
        { "Bulkhead", make<Bulkhead> ("mmA"), "mmA", "mm", 24,
          { { "in1", cv }, { "mod1", cv }, { "in2", cv }, { "mod2", cv },
            { "in3", audio }, { "mod3", cv }, { "in4", audio }, { "mod4", cv } },
          { { "out1", cv }, { "out2", cv }, { "out3", audio }, { "out4", audio } } },
        { "UncertaintyDrive", make<UncertaintyDrive> ("souA"), "souA", "sou", 24,
          { { "rateCv1", cv }, { "rateCv2", cv }, { "qrvPulse", gate }, { "srvPulse1", gate }, { "srvPulse2", gate } },
          { { "white", audio }, { "pink", audio }, { "red", audio }, { "fluct1", cv }, { "fluct2", cv },
            { "qrv", cv }, { "srv1", cv }, { "srv2", cv } } },
    };
}

/** One line per port list, "name:kind, name:kind", so a mismatch prints both lists whole. */
std::string describe (const std::vector<Port>& ports)
{
    // Both overloads render the kind as its integer value, so the two strings match when names and
    // kinds match in order.
    std::string text;
    for (const auto& port : ports)
        text += (text.empty() ? "" : ", ") + port.name.toStdString() + ":" + std::to_string (port.kind);
    return text;
}

std::string describe (const Jacks& jacks)
{
    std::string text;
    for (const auto& jack : jacks)
        text += (text.empty() ? "" : ", ") + jack.name + ":" + std::to_string (static_cast<int> (jack.kind));
    return text;
}

// Prints only the type name for a failing parameter instead of the raw bytes of the struct, which
// holds a std::function.
void PrintTo (const ModuleCase& c, std::ostream* os)
{
    *os << c.type;
}

// Empty fixture; it exists only so TEST_P can take ModuleCase parameters.
class ModulePorts : public ::testing::TestWithParam<ModuleCase>
{
};

TEST_P (ModulePorts, DeclaresItsJacksInOrder)
{
    const auto& c = GetParam();
    Environment env;
    const auto module = c.create (env);

    // The standalone module must carry the key it was built with.
    EXPECT_EQ (module->key, juce::String (c.key));
    EXPECT_EQ (describe (module->inputs), describe (c.inputs));
    EXPECT_EQ (describe (module->outputs), describe (c.outputs));
}

TEST_P (ModulePorts, EveryInstanceInTheGraphHasTheSameJacks)
{
    const auto& c = GetParam();
    // Uses a full processor rather than an Environment, so the modules checked are the ones the
    // graph itself built.
    TalvorProcessor processor;
    const auto& graph = processor.getGraph();
    const juce::String prefix (c.prefix);

    int instances = 0;
    for (int index = 0; index < graph.getNumModules(); ++index)
    {
        const auto key = processor.getModuleKey (index);
        // For prefix "lpg", the key "lpgB" gives tail "B" and counts, "lpg12" gives "12" and
        // counts, while "lpgAB" is skipped; the startsWith check runs first, so a tail cut from an
        // unrelated key is never judged.
        const auto tail = key.substring (prefix.length());

        // The prefix alone, or followed by an instance number or letter; no prefix begins another.
        if (! key.startsWith (prefix) || ! (tail.isEmpty() || tail.containsOnly ("0123456789")
                                            || (tail.length() == 1 && juce::CharacterFunctions::isUpperCase (tail[0]))))
            continue;

        const auto* module = graph.getModule (index);
        // ASSERT ends the test on a null module before the dereferences below; the key is printed
        // to name the instance.
        ASSERT_NE (module, nullptr) << key;
        EXPECT_EQ (describe (module->inputs), describe (c.inputs)) << key;
        EXPECT_EQ (describe (module->outputs), describe (c.outputs)) << key;
        ++instances;
    }
    // The matched count must equal the pool size, for example 24 for "osc" and 1 for "out".
    EXPECT_EQ (instances, c.instances);
}

TEST_P (ModulePorts, PreparesOneBlockAndWritesEveryOutputSample)
{
    const auto& c = GetParam();
    Environment env;
    const auto module = c.create (env);

    // NaN in the outputs shows that process really writes every sample of the block.
    module->prepare (48000.0, 64);
    for (auto& port : module->inputs)
        ASSERT_EQ (port.buffer.size(), 64u) << port.name;
    for (auto& port : module->outputs)
    {
        ASSERT_EQ (port.buffer.size(), 64u) << port.name;
        std::fill (port.buffer.begin(), port.buffer.end(), std::numeric_limits<float>::quiet_NaN());
    }

    module->process (64);

    for (const auto& port : module->outputs)
        for (auto sample : port.buffer)
            ASSERT_TRUE (std::isfinite (sample)) << port.name;
}

// The name generator uses the type, so each test reads like
// ModulePorts.DeclaresItsJacksInOrder/Prism.
INSTANTIATE_TEST_SUITE_P (AllTypes, ModulePorts, ::testing::ValuesIn (moduleCases()),
                          [] (const auto& info) { return std::string (info.param.type); });

TEST (ModulePorts, ProgramChangePublishesAValidSlotRequest)
{
    Environment env;
    FlightComputer computer (env.state, "prgA");

    // Program 3 maps directly to slot 3; it is published, requested and counted once.
    computer.selectSlotFromProgramChange (3);
    EXPECT_EQ (computer.currentSlotPublished.load(), 3);
    EXPECT_EQ (computer.requestedSlot.load(), 3);
    EXPECT_EQ (computer.slotRequestCount.load(), 1);

    // A program number beyond the slots never becomes an invalid slot.
    computer.selectSlotFromProgramChange (100);
    // Program 100 clamps to 7, the highest slot, and -5 clamps to 0, so requests stay within slots
    // 0 to 7.
    EXPECT_EQ (computer.requestedSlot.load(), 7);
    computer.selectSlotFromProgramChange (-5);
    EXPECT_EQ (computer.requestedSlot.load(), 0);
    // The count reaches 3, so clamped program changes still count as requests.
    EXPECT_EQ (computer.slotRequestCount.load(), 3);
}

} // namespace
} // namespace talvor
