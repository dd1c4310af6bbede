// What the user's next move costs the message thread on the dense rack while it plays, end
// to end: the move itself and the frame that shows it, then the editor tick that follows and
// its frame (EditorChangeTimes.h). The moves: a module dropped on an empty slot from
// the module drawer, a module taken out of the case from its menu, the undo and the redo of
// a roll (keys), a zoom step (the toolbar's "-" and "+"), the window made narrower and wide
// again, the flow mode and the panel finish chosen from their menus; and a knob turned by
// the mouse with the flow Detailed, each move of the drag on its own (with the press and
// the release that start and end the turn).
//
// The mouse goes through the window's own event path (the peer), so what it hits, captures
// and drags is what a user's mouse would. Needs an X display (EditorBenchSupport.h):
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/marrowind_bench --benchmark_filter='EditorAction|EditorKnobTurn'
//   xvfb-run -a -s "-screen 0 2560x1440x24" build/bench/marrowind_bench --benchmark_filter='EditorAction|EditorKnobTurn'

#include "EditorChangeTimes.h"

#include "editor/EditorMenus.h"
#include "editor/look/Theme.h"
#include "editor/LookMenu.h"
#include "editor/widgets/RClickSlider.h"

#include <X11/extensions/XTest.h>

#include <functional>

// Xlib's event names are macros; the editor's keys are JUCE's.
#undef KeyPress

using namespace marrowind::bench::editor;

namespace
{
// Between two moves, as long as a user takes at least: the timer ticks, the lights and the
// flow display run as they do.
constexpr int pauseMilliseconds = 300;

/** One mouse event at a screen position, through the window's peer as the X events come:
    with the left button held or with no button. */
void sendMouse (DenseRackWindow& rack, juce::Point<int> screenPosition, bool leftButton)
{
    auto* peer = rack.editor->getPeer();
    if (peer == nullptr)
        return;

    const auto modifiers = leftButton ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
    juce::ModifierKeys::currentModifiers = modifiers;
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal (screenPosition.toFloat()),
                            modifiers, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
}

/** The tick and the frame after an unmeasured step, then the pause a user takes. */
void settle (DenseRackWindow& rack, int milliseconds = pauseMilliseconds)
{
    rack.editor->timerCallback();
    rack.paintPendingNow();
    runMessageLoop (milliseconds);
}

/** The item of a menu (its submenus included) that `match` picks, or null. */
const juce::PopupMenu::Item* findMenuItem (const juce::PopupMenu& menu, const std::function<bool (const juce::PopupMenu::Item&)>& match)
{
    for (juce::PopupMenu::MenuItemIterator items (menu, true); items.next();)
        if (match (items.getItem()))
            return &items.getItem();
    return nullptr;
}

/** The module type behind a drawer tile that offers a whole type, or empty. */
juce::String tileType (const talvor::ShelfTile& tile)
{
    return tile.dragId.startsWith ("type:") ? tile.dragId.fromFirstOccurrenceOf ("type:", false, false) : juce::String();
}

int typeWidth (TalvorEditor& editor, const juce::String& type)
{
    for (const auto& entry : editor.moduleEntries)
        if (entry.typePrefix == type)
            return entry.width;
    return 1;
}

/** The drawer's tiles of one-slot types that show without scrolling the drawer. */
std::vector<talvor::ShelfTile*> visibleOneSlotTiles (TalvorEditor& editor)
{
    std::vector<talvor::ShelfTile*> tiles;
    const auto drawer = editor.moduleDrawer.getScreenBounds();

    for (auto& tile : editor.shelfTiles)
        if (tile->isShowing() && drawer.contains (tile->getScreenBounds()) && tileType (*tile).isNotEmpty()
            && typeWidth (editor, tileType (*tile)) == 1)
            tiles.push_back (tile.get());
    return tiles;
}

/** An empty slot of the rack that shows on screen, clear of the drawers; null when none. */
talvor::BlankPanel* visibleBlank (TalvorEditor& editor)
{
    const auto rackArea = editor.cableOverlay.getScreenBounds().getIntersection (editor.rackViewport.getScreenBounds())
                              .withTrimmedLeft (200)
                              .withTrimmedRight (340);

    for (auto& blank : editor.blankPanels)
        if (blank->isShowing() && rackArea.contains (blank->getScreenBounds().getCentre()))
            return blank.get();
    return nullptr;
}

/** The racked modules whose panels show, in the rack's order. */
std::vector<talvor::ModuleEntry*> shownModules (TalvorEditor& editor)
{
    std::vector<talvor::ModuleEntry*> shown;
    for (auto& entry : editor.moduleEntries)
        if (entry.panel != nullptr && entry.panel->isShowing() && entry.typePrefix != "out" && entry.typePrefix != "midi")
            shown.push_back (&entry);
    std::sort (shown.begin(), shown.end(), [] (auto* a, auto* b) { return a->panel->rackSlot < b->panel->rackSlot; });
    return shown;
}

void pressKey (TalvorEditor& editor, int key, juce::ModifierKeys modifiers)
{
    editor.keyPressed (juce::KeyPress (key, modifiers, 0));
}

void rollRandomPatch (DenseRackWindow& rack, juce::Random& seeds)
{
    juce::Random::getSystemRandom().setSeed (seeds.nextInt64());
    rack.editor->randomButton.onClick();
}

/** The dense rack in a window filling the screen, playing; false when it cannot run. */
bool openRack (benchmark::State& state, DenseRackWindow& rack, int flowMode)
{
    const auto screen = screenArea();
    if (screen.isEmpty())
    {
        state.SkipWithError ("needs an X display (run under xvfb-run)");
        return false;
    }

    if (! rack.open (state, screen, flowMode, 4))
        return false;

    auto& tree = rack.processor->getParameterState().state;
    tree.setProperty ("randSizeMin", 24, nullptr);
    tree.setProperty ("randSizeMax", 24, nullptr);
    return true;
}

enum Move
{
    drawerDrop,
    moduleRemove,
    rollUndo,
    rollRedo,
    zoomStep,
    windowResize,
    flowSwitch,
    finishSwitch,
    numMoves
};

const char* const moveNames[] = { "module dropped from the drawer", "module removed from the case", "undo of a roll (keys)",
                                  "redo of a roll (keys)", "zoom step", "window resize", "flow mode switched",
                                  "finish switched" };

/** What one move does: an unmeasured preparation (it settles itself), then the change. */
struct Scenario
{
    std::function<bool (int)> prepare; // false: the benchmark cannot go on
    std::function<void (int)> change;
    /** After the change: whether it did what it should (by default taken as done). */
    std::function<bool (int)> check = [] (int) { return true; };
};

int rackedCount (DenseRackWindow& rack)
{
    return (int) rack.processor->getCabinetModuleKeys().size();
}

Scenario makeScenario (Move move, DenseRackWindow& rack, juce::Random& seeds)
{
    auto& editor = *rack.editor;

    switch (move)
    {
        case drawerDrop:
        {
            // A one-slot type from the drawer onto an empty slot; the drop is undone between
            // two iterations. The tiles take turns, so first builds of panels are among them.
            auto target = std::make_shared<juce::Point<int>>();
            auto tile = std::make_shared<talvor::ShelfTile*>();
            auto before = std::make_shared<int>();
            return { [&rack, &editor, target, tile] (int i)
                     {
                         if (i > 0)
                         {
                             pressKey (editor, 'z', juce::ModifierKeys::ctrlModifier);
                             settle (rack);
                         }
                         else if (visibleBlank (editor) == nullptr)
                         {
                             // A full case: one module makes room first.
                             for (auto* entry : shownModules (editor))
                                 if (entry->width == 1)
                                 {
                                     const auto key = entry->key;
                                     editor.processor.performEdit ([&editor, key] { editor.processor.removeModuleFromRack (key); });
                                     settle (rack);
                                     break;
                                 }
                         }
                         const auto tiles = visibleOneSlotTiles (editor);
                         auto* blank = visibleBlank (editor);
                         if (tiles.empty() || blank == nullptr)
                             return false;

                         *tile = tiles[(size_t) i % tiles.size()];
                         *target = blank->getScreenBounds().getCentre();
                         const auto start = (*tile)->getScreenBounds().getCentre();
                         sendMouse (rack, start, false);
                         sendMouse (rack, start, true);
                         settle (rack, 8);

                         // The ghost travels to the slot in a few moves, each painted.
                         for (int step = 1; step <= 6; ++step)
                         {
                             sendMouse (rack, start + (*target - start) * step / 6, true);
                             settle (rack, 8);
                         }
                         runMessageLoop (pauseMilliseconds);
                         return true;
                     },
                     [&rack, target, before] (int)
                     {
                         *before = rackedCount (rack);
                         sendMouse (rack, *target, false);
                     },
                     [&rack, before] (int) { return rackedCount (rack) == *before + 1; } };
        }

        case moduleRemove:
        {
            // "Remove from case" from a panel's menu; the removal is undone between two
            // iterations. The modules take turns.
            auto before = std::make_shared<int>();
            return { [&rack, &editor] (int i)
                     {
                         if (i > 0)
                         {
                             pressKey (editor, 'z', juce::ModifierKeys::ctrlModifier);
                             settle (rack);
                         }
                         return ! shownModules (editor).empty();
                     },
                     [&rack, &editor, before] (int i)
                     {
                         *before = rackedCount (rack);
                         const auto shown = shownModules (editor);
                         auto* entry = shown[((size_t) i * 7) % shown.size()];
                         const auto menu = buildRemoveModuleMenu (editor, entry->key, entry->title);
                         if (const auto* item = findMenuItem (menu, [] (const auto& it) { return it.itemID == 1; }))
                             item->action();
                     },
                     [&rack, before] (int) { return rackedCount (rack) == *before - 1; } };
        }

        case rollUndo:
            // A fresh roll, then its undo (ctrl+Z): back to the dense rack.
            return { [&rack, &seeds] (int)
                     {
                         rollRandomPatch (rack, seeds);
                         settle (rack);
                         return true;
                     },
                     [&editor] (int) { pressKey (editor, 'z', juce::ModifierKeys::ctrlModifier); } };

        case rollRedo:
            // A fresh roll undone, then its redo (ctrl+Y): the rolled patch again.
            return { [&rack, &editor, &seeds] (int)
                     {
                         rollRandomPatch (rack, seeds);
                         settle (rack);
                         pressKey (editor, 'z', juce::ModifierKeys::ctrlModifier);
                         settle (rack);
                         return true;
                     },
                     [&editor] (int) { pressKey (editor, 'y', juce::ModifierKeys::ctrlModifier); } };

        case zoomStep:
            // Three steps in, three out: each step a scale not shown just before.
            return { [] (int) { return true; },
                     [&editor] (int i)
                     {
                         if (i % 6 < 3)
                             editor.zoomInButton.onClick();
                         else
                             editor.zoomOutButton.onClick();
                     } };

        case windowResize:
            // 320 px narrower, then the whole screen again.
            return { [] (int) { return true; },
                     [&rack] (int i)
                     {
                         const auto screen = screenArea();
                         rack.window->setBounds (i % 2 == 0 ? screen.withTrimmedRight (320) : screen);
                     } };

        case flowSwitch:
            // Simple -> Detailed -> Off -> Simple, as chosen from the FLOW menu.
            return { [] (int) { return true; },
                     [&editor] (int i)
                     {
                         const int results[] = { talvor::flowMenu::detailed, talvor::flowMenu::off, talvor::flowMenu::simple };
                         setFlowMode (editor, results[i % 3]);
                     } };

        case finishSwitch:
            // The next finish in the THEME menu, each a new one until all were shown.
            return { [] (int) { return true; },
                     [&editor] (int)
                     {
                         const int next = (talvor::theme().currentFinish + 1) % talvor::numPanelFinishes;
                         const auto name = juce::String (talvor::panelFinishes[(size_t) next].name);
                         const auto menu = buildLookMenu (editor);
                         if (const auto* item = findMenuItem (menu, [&name] (const auto& it) { return it.text == name; }))
                             item->action();
                     } };

        case numMoves:
            break;
    }

    return {};
}
} // namespace

// Argument: the move (see moveNames).
static void BM_EditorAction (benchmark::State& state)
{
    const auto move = (Move) state.range (0);
    DenseRackWindow rack;
    if (! openRack (state, rack, 1))
        return;

    juce::Random seeds (20261215);
    auto scenario = makeScenario (move, rack, seeds);
    ChangeTimes times;
    bool ran = true;

    {
        RealTimeRenderer renderer (*rack.processor);
        runMessageLoop (1000);
        int i = 0;

        for (auto _ : state)
        {
            if (! scenario.prepare (i))
            {
                ran = false;
                break;
            }
            times.measure (rack, [&] { scenario.change (i); });
            if (! scenario.check (i))
            {
                ran = false;
                break;
            }
            runMessageLoop (pauseMilliseconds);
            ++i;
        }
    }

    if (! ran)
    {
        state.SkipWithError ("the move found nothing to act on, or did not happen");
        return;
    }

    times.report (state, rack);
    state.counters["zoom"] = rack.editor->zoom;
    state.SetLabel (moveNames[move]);
}
BENCHMARK (BM_EditorAction)
    ->DenseRange (0, numMoves - 1)
    ->Iterations (changeIterations())
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

namespace
{
/** Holds the X server's left button down for the editor's checks of the real mouse state
    (the tick lets a pressed knob go once no button is down), while the events themselves go
    through the peer: the press lands on a one-pixel window of this program's own in the
    screen's corner, which takes every pointer event for as long as the button is held. */
class ServerButtonHold
{
public:
    ServerButtonHold()
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;

        XSetWindowAttributes attributes {};
        attributes.override_redirect = True;
        attributes.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
        window = XCreateWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, CopyFromParent, InputOnly,
                                CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
        XMapRaised (display, window);
        XSync (display, False);
    }

    ~ServerButtonHold()
    {
        if (display == nullptr)
            return;
        setDown (false);
        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    void setDown (bool down)
    {
        if (display == nullptr || down == isDown)
            return;
        if (down)
            XTestFakeMotionEvent (display, DefaultScreen (display), 0, 0, CurrentTime);
        XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
        XSync (display, False);
        isDown = down;
    }

private:
    Display* display = nullptr;
    Window window = 0;
    bool isDown = false;
};

/** A knob of a shown panel that a press at its centre reaches (no cable over it), on an
    oscillator when one shows: its pitch moves the signals the flow display draws. */
talvor::RClickSlider* reachableKnob (TalvorEditor& editor)
{
    talvor::RClickSlider* found = nullptr;

    std::function<void (juce::Component&)> search = [&] (juce::Component& component)
    {
        for (auto* child : component.getChildren())
        {
            if (found != nullptr)
                return;
            if (auto* slider = dynamic_cast<talvor::RClickSlider*> (child); slider != nullptr && slider->isShowing()
                && slider->parameter != nullptr)
            {
                const auto centre = slider->getScreenBounds().getCentre();
                auto* hit = editor.getComponentAt (editor.getLocalPoint (nullptr, centre));
                if (hit == slider || (hit != nullptr && slider->isParentOf (hit)))
                    found = slider;
            }
            search (*child);
        }
    };

    for (const auto* entry : shownModules (editor))
        if (entry->typePrefix == "osc")
            search (*entry->panel);
    for (const auto* entry : shownModules (editor))
        if (found == nullptr)
            search (*entry->panel);
    return found;
}
} // namespace

// A knob turned by dragging it with the flow Detailed: per iteration one move of the mouse
// (4 px) and the frame after it; every 12 moves the knob is let go and taken again, turning
// the other way. The press and the release are reported on their own.
static void BM_EditorKnobTurn (benchmark::State& state)
{
    DenseRackWindow rack;
    if (! openRack (state, rack, talvor::flow::detailed))
        return;

    ChangeTimes moves, presses, releases;
    auto& editor = *rack.editor;

    {
        RealTimeRenderer renderer (*rack.processor);
        runMessageLoop (1000);

        auto* knob = reachableKnob (editor);
        if (knob == nullptr)
        {
            state.SkipWithError ("no knob a press reaches");
            return;
        }

        ServerButtonHold button;
        const auto centre = knob->getScreenBounds().getCentre();
        auto position = centre;
        int i = 0;

        for (auto _ : state)
        {
            const int turn = i / 12;
            if (i % 12 == 0)
            {
                position = centre;
                button.setDown (true);
                runMessageLoop (8);
                sendMouse (rack, position, false);
                settle (rack, 8);
                presses.measure (rack, [&] { sendMouse (rack, position, true); });
                runMessageLoop (8);
            }

            position.y += turn % 2 == 0 ? -4 : 4;
            moves.measure (rack, [&] { sendMouse (rack, position, true); });
            // A mouse reports about every 8 ms; the tick and the audio run in between.
            runMessageLoop (8);

            if (++i % 12 == 0)
            {
                releases.measure (rack, [&]
                {
                    button.setDown (false);
                    sendMouse (rack, position, false);
                });
                // Longer than a double click takes, so the next press is a new one.
                runMessageLoop (500);
            }
        }

        if (i % 12 != 0)
        {
            button.setDown (false);
            sendMouse (rack, position, false);
        }
        state.SetLabel (knob->parameter->getName (40).toStdString() + " turned, flow Detailed");
    }

    moves.report (state, rack);
    state.counters["press_cpu_ms"] = median (presses.total);
    state.counters["press_action_cpu_ms"] = median (presses.action);
    state.counters["press_paint_cpu_ms"] = median (presses.paint);
    state.counters["press_worst_ms"] = worst (presses.total);
    state.counters["release_cpu_ms"] = median (releases.total);
    state.counters["release_worst_ms"] = worst (releases.total);
    state.counters["zoom"] = editor.zoom;
}
BENCHMARK (BM_EditorKnobTurn)
    ->Iterations (48)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
