#include "generation/Morpher.h"

#include "engine/PatchState.h"
#include "library/FactoryPreset.h"
#include "library/LibraryFiles.h"
#include "modules/FlightComputer.h"
#include "panels/ComputerSlotSources.h"

namespace
{
// Below this MORPH time the new slot stands at once.
constexpr double shortestMorph = 0.02;
// A morph step writes a knob only when it moves by more than this share of its range.
constexpr float smallestMove = 0.0005f;

bool isComputerParameter (const juce::String& id)
{
    return id.startsWith ("prg");
}

/** Every library patch file: the folders in their sorted order, each folder's files in
    theirs. */
juce::Array<juce::File> allLibraryPatchFiles()
{
    const auto root = defaultPatchLibraryRoot();
    juce::Array<juce::File> files;
    for (const auto& folder : listLibraryFolders (root))
        files.addArray (listPatchFiles (folder, root));
    return files;
}
} // namespace

//==============================================================================
juce::File slotSourcePatchFile (const juce::String& path, const juce::File& libraryRoot)
{
    // A relative text never becomes a File (the framework would take it as a path anyway
    // and complain); the File then drops "." and ".." segments, so the root test holds.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};

    const juce::File file (path);
    if (! file.getFileName().endsWith (patchFileExtension) || ! file.isAChildOf (libraryRoot) || ! isRegularFile (file))
        return {};

    return file;
}

//==============================================================================
TalvorProcessor::Morpher::Morpher (TalvorProcessor& owner) : processor (&owner)
{
}

TalvorProcessor::Morpher::~Morpher()
{
    stopTimer();
}

int64_t TalvorProcessor::Morpher::drawSeed (int count, int slot) noexcept
{
    // Unsigned arithmetic wraps where signed would overflow; the result is then read as a
    // signed 32-bit number and widened with its sign.
    const uint32_t seed = static_cast<uint32_t> (count) * 40503u + static_cast<uint32_t> (slot) * 977u;
    return static_cast<int64_t> (static_cast<int32_t> (seed));
}

void TalvorProcessor::Morpher::timerCallback()
{
    if (auto* computer = processor->prg.modules[0])
    {
        const int serial = computer->slotRequestCount.load (std::memory_order_acquire);
        if (serial != seenSerial)
        {
            seenSerial = serial;
            const int requested = computer->requestedSlot.load (std::memory_order_acquire);
            computer->loadedSlot.store (requested);
            loadSlot (requested);
            return;
        }
    }

    if (! morphing)
        return;

    elapsed += 1.0 / ticksPerSecond;
    double x = juce::jlimit (0.0, 1.0, elapsed / std::max (duration, 0.001));

    // The morph time is a parameter value, rarely a whole number of ticks in binary: less
    // than half a tick left counts as arrived, so MORPH 2 s lands on the 60th tick.
    if (elapsed > duration - 0.5 / ticksPerSecond)
        x = 1.0;
    const float s = static_cast<float> (x * x * (3.0 - 2.0 * x));

    const size_t count = std::min (starts.size(), targets.size());
    for (size_t i = 0; i < count; ++i)
    {
        auto* parameter = starts[i].first;
        const float start = starts[i].second;
        const float target = targets[i].second;
        const float current = parameter->getValue();

        // The last step lands exactly, however little is left to go.
        if (x >= 1.0)
        {
            if (current != target)
                parameter->setValueNotifyingHost (target);
            continue;
        }

        const float value = start + (target - start) * s;
        if (std::abs (current - value) > smallestMove)
            parameter->setValueNotifyingHost (value);
    }

    if (x >= 1.0)
        morphing = false;
}

void TalvorProcessor::Morpher::loadSlot (int requested)
{
    starts.clear();
    targets.clear();

    const auto& catalogue = factoryPresets();
    const int n = static_cast<int> (catalogue.size());
    if (n == 0)
        return;

    const int slot = juce::jlimit (0, 7, requested);
    auto& state = processor->getParameterState().state;
    auto source = state.getProperty (computerSlotProperty (slot)).toString();

    if (source.isEmpty())
    {
        const auto files = allLibraryPatchFiles();
        ++loadCount;
        juce::Random random (drawSeed (loadCount, requested));
        const int draw = random.nextInt (n + files.size());
        source = draw < n ? "f:" + juce::String (draw) : "l:" + files.getReference (draw - n).getFullPathName();
        setComputerSlotSource (*processor, slot, source);
    }

    // The rack's float knobs before the load (the computers' own are left out), and every
    // setting of the computers, which no load may change.
    std::vector<std::pair<juce::RangedAudioParameter*, float>> computerSettings;
    for (auto* p : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        if (isComputerParameter (ranged->getParameterID()))
            computerSettings.emplace_back (ranged, ranged->getValue());
        else if (dynamic_cast<juce::AudioParameterFloat*> (ranged) != nullptr)
            starts.emplace_back (ranged, ranged->getValue());
    }

    if (source.startsWith ("l:"))
    {
        const auto file = slotSourcePatchFile (source.substring (2), defaultPatchLibraryRoot());
        auto document = file == juce::File() ? nullptr : readPatchDocument (file);
        if (document == nullptr || ! processor->loadPatchState (*document))
        {
            // Unreadable: the next visit draws a new source; the rack stays as it was.
            setComputerSlotSource (*processor, slot, {});
            starts.clear();
            morphing = false;
            return;
        }
    }
    else
    {
        const auto index = static_cast<int> (juce::jlimit<int64_t> (0, n - 1, parseSaturatedInt (source.substring (2))));
        processor->applyFactoryPreset (index);
    }

    for (const auto& [parameter, value] : computerSettings)
        if (parameter->getValue() != value)
            parameter->setValueNotifyingHost (value);

    targets.reserve (starts.size());
    for (const auto& [parameter, value] : starts)
        targets.emplace_back (parameter, parameter->getValue());

    const auto* morphTime = processor->prg.modules[0] != nullptr
                                ? processor->getParameterState().getRawParameterValue ("prgA.morph")
                                : nullptr;
    const double seconds = morphTime != nullptr ? static_cast<double> (morphTime->load()) : 0.0;

    if (seconds > shortestMorph)
    {
        for (const auto& [parameter, value] : starts)
            if (parameter->getValue() != value)
                parameter->setValueNotifyingHost (value);

        elapsed = 0.0;
        duration = seconds;
        morphing = true;
    }
    else
    {
        morphing = false;
    }
}
