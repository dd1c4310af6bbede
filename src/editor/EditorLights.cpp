// The timer's light refresh: what each module type publishes and where its panel shows it.

#include "editor/EditorTimer.h"
#include "editor/repaint/RepaintBudgets.h"
#include "editor/widgets/PanelDisplays.h"

#include "editor/TalvorEditor.h"
#include "editor/widgets/Led.h"
#include "modules/AllModules.h"

namespace talvor
{
namespace
{
using namespace repaintBudget;

/** The most lights one module feeds (the filter bank's bands). */
constexpr int maxLights = 16;
using LightValues = std::array<float, maxLights>;

/** How a module type's published values reach its panel. */
enum class Feed
{
    lights,   // values into the panel's lights, in order
    computer, // the loaded slot; the whole panel when it changed
    sources,  // level and position of four sources; the panel's source display
    loop,     // position, event count and recording flag; the panel's loop display
    steps,    // the current step of both sequencer lanes
    stages    // the current stage; one of twelve lights
};

using ReadLights = int (*) (Module&, LightValues&);

/** One module type: the key prefix, how it feeds its panel and, for plain lights, how
    its values are read. Tried in this order; the first prefix that matches wins. */
struct FeedRow
{
    // Matched with startsWith, so a row whose prefix begins another row's prefix would take that
    // row's keys if it came first.
    const char* prefix;
    Feed feed;
    // Null for every feed but Feed::lights; feedPanel calls it only for that feed.
    ReadLights read;
};

// Reads one atomic meter through a member pointer once the module proves to be ModuleType. It
// returns how many values it wrote, and 0 on a type mismatch, so that no light changes.
template <typename ModuleType>
int readOne (Module& module, LightValues& values, std::atomic<float> ModuleType::*meter)
{
    const auto* typed = dynamic_cast<const ModuleType*> (&module);
    if (typed == nullptr)
        return 0;

    // A relaxed load is enough: each value is shown on its own, with no order needed against the
    // module's other fields.
    values[0] = (typed->*meter).load (std::memory_order_relaxed);
    return 1;
}

template <typename ModuleType>
int readTwo (Module& module, LightValues& values, std::atomic<float> ModuleType::*first,
             std::atomic<float> ModuleType::*second)
{
    const auto* typed = dynamic_cast<const ModuleType*> (&module);
    if (typed == nullptr)
        return 0;

    values[0] = (typed->*first).load (std::memory_order_relaxed);
    values[1] = (typed->*second).load (std::memory_order_relaxed);
    return 2;
}

// Copies a whole meter array in order. The static_assert rejects at compile time any array larger
// than the 16 slots of LightValues.
template <typename ModuleType, size_t count>
int readAll (Module& module, LightValues& values, std::array<std::atomic<float>, count> ModuleType::*meters)
{
    static_assert (count <= maxLights);
    const auto* typed = dynamic_cast<const ModuleType*> (&module);
    if (typed == nullptr)
        return 0;

    for (size_t i = 0; i < count; ++i)
        values[i] = (typed->*meters)[i].load (std::memory_order_relaxed);

    return (int) count;
}

// The channel meters come first, then left and right. For example, 4 channels fill values 0 to 3,
// left goes at 4 and right at 5, and 6 is returned. The static_cast is reached only after
// readAll's dynamic_cast found a Conflux.
int readMixer (Module& module, LightValues& values)
{
    const int channels = readAll (module, values, &Conflux::channelMeters);
    if (channels == 0)
        return 0;

    const auto& mixer = static_cast<const Conflux&> (module);
    values[(size_t) channels] = mixer.meterL.load (std::memory_order_relaxed);
    values[(size_t) channels + 1] = mixer.meterR.load (std::memory_order_relaxed);
    return channels + 2;
}

// Maps module keys to their feed; a key that no prefix starts gets no refresh.
const FeedRow feedRows[] = {
    { "osc", Feed::lights, [] (Module& m, LightValues& v) { return readOne (m, v, &WaveformReactor::meter); } },
    { "env", Feed::lights, [] (Module& m, LightValues& v) { return readAll (m, v, &ThrusterArray::levelMeters); } },
    { "lpg", Feed::lights, [] (Module& m, LightValues& v) { return readAll (m, v, &IrisGate::meters); } },
    { "prg", Feed::computer, nullptr },
    { "flt", Feed::lights, [] (Module& m, LightValues& v) { return readAll (m, v, &Prism::meters); } },
    { "dly", Feed::lights, [] (Module& m, LightValues& v) { return readTwo (m, v, &TimeRift::meterA, &TimeRift::meterB); } },
    { "rev", Feed::lights, [] (Module& m, LightValues& v) { return readOne (m, v, &VoidChamber::meter); } },
    { "sou", Feed::lights, [] (Module& m, LightValues& v) { return readAll (m, v, &UncertaintyDrive::fluctuationMeters); } },
    { "pen", Feed::lights, [] (Module& m, LightValues& v) { return readAll (m, v, &Pulsar::lights); } },
    { "mm", Feed::lights, [] (Module& m, LightValues& v) { return readAll (m, v, &Bulkhead::peakMeters); } },
    { "mix", Feed::lights, readMixer },
    { "rtr", Feed::sources, nullptr },
    { "loop", Feed::loop, nullptr },
    { "spc", Feed::lights, [] (Module& m, LightValues& v) { return readAll (m, v, &Spectra::bandMeters); } },
    { "seq", Feed::steps, nullptr },
    { "rot", Feed::stages, nullptr },
    { "tws", Feed::lights, [] (Module& m, LightValues& v) { return readOne (m, v, &WarpCore::meter); } },
    { "shf", Feed::lights, [] (Module& m, LightValues& v) { return readOne (m, v, &Doppler::meter); } },
    { "kbd", Feed::lights, [] (Module& m, LightValues& v) { return readOne (m, v, &ContactPlate::keyLight); } },
    { "midi", Feed::lights, [] (Module& m, LightValues& v) { return readOne (m, v, &Translator::gateLight); } },
    { "out", Feed::lights, [] (Module& m, LightValues& v) { return readTwo (m, v, &Bridge::meterL, &Bridge::meterR); } },
};

// Linear scan in table order that returns the first row whose prefix starts the key, or null.
const FeedRow* feedRowFor (const juce::String& moduleKey)
{
    for (const auto& row : feedRows)
        if (moduleKey.startsWith (row.prefix))
            return &row;

    return nullptr;
}

// NaN or infinity from a module shows as zero instead of reaching the LEDs and displays.
float finiteOrZero (float value) noexcept
{
    return std::isfinite (value) ? value : 0.0f;
}

/** Whether a shown value moved by more than the threshold. A move of exactly the threshold
    does not count, even when float rounding makes the difference a hair larger. */
bool movedPast (float shown, float value, float threshold) noexcept
{
    // For example, with shown 0.5, value 0.51 and threshold 0.01, the difference is about 0.01,
    // which is not above 0.010001, so the value counts as unmoved.
    return std::abs (value - shown) > threshold + 1.0e-6f;
}

// Only as many lights are set as both the reader returned and the panel has; the rest are left as
// they were, and null light slots are skipped.
void feedLights (PanelBase& panel, Module& module, ReadLights read)
{
    const auto& lights = panel.getLights();
    if (lights.empty())
        return;

    // Zero-initialised, so slots the reader does not write hold 0.
    LightValues values {};
    const int count = juce::jmin (read (module, values), (int) lights.size());

    for (int i = 0; i < count; ++i)
        if (lights[(size_t) i] != nullptr)
            setLedLevel (*lights[(size_t) i], lightLevel (values[(size_t) i]));
}

void feedComputer (FlightComputerPanel& panel, const FlightComputer& computer)
{
    // No threshold: a slot is a whole number.
    const int slot = computer.loadedSlot.load (std::memory_order_relaxed);

    // The slot is stored before the repaint, so further ticks with the same slot do nothing.
    if (slot != panel.shownSlot)
    {
        panel.shownSlot = slot;
        panel.repaint();
    }
}

void feedSources (PanelBase& panel, const VectorField& router)
{
    auto* display = vectorFieldDisplay (panel);
    if (display == nullptr)
        return;

    bool moved = false;

    // The call comes before `|| moved`, so every source is stored even after one has already
    // moved. With the operands swapped, short-circuiting would skip the rest.
    for (size_t i = 0; i < display->size(); ++i)
        moved = storeSourceDisplay ((*display)[i], router.levelMeters[i].load (std::memory_order_relaxed),
                                    router.positionX[i].load (std::memory_order_relaxed),
                                    router.positionY[i].load (std::memory_order_relaxed))
             || moved;

    // Only the source display's area is repainted, not the whole panel.
    if (moved)
        panel.repaint (sourceDisplayArea);
}

void feedLoop (PanelBase& panel, const MemoryCore& looper)
{
    auto* display = memoryCoreDisplay (panel);
    if (display == nullptr)
        return;

    // Repaints the loop display only when the position moved past its threshold, the event count
    // changed or the recording flag flipped.
    if (storeLoopDisplay (*display, looper.positionLight.load (std::memory_order_relaxed),
                          looper.gateEventCount.load (std::memory_order_relaxed),
                          looper.recording.load (std::memory_order_relaxed)))
        panel.repaint (loopDisplayArea);
}

void feedStages (PanelBase& panel, const Orbit& sequencer)
{
    const int stage = sequencer.currentStage.load (std::memory_order_relaxed);
    const auto& lights = panel.getLights();

    // Only the light whose index equals the stage is lit and all others go to zero. A stage
    // outside the lights' range, such as -1, leaves them all dark.
    for (size_t i = 0; i < lights.size(); ++i)
        if (lights[i] != nullptr)
            setLedLevel (*lights[i], (int) i == stage ? 1.0f : 0.0f);
}

// Each feed other than lights dynamic_casts the module, and the computer panel as well, and does
// nothing when the type does not match.
void feedPanel (PanelBase& panel, const FeedRow& row, Module& module)
{
    switch (row.feed)
    {
        case Feed::lights:
            feedLights (panel, module, row.read);
            break;

        case Feed::computer:
            if (auto* computerPanel = dynamic_cast<FlightComputerPanel*> (&panel))
                if (auto* computer = dynamic_cast<const FlightComputer*> (&module))
                    feedComputer (*computerPanel, *computer);
            break;

        case Feed::sources:
            if (auto* router = dynamic_cast<const VectorField*> (&module))
                feedSources (panel, *router);
            break;

        case Feed::loop:
            if (auto* looper = dynamic_cast<const MemoryCore*> (&module))
                feedLoop (panel, *looper);
            break;

        case Feed::steps:
            if (auto* sequencer = dynamic_cast<const FlightPath*> (&module))
            {
                // Lane 0 shows step A and lane 1 shows step B.
                showActiveStep (panel, 0, sequencer->currentStepA.load (std::memory_order_relaxed));
                showActiveStep (panel, 1, sequencer->currentStepB.load (std::memory_order_relaxed));
            }
            break;

        case Feed::stages:
            if (auto* sequencer = dynamic_cast<const Orbit*> (&module))
                feedStages (panel, *sequencer);
            break;
    }
}
} // namespace

//==============================================================================
float lightLevel (float value) noexcept
{
    // For example, 1.7 shows as 1, -0.2 as 0, and NaN as 0.
    return juce::jlimit (0.0f, 1.0f, finiteOrZero (value));
}

bool storeSourceDisplay (SourceDisplay& display, float level, float x, float y) noexcept
{
    level = finiteOrZero (level);
    x = finiteOrZero (x);
    y = finiteOrZero (y);

    // When any one value moves past its threshold, all three are replaced together, so small
    // drifts in the other two are taken up at the same time. The result tells the caller whether
    // to repaint.
    if (! movedPast (display.level, level, lightThreshold) && ! movedPast (display.x, x, positionThreshold)
        && ! movedPast (display.y, y, positionThreshold))
        return false;

    display = { level, x, y };
    return true;
}

bool storeLoopDisplay (LoopDisplay& display, float position, int noteCount, bool recording) noexcept
{
    position = finiteOrZero (position);

    // The event count and the flag are compared exactly; only the position has a threshold.
    if (! movedPast (display.position, position, loopPositionThreshold) && noteCount == display.noteCount
        && recording == display.recording)
        return false;

    display = { position, noteCount, recording };
    return true;
}

void refreshPanelLights (TalvorEditor& editor)
{
    auto& graph = editor.processor.getGraph();

    for (auto& entry : editor.moduleEntries)
    {
        auto* panel = entry.panel.get();
        // Missing or hidden panels are skipped, so their modules are never read.
        if (panel == nullptr || ! panel->isVisible())
            continue;

        const auto* row = feedRowFor (entry.key);
        auto* module = graph.getModule (entry.moduleIndex);

        // An entry whose key matches no row, or whose index the graph has no module for, is passed
        // over.
        if (row != nullptr && module != nullptr)
            feedPanel (*panel, *row, *module);
    }

    // The preset computer's panel lives in the computer drawer, not among the entries.
    if (auto* panel = editor.computerPanel.get(); panel != nullptr && panel->isVisible())
        if (auto* computer = editor.processor.prg.modules[0])
            feedComputer (*panel, *computer);
}
} // namespace talvor
