// What hostile input costs: documents offered as a saved state (the start-up path) and
// OSC datagrams checked before anything is built from them.

#include "engine/Connections.h"
#include "engine/OscDatagram.h"
#include "engine/PatchState.h"
#include "engine/TalvorProcessor.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace
{
std::string repeated (const std::string& piece, size_t bytes)
{
    std::string s;
    s.reserve (bytes + piece.size());
    while (s.size() < bytes)
        s += piece;
    return s;
}

juce::MemoryBlock blobOf (const std::string& text)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (text.size()));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return blob;
}

/** Hostile documents of about the given size. */
std::string hostileDocument (int kind, size_t bytes)
{
    switch (kind)
    {
        case 0: // nesting hidden behind a quote in a processing instruction
            return "<PARAMS><?pi ' ?>" + repeated ("<a>", bytes) + "</PARAMS>";
        case 1: // elements beyond any patch
            return "<PARAMS>" + repeated ("<PARAM id=\"osc1.timbre\" value=\"1\"/>", bytes) + "</PARAMS>";
        case 2: // one attribute nobody owns
            return "<PARAMS junk=\"" + std::string (bytes, 'x') + "\"/>";
        default: // one child attribute that grows sixfold when written back
            return "<PARAMS><NOTES text=\"" + repeated ("&quot;", bytes) + "\"/></PARAMS>";
    }
}

const char* const kindNames[] = { "nesting behind an instruction", "elements", "unknown root attribute", "attribute of quotes" };

/** One hostile document offered as a saved state, as at start-up: refused or loaded. */
void BM_HostileStateBlob (benchmark::State& state)
{
    const int kind = static_cast<int> (state.range (0));
    const auto bytes = static_cast<size_t> (state.range (1)) * 1024 * 1024;
    const auto blob = blobOf (hostileDocument (kind, bytes));

    TalvorProcessor processor;
    for (auto _ : state)
        processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    state.SetLabel (kindNames[kind]);
    state.counters["MB"] = static_cast<double> (blob.getSize()) / (1024.0 * 1024.0);
}
BENCHMARK (BM_HostileStateBlob)
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 1, 7, 30 } })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (3);

/** For comparison: the processor's own full state loaded back, as at any start-up. */
void BM_OrdinaryStateBlob (benchmark::State& state)
{
    TalvorProcessor processor;
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    for (auto _ : state)
        processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    state.counters["MB"] = static_cast<double> (blob.getSize()) / (1024.0 * 1024.0);
}
BENCHMARK (BM_OrdinaryStateBlob)->Unit (benchmark::kMillisecond)->Iterations (5);

/** A document with thousands of PARAMs for one parameter, loaded directly: the repeats
    are dropped in one pass. */
void BM_LoadWithDuplicateParams (benchmark::State& state)
{
    TalvorProcessor processor;
    auto document = processor.createPatchState();
    for (int i = 0; i < state.range (0); ++i)
    {
        // Prepended: appending walks the whole child list each time.
        auto* param = new juce::XmlElement ("PARAM");
        param->setAttribute ("id", "osc3.timbre");
        param->setAttribute ("value", 1.0);
        document->prependChildElement (param);
    }

    for (auto _ : state)
        processor.loadPatchState (*document);
}
BENCHMARK (BM_LoadWithDuplicateParams)->Arg (20000)->Unit (benchmark::kMillisecond)->Iterations (3);

//==============================================================================
struct Datagram
{
    std::vector<uint8_t> data;

    Datagram& word (uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            data.push_back (static_cast<uint8_t> (v >> shift));
        return *this;
    }

    Datagram& text (const std::string& s)
    {
        for (const char c : s)
            data.push_back (static_cast<uint8_t> (c));
        do
            data.push_back (0);
        while (data.size() % 4 != 0);
        return *this;
    }

    Datagram& element (const Datagram& inner)
    {
        word (static_cast<uint32_t> (inner.data.size()));
        data.insert (data.end(), inner.data.begin(), inner.data.end());
        return *this;
    }
};

Datagram cvMessage() { return Datagram().text ("/mwd/cv/1").text (",f").word (0x40400000u); }

Datagram bundleOf (const std::vector<Datagram>& elements)
{
    Datagram b;
    b.text ("#bundle").word (0).word (1);
    for (const auto& e : elements)
        b.element (e);
    return b;
}

Datagram datagramOfKind (int kind)
{
    switch (kind)
    {
        case 0: return cvMessage();
        case 1: return bundleOf (std::vector<Datagram> (256, cvMessage()));
        default:
        {
            // As deep as one datagram allows: about 3200 levels of empty bundles.
            auto inner = bundleOf ({});
            while (inner.data.size() + 20 < 65000)
                inner = bundleOf ({ inner });
            return inner;
        }
    }
}

const char* const datagramNames[] = { "one message", "256 messages", "3200 nested bundles" };

/** The shape check every datagram passes before anything is built from it. */
void BM_OscDatagramPreScan (benchmark::State& state)
{
    const auto datagram = datagramOfKind (static_cast<int> (state.range (0)));
    for (auto _ : state)
        benchmark::DoNotOptimize (talvor::oscDatagram::isWellFormed (datagram.data.data(), datagram.data.size()));

    state.SetLabel (datagramNames[state.range (0)]);
    state.counters["bytes"] = static_cast<double> (datagram.data.size());
}
BENCHMARK (BM_OscDatagramPreScan)->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);

/** A whole datagram as the receive thread hands it over: checked, built, applied. */
void BM_OscDatagramHandled (benchmark::State& state)
{
    const auto datagram = datagramOfKind (static_cast<int> (state.range (0)));
    talvor::ConnectionState connectionState;
    talvor::Connections connections (connectionState);
    uint32_t now = 0;
    for (auto _ : state)
        connections.handleOscDatagram (datagram.data.data(), datagram.data.size(), now += 1000); // a fresh window each time

    state.SetLabel (datagramNames[state.range (0)]);
}
BENCHMARK (BM_OscDatagramHandled)->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);
} // namespace

//==============================================================================
namespace
{
/** A full saved patch, as a library scan meets it: every parameter of a dense rack. */
const juce::File& fullPatchFile()
{
    static const juce::File file = [] {
        TalvorProcessor processor;
        if (auto dense = readPatchDocument (juce::File (MARROWIND_BENCH_DIR).getChildFile ("dense-rack.k310k")))
            processor.loadPatchState (*dense);

        auto f = juce::File::createTempFile (".k310k");
        processor.createPatchState()->writeTo (f, {});
        return f;
    }();
    return file;
}
} // namespace

/** Reading one library patch file. Argument 0: the guarded reader (one descriptor, the
    shape scan, then the parser); 1: the framework's parser on the file alone. */
void BM_ReadPatchFile (benchmark::State& state)
{
    const auto& file = fullPatchFile();
    const bool guarded = state.range (0) == 0;
    for (auto _ : state)
    {
        auto document = guarded ? readPatchDocument (file) : juce::parseXML (file);
        if (document == nullptr)
            state.SkipWithError ("not read");
        benchmark::DoNotOptimize (document);
    }

    state.SetLabel (guarded ? "guarded reader" : "juce::parseXML");
    state.counters["KB"] = static_cast<double> (file.getSize()) / 1024.0;
}
BENCHMARK (BM_ReadPatchFile)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

/** The same text already in memory: the guard's share of a parse. */
void BM_ParsePatchText (benchmark::State& state)
{
    const auto text = fullPatchFile().loadFileAsString();
    const bool guarded = state.range (0) == 0;
    for (auto _ : state)
        benchmark::DoNotOptimize (guarded ? parsePatchDocumentText (text) : juce::parseXML (text));

    state.SetLabel (guarded ? "guarded" : "juce::parseXML");
}
BENCHMARK (BM_ParsePatchText)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
