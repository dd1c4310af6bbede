// libFuzzer target: patch documents from outside onto a processor, by the roads a user's
// bytes take: a saved state (setStateInformation), a patch or library file
// (readPatchDocument, readPatchDocumentRoot) and pasted text (parsePatchDocumentText).
// Built with -DMARROWIND_BUILD_FUZZERS=ON and clang; see fuzz/README.md. What a load
// leaves must be a patch the rack can hold, save again and digest alike from its state and
// from its document; a problem aborts the run.
//
// The first byte chooses the road, the rest is the document:
//   bits 0-1: 0 state blob (its header put round the rest), 1 the rest as a whole blob,
//             2 a patch file, 3 text (UTF-8 only, as a juce::String holds it);
//   bit 2: play a few blocks after the load;
//   bit 3: load the document (else it is only read, which is many times faster).
//
// With MARROWIND_WRITE_SEEDS=<folder> set, the target writes its seed inputs there (made
// by the program's own writers from factory patches) and exits.

#include "FuzzEntry.h"
#include "engine/AtomicFile.h"
#include "engine/Cabinet.h"
#include "engine/PatchState.h"
#include "engine/TalvorProcessor.h"
#include "library/PatchDigest.h"
#include "modules/AllModules.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
juce::MemoryBlock blobOf (TalvorProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

/** "" when the processor holds a patch the rack can hold and save, else what is wrong. */
juce::String loadedProblem (TalvorProcessor& p, TalvorProcessor& copy)
{
    const int size = p.getCabinetSize();
    if (size < CabinetLimits::minSize || size > CabinetLimits::maxSize)
        return "case size " + juce::String (size);

    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const float v = ranged->getValue();
            if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
                return "parameter " + ranged->getParameterID();
            if (! std::isfinite (p.getParameterState().getRawParameterValue (ranged->getParameterID())->load()))
                return "raw value of " + ranged->getParameterID();
        }

    const auto cables = p.getGraph().getCables();
    if (cables.size() > static_cast<size_t> (PatchLimits::maxDocumentCables))
        return "cables " + juce::String (static_cast<int> (cables.size()));
    for (const auto& c : cables)
        if (! p.getGraph().validateCable (c))
            return "invalid cable";

    // What the processor writes, another one reads back to the same state.
    const auto blob = blobOf (p);
    if (static_cast<int64_t> (blob.getSize()) > PatchLimits::maxStateBytes)
        return "state of " + juce::String (static_cast<int64_t> (blob.getSize())) + " bytes";
    copy.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    if (! copy.lastStateWasRestored())
        return "own state refused: " + copy.getLastLoadError();
    if (blobOf (copy) != blob)
        return "own state read back differently";
    return {};
}

/** "" when the digests of a read document agree with each other: both at once as each
    alone, rounded and exact. */
juce::String documentDigestProblem (const juce::XmlElement& document)
{
    for (const bool rounded : { true, false })
    {
        const auto both = patchDigests (document, rounded);
        if (both.digest != patchDigest (document, rounded) || both.withSettings != patchDigestWithSettings (document, rounded))
            return "digests in one pass differ from each alone";
    }
    return {};
}

/** "" when the digests of the loaded patch, made from its state tree, are those of the
    document the processor writes. */
juce::String stateDigestProblem (TalvorProcessor& p)
{
    const auto document = p.createPatchState();
    if (document == nullptr)
        return "no patch document";
    for (const bool rounded : { true, false })
    {
        const auto fromTree = currentPatchDigests (p, rounded);
        const auto fromDocument = patchDigests (*document, rounded);
        if (! fromTree.has_value() || fromTree->digest != fromDocument.digest || fromTree->withSettings != fromDocument.withSettings)
            return rounded ? "rounded digests of the state and its document differ" : "digests of the state and its document differ";
    }
    return {};
}

/** "" when a few blocks played from the loaded patch are finite. */
juce::String playedProblem (TalvorProcessor& p)
{
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
    {
        buffer.clear();
        if (block == 1)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        p.processBlock (buffer, midi);
        midi.clear();
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    return "non-finite output in block " + juce::String (block);
    }
    return {};
}

struct FuzzRig
{
    TalvorProcessor live;
    TalvorProcessor copy;
    juce::MemoryBlock before;
    juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("marrowind-fuzz-" + juce::String (static_cast<int> (::getpid())) + ".k310k");
    int inputs = 0, loaded = 0;
    bool changed = false; // since the last reset to `before`

    FuzzRig()
    {
        live.setPlayConfigDetails (0, 2, 48000.0, 64);
        live.prepareToPlay (48000.0, 64);
        before = blobOf (live);
    }

    ~FuzzRig()
    {
        file.deleteFile();
        std::fprintf (stderr, "patch document fuzzer: %d inputs, %d loaded\n", inputs, loaded);
    }
};

FuzzRig& rig()
{
    static FuzzRig instance;
    return instance;
}

/** Runs one input; "" or the problem found. */
juce::String fuzzOneDocument (const uint8_t* data, size_t size)
{
    auto& r = rig();
    ++r.inputs;
    if (size == 0)
        return {};

    const int road = data[0] & 3;
    const bool play = (data[0] & 4) != 0;
    const bool load = (data[0] & 8) != 0;
    const auto* rest = reinterpret_cast<const char*> (data + 1);
    const auto restSize = size - 1;

    // Every load starts from the same patch, so a finding replays on its own. A refused
    // document changes nothing, so only a load that was taken needs undoing.
    if (load && r.changed)
    {
        r.live.setStateInformation (r.before.getData(), static_cast<int> (r.before.getSize()));
        r.changed = false;
    }

    std::unique_ptr<juce::XmlElement> document;
    switch (road)
    {
        case 0:
        case 1:
        {
            juce::MemoryBlock blob;
            if (road == 0)
            {
                juce::MemoryOutputStream out (blob, false);
                out.writeInt (0x21324356);
                out.writeInt (static_cast<int> (restSize));
                out.write (rest, restSize);
                out.writeByte (0);
            }
            else
            {
                blob.append (rest, restSize);
            }

            if (! load)
            {
                document = parseStateBlob (blob.getData(), static_cast<int64_t> (blob.getSize()));
                break;
            }

            r.live.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
            r.changed = r.live.lastStateWasRestored();
            break;
        }
        case 2:
        {
            if (! r.file.replaceWithData (rest, restSize))
                return {};
            document = readPatchDocument (r.file);
            const auto root = readPatchDocumentRoot (r.file);
            if ((document == nullptr) != (root == nullptr))
                return "the root read alone and the whole file disagree";
            if (document == nullptr)
                return {};
            if (root->getTagName() != document->getTagName() || root->getNumChildElements() != 0
                || root->getNumAttributes() != document->getNumAttributes())
                return "the root read alone differs";
            for (int i = 0; i < document->getNumAttributes(); ++i)
                if (root->getAttributeName (i) != document->getAttributeName (i)
                    || root->getAttributeValue (i) != document->getAttributeValue (i))
                    return "the root read alone differs in " + document->getAttributeName (i);
            break;
        }
        case 3:
        {
            // Text held in a juce::String is UTF-8 by construction (the framework's own
            // conversions, the readers' checks); bytes that are not never reach here.
            if (! talvor::isUtf8Text (rest, restSize))
                return {};
            document = parsePatchDocumentText (juce::String::fromUTF8 (rest, static_cast<int> (restSize)));
            break;
        }
        default: break;
    }

    if (document != nullptr)
        if (auto problem = documentDigestProblem (*document); problem.isNotEmpty())
            return problem;

    if (! load)
        return {};

    if (document != nullptr)
        r.changed = r.live.loadPatchState (*document);

    if (! r.changed)
        return {};

    ++r.loaded;
    if (auto problem = loadedProblem (r.live, r.copy); problem.isNotEmpty())
        return problem;
    if (auto problem = stateDigestProblem (r.live); problem.isNotEmpty())
        return problem;
    return play ? playedProblem (r.live) : juce::String();
}

/** Seeds from factory patches as the program writes them, cut down to the root, the rack,
    the cables and loops and a few parameters (the rest load as defaults), in each road's
    form. */
void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();
    TalvorProcessor p;

    const auto write = [&] (const juce::String& name, uint8_t road, const void* bytes, size_t size) {
        juce::MemoryBlock input (&road, 1);
        input.append (bytes, size);
        folder.getChildFile (name).replaceWithData (input.getData(), input.getSize());
    };

    const int last = juce::jmax (0, p.getNumPrograms() - 1);
    for (const int program : { 0, last / 2, last })
    {
        p.applyFactoryPreset (program);
        const auto tag = "factory-" + juce::String (program);

        // One with a looper holding a few events, so the loops are seeded too.
        if (program == last / 2 && ! p.loop.modules.empty() && p.loop.modules[0] != nullptr)
            p.loop.modules[0]->replaceEvents ({ { 0, 1.5f, true }, { 4800, -0.25f, false }, { 9600, 2.0f, true } });

        auto document = p.createPatchState();
        int kept = 0;
        for (auto* child = document->getFirstChildElement(); child != nullptr;)
        {
            auto* next = child->getNextElement();
            if (child->hasTagName ("PARAM") && (kept++ % 97) != 0)
                document->removeChildElement (child, true);
            child = next;
        }

        juce::MemoryOutputStream text;
        document->writeTo (text, juce::XmlElement::TextFormat().singleLine());
        if (program == 0)
            write (tag + "-read-blob", 0, text.getData(), text.getDataSize());
        write (tag + "-blob", program == last ? 12 : 8, text.getData(), text.getDataSize());

        juce::MemoryOutputStream fileText;
        document->writeTo (fileText, {});
        if (program == 0)
            write (tag + "-read-file", 2, fileText.getData(), fileText.getDataSize());
        write (tag + "-file", 10, fileText.getData(), fileText.getDataSize());
        write (tag + "-text", program == last / 2 ? 15 : 11, fileText.getData(), fileText.getDataSize());
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    return marrowind::fuzz::writeSeedsWhenAsked (writeSeeds);
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    return marrowind::fuzz::abortOnProblem ("loaded patch problem", fuzzOneDocument (data, size));
}
