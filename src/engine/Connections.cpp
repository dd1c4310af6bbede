#include "engine/Connections.h"

#include "engine/OscDatagram.h"

#include <cmath>
#include <cstring>

#if JUCE_WINDOWS
 #include <winsock2.h>
 #include <ws2tcpip.h>
#else
 #include <arpa/inet.h>
 #include <netdb.h>
 #include <netinet/in.h>
 #include <sys/socket.h>
 #include <sys/types.h>
#endif

namespace talvor
{
namespace
{
//==============================================================================
// The system's MIDI devices through the framework.

class SystemMidiInput : public MidiPort
{
public:
    explicit SystemMidiInput (std::unique_ptr<juce::MidiInput> d) : device (std::move (d)) {}

    // Stopped before it is freed, so no callback runs once the port is gone.
    ~SystemMidiInput() override { device->stop(); }

private:
    std::unique_ptr<juce::MidiInput> device;
};

class SystemMidiOutput : public MidiPort
{
public:
    explicit SystemMidiOutput (std::unique_ptr<juce::MidiOutput> d) : device (std::move (d)) {}

    void send (const juce::MidiMessage& message) override { device->sendMessageNow (message); }

private:
    std::unique_ptr<juce::MidiOutput> device;
};

class SystemMidiDevices : public MidiDevices
{
public:
    juce::Array<juce::MidiDeviceInfo> availableInputs() override  { return juce::MidiInput::getAvailableDevices(); }
    juce::Array<juce::MidiDeviceInfo> availableOutputs() override { return juce::MidiOutput::getAvailableDevices(); }

    std::unique_ptr<MidiPort> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) override
    {
        auto device = juce::MidiInput::openDevice (identifier, &callback);
        if (device == nullptr)
            return {};

        device->start();
        return std::make_unique<SystemMidiInput> (std::move (device));
    }

    std::unique_ptr<MidiPort> openOutput (const juce::String& identifier) override
    {
        auto device = juce::MidiOutput::openDevice (identifier);
        if (device == nullptr)
            return {};

        return std::make_unique<SystemMidiOutput> (std::move (device));
    }
};

//==============================================================================
// Sockets. The framework's datagram sockets speak IPv4 only.

constexpr const char* loopbackAddress = "127.0.0.1";

bool isLocalHost (const juce::String& host)
{
    return host == loopbackAddress || host == "::1" || host.equalsIgnoreCase ("localhost");
}

/** The IPv4 address of host as dotted text; empty when it does not resolve. Resolving once
    here, rather than letting every send look the name up again, keeps a host that does not
    resolve from stalling the connections thread on each loop. */
juce::String resolveIPv4 (const juce::String& host)
{
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;

    addrinfo* found = nullptr;
    if (getaddrinfo (host.toRawUTF8(), nullptr, &hints, &found) != 0 || found == nullptr)
        return {};

    juce::String result;
    if (found->ai_family == AF_INET && found->ai_addr != nullptr)
    {
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*> (found->ai_addr);
        if (inet_ntop (AF_INET, &address->sin_addr, text, sizeof (text)) != nullptr)
            result = text;
    }

    freeaddrinfo (found);
    return result;
}

/** The framework marks its datagram sockets reusable, which would let a second program (or
    a second instance of this one) bind the same receive port and silently take part of the
    traffic. The receive socket refuses that, so a taken port is reported instead. */
void refusePortSharing (juce::DatagramSocket& socket)
{
   #if ! JUCE_WINDOWS
    const int off = 0;
    setsockopt (socket.getRawSocketHandle(), SOL_SOCKET, SO_REUSEADDR, &off, sizeof (off));
   #else
    juce::ignoreUnused (socket);
   #endif
}

/** Lets the bound socket deliver only datagrams whose sender is ipv4Address, from any port.
    On Linux a datagram socket connected to port 0 filters by address alone; elsewhere this
    returns false and the socket keeps accepting every sender. */
bool acceptOnlyFrom (juce::DatagramSocket& socket, const juce::String& ipv4Address)
{
   #if JUCE_LINUX
    sockaddr_in peer {};
    peer.sin_family = AF_INET;
    peer.sin_port = 0;
    if (inet_pton (AF_INET, ipv4Address.toRawUTF8(), &peer.sin_addr) != 1)
        return false;

    return ::connect (socket.getRawSocketHandle(), reinterpret_cast<const sockaddr*> (&peer), sizeof (peer)) == 0;
   #else
    juce::ignoreUnused (socket, ipv4Address);
    return false;
   #endif
}

bool isOscPort (int port) noexcept
{
    return port >= Connections::minimumOscPort && port <= Connections::maximumOscPort;
}

/** The slot 0..3 when address is prefix followed by one digit 1..4, else -1. */
int addressSlot (const juce::String& address, const char* prefix)
{
    const int prefixLength = (int) std::strlen (prefix);
    if (address.length() != prefixLength + 1 || ! address.startsWith (prefix))
        return -1;

    const auto digit = address[prefixLength];
    return digit >= '1' && digit <= '0' + ConnectionState::numOscSlots ? int (digit - '1') : -1;
}

juce::String gateAddress (int slot) { return "/mwd/gate/" + juce::String (slot + 1); }
juce::String cvAddress (int slot)   { return "/mwd/cv/" + juce::String (slot + 1); }

} // namespace

//==============================================================================
/** Reads the OSC receive socket: one datagram at a time into a buffer made once, each
    handed to the connections for checking. It waits at most 100 ms for a datagram, so
    it notices promptly when it is told to stop; the connections free the socket only
    after this thread has ended. */
class Connections::OscReceiveThread : public juce::Thread
{
public:
    OscReceiveThread (Connections& c, juce::DatagramSocket& s)
        : juce::Thread ("Marrowind OSC in"), owner (c), socket (s), buffer (maxDatagramBytes)
    {
    }

    ~OscReceiveThread() override { stop(); }

    void stop()
    {
        signalThreadShouldExit();
        waitForThreadToExit (-1);
    }

private:
    static constexpr int maxDatagramBytes = 65536;

    void run() override
    {
        while (! threadShouldExit())
        {
            const int ready = socket.waitUntilReady (true, 100);
            if (ready < 0)
                return;
            if (ready == 0 || threadShouldExit())
                continue;

            const int bytes = socket.read (buffer.getData(), maxDatagramBytes, false);
            if (bytes > 0)
                owner.handleOscDatagram (buffer.getData(), static_cast<size_t> (bytes), juce::Time::getMillisecondCounter());
        }
    }

    Connections& owner;
    juce::DatagramSocket& socket;
    juce::HeapBlock<char> buffer;
};

std::unique_ptr<MidiDevices> MidiDevices::createSystemDevices()
{
    return std::make_unique<SystemMidiDevices>();
}

//==============================================================================
Connections::Connections (ConnectionState& s)
    : Connections (s, MidiDevices::createSystemDevices())
{
}

Connections::Connections (ConnectionState& s, std::unique_ptr<MidiDevices> d)
    // Linux takes thread names of at most 15 bytes and refuses this one, so there the
    // thread shows the process name instead; the framework still knows it by this name.
    : juce::Thread ("Marrowind connections"),
      state (s),
      devices (std::move (d))
{
    jassert (devices != nullptr);
}

Connections::~Connections()
{
    closeAll();
}

void Connections::setMidiDevices (std::unique_ptr<MidiDevices> newDevices)
{
    jassert (newDevices != nullptr);
    if (newDevices == nullptr)
        return;

    // The thread watches the devices, so it stops before they change.
    closeAll();
    devices = std::move (newDevices);
}

//==============================================================================
juce::String Connections::openConnections (const juce::String& newInputIdentifier,
                                           const juce::String& newOutputIdentifier,
                                           bool oscOn,
                                           int receivePort,
                                           const juce::String& destinationHost,
                                           int sendPort)
{
    closeAll();
    state.connectionEpoch.fetch_add (1);

    statusText.clear();
    inputLost.store (false);
    outputLost.store (false);
    inputIdentifier = newInputIdentifier;
    outputIdentifier = newOutputIdentifier;

    if (inputIdentifier.isNotEmpty())
    {
        midiInput = devices->openInput (inputIdentifier, *this);
        if (midiInput == nullptr)
            statusText << "MIDI input unavailable. ";
    }

    if (outputIdentifier.isNotEmpty())
    {
        midiOutput = devices->openOutput (outputIdentifier);
        if (midiOutput == nullptr)
            statusText << "MIDI output unavailable. ";
    }

    oscEnabled = oscOn;
    if (oscOn)
    {
        const auto host = destinationHost.trim();
        if (isOscPort (receivePort) && isOscPort (sendPort) && host.isNotEmpty())
        {
            openOsc (receivePort, host, sendPort);
        }
        else
        {
            statusText << juce::String::fromUTF8 ("OSC needs ports 1024\xe2\x80\x93" "65535 and a destination host. ");
            oscEnabled = false;
        }
    }

    state.midiResetRequest.store (true);

    if (midiInput != nullptr || midiOutput != nullptr || oscSending)
    {
        state.active.store (true);
        loopsDone.store (0);
        startThread();
    }

    return statusText;
}

void Connections::openOsc (int receivePort, const juce::String& host, int sendPort)
{
    oscSocket = std::make_unique<juce::DatagramSocket> (false);
    refusePortSharing (*oscSocket);

    const auto hostAddress = resolveIPv4 (host);
    bool bound = false;

    // A peer on this machine is heard on the loopback interface only. A network peer needs
    // every interface; the socket then takes datagrams only from that host where the
    // system can filter by sender.
    if (isLocalHost (host))
    {
        bound = oscSocket->bindToPort (receivePort, loopbackAddress);
        oscReceiveScope = OscReceiveScope::loopback;
    }
    else
    {
        bound = oscSocket->bindToPort (receivePort);
        oscReceiveScope = hostAddress.isNotEmpty() && bound && acceptOnlyFrom (*oscSocket, hostAddress)
                              ? OscReceiveScope::destinationHost
                              : OscReceiveScope::anySender;
    }

    if (bound)
    {
        oscReceiveThread = std::make_unique<OscReceiveThread> (*this, *oscSocket);
        oscReceiving = oscReceiveThread->startThread();
    }

    if (! oscReceiving)
    {
        oscReceiveThread.reset();
        oscSocket.reset();
        oscReceiveScope = OscReceiveScope::none;
    }

    oscSending = hostAddress.isNotEmpty() && oscSender.connect (hostAddress, sendPort);

    if (! oscReceiving)
        statusText << "OSC receive port unavailable. ";
    if (! oscSending)
        statusText << "OSC destination unavailable. ";
}

void Connections::closeOsc()
{
    // The thread that reads the socket has ended before the socket is freed, however
    // long its last datagram took.
    if (oscReceiveThread != nullptr)
        oscReceiveThread->stop();
    oscReceiveThread.reset();
    oscSocket.reset();
    oscReceiving = false;
    oscReceiveScope = OscReceiveScope::none;
}

void Connections::closeAll()
{
    state.active.store (false);
    state.connectionEpoch.fetch_add (1);

    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);

    midiInput.reset();
    closeOsc();

    if (midiOutput != nullptr)
    {
        sendAllNotesOff();
        midiOutput.reset();
    }

    oscSender.disconnect();
    oscSending = false;
    oscEnabled = false;

    state.midiResetRequest.store (true);
    for (auto& input : state.oscInputs)
        input.store (0.0f);
}

void Connections::sendAllNotesOff()
{
    if (isThreadRunning())
    {
        state.panicRequest.store (true);
        return;
    }

    if (outputUsable())
        sendNotesOffNow();
}

void Connections::sendNotesOffNow()
{
    for (int channel = 1; channel <= 16; ++channel)
    {
        midiOutput->send (juce::MidiMessage::allNotesOff (channel));  // controller 123
        midiOutput->send (juce::MidiMessage::allSoundOff (channel));  // controller 120
    }
}

bool Connections::outputUsable() const noexcept
{
    // A vanished device gets nothing more, notes-off included.
    return midiOutput != nullptr && ! outputLost.load();
}

juce::String Connections::connectionStatusText() const
{
    if (inputLost.load())
        return "MIDI input disconnected. Reconnect and Apply.";
    if (outputLost.load())
        return "MIDI output disconnected. Reconnect and Apply.";
    if (statusText.isNotEmpty())
        return statusText;
    if (midiInput != nullptr || midiOutput != nullptr || oscEnabled)
        return "MIDI / OSC ready";
    return "Connections off / host MIDI available";
}

bool Connections::deviceListContains (const juce::Array<juce::MidiDeviceInfo>& list, const juce::String& identifier)
{
    for (const auto& device : list)
        if (device.identifier == identifier)
            return true;

    return false;
}

//==============================================================================
void Connections::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    if (inputLost.load (std::memory_order_relaxed))
        return;

    const auto* data = message.getRawData();
    const auto size = message.getRawDataSize();
    if (data == nullptr || size < 1 || data[0] == 0xf0 || data[0] == 0xfe)
        return; // system exclusive and active sensing are not for the rack

    // Stamped here on the high-resolution counter that the audio thread places messages
    // by; the device's own time stamp may run on a coarser clock.
    const auto receiveTime = juce::Time::getMillisecondCounterHiRes() * 0.001;

    if (state.midiIn.push (data, size, state.connectionEpoch.load(), receiveTime))
        state.midiInCount.fetch_add (1);
    else
        state.midiResetRequest.store (true); // dropped: let the translator release its notes
}

//==============================================================================
void Connections::oscMessageReceived (const juce::OSCMessage& message)
{
    applyOscMessage (message);
}

void Connections::oscBundleReceived (const juce::OSCBundle& bundle)
{
    int budget = oscBundleBudget;
    applyOscBundle (bundle, 0, budget);
}

void Connections::applyOscBundle (const juce::OSCBundle& bundle, int depth, int& budget)
{
    applyOscBundle (bundle, depth, budget, juce::Time::getMillisecondCounter());
}

void Connections::applyOscBundle (const juce::OSCBundle& bundle, int depth, int& budget, uint32_t now)
{
    for (const auto& element : bundle)
    {
        if (budget <= 0)
            return;

        --budget;

        if (element.isMessage())
            applyOscMessage (element.getMessage(), now);
        else if (element.isBundle() && depth < oscBundleDepth)
            applyOscBundle (element.getBundle(), depth + 1, budget, now);
    }
}

namespace
{
/** Messages a decoded datagram hands to applyOscMessage, as the bundle walk meets them. */
int countWalkedMessages (const juce::OSCBundle& bundle, int depth, int& budget)
{
    int messages = 0;
    for (const auto& element : bundle)
    {
        if (budget <= 0)
            break;
        --budget;
        if (element.isMessage())
            ++messages;
        else if (element.isBundle() && depth < Connections::oscBundleDepth)
            messages += countWalkedMessages (element.getBundle(), depth + 1, budget);
    }
    return messages;
}
} // namespace

void Connections::handleOscDatagram (const void* data, size_t size, uint32_t now)
{
    // Over the limit, a datagram is not even looked at.
    if (! oscWindowHasRoom (now))
        return;

    std::unique_ptr<juce::OSCMessage> message;
    std::unique_ptr<juce::OSCBundle> bundle;
    const bool decoded = oscDatagram::decode (data, size, message, bundle);

    int budget = oscBundleBudget;
    const bool carriesMessages = message != nullptr || (bundle != nullptr && countWalkedMessages (*bundle, 0, budget) > 0);

    // A datagram that brings no message (malformed, or bundles holding nothing) costs one
    // unit; one that does is paid for by its messages.
    if (! decoded || ! carriesMessages)
    {
        ++oscWindowCount;
        return;
    }

    if (message != nullptr)
    {
        applyOscMessage (*message, now);
    }
    else
    {
        budget = oscBundleBudget;
        applyOscBundle (*bundle, 0, budget, now);
    }
}

bool Connections::oscWindowHasRoom (uint32_t now) noexcept
{
    // Unsigned difference: right across the wrap of the millisecond timer.
    if (now - oscWindowStart >= 1000u)
    {
        oscWindowStart = now;
        oscWindowCount = 0;
    }

    // The count stops at the limit, so it can never overflow however much arrives.
    return oscWindowCount < oscMessagesPerSecond;
}

bool Connections::applyOscMessage (const juce::OSCMessage& message)
{
    return applyOscMessage (message, juce::Time::getMillisecondCounter());
}

bool Connections::applyOscMessage (const juce::OSCMessage& message, uint32_t now)
{
    if (! oscWindowHasRoom (now))
        return false;

    ++oscWindowCount;

    if (message.size() != 1)
        return false;

    const auto& argument = message[0];
    float value = 0.0f;
    if (argument.isFloat32())
        value = argument.getFloat32();
    else if (argument.isInt32())
        value = (float) argument.getInt32();
    else
        return false;

    if (! std::isfinite (value))
        return false;

    const auto address = message.getAddressPattern().toString();

    if (const auto slot = addressSlot (address, "/mwd/cv/"); slot >= 0)
    {
        state.oscInputs[(size_t) slot].store (juce::jlimit (-10.0f, 10.0f, value));
    }
    else if (const auto gate = addressSlot (address, "/mwd/gate/"); gate >= 0)
    {
        const bool high = value > 0.0f;
        state.oscInputs[(size_t) gate].store (high ? 10.0f : 0.0f);
        if (high)
            state.oscGateCounts[(size_t) gate].fetch_add (1); // every positive message is a trigger
    }
    else
    {
        return false;
    }

    state.oscInCount.fetch_add (1);
    return true;
}

//==============================================================================
void Connections::run()
{
    uint64_t loop = 0;

    while (! threadShouldExit())
    {
        if (loop % deviceCheckLoops == 0)
            watchDevices();

        if (state.flushRequest.exchange (false))
            state.midiOut.discardAll();

        if (state.panicRequest.exchange (false) && outputUsable())
            sendNotesOffNow();

        drainMidiOut();
        drainGateOut();

        if (oscSending && loop % cvSendLoops == 0)
            sendCvOutputs();

        loopsDone.store (++loop);
        wait (loopMilliseconds);
    }

    state.midiOut.discardAll();
    state.gateOut.discardAll();
}

void Connections::watchDevices()
{
    if (midiInput != nullptr && ! inputLost.load()
        && ! deviceListContains (devices->availableInputs(), inputIdentifier))
    {
        inputLost.store (true);
        state.midiResetRequest.store (true);
    }

    if (midiOutput != nullptr && ! outputLost.load()
        && ! deviceListContains (devices->availableOutputs(), outputIdentifier))
    {
        outputLost.store (true);
        state.midiResetRequest.store (true);
        state.panicRequest.store (true);
    }
}

void Connections::drainMidiOut()
{
    const auto epoch = state.connectionEpoch.load();
    MidiFifoEntry entry;

    for (int i = 0; i < ConnectionState::midiOutCapacity && state.midiOut.pop (entry); ++i)
    {
        // Entries of an earlier set of connections, and anything meant for a missing
        // output, are dropped.
        if (entry.epoch != epoch || ! outputUsable())
            continue;

        midiOutput->send (juce::MidiMessage (entry.bytes, entry.size));
        state.midiOutCount.fetch_add (1);
    }
}

void Connections::drainGateOut()
{
    const auto epoch = state.connectionEpoch.load();
    MidiFifoEntry entry;

    for (int i = 0; i < ConnectionState::gateOutCapacity && state.gateOut.pop (entry); ++i)
    {
        // A gate entry is a controller message: number = gate index, value 127 on, 0 off.
        if (! oscSending || entry.epoch != epoch || entry.size < 3)
            continue;

        const int gate = entry.bytes[1];
        if (gate >= ConnectionState::numOscSlots)
            continue;

        const juce::int32 on = entry.bytes[2] > 0 ? 1 : 0;
        if (oscSender.send (gateAddress (gate), on))
            state.oscOutCount.fetch_add (1);
    }
}

void Connections::sendCvOutputs()
{
    for (int slot = 0; slot < ConnectionState::numOscSlots; ++slot)
    {
        auto volts = state.cvOutputs[(size_t) slot].load();
        if (! std::isfinite (volts))
            volts = 0.0f;

        if (oscSender.send (cvAddress (slot), volts))
            state.oscOutCount.fetch_add (1);
    }
}

} // namespace talvor
