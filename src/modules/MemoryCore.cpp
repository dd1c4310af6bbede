/*
 * Loops pitch and gate events over a length set by the tempo and the bar count. While recording,
 * each gate change is stored as a timed event with its pitch, optionally quantised. timeOrder
 * keeps the events sorted by time, so playback walks them one sample at a time with a cursor. The
 * message thread can copy, replace or clear the events under the spin flag, and the audio thread
 * holds that flag for a whole block. A clock edge restarts the loop, and "bar" pulses at each pass
 * through the loop start.
 */
#include "modules/MemoryCore.h"

#include "modules/DspHelpers.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace talvor
{

namespace
{
// Indexed by the parameter value clamped to 0..4.
constexpr std::array<int, 5> barChoices { 1, 2, 4, 8, 16 };            // "1 bar" ... "16 bars"
constexpr std::array<double, 5> quantiseBeats { 0.0, 1.0, 0.5, 0.25, 0.125 }; // "Off", "1/4" ... "1/32"
constexpr int beatsPerBar = 4;

/** A length in samples of at least one sample, kept far from the int limit. */
int lengthInSamples (double samples) noexcept
{
    // Floored first, so 23999.9 samples become 23999; the result is held to 1..1e9.
    return static_cast<int> (std::clamp (std::floor (samples), 1.0, 1.0e9));
}
} // namespace

MemoryCore::MemoryCore (juce::AudioProcessorValueTreeState& state, const juce::String& moduleKey) : Module (moduleKey)
{
    addInput ("pitchIn", PortKind::cv);
    addInput ("gateIn", PortKind::gate);
    addInput ("clkIn", PortKind::gate);

    addOutput ("pitch", PortKind::cv);
    addOutput ("gate", PortKind::gate);
    addOutput ("bar", PortKind::gate);

    bars = parameter (state, ".bars");
    tempo = parameter (state, ".tempo");
    rec = parameter (state, ".rec");
    play = parameter (state, ".play");
    overdub = parameter (state, ".overdub");
    quant = parameter (state, ".quant");
}

void MemoryCore::prepare (double newSampleRate, int maxBlockSize)
{
    Module::prepare (newSampleRate, maxBlockSize);

    // The events stay: a device restart must not lose a recorded loop.
    position = 0;
    gateHold = 0;
    barPulse = 0;
    previousGate = previousClock = previousRecord = playbackGate = false;
    playbackPitch = 0.0f;
    barDue = true;
    cursorPosition = -1;
    pulseLength = std::max (1, static_cast<int> (0.005 * sampleRate));
}

//==============================================================================
std::vector<uint16_t> MemoryCore::prepareForPlayback (std::vector<LoopEvent>& newEvents)
{
    for (auto& e : newEvents)
        e.value = sanitiseCv (e.value);

    std::vector<uint16_t> order (newEvents.size());
    // The order holds one index per event, and reserving maxEvents lets later inserts on the audio
    // thread go without allocating once it is swapped in.
    order.reserve (static_cast<size_t> (maxEvents));
    std::iota (order.begin(), order.end(), uint16_t (0));
    // Ties break on index, so equal times keep their stored order; uint16_t holds every index
    // because maxEvents is 4096.
    std::sort (order.begin(), order.end(), [&newEvents] (uint16_t a, uint16_t b) {
        const auto ta = newEvents[a].time, tb = newEvents[b].time;
        return ta != tb ? ta < tb : a < b;
    });
    return order;
}

void MemoryCore::appendEventLocked (const LoopEvent& event) noexcept
{
    // Once the list is full, further events are dropped.
    if (events.size() >= static_cast<size_t> (maxEvents))
        return;

    // Both vectors hold maxEvents places from the start, so neither allocates here.
    const auto index = static_cast<uint16_t> (events.size());
    events.push_back (event);

    // After every event of the same time: they play in the order they were recorded.
    const auto place = std::upper_bound (timeOrder.begin(), timeOrder.end(), event.time,
                                         [this] (int32_t t, uint16_t i) { return t < events[i].time; });
    timeOrder.insert (place, index);

    if (event.gate)
        gateEventCount.store (gateEventCount.load() + 1);
    // The insert may shift entries before nextEvent, so playback searches again.
    cursorPosition = -1;
}

void MemoryCore::eraseEventsLocked() noexcept
{
    events.clear();
    timeOrder.clear();
    gateEventCount.store (0);
    cursorPosition = -1;
    playbackGate = false; // its gate-off went with the old events
}

//==============================================================================
void MemoryCore::process (int numSamples)
{
    const auto load = [] (const std::atomic<float>* p) { return p->load (std::memory_order_relaxed); };

    const double hostTempo = tempoSlot.load (std::memory_order_relaxed);
    // Host tempo wins when above 1 BPM; either source is held to 20..300.
    const double bpm = std::clamp (hostTempo > 1.0 ? hostTempo : static_cast<double> (load (tempo)), 20.0, 300.0);
    const double samplesPerBeat = 60.0 / bpm * sampleRate;

    const int barCount = barChoices[static_cast<size_t> (std::clamp (static_cast<int> (load (bars)), 0, 4))];
    // At 120 BPM and 48 kHz a beat is 24000 samples, so 2 bars give 2 × 4 × 24000 = 192000.
    const int loopLength = lengthInSamples (barCount * beatsPerBar * samplesPerBeat);

    const bool recordOn = load (rec) > 0.5f;
    const bool playing = load (play) > 0.5f;
    const bool overdubbing = load (overdub) > 0.5f;

    const int quantIndex = std::clamp (static_cast<int> (load (quant)), 0, 4);
    // For example "1/16" (index 3) at 24000 samples per beat gives a 6000-sample grid; index 0
    // means no quantising.
    const int64_t grid = quantIndex == 0 ? 0 : lengthInSamples (quantiseBeats[static_cast<size_t> (quantIndex)] * samplesPerBeat);

    recording.store (recordOn);

    // pitchOut is covered by renderLength, which bounds by the first output.
    const int n = std::min ({ renderLength (numSamples), static_cast<int> (outputs[1].buffer.size()),
                              static_cast<int> (outputs[2].buffer.size()), static_cast<int> (inputs[0].buffer.size()),
                              static_cast<int> (inputs[1].buffer.size()), static_cast<int> (inputs[2].buffer.size()) });
    const float* pitchIn = inputs[0].buffer.data();
    const float* gateIn = inputs[1].buffer.data();
    const float* clockIn = inputs[2].buffer.data();
    float* pitchOut = outputs[0].buffer.data();
    float* gateOut = outputs[1].buffer.data();
    float* barOut = outputs[2].buffer.data();

    // Held through the whole sample loop, so a message-thread copy, swap or clear waits until the
    // block ends.
    lockEvents();

    if (eventsReplaced)
    {
        // After a swap or clear, the cursor points into a stale list and any sounding gate may
        // have lost its gate-off, so both are reset.
        eventsReplaced = false;
        cursorPosition = -1;
        playbackGate = false;
    }

    // A new take without overdub replaces the loop.
    if (recordOn && ! previousRecord && ! overdubbing)
        eraseEventsLocked();
    previousRecord = recordOn;

    // The loop may have shrunk under the playhead.
    if (position >= loopLength)
    {
        position = 0;
        barDue = true;
    }

    // Recording alone also moves the playhead.
    const bool running = playing || recordOn;

    for (int i = 0; i < n; ++i)
    {
        // The clock restarts the loop and marks a bar; otherwise "bar" marks each pass
        // through the loop start while the loop runs, never a loop standing still.
        const bool clockHigh = clockIn[i] > 2.5f;
        if (clockHigh && ! previousClock)
        {
            position = 0;
            barPulse = pulseLength;
            barDue = false;
        }
        else if (running && position == 0 && barDue)
        {
            barPulse = pulseLength;
            barDue = false;
        }
        previousClock = clockHigh;

        const bool gate = gateIn[i] > 2.5f;
        // Every gate change is recorded, both on and off, with the pitch at that sample.
        if (recordOn && gate != previousGate)
        {
            int64_t time = position;
            if (grid > 0)
            {
                // To the nearest grid line, wrapped into the loop.
                const int64_t shifted = time + grid / 2;
                // With a grid of 6000, position 8999 shifts to 11999 and rounds to 6000. Position
                // 191999 in a 192000 loop rounds to 192000, which wraps to 0.
                time = (shifted - shifted % grid) % loopLength;
            }
            appendEventLocked ({ static_cast<int32_t> (time), sanitiseCv (pitchIn[i]), gate });
        }
        previousGate = gate;

        if (playing)
        {
            // The cursor is valid only for the sample after the last one played. A jump from a
            // clock restart, a wrap or the first sample forces a binary search.
            if (cursorPosition != position)
                nextEvent = static_cast<int> (std::lower_bound (timeOrder.begin(), timeOrder.end(), position,
                                                                [this] (uint16_t e, int p) { return events[e].time < p; })
                                              - timeOrder.begin());

            // Consumes every event at exactly this position.
            for (; nextEvent < static_cast<int> (timeOrder.size()); ++nextEvent)
            {
                const auto& e = events[timeOrder[static_cast<size_t> (nextEvent)]];
                if (e.time != position)
                    break;

                if (e.gate)
                {
                    playbackPitch = e.value;
                    playbackGate = true;
                    // The hold keeps a note audible for pulseLength samples even when its gate-off
                    // shares its time.
                    gateHold = pulseLength;
                }
                else
                {
                    playbackGate = false;
                }
            }
            // Marks the cursor as valid for the next position, which is the one reached when the
            // playhead advances by one.
            cursorPosition = position + 1;
        }

        // While recording with the gate high, the live input is heard instead of the loop.
        if (recordOn && gate)
        {
            pitchOut[i] = sanitiseCv (pitchIn[i]); // the input passes through while recording
            gateOut[i] = 10.0f;
        }
        else
        {
            pitchOut[i] = playbackPitch;
            // A running hold keeps the gate high even after play stops.
            gateOut[i] = (playing && playbackGate) || gateHold > 0 ? 10.0f : 0.0f;
        }
        barOut[i] = barPulse > 0 ? 10.0f : 0.0f;

        if (gateHold > 0)
            --gateHold;
        if (barPulse > 0)
            --barPulse;

        // The position advances only while running; reaching the loop length wraps it and arms the
        // next "bar".
        if (running && ++position >= loopLength)
        {
            position = 0;
            barDue = true;
        }
    }

    unlockEvents();

    // Fraction of the loop played, capped at 1.
    positionLight.exchange (std::min (static_cast<float> (position) / static_cast<float> (loopLength), 1.0f),
                            std::memory_order_relaxed);
}

} // namespace talvor
