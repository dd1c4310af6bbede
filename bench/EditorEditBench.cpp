// What one edit costs the message thread on a dense rack that plays, through the editor as
// the user meets it: the processor's edit, the cables-changed notification, the rebuild of
// the cable views and the repaint that the window's next frame paints. And a cable dragged
// across the rack with the hint panel showing. Each iteration is timed in the message
// thread's CPU time. Needs an X display (EditorBenchSupport.h); the window fills it.

#include "EditorBenchSupport.h"

#include "editor/widgets/Jack.h"

using namespace marrowind::bench::editor;
using talvor::Cable;

namespace
{
/** Shown jacks that take one more cable from `outputs` to `inputs`, at random but the
    same on every run: audio meets audio, control voltages and gates mix. */
std::vector<Cable> extraCables (TalvorEditor& editor, int count)
{
    std::vector<const talvor::Jack*> outputs, inputs;

    for (const auto* jack : editor.jacks)
        if (jack->isShowing())
            (jack->isOutput != 0 ? outputs : inputs).push_back (jack);

    std::vector<Cable> made;
    const auto& graph = editor.processor.getGraph();
    auto existing = graph.getCables();
    juce::Random random (4321);

    for (int tries = 0; (int) made.size() < count && tries < 100000 && ! outputs.empty() && ! inputs.empty(); ++tries)
    {
        const auto* out = outputs[(size_t) random.nextInt ((int) outputs.size())];
        const auto* in = inputs[(size_t) random.nextInt ((int) inputs.size())];

        if ((out->kind == 1) != (in->kind == 1))
            continue;

        const Cable cable { out->moduleIndex, out->portIndex, in->moduleIndex, in->portIndex, random.nextInt (6) };
        const bool exists = std::any_of (existing.begin(), existing.end(), [&] (const Cable& c) { return c.sameEnds (cable); });

        if (exists || ! graph.validateCable (cable))
            continue;

        existing.push_back (cable);
        made.push_back (cable);
    }

    return made;
}

/** The dense rack with cables added up to `total`, playing, the window painted once. */
bool openPlayingRack (benchmark::State& state, DenseRackWindow& rack, int total)
{
    const auto screen = screenArea();

    if (screen.isEmpty())
    {
        state.SkipWithError ("needs an X display");
        return false;
    }

    if (! rack.open (state, screen, 1, 4))
        return false;

    runMessageLoop (500);
    const int present = (int) rack.processor->getGraph().getCables().size();

    for (const auto& cable : extraCables (*rack.editor, total - present))
        rack.processor->addCableAndNotify (cable);

    runMessageLoop (300);
    rack.paintPendingNow();
    return true;
}

/** The measured part of one edit: the edit and the paint it asks for. Kept out of line so a
    profiler can count this alone (callgrind --toggle-collect=*measuredCableEdit*). */
[[gnu::noinline]] void measuredCableEdit (DenseRackWindow& rack, const Cable& cable, int edit, bool undo)
{
    auto& processor = *rack.processor;
    auto& overlay = rack.editor->cableOverlay;

    if (edit == 0)
        processor.performEdit ([&] { undo ? processor.addCableAndNotify (cable) : processor.removeCableAndNotify (cable); });
    else if (edit == 1)
        overlay.onRecolourCable (cable, undo ? cable.colourSlot : (cable.colourSlot + 3) % 6);
    else
        overlay.selectCable (cable);

    rack.paintPendingNow();
}

const char* const editNames[] = { "remove / add", "recolour", "select / deselect" };
} // namespace

// One cable edit, alternately undone: a cable removed and put back, recoloured and given its
// colour back, selected and deselected (a click on it); with the audio stopped (every signal
// view silent) and playing (flow Simple: a rebuild starts every view's signal afresh, so
// every glow is drawn again).
static void BM_EditorCableEdit (benchmark::State& state)
{
    const int total = (int) state.range (0);
    const int edit = (int) state.range (1);
    const bool playing = state.range (2) != 0;
    DenseRackWindow rack;

    if (! openPlayingRack (state, rack, total))
        return;

    auto& editor = *rack.editor;
    auto& processor = *rack.processor;
    auto& overlay = editor.cableOverlay;
    std::unique_ptr<RealTimeRenderer> renderer;

    if (playing)
        renderer = std::make_unique<RealTimeRenderer> (processor);

    // A cable in the middle of the list, drawn between two shown jacks.
    const auto& view = overlay.views[overlay.views.size() / 2];
    const Cable cable = view.cable();
    bool undo = false;

    for (auto _ : state)
    {
        // The tick stays out of the figure; it runs between two edits.
        editor.stopTimer();
        const double start = threadCpuSeconds();

        measuredCableEdit (rack, cable, edit, undo);
        state.SetIterationTime (threadCpuSeconds() - start);
        editor.startTimerHz (30);
        undo = ! undo;

        // Time for the tick and the audio between two edits, as between two clicks.
        runMessageLoop (40);
    }

    state.SetLabel (std::string (editNames[edit]) + ", " + std::to_string (overlay.views.size()) + " cables, "
                    + (playing ? "playing" : "audio stopped"));
    state.counters["zoom"] = editor.zoom;
}
BENCHMARK (BM_EditorCableEdit)
    ->ArgsProduct ({ { 53, 100, 192 }, { 0, 1, 2 }, { 0, 1 } })
    ->Iterations (40)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);

// A new cable dragged from an output across the rack with HINTS on and the hint panel
// showing: one move of the plug and the frame that follows, per iteration.
static void BM_EditorCableDragWithHints (benchmark::State& state)
{
    const int total = (int) state.range (0);
    DenseRackWindow rack;

    if (! openPlayingRack (state, rack, total))
        return;

    auto& editor = *rack.editor;
    RealTimeRenderer renderer (*rack.processor);

    // The first shown output of an oscillator: its hints name filters, gates and mixers.
    const talvor::Jack* source = nullptr;
    for (const auto* jack : editor.jacks)
        if (jack->isOutput != 0 && jack->isShowing() && editor.processor.getModuleKey (jack->moduleIndex).startsWith ("osc"))
        {
            source = jack;
            break;
        }

    if (source == nullptr)
    {
        state.SkipWithError ("no oscillator output on the rack");
        return;
    }

    editor.startCableDrag (*const_cast<talvor::Jack*> (source));
    rack.paintPendingNow();

    if (editor.cableOverlay.hintNotes.empty())
    {
        state.SkipWithError ("the drag shows no hint panel");
        return;
    }

    // The plug travels on a loop over the visible rack, 8 px of screen a move.
    const auto area = editor.rackViewport.getScreenBounds().reduced (120);
    const auto centre = area.getCentre().toFloat();
    const float rx = (float) area.getWidth() * 0.45f, ry = (float) area.getHeight() * 0.4f;
    const float step = 8.0f / juce::jmax (rx, ry);
    float angle = 0.0f;

    for (auto _ : state)
    {
        angle += step;
        const auto position = juce::Point<float> (centre.x + rx * std::cos (angle), centre.y + ry * std::sin (angle));
        editor.stopTimer();
        const double start = threadCpuSeconds();
        editor.moveCableDrag (position.roundToInt());
        rack.paintPendingNow();
        state.SetIterationTime (threadCpuSeconds() - start);
        editor.startTimerHz (30);

        // A mouse reports about every 8 ms; the tick and the audio run in between.
        runMessageLoop (8);
    }

    state.counters["hint_notes"] = (double) editor.cableOverlay.hintNotes.size();
    editor.cableOverlay.onCancelDrag();
    state.counters["zoom"] = editor.zoom;
}
BENCHMARK (BM_EditorCableDragWithHints)
    ->Arg (53)
    ->Arg (192)
    ->Iterations (200)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
