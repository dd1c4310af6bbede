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

namespace talvor
{
namespace
{

/** Modules built on the real parameter layout, outside the processor's graph. */
struct Environment
{
    TalvorProcessor host;
    juce::AudioProcessorValueTreeState& state = host.getParameterState();
    ConnectionState connections;
};

using Factory = std::function<std::unique_ptr<Module> (Environment&)>;

template <typename ModuleType>
Factory make (const char* key)
{
    return [key] (Environment& env) { return std::make_unique<ModuleType> (env.state, key); };
}

struct PortCheck
{
    bool isInput;
    int index;
    const char* name;
    PortKind kind;
};

struct ModuleCase
{
    const char* type;
    Factory create;
    const char* key;
    size_t numInputs;
    size_t numOutputs;
    std::vector<PortCheck> ports;
};

constexpr auto cv = PortKind::cv;
constexpr auto audio = PortKind::audio;
constexpr auto gate = PortKind::gate;

std::vector<ModuleCase> moduleCases()
{
    return {
        { "WaveformReactor", make<WaveformReactor> ("osc1"), "osc1", 5, 3,
          { { true, 0, "pitch", cv }, { true, 4, "modindex", cv }, { false, 0, "final", audio }, { false, 2, "modosc", audio } } },
        { "WarpCore", make<WarpCore> ("twsA"), "twsA", 2, 2,
          { { true, 1, "twist", cv }, { false, 1, "modosc", audio } } },
        { "Paradox", make<Paradox> ("pdxA"), "pdxA", 8, 3,
          { { true, 3, "mod pitch", cv }, { true, 5, "FM / scan A", audio }, { true, 6, "mod FM / scan B", audio },
            { true, 7, "sync", gate }, { false, 2, "modulator", audio } } },
        { "Prism", make<Prism> ("fltA"), "fltA", 6, 3,
          { { true, 2, "in3", audio }, { true, 3, "cv1", cv }, { false, 2, "out3", audio } } },
        { "Cascade", make<Cascade> ("casA"), "casA", 8, 2,
          { { true, 1, "inB", audio }, { true, 4, "resonanceA", cv }, { true, 7, "driveB", cv }, { false, 0, "outA", audio } } },
        { "IrisGate", make<IrisGate> ("lpgA"), "lpgA", 8, 4,
          { { true, 3, "in4", audio }, { true, 4, "cv1", cv }, { false, 3, "out4", audio } } },
        { "Spectra", make<Spectra> ("spcA"), "spcA", 3, 3,
          { { true, 1, "mod", audio }, { true, 2, "tiltCv", cv }, { false, 2, "all", audio } } },
        { "TimeRift", make<TimeRift> ("dlyA"), "dlyA", 4, 2,
          { { true, 0, "inA", audio }, { true, 3, "tcvB", cv }, { false, 1, "outB", audio } } },
        { "Doppler", make<Doppler> ("shfA"), "shfA", 2, 3,
          { { true, 1, "cv", cv }, { false, 0, "up", audio }, { false, 2, "ring", audio } } },
        { "VoidChamber", make<VoidChamber> ("revA"), "revA", 2, 2,
          { { true, 1, "inR", audio }, { false, 0, "outL", audio } } },
        { "Bridge", [] (Environment& env) { return std::make_unique<Bridge> (env.state); }, "bridge", 12, 0,
          { { true, 0, "in1", audio }, { true, 4, "level1", cv }, { true, 11, "pan4", cv } } },
        { "Conflux", make<Conflux> ("mixA"), "mixA", 8, 3,
          { { true, 5, "in6", audio }, { true, 7, "panCv2", cv }, { false, 2, "env", cv } } },
        { "VectorField", make<VectorField> ("rtrA"), "rtrA", 12, 4,
          { { true, 4, "xcv1", cv }, { true, 11, "ycv4", cv }, { false, 3, "rearR", audio } } },
        { "Translator", [] (Environment& env) { return std::make_unique<Translator> (env.connections); }, "translator", 10, 10,
          { { true, 1, "gate", gate }, { true, 4, "osc 1", cv }, { true, 9, "run", gate },
            { false, 1, "pulse", gate }, { false, 4, "clock", gate }, { false, 9, "osc 4", cv } } },
        { "FlightPath", make<FlightPath> ("seq"), "seq", 2, 4,
          { { true, 1, "clkB", gate }, { false, 1, "pulseA", gate }, { false, 2, "cvB", cv } } },
        { "Orbit", make<Orbit> ("rotA"), "rotA", 4, 2,
          { { true, 0, "clk", gate }, { true, 3, "stages", cv }, { false, 1, "pulse", gate } } },
        { "Pulsar", make<Pulsar> ("penA"), "penA", 2, 5,
          { { true, 1, "ratIn", gate }, { false, 3, "ratchet", gate }, { false, 4, "tock", gate } } },
        { "FlightComputer", make<FlightComputer> ("prgA"), "prgA", 1, 1,
          { { true, 0, "advIn", gate }, { false, 0, "chg", gate } } },
        { "ContactPlate", make<ContactPlate> ("kbd"), "kbd", 0, 3,
          { { false, 0, "pitch", cv }, { false, 1, "pulse", gate }, { false, 2, "press", cv } } },
        { "MemoryCore", make<MemoryCore> ("loopA"), "loopA", 3, 3,
          { { true, 1, "gateIn", gate }, { true, 2, "clkIn", gate }, { false, 2, "bar", gate } } },
        { "Atlas", make<Atlas> ("atlA"), "atlA", 6, 1,
          { { true, 2, "colour", cv }, { true, 5, "trigger", gate }, { false, 0, "out", audio } } },
        { "ThrusterArray", make<ThrusterArray> ("envA"), "envA", 12, 4,
          { { true, 0, "trig1", gate }, { true, 7, "attack4", cv }, { true, 8, "decay1", cv }, { false, 3, "env4", cv } } },
        { "Bulkhead", make<Bulkhead> ("mmA"), "mmA", 8, 4,
          { { true, 1, "mod1", cv }, { true, 4, "in3", audio }, { false, 1, "out2", cv }, { false, 2, "out3", audio } } },
        { "UncertaintyDrive", make<UncertaintyDrive> ("souA"), "souA", 5, 8,
          { { true, 2, "qrvPulse", gate }, { false, 1, "pink", audio }, { false, 5, "qrv", cv }, { false, 7, "srv2", cv } } },
    };
}

void PrintTo (const ModuleCase& c, std::ostream* os)
{
    *os << c.type;
}

class ModulePorts : public ::testing::TestWithParam<ModuleCase>
{
};

TEST_P (ModulePorts, DeclaresItsJacksInOrder)
{
    const auto& c = GetParam();
    Environment env;
    const auto module = c.create (env);

    EXPECT_EQ (module->key, juce::String (c.key));
    ASSERT_EQ (module->inputs.size(), c.numInputs);
    ASSERT_EQ (module->outputs.size(), c.numOutputs);

    for (const auto& check : c.ports)
    {
        const auto& port = (check.isInput ? module->inputs : module->outputs)[static_cast<size_t> (check.index)];
        EXPECT_EQ (port.name, juce::String (check.name)) << (check.isInput ? "input " : "output ") << check.index;
        EXPECT_EQ (port.kind, static_cast<int> (check.kind)) << check.name;
    }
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

INSTANTIATE_TEST_SUITE_P (AllTypes, ModulePorts, ::testing::ValuesIn (moduleCases()),
                          [] (const auto& info) { return std::string (info.param.type); });

TEST (ModulePorts, ProgramChangePublishesAValidSlotRequest)
{
    Environment env;
    FlightComputer computer (env.state, "prgA");

    computer.selectSlotFromProgramChange (3);
    EXPECT_EQ (computer.currentSlotPublished.load(), 3);
    EXPECT_EQ (computer.requestedSlot.load(), 3);
    EXPECT_EQ (computer.slotRequestCount.load(), 1);

    // A program number beyond the slots never becomes an invalid slot.
    computer.selectSlotFromProgramChange (100);
    EXPECT_EQ (computer.requestedSlot.load(), 7);
    computer.selectSlotFromProgramChange (-5);
    EXPECT_EQ (computer.requestedSlot.load(), 0);
    EXPECT_EQ (computer.slotRequestCount.load(), 3);
}

} // namespace
} // namespace talvor
