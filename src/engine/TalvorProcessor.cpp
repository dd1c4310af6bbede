#include "engine/TalvorProcessor.h"

#include "engine/Connections.h"
#include "engine/ModuleRegistry.h"
#include "engine/PatchState.h"
#include "generation/Animator.h"
#include "generation/Morpher.h"
#include "modules/AllModules.h"

#include <cmath>
#include <utility>

using namespace talvor;

namespace
{
/** The parameter state's value-flushing timer; the framework keeps it a private base. */
void stopParameterStateTimer (juce::AudioProcessorValueTreeState& state)
{
    // A C-style cast converts to an inaccessible base class, with the meaning a static_cast
    // would have.
    ((juce::Timer&) state).stopTimer();
}

/** Keeps a float finite before it reaches the arithmetic. */
double sanitisedRate (double sampleRate) noexcept { return sampleRate < 1.0 ? 1.0 : sampleRate; }
} // namespace

//==============================================================================
TalvorProcessor::TalvorProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      connections (std::make_unique<Connections> (connectionState)),
      parameters (*this, nullptr, "PARAMS", createParameterLayout())
{
    addListener (this);

    // A float built from a real default may hold a value no normalised value gives; a state
    // writes such a default as its normalised default gives it, which can be set again.
    findUnsettableDefaults();

    // The parameter state flushes parameter values into the state tree on a message-thread
    // timer. A processor built on another thread (an audition candidate, a reader, a
    // plug-in host's instance) keeps its tree to the thread that drives it: the values are
    // written whenever a state is taken.
    if (juce::MessageManager::existsAndIsCurrentThread())
        messageThreadInvolved.store (true);
    else
        stopParameterStateTimer (parameters);

    createModules();
    buildModuleRegistry();
    graph.pinModule (translatorIndex);
    graph.pinModule (bridgeIndex);
    resetCables();
    ensureCabinet();
    syncModulesWithCabinet();
}

TalvorProcessor::~TalvorProcessor()
{
    // A host may release the processor from a thread of its own while the message thread
    // runs timers and posted updates against it: those are stopped on the message thread
    // before anything goes. When the message thread does not take the call (it is waiting
    // for this thread, or no loop runs) nothing of it is running, and they stop here.
    if (messageThreadInvolved.load() || animator != nullptr || morpher != nullptr)
        runOnMessageThread ([this] { stopMessageThreadWork(); });
    stopMessageThreadWork();
    removeListener (this);

    previewBuffer.reset();
    moduleIndexByKey.clear();
    moduleKeys.clear();
    onCabinetChanged = nullptr;
    animator.reset();
    morpher.reset();
}

//==============================================================================
template <typename ModuleType, int Count, typename Configure>
static void appendPool (PatchGraph& graph, juce::AudioProcessorValueTreeState& state, ModulePool<ModuleType, Count>& pool,
                        const char* prefix, KeyForm form, Configure configure)
{
    for (int i = 0; i < Count; ++i)
    {
        auto module = std::make_unique<ModuleType> (state, makeModuleKey (prefix, form, i));
        auto* raw = module.get();
        configure (*raw);
        pool.indices[static_cast<size_t> (i)] = graph.addModule (std::move (module));
        pool.modules[static_cast<size_t> (i)] = raw;
    }
}

void TalvorProcessor::createModules()
{
    const auto* tempoRatio = &connectionState.tempoRatio;
    const auto none = [] (auto&) {};
    const auto followTempo = [tempoRatio] (auto& m) { m.setTempoRatioSource (tempoRatio); };

    {
        auto module = std::make_unique<Translator> (connectionState);
        translator = module.get();
        translatorIndex = graph.addModule (std::move (module));
    }

    appendPool (graph, parameters, osc, "osc", KeyForm::numbered, none);
    appendPool (graph, parameters, env, "env", KeyForm::lettered, followTempo);
    appendPool (graph, parameters, lpg, "lpg", KeyForm::lettered, none);
    appendPool (graph, parameters, dly, "dly", KeyForm::lettered, none);
    appendPool (graph, parameters, rev, "rev", KeyForm::lettered, none);
    appendPool (graph, parameters, sou, "sou", KeyForm::lettered, none);
    appendPool (graph, parameters, seq, "seq", KeyForm::bareThenNumbered, followTempo);
    appendPool (graph, parameters, kbd, "kbd", KeyForm::bareThenNumbered, none);
    appendPool (graph, parameters, mix, "mix", KeyForm::lettered, none);
    appendPool (graph, parameters, rtr, "rtr", KeyForm::lettered, none);
    appendPool (graph, parameters, loop, "loop", KeyForm::lettered, none);
    appendPool (graph, parameters, tws, "tws", KeyForm::lettered, none);
    appendPool (graph, parameters, shf, "shf", KeyForm::lettered, none);
    appendPool (graph, parameters, flt, "flt", KeyForm::lettered, none);
    appendPool (graph, parameters, pen, "pen", KeyForm::lettered, followTempo);
    appendPool (graph, parameters, mm, "mm", KeyForm::lettered, none);
    appendPool (graph, parameters, prg, "prg", KeyForm::lettered, none);
    appendPool (graph, parameters, rot, "rot", KeyForm::lettered, followTempo);
    appendPool (graph, parameters, spc, "spc", KeyForm::lettered, none);

    {
        auto module = std::make_unique<Bridge> (parameters);
        bridge = module.get();
        bridgeIndex = graph.addModule (std::move (module));
    }

    appendPool (graph, parameters, atl, "atl", KeyForm::lettered, none);
    appendPool (graph, parameters, pdx, "pdx", KeyForm::lettered, none);
    appendPool (graph, parameters, cas, "cas", KeyForm::lettered, none);

    jassert (graph.getNumModules() == numModules);
}

//==============================================================================
const juce::String TalvorProcessor::getName() const { return "Marrowind"; }

bool TalvorProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

void TalvorProcessor::resetClockEstimator() noexcept
{
    lastClockSample = -1;
    intervalCount = 0;
    intervalRingIndex = 0;
    intervalSum = 0;
    clockTempo = 0.0f;
}

void TalvorProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    resetClockEstimator();
    sampleCounter = 0;
    connectionState.clockTempo.store (0.0f);
    connectionState.tempoRatio.store (1.0f);

    preparedSampleRate = sampleRate;
    maxBlockSize = juce::jmax (0, samplesPerBlock);
    graph.prepare (sampleRate, maxBlockSize);

    // Room for everything the translator can send in one block (a note-off and a note-on,
    // a clock, a start or stop and a controller per sample, nine bytes each at most), so
    // the block never grows a MIDI buffer.
    midiOutStorage = juce::MidiBuffer();
    midiOutStorage.ensureSize (static_cast<size_t> (maxBlockSize) * 48 + 256);
    midiOutStorageData = midiOutStorage.data.begin();

    // MIDI that waited in the ring while nothing played is not for this run.
    discardQueuedMidiIn.store (true);
}

void TalvorProcessor::releaseResources()
{
    connectionState.midiResetRequest.store (true);
    connectionState.panicRequest.store (true);
}

//==============================================================================
void TalvorProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const int blockLength = buffer.getNumSamples();
    const int n = juce::jmin (maxBlockSize, blockLength);

    // One MIDI reset request, taken once, answers both the translator's input side and its
    // output side in this block; one raised while the block runs waits for the next.
    const bool midiReset = connectionState.midiResetRequest.exchange (false);

    {
        // The block touches the translator, the preset computer and the output module
        // outside the graph pass too; holding the graph for all of it keeps a rack clear
        // from preparing any of them again in the middle.
        const PatchGraph::BlockScope wholeBlock (graph);

        if (midiReset)
            translator->resetInputSide();

        drainMidiInRing (blockLength);

        for (const auto event : midi)
        {
            // Only short messages reach the rack; building a message object from a long system
            // exclusive one would allocate on the audio thread, and nothing in the rack reads them.
            if (event.numBytes <= 3)
                dispatchMidiEvent (juce::MidiMessage (event.data, event.numBytes, event.samplePosition), event.samplePosition);
            connectionState.midiInCount.fetch_add (1, std::memory_order_relaxed);
        }
        midi.clear();

        // Clock timeout: no clock for two seconds, or following switched off.
        sampleCounter += blockLength;
        if (! connectionState.followClock.load()
            || (lastClockSample >= 0 && static_cast<double> (sampleCounter - lastClockSample) > 2.0 * preparedSampleRate))
            resetClockEstimator();

        const float patchTempo = connectionState.patchTempo.load();
        connectionState.clockTempo.store (clockTempo);
        connectionState.tempoRatio.store (clockTempo > 0.0f && patchTempo > 0.0f ? clockTempo / patchTempo : 1.0f);

        double hostTempo = 0.0;
        if (auto* playHead = getPlayHead())
            if (const auto position = playHead->getPosition())
                if (const auto bpm = position->getBpm())
                    hostTempo = std::isfinite (*bpm) ? *bpm : 0.0;

        const double delayTempo = clockTempo > 0.0f ? static_cast<double> (clockTempo) : hostTempo;
        for (auto* d : dly.modules)
            d->tempoSlot.store (delayTempo, std::memory_order_relaxed);
        for (auto* l : loop.modules)
            l->tempoSlot.store (hostTempo, std::memory_order_relaxed);

        graph.processWithinBlock (n);

        // A host buffer not sized for the rack's MIDI out trades its storage for the one
        // reserved in prepareToPlay, once, rather than grow here.
        if (midi.data.begin() != midiOutStorageData && midiOutStorage.data.begin() == midiOutStorageData)
            midi.swapWith (midiOutStorage);

        translator->renderMidiOutput (midi, n, midiReset);

        buffer.clear();
        // The layout decides mono or stereo; the buffer may never be narrower than it.
        const int numChannels = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
        if (numChannels >= 2)
        {
            if (n > 0)
            {
                buffer.copyFrom (0, 0, bridge->left.data(), n);
                buffer.copyFrom (1, 0, bridge->right.data(), n);
            }
        }
        else if (numChannels == 1)
        {
            if (n > 0)
            {
                buffer.copyFrom (0, 0, bridge->left.data(), n);
                buffer.addFrom (0, 0, bridge->right.data(), n);
            }
            buffer.applyGain (0.5f);
        }
    }

    renderPreview (buffer, n);
}

void TalvorProcessor::drainMidiInRing (int blockLength) noexcept
{
    if (discardQueuedMidiIn.exchange (false))
    {
        connectionState.midiIn.discardAll();
        return;
    }

    const double rate = sanitisedRate (preparedSampleRate);
    const double blockSeconds = blockLength / rate;
    const double blockStart = juce::Time::getMillisecondCounterHiRes() * 0.001 - blockSeconds;
    // A message that waited longer than about two blocks (blocks that never ran, as while
    // the host held processing back) is history: a minute-old program change or a burst
    // of old clock ticks must not act now.
    const double oldest = blockStart - juce::jmax (2.0 * blockSeconds, 0.05);
    const int32_t epoch = connectionState.connectionEpoch.load();

    MidiFifoEntry entry;
    bool droppedStale = false;
    for (int taken = 0; taken < 1024 && connectionState.midiIn.pop (entry); ++taken)
    {
        if (entry.epoch != epoch)
            continue;

        if (entry.time > 0.0 && entry.time < oldest)
        {
            droppedStale = true;
            continue;
        }

        const int offset = midiRingOffset (entry.time, blockStart, rate, blockLength);
        dispatchMidiEvent (juce::MidiMessage (entry.bytes, entry.size, 0.0), offset);
    }

    // What was dropped may have held a note-off: the next block releases every note.
    if (droppedStale)
        connectionState.midiResetRequest.store (true);
}

int TalvorProcessor::midiRingOffset (double receiveTime, double blockStart, double sampleRate, int blockLength) noexcept
{
    if (! (receiveTime > 0.0))
        return 0;

    const double position = (receiveTime - blockStart) * sanitisedRate (sampleRate);
    const double last = static_cast<double> (juce::jmax (0, blockLength - 1));
    return static_cast<int> (std::lround (juce::jlimit (0.0, last, std::isfinite (position) ? position : 0.0)));
}

void TalvorProcessor::dispatchMidiEvent (const juce::MidiMessage& message, int sampleOffset) noexcept
{
    if (message.isMidiClock() && connectionState.followClock.load())
    {
        const int64_t t = sampleCounter + juce::jmax (0, sampleOffset);
        if (lastClockSample >= 0)
        {
            const int64_t d = t - lastClockSample;
            const double quarterSecond = 0.25 * preparedSampleRate;

            if (d > 0 && static_cast<double> (d) < quarterSecond)
            {
                if (intervalCount == clockRingSize)
                    intervalSum -= clockIntervals[static_cast<size_t> (intervalRingIndex)];
                else
                    ++intervalCount;

                clockIntervals[static_cast<size_t> (intervalRingIndex)] = d;
                intervalSum += d;
                intervalRingIndex = (intervalRingIndex + 1) % clockRingSize;

                if (intervalCount >= 12)
                {
                    const double bpm = preparedSampleRate * 60.0 * intervalCount / (static_cast<double> (intervalSum) * 24.0);
                    clockTempo = (bpm >= 30.0 && bpm <= 300.0) ? static_cast<float> (bpm) : 0.0f;
                }
            }
            else if (d > 0)
            {
                intervalCount = 0;
                intervalRingIndex = 0;
                intervalSum = 0;
                clockTempo = 0.0f;
            }
        }

        if (lastClockSample < 0 || t > lastClockSample)
            lastClockSample = t;
    }

    translator->handleMidi (message, sampleOffset);

    if (message.isProgramChange())
    {
        const int inputChannel = connectionState.inputChannel.load();
        if (inputChannel != 0 && inputChannel != message.getChannel())
            return;

        if (auto* computer = prg.modules[0])
        {
            const float setting = computer->getSlotCountSetting();
            const int slots = juce::jlimit (2, 8, static_cast<int> (std::isfinite (setting) ? std::round (setting) : 8.0f));
            const int program = message.getProgramChangeNumber();
            computer->selectSlotFromProgramChange (program < 0 ? 0 : juce::jmin (program, slots - 1));
        }
    }
}

//==============================================================================
void TalvorProcessor::startPreview (std::unique_ptr<juce::AudioBuffer<float>> recording)
{
    if (recording == nullptr || recording->getNumChannels() < 1)
        return;

    std::unique_ptr<juce::AudioBuffer<float>> old;
    for (int32_t expected = 0; ! previewLock.compare_exchange_weak (expected, 1); expected = 0)
        std::this_thread::yield();

    old = std::move (previewBuffer);
    previewBuffer = std::move (recording);
    previewPosition = 0.0;
    previewPlaying = true;
    previewLock.store (0);
    // The old recording is freed here, after the lock is released.
}

void TalvorProcessor::stopPreview()
{
    for (int32_t expected = 0; ! previewLock.compare_exchange_weak (expected, 1); expected = 0)
        std::this_thread::yield();
    previewPlaying = false;
    previewLock.store (0);
}

bool TalvorProcessor::isPreviewPlaying() const noexcept
{
    return previewPlaying;
}

void TalvorProcessor::renderPreview (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    int32_t expected = 0;
    if (! previewLock.compare_exchange_strong (expected, 1))
        return;

    if (previewPlaying && previewBuffer != nullptr && previewBuffer->getNumSamples() > 1)
    {
        const auto& src = *previewBuffer;
        const int length = src.getNumSamples();
        const double step = 48000.0 / sanitisedRate (preparedSampleRate);
        const int numChannels = buffer.getNumChannels();
        const int lastSourceChannel = src.getNumChannels() - 1;

        for (int i = 0; i < n; ++i)
        {
            const double fade = juce::jlimit (0.0, 1.0, juce::jmin (length - previewPosition, previewPosition) / 960.0);
            const int k = static_cast<int> (previewPosition);
            const float frac = static_cast<float> (previewPosition - k);
            const int k1 = juce::jmin (k + 1, length - 1);

            for (int c = 0; c < numChannels; ++c)
            {
                const float* s = src.getReadPointer (juce::jmin (c, lastSourceChannel));
                buffer.setSample (c, i, (s[k] + (s[k1] - s[k]) * frac) * static_cast<float> (fade));
            }

            previewPosition += step;
            if (previewPosition >= length)
                previewPosition = 0.0;
        }
    }

    previewLock.store (0);
}

//==============================================================================
bool TalvorProcessor::runOnMessageThread (const std::function<void()>& work)
{
    constexpr juce::uint32 stalledLoopMilliseconds = 2000;

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->currentThreadHasLockedMessageManager())
    {
        work();
        return true;
    }

    // The posted call and the caller share this; whichever comes first decides whether the
    // work runs (pending -> running) or is given up (pending -> abandoned), so the work is
    // never run once the caller has stopped waiting for it.
    struct Call
    {
        enum { pending, running, finished, abandoned };
        std::atomic<int> phase { pending };
        const std::function<void()>* work = nullptr;
        juce::WaitableEvent done;
    };

    auto call = std::make_shared<Call>();
    call->work = &work;
    messageThreadInvolved.store (true);

    const bool posted = juce::MessageManager::callAsync ([call] {
        // The caller is woken however the work ends.
        const struct Wake
        {
            Call& c;
            ~Wake() { c.done.signal(); }
        } wake { *call };

        int expected = Call::pending;
        if (call->phase.compare_exchange_strong (expected, Call::running))
        {
            const struct Finish
            {
                Call& c;
                ~Finish() { c.phase.store (Call::finished); }
            } finish { *call };
            (*call->work)();
        }
    });

    if (! posted)
        return false;

    auto* thread = juce::Thread::getCurrentThread();
    const auto start = juce::Time::getMillisecondCounter();
    while (! call->done.wait (20))
    {
        // A loop that has not taken the call for this long is not turning: its thread is
        // blocked (waiting for this one, say) and runs nothing against the processor, so
        // the work runs here rather than never.
        const bool stalled = juce::Time::getMillisecondCounter() - start > stalledLoopMilliseconds;
        const bool giveUp = (thread != nullptr && thread->threadShouldExit()) || mm->hasStopMessageBeenSent();
        int expected = Call::pending;
        if ((giveUp || stalled) && call->phase.compare_exchange_strong (expected, Call::abandoned))
        {
            if (giveUp)
                return false;
            work();
            return true;
        }
    }

    return call->phase.load() == Call::finished;
}

void TalvorProcessor::stopMessageThreadWork()
{
    stopParameterStateTimer (parameters);
    morpher.reset();
    animator.reset();
    cancelPendingUpdate();
    programRequest.cancelPendingUpdate();
}

//==============================================================================
void TalvorProcessor::deleteMorpher()
{
    morpher.reset();
}

void TalvorProcessor::detachFromMessageThread()
{
    stopMessageThreadWork();
    messageThreadInvolved.store (false);
}

void TalvorProcessor::cancelMorph()
{
    if (morpher == nullptr)
        return;

    morpher->morphing = false;
    morpher->starts.clear();
    morpher->targets.clear();
    if (auto* computer = prg.modules[0])
        morpher->seenSerial = computer->slotRequestCount.load();
}

//==============================================================================
void TalvorProcessor::notifyCablesChanged()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (! holdNotification (false) && onCablesChanged)
            onCablesChanged();
    }
    else if (onCablesChanged != nullptr)
    {
        // Only an editor installs the callbacks; a private processor driven by another
        // thread has none, and posts nothing to the message thread.
        messageThreadInvolved.store (true);
        triggerAsyncUpdate();
    }
}

void TalvorProcessor::notifyCabinetChanged()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (! holdNotification (true) && onCabinetChanged)
            onCabinetChanged();
    }
    else if (onCabinetChanged != nullptr)
    {
        // Only an editor installs the callbacks; a private processor driven by another
        // thread has none, and posts nothing to the message thread.
        messageThreadInvolved.store (true);
        triggerAsyncUpdate();
    }
}

bool TalvorProcessor::holdNotification (bool cabinet)
{
    auto& held = heldNotifications;
    if (held.depth == 0)
        return false;

    (cabinet ? held.cabinet : held.cables) = true;
    held.cabinetLast = cabinet;
    return true;
}

void TalvorProcessor::releaseHeldNotifications()
{
    auto& held = heldNotifications;
    if (held.depth == 0 || --held.depth > 0)
        return;

    const bool cables = std::exchange (held.cables, false);
    const bool cabinet = std::exchange (held.cabinet, false);
    const bool cabinetLast = held.cabinetLast;

    if (cabinet && ! cabinetLast && onCabinetChanged)
        onCabinetChanged();
    if (cables && onCablesChanged)
    {
        const juce::ScopedValueSetter<bool> following (cabinetFollows, cabinet && cabinetLast && onCabinetChanged != nullptr);
        onCablesChanged();
    }
    if (cabinet && cabinetLast && onCabinetChanged)
        onCabinetChanged();
}

void TalvorProcessor::handleAsyncUpdate()
{
    if (onCablesChanged)
    {
        const juce::ScopedValueSetter<bool> following (cabinetFollows, onCabinetChanged != nullptr);
        onCablesChanged();
    }
    if (onCabinetChanged)
        onCabinetChanged();
}

void TalvorProcessor::writeCablesAndNotify()
{
    writeCablesToState (*this);
    notifyCablesChanged();
}

bool TalvorProcessor::addCableAndNotify (const Cable& cable)
{
    if (! graph.addCable (cable))
        return false;
    writeCablesAndNotify();
    return true;
}

bool TalvorProcessor::removeCableAndNotify (const Cable& cable)
{
    if (! graph.removeCable (cable))
        return false;
    writeCablesAndNotify();
    return true;
}

bool TalvorProcessor::replaceCable (const Cable& oldCable, const Cable& newCable)
{
    if (! graph.replaceCable (oldCable, newCable))
        return false;
    writeCablesAndNotify();
    return true;
}

void TalvorProcessor::unplugJack (int moduleIndex, int portIndex, bool isInput)
{
    {
        const juce::ScopedLock sl (graph.getWriterLock());
        auto cables = graph.cablesWhileLocked();
        for (auto it = cables.rbegin(); it != cables.rend(); ++it)
        {
            const bool matches = isInput ? (it->destModule == moduleIndex && it->destPort == portIndex)
                                         : (it->sourceModule == moduleIndex && it->sourcePort == portIndex);
            if (matches)
            {
                cables.erase (std::next (it).base());
                break;
            }
        }
        graph.setCables (std::move (cables));
    }
    writeCablesAndNotify();
}

void TalvorProcessor::setCableColour (const Cable& cable, int colourSlot)
{
    if (colourSlot < 0 || colourSlot > 5)
        return;

    {
        const juce::ScopedLock sl (graph.getWriterLock());
        auto cables = graph.cablesWhileLocked();
        const auto it = std::find_if (cables.begin(), cables.end(), [&] (const Cable& c) { return c.sameEnds (cable); });
        if (it == cables.end() || effectiveColourSlot (*it) == colourSlot)
            return;

        it->colourSlot = colourSlot;
        graph.setCables (std::move (cables));
    }
    writeCablesAndNotify();
}

//==============================================================================
// Knob gestures open and close edits only on the message thread: the undo history is
// the message thread's, and a gesture from elsewhere (a host automation thread) is dropped.
void TalvorProcessor::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        beginEdit();
}

void TalvorProcessor::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        endEdit();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TalvorProcessor();
}
