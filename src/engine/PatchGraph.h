#pragma once

#include "modules/Module.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace talvor
{

/** One patch cable. Two cables are the same cable when their four ends match;
    the colour slot does not count. */
struct Cable
{
    int32_t sourceModule = 0;
    int32_t sourcePort = 0;
    int32_t destModule = 0;
    int32_t destPort = 0;
    int32_t colourSlot = -1; // 0..5, anything else means "use the fallback colour"

    bool sameEnds (const Cable& other) const noexcept
    {
        return sourceModule == other.sourceModule && sourcePort == other.sourcePort
            && destModule == other.destModule && destPort == other.destPort;
    }
};

/** The colour slot when it lies in 0..5, else a colour derived from the cable's ends. */
int effectiveColourSlot (const Cable& cable) noexcept;

/** What the audio thread measured on the first 192 cables during the last block. The
    editor reads these without a lock while the audio thread writes them, so every
    value is a relaxed atomic; a reader may see values of two blocks mixed. */
struct CableTelemetry
{
    static constexpr int maxCables = 192;
    static constexpr int snapshotSize = 64;

    using Values = std::array<std::atomic<float>, maxCables>;
    using Snapshot = std::array<std::atomic<float>, snapshotSize>;

    Values sourcePeak {};
    std::array<Snapshot, maxCables> sourceSnapshot {};
    std::array<Snapshot, maxCables> destSnapshot {};
    Values sourceLast {};
    Values destPeak {};
    Values destLast {};
    Values roughness {};
    std::array<std::atomic<int32_t>, maxCables> pulseCount {};
};

/** The rack's signal graph: owns every module, holds the cables, orders and runs the
    active modules once per block.

    Writers (message thread) serialise on the writer lock and build a complete new cable
    list, order and active set aside. They hand it to the audio thread through a one-word
    slot that the audio thread takes from at the start of its next pass; the audio thread
    leaves the topology it stops using in the same slot for the next writer to free.
    Neither side ever waits for the other. Readers on the message thread see the latest
    published topology under the writer lock.

    The spin flag only keeps a module's reset (prepareModule, prepare) apart from a block:
    the audio thread holds it for a whole block.
*/
class PatchGraph
{
public:
    PatchGraph();
    ~PatchGraph();

    PatchGraph (const PatchGraph&) = delete;
    PatchGraph& operator= (const PatchGraph&) = delete;

    //==============================================================================
    int addModule (std::unique_ptr<Module> module);
    void pinModule (int moduleIndex);

    bool validateCable (const Cable& cable) const noexcept;
    bool addCable (Cable cable);
    bool removeCable (const Cable& cable);
    bool replaceCable (const Cable& oldCable, const Cable& newCable);
    void clearCables();

    /** Publishes a new cable list. The caller holds the writer lock. */
    void setCables (std::vector<Cable> newCables);

    /** Sets the in-cabinet flag of one module. The caller holds the writer lock and
        republishes afterwards. */
    void setInCabinet (int moduleIndex, bool inCabinet);

    static std::vector<int> computeProcessingOrder (const std::vector<Cable>& cables, int numModules);

    /** A copy of the latest published cable list, taken under the writer lock; any thread
        but the audio thread. */
    std::vector<Cable> getCables() const;

    /** The latest cables for a reader that holds the writer lock (no writer can change them). */
    const std::vector<Cable>& cablesWhileLocked() const noexcept { return latest->cables; }

    //==============================================================================
    /** Audio side: prepares every module, active or not. */
    void prepare (double sampleRate, int maxBlockSize);

    /** Message thread: prepares one module again, which resets its state. The spin flag
        is held for that one module only, so a rack-wide reset made of one call per
        module never stops the audio thread for longer than one module's prepare. */
    void prepareModule (int moduleIndex, double sampleRate, int maxBlockSize);

    /** Audio side: one pass of every active module over n samples, with the latest
        published topology. */
    void process (int numSamples) noexcept;

    /** Audio side: holds the spin flag for a whole block, so that the work a block does
        on modules around the graph pass (MIDI into the translator, its MIDI out, the
        output copy) never meets a module the message thread is preparing again. Graph
        writers never take the flag. */
    class BlockScope
    {
    public:
        explicit BlockScope (const PatchGraph& g) noexcept : graph (g) { graph.lockSpin(); }
        ~BlockScope() { graph.unlockSpin(); }

        BlockScope (const BlockScope&) = delete;
        BlockScope& operator= (const BlockScope&) = delete;

    private:
        const PatchGraph& graph;
    };

    /** Audio side: the pass of process(), for a caller holding a BlockScope. */
    void processWithinBlock (int numSamples) noexcept;

    //==============================================================================
    int getNumModules() const noexcept { return static_cast<int> (modules.size()); }
    Module* getModule (int index) const noexcept;

    /** Whether the latest published topology runs the module; under the writer lock. */
    bool isActive (int moduleIndex) const noexcept;
    bool isPinned (int moduleIndex) const noexcept;
    bool isInCabinet (int moduleIndex) const noexcept;
    /** The latest published processing order; under the writer lock. */
    std::vector<int> getProcessingOrder() const;

    const CableTelemetry& getTelemetry() const noexcept { return telemetry; }
    juce::CriticalSection& getWriterLock() noexcept { return writerLock; }

private:
    /** Everything the audio thread reads, swapped in as one unit. */
    struct Topology
    {
        std::vector<Cable> cables;
        std::vector<int> order;
        std::vector<char> active;
        // Cable positions grouped by destination module, each group in list order,
        // so a pass sums only the cables that end at a module.
        std::vector<int> incomingStart; // numModules + 1 offsets into incomingCables
        std::vector<int> incomingCables;
    };

    std::unique_ptr<Topology> buildTopology (std::vector<Cable> cables) const;
    void publish (std::unique_ptr<Topology> next);
    void takePublished() noexcept;
    void recordTelemetry (const Topology& topology, int numSamples) noexcept;

    class SpinScope;
    void lockSpin() const noexcept;
    void unlockSpin() const noexcept;

    CableTelemetry telemetry;
    std::vector<std::unique_ptr<Module>> modules;
    std::vector<char> pinned;
    std::vector<char> inCabinet;

    // Writer side: the topology published last, read by writers and readers under the
    // writer lock. It is owned by the hand-over slot or, once taken, by the audio side.
    Topology* latest = nullptr;

    // The hand-over slot: 0, a published topology the audio thread has not taken yet
    // (its address with the waiting bit set), or the topology the audio thread stopped
    // using, handed back for a writer to free (its address alone). Owns what it holds.
    static constexpr std::uintptr_t waitingBit = 1;
    std::atomic<std::uintptr_t> handOver { 0 };
    static Topology* topologyIn (std::uintptr_t slotValue) noexcept { return reinterpret_cast<Topology*> (slotValue & ~waitingBit); }

    // Audio side, touched only by process() and its callers (and by addModule, which runs
    // before any block): the topology the passes run, owned, and the active flags it ran
    // with, so that outputs of modules it stops running are zeroed when it takes another.
    Topology* running = nullptr;
    std::vector<char> runningActive;

    std::array<float, CableTelemetry::maxCables> previousSourceSample {};
    mutable std::atomic<int32_t> spinFlag { 0 };
    mutable juce::CriticalSection writerLock;
};

} // namespace talvor
