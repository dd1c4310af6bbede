// libFuzzer target: OSC datagrams as the receive thread reads them from the socket, through
// talvor::oscDatagram and Connections::handleOscDatagram. Built with
// -DMARROWIND_BUILD_FUZZERS=ON and clang; see fuzz/README.md. The input is the datagram.
// A decode the shape check did not pass, a bundle deeper than the rack reads or an OSC
// input outside its range aborts the run.
//
// With MARROWIND_WRITE_SEEDS=<folder> set, the target writes its seed datagrams there
// (made by the framework's OSC sender) and exits.

#include "FuzzEntry.h"
#include "engine/Connections.h"
#include "engine/OscDatagram.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
struct FuzzRig
{
    talvor::ConnectionState state;
    talvor::Connections connections { state };
    uint32_t now = 0;
    int inputs = 0, decoded = 0;

    ~FuzzRig() { std::fprintf (stderr, "osc datagram fuzzer: %d inputs, %d decoded\n", inputs, decoded); }
};

FuzzRig& rig()
{
    static FuzzRig instance;
    return instance;
}

/** The deepest bundle below the top one; -1 for a message. */
int depthBelow (const juce::OSCBundle& bundle, int depth)
{
    int deepest = depth;
    for (const auto& element : bundle)
        if (element.isBundle())
            deepest = juce::jmax (deepest, depthBelow (element.getBundle(), depth + 1));
    return deepest;
}

juce::String datagramProblem (const uint8_t* data, size_t size)
{
    auto& r = rig();
    ++r.inputs;

    std::unique_ptr<juce::OSCMessage> message;
    std::unique_ptr<juce::OSCBundle> bundle;
    const bool wellFormed = talvor::oscDatagram::isWellFormed (data, size);
    const bool decoded = talvor::oscDatagram::decode (data, size, message, bundle);

    if (decoded && ! wellFormed)
        return "decoded a datagram the shape check refused";
    if (decoded != (message != nullptr || bundle != nullptr) || (message != nullptr && bundle != nullptr))
        return "decode's answer and results disagree";
    if (bundle != nullptr && depthBelow (*bundle, 0) > talvor::oscDatagram::maxDepthBelowTop + 1)
        return "bundle deeper than the rack reads";
    if (decoded)
        ++r.decoded;

    // A fresh rate window for each datagram, so each one is read.
    r.now += 1000;
    r.connections.handleOscDatagram (data, size, r.now);

    for (const auto& input : r.state.oscInputs)
    {
        const float v = input.load();
        if (! std::isfinite (v) || v < -10.0f || v > 10.0f)
            return "OSC input " + juce::String (v);
    }
    return {};
}

/** Datagrams as the framework's sender writes them, caught on a loopback socket. */
void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();

    juce::DatagramSocket receiver;
    if (! receiver.bindToPort (0, "127.0.0.1"))
        return;

    juce::OSCSender sender;
    if (! sender.connect ("127.0.0.1", receiver.getBoundPort()))
        return;

    juce::OSCBundle inner;
    inner.addElement (juce::OSCMessage ("/mwd/gate/2", 1));
    inner.addElement (juce::OSCMessage ("/mwd/cv/3", -2.5f));
    juce::OSCBundle outer;
    outer.addElement (juce::OSCMessage ("/mwd/cv/1", 0.25f));
    outer.addElement (inner);

    juce::OSCMessage mixed ("/mwd/cv/4");
    mixed.addString ("text");
    mixed.addBlob (juce::MemoryBlock ("abcde", 5));
    mixed.addColour (juce::OSCColour::fromInt32 (0x11223344));

    const auto send = [&] (const juce::String& name, const auto& packet) {
        if (! sender.send (packet))
            return;
        char buffer[65536];
        if (receiver.waitUntilReady (true, 1000) != 1)
            return;
        const int read = receiver.read (buffer, sizeof (buffer), false);
        if (read > 0)
            folder.getChildFile (name).replaceWithData (buffer, static_cast<size_t> (read));
    };

    send ("cv-float", juce::OSCMessage ("/mwd/cv/1", 3.5f));
    send ("gate-int", juce::OSCMessage ("/mwd/gate/1", 1));
    send ("mixed-arguments", mixed);
    send ("nested-bundle", outer);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    return marrowind::fuzz::writeSeedsWhenAsked (writeSeeds);
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    return marrowind::fuzz::abortOnProblem ("datagram problem", datagramProblem (data, size));
}
