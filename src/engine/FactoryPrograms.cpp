#include "engine/PatchState.h"

namespace
{
struct DefaultCable
{
    const char* source;
    int sourcePort;
    const char* dest;
    int destPort;
};

// midi pitch -> osc1 pitch, midi pulse -> envA trig1, envA env1 -> lpgA cv1,
// osc1 final -> lpgA in1, lpgA out1 -> out in1, lpgA out1 -> revA inL,
// revA outL -> out in3, revA outR -> out in4.
constexpr DefaultCable defaultCables[] = {
    { "midi", 0, "osc1", 0 }, { "midi", 1, "envA", 0 }, { "envA", 0, "lpgA", 4 }, { "osc1", 0, "lpgA", 0 },
    { "lpgA", 0, "out", 0 },  { "lpgA", 0, "revA", 0 }, { "revA", 0, "out", 2 },  { "revA", 1, "out", 3 },
};
} // namespace

void TalvorProcessor::resetCables()
{
    {
        const juce::ScopedLock sl (graph.getWriterLock());
        graph.setCables ({});
        for (const auto& c : defaultCables)
            graph.addCable ({ findModuleIndex (c.source), c.sourcePort, findModuleIndex (c.dest), c.destPort, -1 });
    }
    writeCablesToState (*this);
}

// Placeholder until the factory catalogue is built: one program, the current patch.
int TalvorProcessor::getNumPrograms() { return 1; }
int TalvorProcessor::getCurrentProgram() { return juce::jmax (0, currentProgram); }
void TalvorProcessor::setCurrentProgram (int) {}
const juce::String TalvorProcessor::getProgramName (int) { return {}; }
