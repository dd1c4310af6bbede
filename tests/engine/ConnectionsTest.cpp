/*
 * Tests the layer between the audio thread and external MIDI and OSC. ConnectionState holds
 * atomics and fixed-size MidiRing queues that both sides share, and Connections opens devices and
 * sockets, runs a background thread that drains outgoing rings and polls devices, and writes
 * incoming data into that state. Fake devices backed by a shared FakeMidiWorld let tests plug,
 * unplug and read what was sent, and an OscPeer on loopback records OSC output. Each queued entry
 * carries the connection epoch, which rises on every close and open so that stale entries can be
 * told apart. Tests cover initial values, ring wrap and concurrency, failure status text, epochs,
 * input filtering, OSC rate and bundle limits, host filtering, output pacing, panic, flush and
 * device loss.
 */
#include "engine/Connections.h"
#include "support/LoopbackTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

using talvor::ConnectionState;
using talvor::Connections;
using talvor::MidiFifoEntry;
using talvor::MidiRing;

namespace
{
//==============================================================================
using marrowind::test::freePort;
using marrowind::test::waitFor;

// The expected status for rejected OSC settings is built from escaped UTF-8 bytes so it matches
// the produced text byte for byte. The trailing space matches how status parts are concatenated.
juce::String oscNeedsPorts()
{
    return juce::String::fromUTF8 ("OSC needs ports 1024\xe2\x80\x93" "65535 and a destination host. ");
}

//==============================================================================
/** MIDI devices that exist only in the test: the test plugs and unplugs them and reads
    what was sent to the output. */
struct FakeMidiWorld
{
    // A single mutex guards the device lists and the sent messages. The connections thread reads
    // and sends while the test thread unplugs and inspects.
    std::mutex lock;
    // Each list starts with one device, and tests open it by the identifiers "in-1" and "out-1".
    juce::Array<juce::MidiDeviceInfo> inputs { juce::MidiDeviceInfo ("Keys", "in-1") };
    juce::Array<juce::MidiDeviceInfo> outputs { juce::MidiDeviceInfo ("Synth", "out-1") };
    std::vector<juce::MidiMessage> sent;

    void unplugInput()  { std::lock_guard<std::mutex> l (lock); inputs.clear(); }
    void unplugOutput() { std::lock_guard<std::mutex> l (lock); outputs.clear(); }

    // Returns a copy taken under the lock, so the caller can inspect it while the connections
    // thread keeps sending.
    std::vector<juce::MidiMessage> sentSoFar()
    {
        std::lock_guard<std::mutex> l (lock);
        return sent;
    }

    size_t numSent()
    {
        std::lock_guard<std::mutex> l (lock);
        return sent.size();
    }
};

// Device lists are read from the shared world under its lock. Opening fails with nullptr unless
// the identifier is listed, which exercises the unavailable and lost paths. The input port never
// delivers anything itself; tests feed input by calling handleIncomingMidiMessage directly.
class FakeMidiDevices : public talvor::MidiDevices
{
public:
    explicit FakeMidiDevices (std::shared_ptr<FakeMidiWorld> w) : world (std::move (w)) {}

    juce::Array<juce::MidiDeviceInfo> availableInputs() override
    {
        std::lock_guard<std::mutex> l (world->lock);
        return world->inputs;
    }

    juce::Array<juce::MidiDeviceInfo> availableOutputs() override
    {
        std::lock_guard<std::mutex> l (world->lock);
        return world->outputs;
    }

    std::unique_ptr<talvor::MidiPort> openInput (const juce::String& id, juce::MidiInputCallback&) override
    {
        return Connections::deviceListContains (availableInputs(), id) ? std::make_unique<talvor::MidiPort>() : nullptr;
    }

    std::unique_ptr<talvor::MidiPort> openOutput (const juce::String& id) override
    {
        if (! Connections::deviceListContains (availableOutputs(), id))
            return nullptr;

        // Each sent message is appended to the world under the lock. The port holds its own
        // shared_ptr, so the world stays alive as long as any open port does.
        struct Output : talvor::MidiPort
        {
            explicit Output (std::shared_ptr<FakeMidiWorld> w) : world (std::move (w)) {}
            void send (const juce::MidiMessage& m) override
            {
                std::lock_guard<std::mutex> l (world->lock);
                world->sent.push_back (m);
            }
            std::shared_ptr<FakeMidiWorld> world;
        };
        return std::make_unique<Output> (world);
    }

private:
    std::shared_ptr<FakeMidiWorld> world;
};

/** Connection state, fake devices and the connections under test. */
struct Rig
{
    // Declaration order matters: state and world are built before connections and destroyed after
    // it, since connections is given a reference to *state.
    std::unique_ptr<ConnectionState> state = std::make_unique<ConnectionState>();
    std::shared_ptr<FakeMidiWorld> world = std::make_shared<FakeMidiWorld>();
    std::unique_ptr<Connections> connections =
        std::make_unique<Connections> (*state, std::make_unique<FakeMidiDevices> (world));
};

/** An OSC peer on the loopback interface that records every message it receives. */
class OscPeer : private juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback>
{
public:
    // Binding to port 0 lets the system choose a free port, which is stored in port for tests to
    // send to. The listener is added before the socket is connected, so no early message is
    // missed.
    OscPeer()
    {
        socket.bindToPort (0, "127.0.0.1");
        port = socket.getBoundPort();
        receiver.addListener (this);
        receiver.connectToSocket (socket);
    }

    ~OscPeer() override
    {
        // The receiver is disconnected before its listener is removed.
        receiver.disconnect();
        receiver.removeListener (this);
    }

    std::vector<juce::OSCMessage> received()
    {
        std::lock_guard<std::mutex> l (lock);
        return messages;
    }

    // Counts messages whose address starts with the prefix, so "/mwd/cv/" counts all four CV slots
    // together.
    size_t count (const juce::String& addressPrefix)
    {
        std::lock_guard<std::mutex> l (lock);
        size_t n = 0;
        for (auto& m : messages)
            n += m.getAddressPattern().toString().startsWith (addressPrefix) ? 1 : 0;
        return n;
    }

    int port = 0;

private:
    // Runs on the receiver's thread, hence the lock.
    void oscMessageReceived (const juce::OSCMessage& m) override
    {
        std::lock_guard<std::mutex> l (lock);
        messages.push_back (m);
    }

    // A UDP socket with broadcasting off.
    juce::DatagramSocket socket { false };
    juce::OSCReceiver receiver;
    std::mutex lock;
    std::vector<juce::OSCMessage> messages;
};

juce::OSCMessage oscMessage (const juce::String& address, float value)
{
    return juce::OSCMessage (juce::OSCAddressPattern (address), value);
}

// If the ring is empty this records a failure but still returns a default entry, so the test
// carries on.
MidiFifoEntry popOne (MidiRing<1024>& ring)
{
    MidiFifoEntry e;
    EXPECT_TRUE (ring.pop (e));
    return e;
}

} // namespace

//==============================================================================
TEST (ConnectionState, StartsWithTheDocumentedValues)
{
    // Each of the three rings starts empty, every OSC slot reads zero, and the three capacities
    // are fixed at compile time.
    auto s = std::make_unique<ConnectionState>();
    EXPECT_EQ (s->clockTempo.load(), 0.0f);
    EXPECT_EQ (s->patchTempo.load(), 0.0f);
    EXPECT_EQ (s->tempoRatio.load(), 1.0f);
    EXPECT_EQ (s->connectionEpoch.load(), 0);
    EXPECT_EQ (s->midiIn.numReady(), 0u);
    EXPECT_EQ (s->midiOut.numReady(), 0u);
    EXPECT_EQ (s->gateOut.numReady(), 0u);
    for (int i = 0; i < ConnectionState::numOscSlots; ++i)
    {
        EXPECT_EQ (s->oscGateCounts[(size_t) i].load(), 0);
        EXPECT_EQ (s->oscInputs[(size_t) i].load(), 0.0f);
        EXPECT_EQ (s->cvOutputs[(size_t) i].load(), 0.0f);
    }
    EXPECT_EQ (s->inputChannel.load(), 0);
    EXPECT_EQ (s->outputChannel.load(), 1);
    EXPECT_EQ (s->controllerNumber.load(), 1);
    EXPECT_TRUE (s->followClock.load());
    EXPECT_TRUE (s->followTransport.load());
    EXPECT_FALSE (s->active.load());
    EXPECT_FALSE (s->midiResetRequest.load());
    EXPECT_FALSE (s->panicRequest.load());
    EXPECT_FALSE (s->flushRequest.load());
    EXPECT_EQ (s->midiInCount.load() + s->midiOutCount.load() + s->oscInCount.load() + s->oscOutCount.load(), 0);
    EXPECT_EQ (decltype (s->midiIn)::capacity, 1024u);
    EXPECT_EQ (decltype (s->midiOut)::capacity, 1024u);
    EXPECT_EQ (decltype (s->gateOut)::capacity, 256u);
}

//==============================================================================
TEST (MidiRing, HoldsCapacityEntriesAcrossTheIndexWrap)
{
    // Indices start just below 2^32, so every full/empty test below crosses the wrap.
    auto ring = std::make_unique<MidiRing<1024>> (std::numeric_limits<uint32_t>::max() - 700u);
    const uint8_t note[3] = { 0x90, 60, 100 };

    // next counts pushes and expected counts pops, with the epoch field carrying the sequence
    // number. Each round fills the ring to 1024 and pops 1000, leaving 24, so the next fill lands
    // across the wrap. Pushes total 1024 + 1000 + 1000 = 3024, and the final drain pops the last
    // 24.
    int next = 0, expected = 0;
    for (int round = 0; round < 3; ++round)
    {
        while (ring->push (note, 3, next, 0.0))
            ++next;
        EXPECT_EQ (ring->numReady(), 1024u);

        for (int i = 0; i < 1000; ++i)
            EXPECT_EQ (popOne (*ring).epoch, expected++);
    }

    MidiFifoEntry e;
    while (ring->pop (e))
        EXPECT_EQ (e.epoch, expected++);
    EXPECT_EQ (expected, next);
    EXPECT_EQ (ring->numReady(), 0u);
}

TEST (MidiRing, KeepsBytesSizeEpochAndTimeAndRefusesLongMessages)
{
    // Four entries fit. The note-on on channel 2 has status byte 0x91, and the timestamp and epoch
    // are kept. A clock message is one byte, and unused bytes read 0. A sysex message longer than
    // an entry holds is refused.
    MidiRing<4> ring;
    EXPECT_TRUE (talvor::pushMidi (ring, juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90).withTimeStamp (1.25), 7));
    EXPECT_TRUE (talvor::pushMidi (ring, juce::MidiMessage::midiClock(), 8));

    const juce::uint8 sysex[] = { 1, 2, 3 };
    EXPECT_FALSE (talvor::pushMidi (ring, juce::MidiMessage::createSysExMessage (sysex, 3), 9));

    MidiFifoEntry e;
    ASSERT_TRUE (ring.pop (e));
    EXPECT_EQ (e.size, 3);
    EXPECT_EQ (e.bytes[0], 0x91);
    EXPECT_EQ (e.bytes[1], 64);
    EXPECT_EQ (e.bytes[2], 90);
    EXPECT_EQ (e.epoch, 7);
    EXPECT_EQ (e.time, 1.25);

    ASSERT_TRUE (ring.pop (e));
    EXPECT_EQ (e.size, 1);
    EXPECT_EQ (e.bytes[0], 0xf8);
    EXPECT_EQ (e.bytes[1], 0);
    EXPECT_FALSE (ring.pop (e));

    // A fifth push into the full four-entry ring fails, and discardAll then empties it.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (talvor::pushMidi (ring, juce::MidiMessage::midiStart(), i));
    EXPECT_FALSE (talvor::pushMidi (ring, juce::MidiMessage::midiStart(), 4));
    ring.discardAll();
    EXPECT_EQ (ring.numReady(), 0u);
}

TEST (MidiRing, OneProducerAndOneConsumerLoseAndDuplicateNothing)
{
    constexpr int total = 1000000;
    auto ring = std::make_unique<MidiRing<1024>>();

    // The producer spreads bits of i across up to three bytes, with size cycling 1, 2, 3. When the
    // ring is full it yields and retries, so no entry is skipped. For example, i = 5 gives size 3
    // and bytes 0x85, 0, 0.
    std::thread producer ([&] {
        for (int i = 0; i < total; ++i)
        {
            const uint8_t bytes[3] = { uint8_t (0x80 | (i & 0x0f)), uint8_t ((i >> 4) & 0x7f), uint8_t ((i >> 11) & 0x7f) };
            while (! ring->push (bytes, 1 + i % 3, i, double (i)))
                std::this_thread::yield();
        }
    });

    int expected = 0;
    bool inOrder = true;
    MidiFifoEntry e;
    while (expected < total)
    {
        if (! ring->pop (e))
        {
            std::this_thread::yield();
            continue;
        }

        const int size = 1 + expected % 3;
        // Every field is checked, including that unused bytes read 0. The result is folded into
        // one flag, so a fault gives a single failure rather than a million.
        inOrder = inOrder && e.epoch == expected && e.time == double (expected) && e.size == size
                  && e.bytes[0] == uint8_t (0x80 | (expected & 0x0f))
                  && e.bytes[1] == (size > 1 ? uint8_t ((expected >> 4) & 0x7f) : 0)
                  && e.bytes[2] == (size > 2 ? uint8_t ((expected >> 11) & 0x7f) : 0);
        ++expected;
    }

    // Join first, so the final empty pop proves the producer left no extra entries.
    producer.join();
    EXPECT_TRUE (inOrder);
    EXPECT_EQ (expected, total);
    EXPECT_FALSE (ring->pop (e));
}

//==============================================================================
TEST (Connections, IsBuiltClosedWithItsThreadNamedButNotStarted)
{
    Rig rig;
    // Construction names the thread but does not start it, and the status text describes the state
    // with nothing open.
    EXPECT_EQ (rig.connections->getThreadName(), "Marrowind connections");
    EXPECT_FALSE (rig.connections->isThreadRunning());
    EXPECT_FALSE (rig.state->active.load());
    EXPECT_EQ (rig.connections->connectionStatusText(), "Connections off / host MIDI available");
}

TEST (Connections, ReportsEachFailureInOrderWithTheSystemDevices)
{
    // The system's devices: on a machine without the MIDI identifiers below (or without
    // any MIDI system at all) opening fails cleanly.
    juce::DatagramSocket portTaker (false);
    // A bound socket holds this port so that opening OSC on it must fail. freePort provides a port
    // that should succeed.
    ASSERT_TRUE (portTaker.bindToPort (0));
    const int takenPort = portTaker.getBoundPort();
    const int port = freePort();

    struct Case
    {
        const char* input;
        const char* output;
        bool osc;
        int receivePort;
        const char* host;
        int sendPort;
        juce::String status;
    };

    // Failures are reported in a fixed order: MIDI input, MIDI output, then OSC. With OSC off, the
    // port and host are not checked at all (the first case uses port 80). OSC settings are
    // rejected for a receive port below 1024 (80, 1023), a send port above 65535 and a blank host.
    // A taken port and an IPv6-only host are reported separately.
    const Case cases[] = {
        { "", "", false, 80, "", 0, "" },
        { "no-such-midi-input", "", false, 9000, "127.0.0.1", 9001, "MIDI input unavailable. " },
        { "", "no-such-midi-output", false, 9000, "127.0.0.1", 9001, "MIDI output unavailable. " },
        { "", "", true, 80, "127.0.0.1", 9001, oscNeedsPorts() },
        { "", "", true, port, "127.0.0.1", 65536, oscNeedsPorts() },
        { "", "", true, port, " \t ", 9001, oscNeedsPorts() },
        { "no-such-midi-input", "no-such-midi-output", true, 1023, "127.0.0.1", 9001,
          "MIDI input unavailable. MIDI output unavailable. " + oscNeedsPorts() },
        { "", "", true, takenPort, "127.0.0.1", 9001, "OSC receive port unavailable. " },
        // The framework's sockets are IPv4 only, so an IPv6-only destination cannot be sent to.
        { "no-such-midi-input", "", true, takenPort, "::1", 9001,
          "MIDI input unavailable. OSC receive port unavailable. OSC destination unavailable. " },
    };

    auto state = std::make_unique<ConnectionState>();
    // Without a device factory the system's real devices are used, which should lack these
    // identifiers. The same object is reused across cases, so each open must fully replace the
    // previous one.
    Connections connections (*state);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.input) + " | " + c.output + " | " + juce::String (c.receivePort) + " | " + c.host);
        const auto status = connections.openConnections (c.input, c.output, c.osc, c.receivePort, c.host, c.sendPort);
        EXPECT_EQ (status, c.status);
        EXPECT_EQ (connections.getStatusText(), c.status);
        EXPECT_FALSE (connections.hasMidiInput());
        EXPECT_FALSE (connections.hasMidiOutput());
        EXPECT_FALSE (connections.isOscSending() && c.status.contains ("OSC needs"));
        EXPECT_EQ (connections.connectionStatusText(),
                   c.status.isEmpty() ? juce::String ("Connections off / host MIDI available") : c.status);
        // No MIDI device opens in these cases, so the thread and the active flag follow whether
        // OSC is sending.
        EXPECT_EQ (connections.isThreadRunning(), connections.isOscSending());
        EXPECT_EQ (state->active.load(), connections.isOscSending());
    }

    // Invalid OSC settings leave OSC off.
    connections.openConnections ("", "", true, 80, "127.0.0.1", 9001);
    EXPECT_FALSE (connections.isOscEnabled());
    EXPECT_FALSE (connections.isOscReceiving());
    EXPECT_FALSE (connections.isOscSending());
}

TEST (Connections, LocalOscOpensOnLoopbackAndSaysReady)
{
    auto state = std::make_unique<ConnectionState>();
    Connections connections (*state);
    OscPeer peer;

    // A plain loopback address and " localhost " with spaces must both give a loopback-only
    // receive scope. The second open also shows that reopening while already open works.
    for (auto host : { "127.0.0.1", " localhost " })
    {
        EXPECT_EQ (connections.openConnections ("", "", true, freePort(), host, peer.port), "");
        EXPECT_TRUE (connections.isOscEnabled());
        EXPECT_TRUE (connections.isOscReceiving());
        EXPECT_TRUE (connections.isOscSending());
        EXPECT_EQ (connections.getOscReceiveScope(), Connections::OscReceiveScope::loopback);
        EXPECT_EQ (connections.connectionStatusText(), "MIDI / OSC ready");
        EXPECT_TRUE (connections.isThreadRunning());
        EXPECT_TRUE (state->active.load());
    }

    // Closing stops the thread, clears active and removes the receive scope.
    connections.closeAll();
    EXPECT_FALSE (connections.isThreadRunning());
    EXPECT_FALSE (state->active.load());
    EXPECT_EQ (connections.getOscReceiveScope(), Connections::OscReceiveScope::none);
    EXPECT_EQ (connections.connectionStatusText(), "Connections off / host MIDI available");
}

TEST (Connections, EpochRisesOnOpenAndCloseAndStaleEntriesAreDropped)
{
    Rig rig;
    auto& state = *rig.state;
    auto& connections = *rig.connections;
    EXPECT_FALSE (connections.isThreadRunning());

    const auto e0 = state.connectionEpoch.load();
    EXPECT_EQ (connections.openConnections ("in-1", "out-1", false, 0, "", 0), "");
    EXPECT_EQ (state.connectionEpoch.load(), e0 + 2); // the close inside open, then the open
    // Opening raises the MIDI reset request. exchange clears it so the later check after close is
    // meaningful.
    EXPECT_TRUE (state.midiResetRequest.exchange (false));
    EXPECT_TRUE (state.active.load());
    EXPECT_EQ (connections.connectionStatusText(), "MIDI / OSC ready");

    // A message arriving now carries this epoch; after a reopen the audio thread sees it as stale.
    connections.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    const auto openEpoch = state.connectionEpoch.load();

    // The thread drops MIDI-out entries of an older epoch and sends current ones in order.
    const auto stale = juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100);
    const auto noteOn = juce::MidiMessage::noteOn (3, 61, (juce::uint8) 90);
    const auto noteOff = juce::MidiMessage::noteOff (3, 61);
    // The entry one epoch behind is the stale one, so the thread must drop it and send only the
    // two current notes, in order. midiOutCount counts only what was sent.
    EXPECT_TRUE (talvor::pushMidi (state.midiOut, stale, openEpoch - 1));
    EXPECT_TRUE (talvor::pushMidi (state.midiOut, noteOn, openEpoch));
    EXPECT_TRUE (talvor::pushMidi (state.midiOut, noteOff, openEpoch));

    ASSERT_TRUE (waitFor ([&] { return rig.world->numSent() >= 2; }));
    auto sent = rig.world->sentSoFar();
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_TRUE (sent[0].getDescription() == noteOn.getDescription());
    EXPECT_TRUE (sent[1].getDescription() == noteOff.getDescription());
    EXPECT_EQ (state.midiOutCount.load(), 2);

    connections.closeAll();
    // Close alone adds one to the epoch, and it also raises the reset request.
    EXPECT_EQ (state.connectionEpoch.load(), openEpoch + 1);
    EXPECT_TRUE (state.midiResetRequest.exchange (false));

    connections.openConnections ("in-1", "", false, 0, "", 0);
    // The reopen adds two more. The input entry queued earlier still carries the old epoch, so the
    // audio side can spot it as stale by comparing epochs.
    EXPECT_EQ (state.connectionEpoch.load(), openEpoch + 3);
    const auto queued = popOne (state.midiIn);
    EXPECT_EQ (queued.epoch, openEpoch);
    EXPECT_NE (queued.epoch, state.connectionEpoch.load());
}

TEST (Connections, MidiInputQueuesShortMessagesStampedAtReceiveTime)
{
    Rig rig;
    auto& state = *rig.state;
    auto& connections = *rig.connections;

    const juce::uint8 sysexData[] = { 0x7d, 1 };
    // Sysex and the single-byte active sensing message are ignored: not queued, not counted and no
    // reset raised.
    connections.handleIncomingMidiMessage (nullptr, juce::MidiMessage::createSysExMessage (sysexData, 2));
    connections.handleIncomingMidiMessage (nullptr, juce::MidiMessage (0xfe));
    EXPECT_EQ (state.midiIn.numReady(), 0u);
    EXPECT_EQ (state.midiInCount.load(), 0);
    EXPECT_FALSE (state.midiResetRequest.load());

    const double before = juce::Time::getMillisecondCounterHiRes() * 0.001;
    // The message's own timestamp of 12345 is replaced by the receive time in seconds from the
    // hi-res millisecond counter. It must fall between the readings taken before and after.
    // Channel 5 gives status byte 0xb4.
    connections.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (5, 7, 99).withTimeStamp (12345.0));
    const double after = juce::Time::getMillisecondCounterHiRes() * 0.001;

    const auto e = popOne (state.midiIn);
    EXPECT_EQ (e.size, 3);
    EXPECT_EQ (e.bytes[0], 0xb4);
    EXPECT_EQ (e.epoch, state.connectionEpoch.load());
    EXPECT_GE (e.time, before);
    EXPECT_LE (e.time, after);
    EXPECT_EQ (state.midiInCount.load(), 1);
}

TEST (Connections, FullMidiInRingDropsAndRaisesTheResetRequest)
{
    Rig rig;
    auto& state = *rig.state;

    // 1024 notes exactly fill the input ring, with no reset request yet.
    for (int i = 0; i < 1024; ++i)
        rig.connections->handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) 1));
    EXPECT_EQ (state.midiInCount.load(), 1024);
    EXPECT_FALSE (state.midiResetRequest.load());

    // The 1025th message is dropped without being counted, and the reset request is raised
    // instead.
    rig.connections->handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOff (1, 5));
    EXPECT_EQ (state.midiInCount.load(), 1024);
    EXPECT_EQ (state.midiIn.numReady(), 1024u);
    EXPECT_TRUE (state.midiResetRequest.load());
}

//==============================================================================
TEST (Connections, OscMessagesSetTheFourSlots)
{
    struct Case
    {
        juce::OSCMessage message;
        bool accepted;
        int slot;        // slot expected to change, -1 for none
        float value;
        int gateCountAdded;
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // Slots 1 to 4 map to indices 0 to 3. CV is clamped to ±10 (12.5 becomes 10). An int32
    // argument is accepted and converted to float. A positive gate stores 10 and adds to the gate
    // count every time, while zero or a negative gate stores 0 with no count. Indices 0, 5 and 12,
    // wildcards, wrong case, a missing index, non-finite values, no arguments, two arguments and a
    // string argument are all rejected without change.
    std::vector<Case> cases = {
        { oscMessage ("/mwd/cv/2", 12.5f), true, 1, 10.0f, 0 },
        { oscMessage ("/mwd/cv/4", -12.5f), true, 3, -10.0f, 0 },
        { oscMessage ("/mwd/cv/3", 2.25f), true, 2, 2.25f, 0 },
        { juce::OSCMessage (juce::OSCAddressPattern ("/mwd/cv/1"), (juce::int32) -3), true, 0, -3.0f, 0 },
        { oscMessage ("/mwd/gate/3", 0.5f), true, 2, 10.0f, 1 },
        { oscMessage ("/mwd/gate/3", 1.0f), true, 2, 10.0f, 1 }, // a repeated positive gate triggers again
        { oscMessage ("/mwd/gate/3", 0.0f), true, 2, 0.0f, 0 },
        { juce::OSCMessage (juce::OSCAddressPattern ("/mwd/gate/1"), (juce::int32) 1), true, 0, 10.0f, 1 },
        { oscMessage ("/mwd/gate/1", -1.0f), true, 0, 0.0f, 0 },
        { oscMessage ("/mwd/gate/5", 1.0f), false, -1, 0, 0 },
        { oscMessage ("/mwd/cv/0", 1.0f), false, -1, 0, 0 },
        { oscMessage ("/mwd/cv/12", 1.0f), false, -1, 0, 0 },
        { oscMessage ("/mwd/cv/*", 1.0f), false, -1, 0, 0 },
        { oscMessage ("/mwd/CV/1", 1.0f), false, -1, 0, 0 },
        { oscMessage ("/mwd/cv", 1.0f), false, -1, 0, 0 },
        { oscMessage ("/mwd/cv/1", nan), false, -1, 0, 0 },
        { oscMessage ("/mwd/cv/1", inf), false, -1, 0, 0 },
        { oscMessage ("/mwd/gate/2", -inf), false, -1, 0, 0 },
        { juce::OSCMessage (juce::OSCAddressPattern ("/mwd/cv/1")), false, -1, 0, 0 },
        { juce::OSCMessage (juce::OSCAddressPattern ("/mwd/cv/1"), 1.0f, 2.0f), false, -1, 0, 0 },
        { juce::OSCMessage (juce::OSCAddressPattern ("/mwd/cv/1"), juce::String ("5")), false, -1, 0, 0 },
    };

    Rig rig;
    auto& state = *rig.state;
    int accepted = 0;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.message.getAddressPattern().toString());
        // Snapshots of every slot taken before each message let the loop check that only the
        // expected slot moved.
        std::array<float, 4> inputsBefore {};
        std::array<int, 4> countsBefore {};
        for (size_t i = 0; i < 4; ++i)
        {
            inputsBefore[i] = state.oscInputs[i].load();
            countsBefore[i] = state.oscGateCounts[i].load();
        }

        EXPECT_EQ (rig.connections->applyOscMessage (c.message), c.accepted);
        accepted += c.accepted ? 1 : 0;

        for (size_t i = 0; i < 4; ++i)
        {
            const bool changed = (int) i == c.slot;
            EXPECT_EQ (state.oscInputs[i].load(), changed ? c.value : inputsBefore[i]);
            EXPECT_EQ (state.oscGateCounts[i].load(), countsBefore[i] + (changed ? c.gateCountAdded : 0));
        }
    }

    // oscInCount counts accepted messages only.
    EXPECT_EQ (state.oscInCount.load(), accepted);
}

TEST (Connections, OscAcceptsAtMost4096MessagesPerSecondWindow)
{
    Rig rig;
    auto& connections = *rig.connections;
    const auto message = oscMessage ("/mwd/cv/1", 1.0f);

    // applyOscMessage is given the millisecond clock explicitly, so windows can be tested without
    // waiting.
    auto acceptedAt = [&] (uint32_t now, int times) {
        int n = 0;
        for (int i = 0; i < times; ++i)
            n += connections.applyOscMessage (message, now) ? 1 : 0;
        return n;
    };

    // The window opens at the first message, 5000, and lasts until 6000. At most 4096 messages are
    // accepted in it.
    EXPECT_EQ (acceptedAt (5000, 5000), 4096);
    EXPECT_EQ (acceptedAt (5999, 10), 0);     // still the same window
    EXPECT_EQ (acceptedAt (6000, 5000), 4096); // one second after the window began
    EXPECT_EQ (rig.state->oscInCount.load(), 8192);

    // Rejected messages count toward the window too.
    const auto wrong = oscMessage ("/mwd/gate/9", 1.0f);
    // The rejected message at 10000 opens a window and spends one unit of it, leaving 4095.
    EXPECT_FALSE (connections.applyOscMessage (wrong, 10000));
    EXPECT_EQ (acceptedAt (10001, 5000), 4095);

    // The millisecond timer wraps at 2^32: the window runs on across the wrap.
    const uint32_t nearWrap = std::numeric_limits<uint32_t>::max() - 300u;
    EXPECT_EQ (acceptedAt (nearWrap, 4000), 4000);
    // Elapsed time is an unsigned difference: 500 minus (2^32 - 1 - 300) wraps to 801. That is
    // still inside the window, so only the 96 remaining of 4096 are accepted.
    EXPECT_EQ (acceptedAt (500u, 200), 96);                // 801 ms after the window began
    // nearWrap + 1000 wraps past zero but is 1000 ms after the window began, so a fresh window
    // accepts all 10.
    EXPECT_EQ (acceptedAt (nearWrap + 1000u, 10), 10);     // a new window, just past the wrap
}

TEST (Connections, OscBundlesHaveABudgetOf256AndADepthOf4)
{
    Rig rig;
    auto& state = *rig.state;
    auto& connections = *rig.connections;
    const auto trigger = oscMessage ("/mwd/gate/1", 1.0f);

    juce::OSCBundle flat;
    for (int i = 0; i < 300; ++i)
        flat.addElement (trigger);
    // A top bundle may spend 256 units, so 256 of the 300 triggers land and the rest are dropped.
    connections.oscBundleReceived (flat);
    EXPECT_EQ (state.oscGateCounts[0].load(), 256);
    EXPECT_EQ (state.oscInCount.load(), 256);

    // A nested bundle spends one unit itself; the rest goes to its elements.
    juce::OSCBundle outer;
    outer.addElement (flat);
    outer.addElement (trigger);
    // The nested bundle costs one unit, and the remaining 255 are all spent on its 300 triggers.
    // The trailing trigger in the outer bundle therefore gets nothing: 256 + 255.
    connections.oscBundleReceived (outer);
    EXPECT_EQ (state.oscGateCounts[0].load(), 256 + 255);

    // Bundles up to four levels below the top one are walked; the fifth is ignored.
    auto nested = [&] (int levelsBelowTop, const juce::String& address) {
        juce::OSCBundle inner;
        inner.addElement (oscMessage (address, 1.0f));
        for (int level = 1; level < levelsBelowTop; ++level)
        {
            juce::OSCBundle wrapper;
            wrapper.addElement (inner);
            inner = wrapper;
        }
        juce::OSCBundle top;
        top.addElement (inner);
        return top;
    };

    connections.oscBundleReceived (nested (4, "/mwd/gate/2"));
    connections.oscBundleReceived (nested (5, "/mwd/gate/3"));
    // The message four levels down was applied once; the one five levels down was not walked.
    EXPECT_EQ (state.oscGateCounts[1].load(), 1);
    EXPECT_EQ (state.oscGateCounts[2].load(), 0);
}

TEST (Connections, OscArrivesOverTheNetworkAndInputsClearOnClose)
{
    Rig rig;
    auto& state = *rig.state;
    OscPeer peer;
    const int receivePort = freePort();
    // A real socket open, with the OscPeer as the send destination so the sending side has
    // somewhere to go.
    ASSERT_EQ (rig.connections->openConnections ("", "", true, receivePort, "127.0.0.1", peer.port), "");

    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", receivePort));
    ASSERT_TRUE (sender.send (oscMessage ("/mwd/cv/2", 4.5f)));

    juce::OSCBundle bundle;
    bundle.addElement (oscMessage ("/mwd/gate/4", 1.0f));
    ASSERT_TRUE (sender.send (bundle));

    // Waits on the gate from the bundle, which was sent last. A network gate sets the slot to 10
    // just as a direct call does.
    ASSERT_TRUE (waitFor ([&] { return state.oscGateCounts[3].load() == 1; }));
    EXPECT_EQ (state.oscInputs[1].load(), 4.5f);
    EXPECT_EQ (state.oscInputs[3].load(), 10.0f);

    // Closing resets every OSC input slot to 0.
    rig.connections->closeAll();
    for (auto& input : state.oscInputs)
        EXPECT_EQ (input.load(), 0.0f);
}

TEST (Connections, NetworkDestinationAcceptsOscOnlyFromThatHost)
{
    // 127.0.0.2 is not one of the local names, so it counts as a network host; every
    // 127.x address reaches this machine, which lets one machine play both senders.
    Rig rig;
    auto& state = *rig.state;
    const int receivePort = freePort();
    ASSERT_EQ (rig.connections->openConnections ("", "", true, receivePort, "127.0.0.2", freePort()), "");

#if JUCE_LINUX
    ASSERT_EQ (rig.connections->getOscReceiveScope(), Connections::OscReceiveScope::destinationHost);

    // Binding the sending socket to a chosen 127.x address sets the message's source, so one
    // machine can play both an allowed and a foreign sender.
    auto sendFrom = [&] (const char* address, const juce::OSCMessage& message) {
        juce::DatagramSocket socket (false);
        ASSERT_TRUE (socket.bindToPort (0, address));
        juce::OSCSender sender;
        ASSERT_TRUE (sender.connectToSocket (socket, "127.0.0.1", receivePort));
        ASSERT_TRUE (sender.send (message));
        sender.disconnect();
    };

    sendFrom ("127.0.0.1", oscMessage ("/mwd/cv/1", 3.0f));    // a stranger
    sendFrom ("127.0.0.2", oscMessage ("/mwd/cv/2", 2.0f));    // the destination host
    // Only the destination host's message is applied and counted. The stranger's cv/1 leaves slot
    // 0 at 0.
    ASSERT_TRUE (waitFor ([&] { return state.oscInputs[1].load() == 2.0f; }));
    EXPECT_EQ (state.oscInputs[0].load(), 0.0f);
    EXPECT_EQ (state.oscInCount.load(), 1);
#else
    // Elsewhere, only that some receive scope was chosen is checked.
    EXPECT_NE (rig.connections->getOscReceiveScope(), Connections::OscReceiveScope::none);
#endif
}

//==============================================================================
TEST (Connections, ThreadSendsCvEveryFourthLoopAndGatesAsTheyCome)
{
    Rig rig;
    auto& state = *rig.state;
    OscPeer peer;
    // CV outputs are set before opening, so every round the thread sends carries these values.
    const float cv[4] = { 1.5f, -2.0f, 3.25f, 10.0f };
    for (size_t i = 0; i < 4; ++i)
        state.cvOutputs[i].store (cv[i]);

    ASSERT_EQ (rig.connections->openConnections ("", "", true, freePort(), "127.0.0.1", peer.port), "");
    const auto epoch = state.connectionEpoch.load();

    // A gate entry is a controller event: the controller number is the zero-based gate index, and
    // the value is 127 for on and 0 for off. It is sent as /mwd/gate/(index + 1) with an int32 of
    // 1 or 0.
    auto gateEntry = [&] (int gate, bool on, int32_t entryEpoch) {
        return talvor::pushMidi (state.gateOut, juce::MidiMessage::controllerEvent (1, gate, on ? 127 : 0), entryEpoch);
    };
    // Queued under the previous epoch, this entry must be dropped. Only gates 1 and 3 should
    // arrive.
    ASSERT_TRUE (gateEntry (1, true, epoch - 1)); // queued for the previous connections
    ASSERT_TRUE (gateEntry (0, true, epoch));
    ASSERT_TRUE (gateEntry (2, false, epoch));

    ASSERT_TRUE (waitFor ([&] { return peer.count ("/mwd/gate/") >= 2 && peer.count ("/mwd/cv/") >= 12; }));
    rig.connections->closeAll();

    // Loops 0, 4, 8, ... each sent the four CV outputs.
    const auto loops = rig.connections->completedLoops();
    // CV goes out on loops 0, 4, 8 and so on. With L completed loops that is (L + 3) / 4 rounds of
    // four messages. For example, L = 9 gives loops 0, 4 and 8, which is 12 messages.
    const auto cvMessages = 4 * ((loops + 3) / 4);
    EXPECT_EQ ((uint64_t) state.oscOutCount.load(), cvMessages + 2);
    // After the close, wait for any datagrams still in flight to reach the peer before inspecting
    // them.
    ASSERT_TRUE (waitFor ([&] { return peer.count ("/mwd/cv/") == cvMessages; }));

    size_t cvIndex = 0;
    std::vector<std::pair<juce::String, int>> gates;
    for (auto& m : peer.received())
    {
        const auto address = m.getAddressPattern().toString();
        ASSERT_EQ (m.size(), 1);
        if (address.startsWith ("/mwd/cv/"))
        {
            // Each round sends slots 1 to 4 in order, as float32, with the stored values.
            EXPECT_EQ (address, "/mwd/cv/" + juce::String (cvIndex % 4 + 1));
            ASSERT_TRUE (m[0].isFloat32());
            EXPECT_EQ (m[0].getFloat32(), cv[cvIndex % 4]);
            ++cvIndex;
        }
        else
        {
            ASSERT_TRUE (m[0].isInt32());
            gates.emplace_back (address, m[0].getInt32());
        }
    }

    const std::vector<std::pair<juce::String, int>> expectedGates { { "/mwd/gate/1", 1 }, { "/mwd/gate/3", 0 } };
    EXPECT_EQ (gates, expectedGates);
}

TEST (Connections, PanicSendsNotesOffAndSoundOffOnEveryChannel)
{
    Rig rig;
    auto& state = *rig.state;
    ASSERT_EQ (rig.connections->openConnections ("", "out-1", false, 0, "", 0), "");

    // For channels 1 to 16 in turn, a panic sends controller 123 with value 0, then controller 120
    // with value 0, for 32 messages per panic.
    auto expectPanic = [] (const std::vector<juce::MidiMessage>& sent, size_t first) {
        ASSERT_GE (sent.size(), first + 32);
        for (int channel = 1; channel <= 16; ++channel)
        {
            const auto& notesOff = sent[first + size_t (channel - 1) * 2];
            const auto& soundOff = sent[first + size_t (channel - 1) * 2 + 1];
            EXPECT_TRUE (notesOff.isControllerOfType (123) && notesOff.getChannel() == channel && notesOff.getControllerValue() == 0);
            EXPECT_TRUE (soundOff.isControllerOfType (120) && soundOff.getChannel() == channel && soundOff.getControllerValue() == 0);
        }
    };

    // The thread carries out a raised panic request and then clears the flag.
    state.panicRequest.store (true);
    ASSERT_TRUE (waitFor ([&] { return rig.world->numSent() >= 32; }));
    EXPECT_FALSE (state.panicRequest.load());
    expectPanic (rig.world->sentSoFar(), 0);

    // Asking while the thread runs goes through the thread.
    rig.connections->sendAllNotesOff();
    ASSERT_TRUE (waitFor ([&] { return rig.world->numSent() >= 64; }));
    expectPanic (rig.world->sentSoFar(), 32);

    // Closing ends every note before the output closes; the thread sent none of it as counted output.
    rig.connections->closeAll();
    const auto sent = rig.world->sentSoFar();
    ASSERT_EQ (sent.size(), 96u);
    expectPanic (sent, 64);
    EXPECT_EQ (state.midiOutCount.load(), 0);

    // Destroying open connections does the same.
    rig.connections->openConnections ("", "out-1", false, 0, "", 0);
    // Destroying open connections sends one more panic after the reopen, for 128 in total.
    rig.connections.reset();
    EXPECT_EQ (rig.world->numSent(), 128u);
}

TEST (Connections, FlushRequestIsTakenOnce)
{
    Rig rig;
    auto& state = *rig.state;
    ASSERT_EQ (rig.connections->openConnections ("", "out-1", false, 0, "", 0), "");
    state.flushRequest.store (true);
    // The thread clears the flush request, so it is handled once.
    ASSERT_TRUE (waitFor ([&] { return ! state.flushRequest.load(); }));

    // After the flush the ring works as before.
    ASSERT_TRUE (talvor::pushMidi (state.midiOut, juce::MidiMessage::noteOn (1, 1, (juce::uint8) 1), state.connectionEpoch.load()));
    ASSERT_TRUE (waitFor ([&] { return rig.world->numSent() == 1; }));
}

TEST (Connections, LostDevicesAreReportedAndGetNothingMore)
{
    Rig rig;
    auto& state = *rig.state;
    auto& connections = *rig.connections;
    ASSERT_EQ (connections.openConnections ("in-1", "out-1", false, 0, "", 0), "");
    EXPECT_EQ (connections.connectionStatusText(), "MIDI / OSC ready");
    // Clears the reset request raised by open, so the later exchange proves the loss raised it.
    state.midiResetRequest.store (false);

    rig.world->unplugOutput();
    // Unplugging is noticed by the thread's polling, not by any call from the test, hence the
    // wait.
    ASSERT_TRUE (waitFor ([&] { return connections.isOutputLost(); }));
    EXPECT_EQ (connections.connectionStatusText(), "MIDI output disconnected. Reconnect and Apply.");
    EXPECT_TRUE (state.midiResetRequest.exchange (false));
    ASSERT_TRUE (waitFor ([&] { return ! state.panicRequest.load(); }));

    ASSERT_TRUE (talvor::pushMidi (state.midiOut, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), state.connectionEpoch.load()));
    // An entry pushed after the output is lost is drained from the ring but reaches no device:
    // numSent stays 0.
    ASSERT_TRUE (waitFor ([&] { return state.midiOut.numReady() == 0; }));

    rig.world->unplugInput();
    ASSERT_TRUE (waitFor ([&] { return connections.isInputLost(); }));
    // With both devices lost, the status names the input.
    EXPECT_EQ (connections.connectionStatusText(), "MIDI input disconnected. Reconnect and Apply.");
    EXPECT_TRUE (state.midiResetRequest.load());

    // Input arriving after the loss is neither queued nor counted.
    connections.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    EXPECT_EQ (state.midiIn.numReady(), 0u);
    EXPECT_EQ (state.midiInCount.load(), 0);

    connections.closeAll();
    // Closing after the loss sends nothing to the vanished output, and the status keeps the loss
    // message even after close.
    EXPECT_EQ (rig.world->numSent(), 0u); // no notes, no panic, no closing notes-off to a vanished device
    EXPECT_EQ (state.midiOutCount.load(), 0);
    EXPECT_EQ (connections.connectionStatusText(), "MIDI input disconnected. Reconnect and Apply.");

    // The next open starts afresh.
    {
        std::lock_guard<std::mutex> l (rig.world->lock);
        rig.world->inputs.add (juce::MidiDeviceInfo ("Keys", "in-1"));
    }
    // Opening again with the device back clears both lost flags and the status.
    EXPECT_EQ (connections.openConnections ("in-1", "", false, 0, "", 0), "");
    EXPECT_EQ (connections.connectionStatusText(), "MIDI / OSC ready");
    EXPECT_FALSE (connections.isInputLost());
    EXPECT_FALSE (connections.isOutputLost());
}
