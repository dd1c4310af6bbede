#pragma once

#include "engine/ConnectionState.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_osc/juce_osc.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace talvor
{

/** One opened MIDI device. Closing it is destroying it: an input no longer calls back
    once its destructor has returned. */
class MidiPort
{
public:
    virtual ~MidiPort() = default;

    /** Sends one message at once (outputs only). */
    virtual void send (const juce::MidiMessage&) {}
};

/** The MIDI devices the connections open and watch. By default the system's; tests hand
    in a stand-in, because the machines that run them have no MIDI hardware. */
class MidiDevices
{
public:
    virtual ~MidiDevices() = default;

    virtual juce::Array<juce::MidiDeviceInfo> availableInputs() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> availableOutputs() = 0;

    /** The input with this identifier, opened and started, calling callback; null when
        it could not be opened. */
    virtual std::unique_ptr<MidiPort> openInput (const juce::String& identifier,
                                                 juce::MidiInputCallback& callback) = 0;

    /** The output with this identifier, opened; null when it could not be opened. */
    virtual std::unique_ptr<MidiPort> openOutput (const juce::String& identifier) = 0;

    /** The system's MIDI devices through the framework. */
    static std::unique_ptr<MidiDevices> createSystemDevices();
};

/** The translator's own MIDI devices and OSC peer, and the "Marrowind connections" thread
    that sends what the audio thread queued for them.

    The message thread opens and closes (openConnections, closeAll) and reads the status;
    the MIDI input callback fills the MIDI-in ring; the OSC receiver's thread writes the OSC
    input slots; the connections thread drains the MIDI-out and gate-out rings every 5 ms.
    They meet only in the ConnectionState. Opening and closing stop the thread before any
    device changes, so the device objects themselves are never shared by two threads. */
class Connections : public juce::MidiInputCallback,
                    public juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback>,
                    public juce::Thread
{
public:
    static constexpr int minimumOscPort = 1024;
    static constexpr int maximumOscPort = 65535;
    static constexpr int oscMessagesPerSecond = 4096;
    static constexpr int oscBundleBudget = 256;
    static constexpr int oscBundleDepth = 4;
    static constexpr int loopMilliseconds = 5;
    static constexpr int deviceCheckLoops = 200;
    static constexpr int cvSendLoops = 4;

    /** Not started and nothing open until openConnections. */
    explicit Connections (ConnectionState& state);
    Connections (ConnectionState& state, std::unique_ptr<MidiDevices> devices);

    /** Closes everything: notes off on the output, thread stopped, devices and ports closed. */
    ~Connections() override;

    //==============================================================================
    /** Closes the current set and opens the given one: MIDI input and output by device
        identifier (empty = none) and, when oscOn, OSC on the receive port and towards
        destinationHost:sendPort. Returns the failures as sentences, empty when everything
        opened. Message thread. */
    juce::String openConnections (const juce::String& inputIdentifier,
                                  const juce::String& outputIdentifier,
                                  bool oscOn,
                                  int receivePort,
                                  const juce::String& destinationHost,
                                  int sendPort);

    /** Stops the thread and closes every device and port; queued entries of the old set
        go stale. Message thread. */
    void closeAll();

    /** All-notes-off and all-sound-off on channels 1 to 16 to the open output. While the
        thread runs, the thread is asked to do it, so only one thread ever sends. */
    void sendAllNotesOff();

    /** The first line of the connection controls' status. */
    juce::String connectionStatusText() const;

    /** The MIDI devices these connections list, open and watch. Message thread. */
    MidiDevices& getMidiDevices() noexcept             { return *devices; }

    /** Closes everything and lists, opens and watches these devices from now on (tests
        hand in stand-ins). Message thread. */
    void setMidiDevices (std::unique_ptr<MidiDevices> newDevices);

    //==============================================================================
    // What the connection controls read.
    bool hasMidiInput() const noexcept                  { return midiInput != nullptr; }
    bool hasMidiOutput() const noexcept                 { return midiOutput != nullptr; }
    const juce::String& getInputIdentifier() const noexcept  { return inputIdentifier; }
    const juce::String& getOutputIdentifier() const noexcept { return outputIdentifier; }
    const juce::String& getStatusText() const noexcept  { return statusText; }
    bool isOscEnabled() const noexcept                  { return oscEnabled; }
    bool isOscReceiving() const noexcept                { return oscReceiving; }
    bool isOscSending() const noexcept                  { return oscSending; }
    bool isInputLost() const noexcept                   { return inputLost.load(); }
    bool isOutputLost() const noexcept                  { return outputLost.load(); }

    /** Where OSC input is taken from while the receive port is open. */
    enum class OscReceiveScope
    {
        none,            // not receiving
        loopback,        // the destination is this machine: loopback interface only
        destinationHost, // every interface, datagrams from the destination host only
        anySender        // every interface, any sender (the system cannot filter)
    };

    OscReceiveScope getOscReceiveScope() const noexcept { return oscReceiveScope; }

    /** Loops the connections thread has completed since it was last started. */
    uint64_t completedLoops() const noexcept            { return loopsDone.load(); }

    //==============================================================================
    /** MIDI input callback: queues the message for the audio thread, stamped with the
        current epoch and its receive time. */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    void oscMessageReceived (const juce::OSCMessage& message) override;
    void oscBundleReceived (const juce::OSCBundle& bundle) override;

    /** Applies one OSC message to the OSC input slots; false when it was rejected. OSC
        receiver thread (or a test standing in for it). */
    bool applyOscMessage (const juce::OSCMessage& message);

    /** The same at a given reading of the system millisecond timer. */
    bool applyOscMessage (const juce::OSCMessage& message, uint32_t nowMilliseconds);

    /** Applies the elements of a bundle found depth levels below the received one, spending
        one unit of budget per element. */
    void applyOscBundle (const juce::OSCBundle& bundle, int depth, int& budget);

    /** The same at a given reading of the system millisecond timer. */
    void applyOscBundle (const juce::OSCBundle& bundle, int depth, int& budget, uint32_t nowMilliseconds);

    /** One datagram as the receive thread reads it from the socket, at a given reading of
        the system millisecond timer. Every datagram counts against the rate limit (one
        unit when it carries no message; its messages count otherwise) and one that
        arrives over the limit is dropped unread. The rest is checked by a pass over its
        bytes (talvor::oscDatagram) before any message or bundle is built from it. */
    void handleOscDatagram (const void* data, size_t size, uint32_t nowMilliseconds);

    static bool deviceListContains (const juce::Array<juce::MidiDeviceInfo>& devices,
                                    const juce::String& identifier);

private:
    class OscReceiveThread;

    void run() override;
    void watchDevices();
    void drainMidiOut();
    void drainGateOut();
    void sendCvOutputs();
    void sendNotesOffNow();
    bool outputUsable() const noexcept;
    void openOsc (int receivePort, const juce::String& host, int sendPort);
    void closeOsc();

    ConnectionState& state;
    std::unique_ptr<MidiDevices> devices;

    std::unique_ptr<MidiPort> midiInput;
    std::unique_ptr<MidiPort> midiOutput;

    // The receive socket is ours, and so is the thread that reads it: the socket is
    // bound to one interface, and freed only after that thread has ended.
    std::unique_ptr<juce::DatagramSocket> oscSocket;
    std::unique_ptr<OscReceiveThread> oscReceiveThread;
    juce::OSCSender oscSender;

    juce::String inputIdentifier, outputIdentifier, statusText;

    bool oscEnabled = false;
    bool oscReceiving = false;
    bool oscSending = false;
    OscReceiveScope oscReceiveScope = OscReceiveScope::none;

    std::atomic<bool> inputLost { false };
    std::atomic<bool> outputLost { false };

    // Touched only by the OSC receiver's thread.
    uint32_t oscWindowStart = 0;
    int32_t oscWindowCount = 0;

    /** Opens a new one-second window when the current one is over; false when the
        current window is already full. */
    bool oscWindowHasRoom (uint32_t now) noexcept;

    std::atomic<uint64_t> loopsDone { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Connections)
};

} // namespace talvor
