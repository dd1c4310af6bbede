/*
 * Runs the rack's modules as a signal graph. Writers on the message thread copy the latest cable
 * list under the writer lock, change the copy, and publish a newly built topology through the
 * hand-over slot. A topology holds the processing order, the active flags, and the incoming cables
 * grouped by destination. At the start of each pass the audio thread takes the newest waiting
 * topology and leaves its old one in the slot, where the next publish deletes it. Each pass zeroes
 * an active module's inputs, sums the cables ending there, processes the module, then records
 * per-cable telemetry for the editor.
 */
#include "engine/PatchGraph.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace talvor
{

// A stored slot in 0..5 is kept. Otherwise the slot comes from the ends: ends 2,1,0,0 give 62 + 7
// = 69, and 69 % 6 = 3.
int effectiveColourSlot (const Cable& c) noexcept
{
    if (c.colourSlot >= 0 && c.colourSlot <= 5)
        return c.colourSlot;

    // Computed in 64 bits and kept non-negative, so any int32 ends give a slot in 0..5.
    const int64_t mixed = 31 * int64_t (c.sourceModule) + 7 * int64_t (c.sourcePort)
                        + 13 * int64_t (c.destModule) + int64_t (c.destPort);
    const auto slot = mixed % 6;
    // C++ % keeps the sign of the left side, so -7 % 6 is -1; adding 6 gives 5.
    return static_cast<int> (slot < 0 ? slot + 6 : slot);
}

//==============================================================================
void PatchGraph::lockSpin() const noexcept
{
    for (;;)
    {
        // Reset on every try, because a failed compare_exchange writes the flag's current value
        // into expected. The weak form may also fail spuriously, which the outer loop absorbs.
        int32_t expected = 0;
        if (spinFlag.compare_exchange_weak (expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;

        // Wait until the flag looks free before trying again; yield now and then so a
        // writer on a loaded machine does not burn its whole slice.
        for (int spins = 0; spinFlag.load (std::memory_order_relaxed) != 0; ++spins)
            if ((spins & 63) == 63)
                std::this_thread::yield();
    }
}

void PatchGraph::unlockSpin() const noexcept
{
    // Release pairs with the acquire in lockSpin, so module state written while the flag was held
    // is visible to the next holder.
    spinFlag.exchange (0, std::memory_order_release);
}

// Releases the flag on every way out of a scope. It is not reentrant: taking it twice on one
// thread spins forever.
class PatchGraph::SpinScope
{
public:
    explicit SpinScope (const PatchGraph& g) noexcept : graph (g) { graph.lockSpin(); }
    ~SpinScope() { graph.unlockSpin(); }

private:
    const PatchGraph& graph;
};

//==============================================================================
PatchGraph::PatchGraph()
{
    // The slot marks a waiting topology in the low bit of its address.
    static_assert (alignof (Topology) > waitingBit);

    // Until the first publication the audio side runs an empty topology of its own.
    auto empty = std::make_unique<Topology>();
    // Even with no modules, incomingStart keeps its numModules + 1 entries.
    empty->incomingStart.assign (1, 0);
    // The audio side owns this first topology; latest only observes it.
    running = latest = empty.release();
}

// The slot may hold a waiting topology or a handed-back one; topologyIn strips the bit. A zero
// slot gives nullptr, which delete ignores.
PatchGraph::~PatchGraph()
{
    // No block runs any more: whatever the slot holds is no longer shared.
    delete topologyIn (handOver.load (std::memory_order_acquire));
    delete running;
    modules.clear();
}

Module* PatchGraph::getModule (int index) const noexcept
{
    return index >= 0 && index < getNumModules() ? modules[static_cast<size_t> (index)].get() : nullptr;
}

bool PatchGraph::isActive (int i) const noexcept
{
    const juce::ScopedLock sl (writerLock);
    // Writers replace latest under this same lock, so the pointer cannot be freed during the read.
    return i >= 0 && i < static_cast<int> (latest->active.size()) && latest->active[static_cast<size_t> (i)] != 0;
}

bool PatchGraph::isPinned (int i) const noexcept
{
    return i >= 0 && i < static_cast<int> (pinned.size()) && pinned[static_cast<size_t> (i)] != 0;
}

bool PatchGraph::isInCabinet (int i) const noexcept
{
    return i >= 0 && i < static_cast<int> (inCabinet.size()) && inCabinet[static_cast<size_t> (i)] != 0;
}

std::vector<int> PatchGraph::getProcessingOrder() const
{
    const juce::ScopedLock sl (writerLock);
    return latest->order;
}

//==============================================================================
int PatchGraph::addModule (std::unique_ptr<Module> module)
{
    // Both locks are held: the writer lock against other writers, and the spin flag because a
    // block indexes modules and runningActive while push_back may reallocate them.
    const juce::ScopedLock sl (writerLock);
    {
        SpinScope spin (*this);
        modules.push_back (std::move (module));
        pinned.push_back (0);
        inCabinet.push_back (0);
        // Not run yet, so there is nothing to zero when a topology leaves it out.
        runningActive.push_back (0);
    }
    // Republishing the current cables builds active and incomingStart sized for the new module
    // count.
    setCables (latest->cables);
    return getNumModules() - 1;
}

void PatchGraph::pinModule (int moduleIndex)
{
    const juce::ScopedLock sl (writerLock);
    if (moduleIndex >= 0 && moduleIndex < getNumModules())
        pinned[static_cast<size_t> (moduleIndex)] = 1;
    // Republished so a pinned module becomes active even with no cable on it.
    setCables (latest->cables);
}

void PatchGraph::setInCabinet (int moduleIndex, bool isIn)
{
    const juce::ScopedLock sl (writerLock);
    if (moduleIndex >= 0 && moduleIndex < getNumModules())
        inCabinet[static_cast<size_t> (moduleIndex)] = isIn ? 1 : 0;
}

bool PatchGraph::validateCable (const Cable& c) const noexcept
{
    const auto* source = getModule (c.sourceModule);
    const auto* dest = getModule (c.destModule);
    if (source == nullptr || dest == nullptr)
        return false;

    if (c.sourcePort < 0 || c.sourcePort >= static_cast<int> (source->outputs.size()))
        return false;
    if (c.destPort < 0 || c.destPort >= static_cast<int> (dest->inputs.size()))
        return false;

    const bool sourceIsAudio = source->outputs[static_cast<size_t> (c.sourcePort)].kind == static_cast<int> (PortKind::audio);
    const bool destIsAudio = dest->inputs[static_cast<size_t> (c.destPort)].kind == static_cast<int> (PortKind::audio);
    // Only audio versus non-audio must match; a non-audio output may feed any non-audio input.
    return sourceIsAudio == destIsAudio;
}

bool PatchGraph::addCable (Cable cable)
{
    if (! validateCable (cable))
        return false;

    const juce::ScopedLock sl (writerLock);
    // A copy is changed, never the published topology, which the audio thread may be reading.
    auto cables = latest->cables;
    // Ends decide duplicates, so the same connection in another colour is refused.
    for (const auto& c : cables)
        if (c.sameEnds (cable))
            return false;

    // Fixed at insertion, so every stored slot lies in 0..5 from here on.
    cable.colourSlot = effectiveColourSlot (cable);
    cables.push_back (cable);
    setCables (std::move (cables));
    return true;
}

bool PatchGraph::removeCable (const Cable& cable)
{
    const juce::ScopedLock sl (writerLock);
    auto cables = latest->cables;
    const auto it = std::find_if (cables.begin(), cables.end(), [&] (const Cable& c) { return c.sameEnds (cable); });
    if (it == cables.end())
        return false;

    cables.erase (it);
    setCables (std::move (cables));
    return true;
}

bool PatchGraph::replaceCable (const Cable& oldCable, const Cable& newCable)
{
    if (! validateCable (newCable))
        return false;

    const juce::ScopedLock sl (writerLock);
    auto cables = latest->cables;
    const auto it = std::find_if (cables.begin(), cables.end(), [&] (const Cable& c) { return c.sameEnds (oldCable); });
    if (it == cables.end())
        return false;
    // A new cable with the same ends is accepted without change, and the old colour stays.
    if (newCable.sameEnds (oldCable))
        return true;
    for (const auto& c : cables)
        if (c.sameEnds (newCable))
            return false;

    // The moved cable keeps its colour; newCable's own colourSlot is overwritten.
    const int keptColour = effectiveColourSlot (*it);
    *it = newCable;
    it->colourSlot = keptColour;
    setCables (std::move (cables));
    return true;
}

void PatchGraph::clearCables()
{
    const juce::ScopedLock sl (writerLock);
    // After this, only pinned or in-cabinet modules stay active.
    setCables ({});
}

std::vector<Cable> PatchGraph::getCables() const
{
    const juce::ScopedLock sl (writerLock);
    return latest->cables;
}

//==============================================================================
std::vector<int> PatchGraph::computeProcessingOrder (const std::vector<Cable>& cables, int numModules)
{
    // A negative count is treated as zero modules.
    const auto n = static_cast<size_t> (std::max (0, numModules));
    std::vector<int> pendingSources (n, 0);
    std::vector<std::vector<int>> downstream (n);

    for (const auto& c : cables)
    {
        // Self-loops are ignored so a module does not block its own placement. Each duplicate
        // cable adds one pending source and one downstream entry, and both are undone together.
        if (c.sourceModule == c.destModule)
            continue;
        if (c.sourceModule < 0 || c.destModule < 0 || c.sourceModule >= numModules || c.destModule >= numModules)
            continue;
        ++pendingSources[static_cast<size_t> (c.destModule)];
        downstream[static_cast<size_t> (c.sourceModule)].push_back (c.destModule);
    }

    std::vector<int> order;
    order.reserve (n);
    std::vector<char> placed (n, 0);

    // Sweeps in ascending index order: a module freed by a placement is picked up later in
    // the same sweep when its index is higher, else in the next sweep.
    for (bool placedAny = true; placedAny && order.size() < n;)
    {
        placedAny = false;
        // Example with three modules and cables 2→0, 0→1: pending is [1,1,0]. The first sweep
        // places 2, which frees 0. The second sweep places 0 and then 1, giving the order 2,0,1.
        // The loop stops after a sweep that places nothing.
        for (size_t i = 0; i < n; ++i)
        {
            if (placed[i] || pendingSources[i] != 0)
                continue;

            placed[i] = 1;
            placedAny = true;
            order.push_back (static_cast<int> (i));
            for (const int d : downstream[i])
                --pendingSources[static_cast<size_t> (d)];
        }
    }

    // Modules on a cycle, and everything downstream of one, run last in index order.
    for (size_t i = 0; i < n; ++i)
        if (! placed[i])
            order.push_back (static_cast<int> (i));

    // Example: with cables 0→1, 1→0 and 1→2 no module ever reaches zero pending, so the order is
    // 0,1,2.
    return order;
}

std::unique_ptr<PatchGraph::Topology> PatchGraph::buildTopology (std::vector<Cable> cables) const
{
    auto t = std::make_unique<Topology>();
    const int numModules = getNumModules();
    const auto n = static_cast<size_t> (numModules);

    t->order = computeProcessingOrder (cables, numModules);

    t->active.assign (n, 0);
    for (size_t i = 0; i < n; ++i)
        t->active[i] = (pinned[i] != 0 || inCabinet[i] != 0) ? 1 : 0;
    for (const auto& c : cables)
    {
        if (c.sourceModule >= 0 && c.sourceModule < numModules)
            t->active[static_cast<size_t> (c.sourceModule)] = 1;
        if (c.destModule >= 0 && c.destModule < numModules)
            t->active[static_cast<size_t> (c.destModule)] = 1;
    }

    // Counting sort of cable positions by destination keeps list order within a group,
    // which is the order the inputs are summed in.
    t->incomingStart.assign (n + 1, 0);
    // Counts are stored one slot ahead, then turned into starts by a prefix sum. Example with
    // three modules and destinations 1,0,1: counts [0,1,2,0] become [0,1,3,3], and incomingCables
    // becomes [1,0,2].
    for (const auto& c : cables)
        if (c.destModule >= 0 && c.destModule < numModules)
            ++t->incomingStart[static_cast<size_t> (c.destModule) + 1];
    for (size_t i = 0; i < n; ++i)
        t->incomingStart[i + 1] += t->incomingStart[i];

    t->incomingCables.assign (static_cast<size_t> (t->incomingStart[n]), 0);
    // A copy of each group's start, used as that group's write cursor.
    std::vector<int> fill (t->incomingStart.begin(), t->incomingStart.end() - 1);
    for (size_t pos = 0; pos < cables.size(); ++pos)
    {
        const int d = cables[pos].destModule;
        if (d >= 0 && d < numModules)
            t->incomingCables[static_cast<size_t> (fill[static_cast<size_t> (d)]++)] = static_cast<int> (pos);
    }

    // Moved only at the end, since the loop above reads cables by position.
    t->cables = std::move (cables);
    return t;
}

void PatchGraph::setCables (std::vector<Cable> newCables)
{
    publish (buildTopology (std::move (newCables)));
}

void PatchGraph::publish (std::unique_ptr<Topology> next)
{
    // Updated before the exchange; from the exchange on, the slot owns next.
    latest = next.get();
    // Release makes the built topology visible to the acquire in takePublished. Acquire orders the
    // audio thread's last reads of a handed-back topology before its deletion.
    const auto previous = handOver.exchange (reinterpret_cast<std::uintptr_t> (next.release()) | waitingBit,
                                             std::memory_order_acq_rel);

    // Either a topology published earlier that the audio thread never took (it can no
    // longer take it now), or one it handed back after its last use: both are ours.
    delete topologyIn (previous);
}

void PatchGraph::takePublished() noexcept
{
    // No waiting bit means nothing new was published, so the current topology runs on.
    if ((handOver.load (std::memory_order_acquire) & waitingBit) == 0)
        return;

    // Only writers change the slot meanwhile, and they only put waiting topologies in, so
    // this takes a waiting one (the newest) and leaves ours for a writer to free. Nothing
    // here reads the topology handed back.
    const auto taken = handOver.exchange (reinterpret_cast<std::uintptr_t> (running), std::memory_order_acq_rel);
    // Strips the waiting bit; the audio side now owns this topology.
    running = topologyIn (taken);

    // A module this topology no longer runs must not leave its last block on its jacks for
    // a later reader (a cable that brings it back and runs before it).
    const auto& nowActive = running->active;
    for (size_t i = 0; i < runningActive.size(); ++i)
    {
        // Modules beyond the new active list count as inactive.
        const char active = i < nowActive.size() ? nowActive[i] : 0;
        if (runningActive[i] != 0 && active == 0)
            for (auto& port : modules[i]->outputs)
                std::fill (port.buffer.begin(), port.buffer.end(), 0.0f);
        runningActive[i] = active;
    }
}

//==============================================================================
void PatchGraph::prepare (double sampleRate, int maxBlockSize)
{
    // The flag is held across every module, so a block waits for the whole prepare.
    SpinScope spin (*this);
    for (auto& m : modules)
        m->prepare (sampleRate, maxBlockSize);
}

void PatchGraph::prepareModule (int moduleIndex, double sampleRate, int maxBlockSize)
{
    if (auto* module = getModule (moduleIndex))
    {
        SpinScope spin (*this);
        module->prepare (sampleRate, maxBlockSize);
    }
}

void PatchGraph::process (int numSamples) noexcept
{
    // Callers already holding a BlockScope must call processWithinBlock instead; taking the flag
    // again would spin forever.
    SpinScope spin (*this);
    processWithinBlock (numSamples);
}

void PatchGraph::processWithinBlock (int numSamples) noexcept
{
    // Taken first so the whole pass runs on one topology.
    takePublished();
    const auto& t = *running;

    for (const int index : t.order)
    {
        // Skipped modules keep their outputs, which takePublished zeroed when they left.
        if (t.active[static_cast<size_t> (index)] == 0)
            continue;

        auto& module = *modules[static_cast<size_t> (index)];
        // Inputs are cleared every pass, so an input with no cable reads zero.
        for (auto& port : module.inputs)
            std::fill (port.buffer.begin(), port.buffer.end(), 0.0f);

        for (int k = t.incomingStart[static_cast<size_t> (index)]; k < t.incomingStart[static_cast<size_t> (index) + 1]; ++k)
        {
            const auto& c = t.cables[static_cast<size_t> (t.incomingCables[static_cast<size_t> (k)])];
            // A source placed later in the order, as on a cycle, is read with the output its last
            // pass left.
            const auto& src = modules[static_cast<size_t> (c.sourceModule)]->outputs[static_cast<size_t> (c.sourcePort)].buffer;
            auto& dst = module.inputs[static_cast<size_t> (c.destPort)].buffer;

            // The copy is clipped to both buffer sizes; a negative sample count copies nothing.
            const auto m = std::min ({ static_cast<size_t> (std::max (0, numSamples)), src.size(), dst.size() });
            const float* s = src.data();
            float* d = dst.data();
            for (size_t i = 0; i < m; ++i)
                d[i] += s[i];
        }

        module.process (numSamples);
    }

    if (numSamples > 0)
        recordTelemetry (t, numSamples);
}

void PatchGraph::recordTelemetry (const Topology& t, int numSamples) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    // Telemetry slots follow list positions, so only the first 192 cables are measured.
    const int count = std::min (static_cast<int> (t.cables.size()), CableTelemetry::maxCables);

    for (int i = 0; i < count; ++i)
    {
        const auto& c = t.cables[static_cast<size_t> (i)];
        const auto& sourcePort = modules[static_cast<size_t> (c.sourceModule)]->outputs[static_cast<size_t> (c.sourcePort)];
        const auto& src = sourcePort.buffer;
        const int m = std::min (static_cast<int> (src.size()), numSamples);
        if (m == 0)
            continue;

        // Four interleaved partial sums let the loop run several samples at once; the
        // previous sample comes from the buffer itself, and from the last block for k = 0.
        const float* x = src.data();
        const float before = previousSourceSample[static_cast<size_t> (i)];
        float peakLane[4] = {}, absLane[4] = {}, changeLane[4] = {};
        int pulseLane[4] = {};
        // Tracks peak magnitude, summed magnitude, summed change from the previous sample, and
        // rising crossings of 5.0.
        const auto measure = [&] (int lane, float v, float p) {
            peakLane[lane] = std::max (peakLane[lane], std::abs (v));
            absLane[lane] += std::abs (v);
            changeLane[lane] += std::abs (v - p);
            pulseLane[lane] += (p < 5.0f && v >= 5.0f) ? 1 : 0;
        };
        // Example with m = 10: sample 0 goes to lane 0, samples 1..4 and 5..8 to lanes 0..3, and
        // sample 9 to lane 0 in the tail loop.
        measure (0, x[0], before);
        int k = 1;
        for (; k + 4 <= m; k += 4)
            for (int lane = 0; lane < 4; ++lane)
                measure (lane, x[k + lane], x[k + lane - 1]);
        for (; k < m; ++k)
            measure (0, x[k], x[k - 1]);
        const float peak = std::max (std::max (peakLane[0], peakLane[1]), std::max (peakLane[2], peakLane[3]));
        const float absSum = (absLane[0] + absLane[1]) + (absLane[2] + absLane[3]);
        const float changeSum = (changeLane[0] + changeLane[1]) + (changeLane[2] + changeLane[3]);
        const int pulses = pulseLane[0] + pulseLane[1] + pulseLane[2] + pulseLane[3];
        const float p = x[m - 1];
        // The block's last sample is kept as the previous sample for the next block's first change
        // and crossing.
        previousSourceSample[static_cast<size_t> (i)] = p;
        telemetry.sourcePeak[static_cast<size_t> (i)].store (peak, relaxed);
        telemetry.sourceLast[static_cast<size_t> (i)].store (p, relaxed);

        const auto& dst = modules[static_cast<size_t> (c.destModule)]->inputs[static_cast<size_t> (c.destPort)].buffer;
        const int m2 = std::min (static_cast<int> (dst.size()), numSamples);
        float destPeak = 0.0f;
        if (m2 > 0)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (dst.data(), m2);
            destPeak = std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
        }
        telemetry.destPeak[static_cast<size_t> (i)].store (destPeak, relaxed);
        telemetry.destLast[static_cast<size_t> (i)].store (m2 > 0 ? dst[static_cast<size_t> (m2 - 1)] : 0.0f, relaxed);

        // Change relative to magnitude, scaled by 1.5; the small term avoids dividing by zero on
        // silence. Alternating +1/-1 gives 2/1 × 1.5 = 3, clamped to 1; a constant signal gives 0.
        // A NaN result is stored as 0.
        const float rough = changeSum * 1.5f / (absSum + 0.000001f);
        telemetry.roughness[static_cast<size_t> (i)].store (std::isnan (rough) ? 0.0f : juce::jlimit (0.0f, 1.0f, rough), relaxed);

        auto& destSnap = telemetry.destSnapshot[static_cast<size_t> (i)];
        auto& sourceSnap = telemetry.sourceSnapshot[static_cast<size_t> (i)];
        for (int k = 0; k < CableTelemetry::snapshotSize; ++k)
        {
            // Picks 64 evenly spaced samples at index k·m/64. With 256 samples that is every
            // fourth one; with 32 samples each appears twice.
            const float dv = m2 > 0 ? dst[static_cast<size_t> (std::min (k * m2 / CableTelemetry::snapshotSize, m2 - 1))] : 0.0f;
            destSnap[static_cast<size_t> (k)].store (dv, relaxed);
            sourceSnap[static_cast<size_t> (k)].store (src[static_cast<size_t> (std::min (m * k / CableTelemetry::snapshotSize, m - 1))], relaxed);
        }

        // Counted only for gate outputs. The count grows across blocks instead of being
        // overwritten.
        if (pulses > 0 && sourcePort.kind == static_cast<int> (PortKind::gate))
            telemetry.pulseCount[static_cast<size_t> (i)].fetch_add (pulses, relaxed);
    }
}

} // namespace talvor
