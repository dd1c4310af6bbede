#pragma once

#include "engine/ConnectionState.h"
#include "engine/PatchGraph.h"
#include "engine/UndoHistory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace talvor
{
class Connections;
class Translator;
class WaveformReactor;
class ThrusterArray;
class IrisGate;
class TimeRift;
class VoidChamber;
class UncertaintyDrive;
class FlightPath;
class ContactPlate;
class Conflux;
class VectorField;
class MemoryCore;
class WarpCore;
class Doppler;
class Prism;
class Pulsar;
class Bulkhead;
class FlightComputer;
class Orbit;
class Spectra;
class Bridge;
class Atlas;
class Paradox;
class Cascade;
} // namespace talvor

struct FactoryPreset;

/** The settings of one module instance as (suffix, real value) pairs; the suffix is
    the parameter id without the module key (".coarse", "1.attack", "A.rate"). */
using ParameterValueList = std::vector<std::pair<juce::String, float>>;

/** The rack layout: (module key, first rack space) in the order of the CABINET module
    list. A first space at or beyond the case size means "listed, but no place". */
using CabinetLayout = std::vector<std::pair<juce::String, int>>;

/** The instances of one module type: their module indices and typed pointers, in
    instance order. */
template <typename ModuleType, int Count>
struct ModulePool
{
    static constexpr int size = Count;
    std::array<int, Count> indices {};
    std::array<ModuleType*, Count> modules {};
};

/** The text a state snapshot wrote for one PARAM child of the state tree, with what it
    was written from. */
struct KeptParamText
{
    juce::String id;
    uint64_t bits = 0; // the value's
    juce::MemoryBlock text;
};

/** The synthesizer's one audio processor: every module instance, the patch graph,
    the parameter state, the MIDI/OSC connections, the undo history and the preview
    player. */
class TalvorProcessor : public juce::AudioProcessor,
                        public juce::AsyncUpdater,
                        private juce::AudioProcessorListener
{
public:
    class Morpher;
    class Animator;

    TalvorProcessor();
    ~TalvorProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override;
    /** On the message thread: the program as one undoable edit. From any other thread the
        request is posted to the message thread and the call returns at once; the latest
        request wins, and getCurrentProgram reports it from then on. */
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    /** Host state calls. From a thread other than the message thread they run on the
        message thread while the caller waits; see runOnMessageThread. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // Change notifications; installed by the editor, always called on the message thread.
    std::function<void()> onCablesChanged;
    std::function<void()> onCabinetChanged;
    void notifyCablesChanged();
    void notifyCabinetChanged();
    /** True while onCablesChanged runs with onCabinetChanged to follow in the same
        delivery: what the cables' callback rebuilds, the rack's may rebuild again. */
    bool cabinetChangeFollows() const noexcept { return cabinetFollows; }

private:
    /** While an edit's function runs on the message thread, its notifications are held
        and each kind is sent once when the function returns, in the order of their last
        arrival: a roll or a load changes the rack and the cables many times over, and
        the editor need only follow the end result. */
    struct HeldNotifications
    {
        int depth = 0;
        bool cables = false;
        bool cabinet = false;
        bool cabinetLast = false;
    };
    HeldNotifications heldNotifications;
    bool cabinetFollows = false;
    bool holdNotification (bool cabinet);
    void releaseHeldNotifications();

public:

    //==============================================================================
    // Cable editing.
    bool addCableAndNotify (const talvor::Cable& cable);
    bool removeCableAndNotify (const talvor::Cable& cable);
    bool replaceCable (const talvor::Cable& oldCable, const talvor::Cable& newCable);
    void unplugJack (int moduleIndex, int portIndex, bool isInput);
    void setCableColour (const talvor::Cable& cable, int colourSlot);

    //==============================================================================
    // Preview player (AI audition).
    void startPreview (std::unique_ptr<juce::AudioBuffer<float>> recording);
    void stopPreview();
    bool isPreviewPlaying() const noexcept;

    void cancelMorph();

    //==============================================================================
    // Module registry (ModuleRegistry.cpp).
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    void buildModuleRegistry();
    int findModuleIndex (const juce::String& moduleKey) const;
    juce::String getModuleKey (int moduleIndex) const;
    juce::String moduleKeyOfParameter (const juce::String& parameterId) const;
    ParameterValueList getModuleParameterValues (const juce::String& moduleKey) const;
    void applyParameterValues (const juce::String& moduleKey, const ParameterValueList& values);
    void resetModuleParameters (const juce::String& moduleKey);

    std::vector<juce::String> moduleKeys;
    std::map<juce::String, int> moduleIndexByKey;

private:
    // Built once with the registry: the ranged parameters each module index owns, in
    // layout order, and the longest key, which bounds an owner lookup.
    std::vector<std::vector<juce::RangedAudioParameter*>> parametersByModule;
    int longestModuleKeyLength = 0;

public:

    //==============================================================================
    // Patch document and patch files (PatchState.cpp).
    /** The whole state tree as XML, after the cables, loops and program index have been
        written into it. */
    std::unique_ptr<juce::XmlElement> createPatchState();
    /** What createPatchState writes, without building the document: calls `visit` with
        the state tree (the engine's state put into it) and each parameter's value by the
        index of its PARAM child (void where the child's own value is written), and
        returns true; false, without a call, when createPatchState would leave parts of an
        oversized state out. */
    bool visitPatchState (const std::function<void (const juce::ValueTree&, const std::vector<juce::var>&)>& visit);
    /** The attribute text a patch document holds for a property value that is not binary. */
    static juce::String stateValueText (const juce::var& value);
    /** Replaces the whole state by the document and rebuilds the engine from it. False,
        with nothing changed, when the root is not "PARAMS" (compared ignoring case). */
    bool loadPatchState (const juce::XmlElement& document);
    /** Why the last loadPatchState refused its document, as a sentence for the user;
        empty after a load that succeeded or failed only because of its root. */
    const juce::String& getLastLoadError() const noexcept { return lastLoadError; }
    /** Whether the last setStateInformation took its data. False after bytes it refused
        (no state blob, no patch document, a state too large), which leave the patch as
        it was: hosts meet setStateInformation as the framework defines it, and the
        stand-alone window asks here to tell the user. */
    bool lastStateWasRestored() const noexcept { return lastStateRestored; }
    void readCablesFromState();
    void readLoopsFromState();
    /** Writes the patch under a random name into "My Patches" of the library root; the
        written file, or an empty file on failure (the state is then unchanged). */
    juce::File savePatch (juce::Random& random, const juce::File& libraryRoot);

    /** The real value a state holds for a parameter: exactly what the parameter holds
        (the parameter state's copy has been through one more normalisation and may differ
        in the last bit), except a float still at a default that no normalised value gives,
        which is written as what setting its normalised default gives. */
    float stateValueOf (const juce::RangedAudioParameter& parameter) const noexcept;
    /** The same, for a parameter already known as a float one (f) or as none (null). */
    float stateValueOf (const juce::RangedAudioParameter& parameter, const juce::AudioParameterFloat* f) const noexcept;
    /** Sets a parameter so that its state value is exactly `realValue` where a normalised
        value gives it, else as near as one does; notifies the host only when it moves. */
    void setStateValue (juce::RangedAudioParameter& parameter, float realValue);

private:
    /** Writes what the engine holds outside the tree (cables, loops, the program) into it. */
    void putEngineStateInTree();
    void writeStateBlob (juce::MemoryBlock& destData);
    void restoreStateBlob (const void* data, int sizeInBytes);
    void refreshParamValueLinks();
    /** The state value of every parameter, by the index of its PARAM child in the tree. */
    std::vector<juce::var> currentParameterValues (std::vector<float>* inLinkOrder = nullptr);
    void findUnsettableDefaults();

    /** What a state blob is written from: the changes the tree has seen and every
        parameter's value. Two equal stamps, with the engine's state put into the tree
        before each, are two equal blobs. */
    struct StateStamp
    {
        uint64_t treeChanges = 0;
        std::vector<float> values;
    };
    /** True when the tree has seen no change since the stamp and every parameter's state
        value has the stamp's bits: a blob written now would be the stamped one. */
    bool stateMatchesStamp (const StateStamp& stamp);
    // The stamp of what the last state blob was written from.
    StateStamp lastWrittenStamp;

    // The text a snapshot wrote for each PARAM child, by its place among the children,
    // and the change counts it was written at (the children hold while both stay).
    std::vector<KeptParamText> keptParamTexts;
    // The text of the last state blob, its room kept for the next.
    juce::MemoryOutputStream stateBlobText;
    std::optional<std::pair<uint64_t, uint64_t>> keptParamTextsWrittenAt;

    friend void writeCablesToState (TalvorProcessor& processor);
    /** The cables the state's CABLES child was last written from, and the tree's change
        count right after: while both still hold, writing them again changes nothing. */
    struct WrittenCables
    {
        std::vector<talvor::Cable> cables;
        uint64_t treeChanges = 0;
        bool known = false;
    };
    WrittenCables writtenCables;

    /** Counts the changes of the state tree that can change what its blob says. */
    class StateChangeCount : private juce::ValueTree::Listener
    {
    public:
        explicit StateChangeCount (TalvorProcessor& processor);
        ~StateChangeCount() override;

        uint64_t count = 0;
        // Changes of which children the tree holds, where, and of the tree itself.
        uint64_t layoutChanges = 0;
        // Changes inside the tree's PARAM children, a parameter's value there aside.
        uint64_t paramChanges = 0;

    private:
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
        void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override { changed (parent); }
        void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override { changed (parent); }
        void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override { changed (parent); }
        void valueTreeParentChanged (juce::ValueTree& tree) override { changed (tree); }
        void valueTreeRedirected (juce::ValueTree&) override
        {
            ++count;
            ++layoutChanges;
        }
        /** A change of the children of this tree, or of its own parent. */
        void changed (const juce::ValueTree& tree);
        /** True when the tree is one of the state's PARAM children or lies inside one. */
        bool inParamChild (const juce::ValueTree& tree) const;

        TalvorProcessor& processor;
    };

    // The state tree's PARAM children (by child index) with their parameters, so that a
    // snapshot need not look every id up; rebuilt when the children change.
    struct ParamValueLink
    {
        int childIndex;
        juce::ValueTree child;
        juce::RangedAudioParameter* parameter;
        const juce::AudioParameterFloat* asFloat; // the parameter, when it is a float one
        // Of any other kind: the last normalised value read and the state value it gave.
        float seenNormalised = 0.0f;
        float seenState = 0.0f;
        bool seen = false;
    };
    std::vector<ParamValueLink> paramValueLinks;
    /** The state value of a linked parameter, as stateValueOf gives it. */
    float linkedStateValue (ParamValueLink& link) const noexcept;
    int linkedChildCount = -1;
    // The count of the tree's layout changes when the links were last checked; -1 when no
    // count was kept then.
    int64_t linkedLayout = -1;
    // By parameter index: a float's default that no normalised value gives, else NaN.
    std::vector<float> unsettableDefaults;
    // By parameter index: what a state writes for such a default (NaN for the others).
    std::vector<float> unsettableDefaultStates;
    juce::String lastLoadError;
    bool lastStateRestored = false; // whether the last setStateInformation took its data

public:

    //==============================================================================
    // Rack cabinet (Cabinet.cpp).
    void ensureCabinet();
    void syncModulesWithCabinet();
    int getCabinetSize();
    void setCabinetSize (int size);
    CabinetLayout getCabinetLayout();
    juce::StringArray getCabinetModuleKeys();
    void setCabinetLayout (const CabinetLayout& layout);
    void placeModuleInCabinet (const juce::String& moduleKey, int wantedSpace);
    void removeModuleFromRack (const juce::String& moduleKey);
    void clearRack();
    /** Empties every looper's recording. */
    void clearLoopers();

    //==============================================================================
    // Undo history and edits (UndoHistory.cpp).
    void beginEdit();
    void endEdit();
    /** Runs the function as one undoable edit; the edit is closed even when it throws. */
    void performEdit (const std::function<void()>& edit);
    /** One step back (-1) or forward (+1); true when a step was taken. */
    bool undoRedo (int direction);
    /** Writes the state the next edit starts from, when no edit has left it written (after
        a load from outside or an undo step). Message thread, outside edits; the editor calls
        it while idle so that the user's next edit does not wait for it. */
    void writeStateForNextEdit();

    static constexpr int maxUndoEntries = 100;

    /** Whole-state undo: compressed state blobs, oldest first. */
    struct UndoHistory
    {
        int editDepth = 0;                    // open edits
        juce::MemoryBlock pendingSnapshot;    // uncompressed blob of the outermost open edit
        std::deque<juce::MemoryBlock> entries; // at most maxUndoEntries
        int position = -1;                    // the entry standing for the current state
        int64_t changeCounter = 0;            // +1 per recorded edit and per step taken
        // Per entry: whether the edit that led to it changed the patch's name or file
        // (a load, a roll); a step across any other edit leaves what a save wrote.
        std::deque<bool> editChangedFile;
        juce::String pendingFile;             // those properties when the open edit began
        juce::MemoryBlock lastRecorded;       // uncompressed blob of the entry the last edit appended, or written ahead
        StateStamp lastRecordedStamp;         // what that blob was written from
        int lastRecordedPosition = -1;        // where that entry is; -1 when written ahead or a step has moved away
        // Deflates what edits and steps on the message thread record, off that thread. The
        // entries it is still making (index, ticket) are empty until settle() puts them in;
        // whatever moves, replaces or reads entries settles first.
        UndoEntryCompressor compressor;
        std::vector<std::pair<size_t, uint64_t>> deflating;

        /** Sets the entry at index to the blob deflated, on the compressor's thread or here. */
        void deflateInto (size_t index, juce::MemoryBlock blob, bool inBackground);
        /** Waits for the entries still being deflated and puts them in. */
        void settle();
    };

    /** The history with every entry in place (waits for any still being deflated). */
    const UndoHistory& getUndoHistory() const
    {
        // Only entries still being made are filled in: what the history says stays the same.
        const_cast<UndoHistory&> (undoHistory).settle();
        return undoHistory;
    }

    /** Where the history stands, without waiting for entries still being deflated. */
    struct UndoSteps
    {
        int position = -1;
        int size = 0;
        int64_t changeCounter = 0;
    };
    UndoSteps getUndoSteps() const noexcept
    {
        return { undoHistory.position, static_cast<int> (undoHistory.entries.size()), undoHistory.changeCounter };
    }

private:
    UndoHistory undoHistory;

public:

    //==============================================================================
    // Factory programs and basic racks (FactoryPrograms.cpp).
    void resetCables();
    /** Turns the rack into catalogue entry `index`; nothing happens outside the catalogue. */
    void applyFactoryPreset (int index);
    /** Applies one entry as program `programIndex` (the catalogue's entries, or a test's). */
    void applyFactoryPresetEntry (const FactoryPreset& entry, int programIndex);

    //==============================================================================
    // Accessors.
    juce::AudioProcessorValueTreeState& getParameterState() noexcept { return parameters; }
    talvor::PatchGraph& getGraph() noexcept { return graph; }
    const talvor::PatchGraph& getGraph() const noexcept { return graph; }
    talvor::ConnectionState& getConnectionState() noexcept { return connectionState; }
    talvor::Connections& getConnections() noexcept { return *connections; }
    double getPreparedSampleRate() const noexcept { return preparedSampleRate; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }
    float getClockTempo() const noexcept { return clockTempo; }

    talvor::Translator* getTranslator() const noexcept { return translator; }
    talvor::Bridge* getBridge() const noexcept { return bridge; }

    Morpher* getMorpher() const noexcept { return morpher.get(); }
    /** Deletes the Morpher, if any, and leaves none (AI candidates never morph). */
    void deleteMorpher();
    /** For a private processor another thread drives from now on (an audition candidate):
        the message thread stops running anything against it (the parameter state's
        timer, the Morpher, the Animator, posted updates). Called on the message thread. */
    void detachFromMessageThread();
    Animator* getAnimator() const noexcept { return animator.get(); }
    /** Installs a new Animator; the previous one, if any, is deleted (its timer stops). */
    void setAnimator (std::unique_ptr<Animator> replacement);

    //==============================================================================
    // Module indices and typed pointers, in instance order.
    int translatorIndex = 0;
    int bridgeIndex = 0;
    ModulePool<talvor::WaveformReactor, 24> osc;
    ModulePool<talvor::ThrusterArray, 24> env;
    ModulePool<talvor::IrisGate, 24> lpg;
    ModulePool<talvor::TimeRift, 24> dly;
    ModulePool<talvor::VoidChamber, 24> rev;
    ModulePool<talvor::UncertaintyDrive, 24> sou;
    ModulePool<talvor::FlightPath, 12> seq;
    ModulePool<talvor::ContactPlate, 12> kbd;
    ModulePool<talvor::Conflux, 24> mix;
    ModulePool<talvor::VectorField, 12> rtr;
    ModulePool<talvor::MemoryCore, 12> loop;
    ModulePool<talvor::WarpCore, 24> tws;
    ModulePool<talvor::Doppler, 24> shf;
    ModulePool<talvor::Prism, 24> flt;
    ModulePool<talvor::Pulsar, 24> pen;
    ModulePool<talvor::Bulkhead, 24> mm;
    ModulePool<talvor::FlightComputer, 24> prg;
    ModulePool<talvor::Orbit, 12> rot;
    ModulePool<talvor::Spectra, 12> spc;
    ModulePool<talvor::Atlas, 24> atl;
    ModulePool<talvor::Paradox, 12> pdx;
    ModulePool<talvor::Cascade, 24> cas;

    static constexpr int numModules = 446;

    //==============================================================================
    /** One MIDI event on the audio thread: clock tempo, the translator, program change. */
    void dispatchMidiEvent (const juce::MidiMessage& message, int sampleOffset) noexcept;

    /** Sample offset in a block of a MIDI-in message received at receiveTime (seconds on the
        high-resolution counter), for a block that started at blockStart. */
    static int midiRingOffset (double receiveTime, double blockStart, double sampleRate, int blockLength) noexcept;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override;
    void handleAsyncUpdate() override;

    void createModules();

    /** Runs the work on the message thread and returns once it has run: directly on the
        message thread, on a thread that holds the message manager's lock, or when there
        is no message loop to go to. From any other thread the work is posted and the
        caller waits for it. The wait is given up, and the work is then never run, when
        the calling juce::Thread is asked to stop (the message thread may be waiting for
        it) or the message loop is shutting down; the result tells whether it ran. A loop
        that has not taken the call within two seconds is not turning (its thread waits
        for this one, or nobody runs it), and the work then runs on the calling thread. */
    bool runOnMessageThread (const std::function<void()>& work);

    /** A host's program change on the message thread, as one undoable edit. */
    void applyHostProgram (int index);
    void applyRequestedProgram();

    /** Stops everything the message thread would run against this processor: the
        parameter state's timer, the Morpher and the Animator, posted updates. */
    void stopMessageThreadWork();
    // Whether the message thread may run anything against this processor: set when it was
    // built there (its timers run there) and whenever something is posted to it.
    std::atomic<bool> messageThreadInvolved { false };
    void resetClockEstimator() noexcept;
    void drainMidiInRing (int blockLength) noexcept;
    void renderPreview (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void writeCablesAndNotify();

    //==============================================================================
    talvor::ConnectionState connectionState;

    // MIDI-clock estimator, touched only by the audio thread.
    static constexpr int clockRingSize = 24;
    int64_t sampleCounter = 0;
    int64_t lastClockSample = -1;
    int64_t intervalSum = 0;
    std::array<int64_t, clockRingSize> clockIntervals {};
    int32_t intervalCount = 0;
    int32_t intervalRingIndex = 0;
    float clockTempo = 0.0f;

    std::unique_ptr<talvor::Connections> connections;
    juce::AudioProcessorValueTreeState parameters;
    // Listens to the parameter state's tree, so it goes before the tree does.
    std::unique_ptr<StateChangeCount> stateChanges;
    /** Starts counting the tree's changes, when not yet counting (message thread). */
    void countStateChanges();
    talvor::PatchGraph graph;

    talvor::Translator* translator = nullptr;
    talvor::Bridge* bridge = nullptr;

    std::unique_ptr<Morpher> morpher;
    std::unique_ptr<Animator> animator;

    int maxBlockSize = 0;
    double preparedSampleRate = 0.0;

    // Preview player: the audio thread only ever tries the lock.
    std::atomic<int32_t> previewLock { 0 };
    std::unique_ptr<juce::AudioBuffer<float>> previewBuffer;
    double previewPosition = 0.0;
    bool previewPlaying = false;

    std::atomic<int> currentProgram { 0 };
    // A program a host asked for from another thread, not yet applied; -1 when none.
    std::atomic<int> requestedProgram { -1 };

    struct ProgramRequest : public juce::AsyncUpdater
    {
        explicit ProgramRequest (TalvorProcessor& p) : processor (p) {}
        void handleAsyncUpdate() override { processor.applyRequestedProgram(); }
        TalvorProcessor& processor;
    };
    ProgramRequest programRequest { *this };

    // The storage the host's MIDI buffer takes over when it was not sized for the rack's
    // MIDI out; reserved in prepareToPlay.
    juce::MidiBuffer midiOutStorage;
    const uint8_t* midiOutStorageData = nullptr;

    // Set by prepareToPlay: the first block empties the MIDI-in ring of what queued while
    // nothing played.
    std::atomic<bool> discardQueuedMidiIn { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TalvorProcessor)
};
