#pragma once

#include "modules/Module.h"

#include <array>
#include <atomic>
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

    Writers (message thread) serialise on the writer lock, build a complete new cable
    list, order and active set aside, and swap them in holding the spin flag only for
    the swap. The audio thread holds the spin flag for a whole pass and never waits on
    the writer lock.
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

    /** A copy of the current cable list, taken under the spin flag; any thread. */
    std::vector<Cable> getCables() const;

    /** The current cables for a reader that holds the writer lock (no writer can change them). */
    const std::vector<Cable>& cablesWhileLocked() const noexcept { return published->cables; }

    //==============================================================================
    /** Audio side: prepares every module, active or not. */
    void prepare (double sampleRate, int maxBlockSize);

    /** Message thread: prepares one module again, which resets its state. The spin flag
        is held for that one module only, so a rack-wide reset made of one call per
        module never stops the audio thread for longer than one module's prepare. */
    void prepareModule (int moduleIndex, double sampleRate, int maxBlockSize);

    /** Audio side: one pass of every active module over n samples. */
    void process (int numSamples) noexcept;

    /** Audio side: holds the spin flag for a whole block, so that the work a block does
        on modules around the graph pass (MIDI into the translator, its MIDI out, the
        output copy) never meets a module the message thread is preparing again. */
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

    bool isActive (int moduleIndex) const noexcept;
    bool isPinned (int moduleIndex) const noexcept;
    bool isInCabinet (int moduleIndex) const noexcept;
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
    void recordTelemetry (const Topology& topology, int numSamples) noexcept;

    class SpinScope;
    void lockSpin() const noexcept;
    void unlockSpin() const noexcept;

    CableTelemetry telemetry;
    std::vector<std::unique_ptr<Module>> modules;
    std::unique_ptr<Topology> published;
    std::vector<char> pinned;
    std::vector<char> inCabinet;
    std::array<float, CableTelemetry::maxCables> previousSourceSample {};
    mutable std::atomic<int32_t> spinFlag { 0 };
    juce::CriticalSection writerLock;
};

} // namespace talvor
