// A user's moves through the editor, chosen by a seeded random walk over the dense rack:
// selecting, deleting and dragging cables, dropping and removing modules, undo and redo,
// rolls, zoom steps, flow modes and finishes, with ticks of the playing or stopped rack in
// between. After every step the window, painted only where the editor asked for repaints,
// must be what a paint from scratch shows. A failure names the seed and the steps so far.
//
// MARROWIND_REPAINT_WALK_SEEDS (a list such as "1,2,9" or a range "1-40") and
// MARROWIND_REPAINT_WALK_STEPS (steps per seed) walk further than the fixed seeds do.

#include "WindowRepaintRig.h"

#include "editor/EditorMenus.h"
#include "editor/LookMenu.h"
#include "editor/RackSlots.h"
#include "editor/widgets/Jack.h"
#include "editor/widgets/RClickSlider.h"
#include "panels/PanelBase.h"

#include <cstdlib>

namespace
{
using talvor::Cable;

std::vector<int> walkSeeds()
{
    const char* text = std::getenv ("MARROWIND_REPAINT_WALK_SEEDS");
    if (text == nullptr || *text == 0)
        return { 1, 2, 3 };

    std::vector<int> seeds;
    for (const auto& part : juce::StringArray::fromTokens (text, ",", ""))
    {
        if (part.containsChar ('-'))
            for (int s = part.upToFirstOccurrenceOf ("-", false, false).getIntValue();
                 s <= part.fromFirstOccurrenceOf ("-", false, false).getIntValue(); ++s)
                seeds.push_back (s);
        else
            seeds.push_back (part.getIntValue());
    }
    return seeds;
}

int walkSteps()
{
    const char* text = std::getenv ("MARROWIND_REPAINT_WALK_STEPS");
    return text != nullptr && *text != 0 ? std::max (1, std::atoi (text)) : 200;
}

class RepaintWalk : public marrowind::test::WindowRepaintRig, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        WindowRepaintRig::SetUp();

        // On the desktop, as the program's window: a cable dropped finds the jack under it
        // on the screen. The window paints nothing itself (the rig's screen keeps its
        // pixels), and no message loop runs to paint it.
        editor->addToDesktop (0);
    }

    talvor::CableOverlay& overlay() { return editor->cableOverlay; }

    juce::Random random;

    template <typename Item>
    const Item* pick (const std::vector<Item>& items)
    {
        return items.empty() ? nullptr : &items[(size_t) random.nextInt ((int) items.size())];
    }

    /** A point along a random shown cable, in the window's coordinates. */
    std::optional<std::pair<Cable, juce::Point<int>>> pointOnSomeCable()
    {
        const auto* view = pick (overlay().views);
        if (view == nullptr)
            return std::nullopt;

        const auto& points = view->curve ((float) overlay().getHeight()).points;
        const auto p = points[(size_t) random.nextInt ((int) points.size())];
        return std::pair { view->cable(), inWindow (overlay(), p) };
    }

    juce::Point<int> inWindow (juce::Component& from, juce::Point<float> p)
    {
        return editor->getLocalPoint (&from, p).roundToInt();
    }

    /** Jacks that show in the window, of one direction or either. */
    std::vector<talvor::Jack*> shownJacks (int isOutput = -1)
    {
        std::vector<talvor::Jack*> shown;
        const auto visible = editor->getLocalBounds();
        for (auto* jack : editor->jacks)
            if (jack->isShowing() && (isOutput < 0 || jack->isOutput == isOutput)
                && visible.contains (inWindow (*jack, jack->socketCentre())))
                shown.push_back (jack);
        return shown;
    }

    static juce::String describe (const Cable& c)
    {
        return juce::String (c.sourceModule) + ":" + juce::String (c.sourcePort) + " > " + juce::String (c.destModule)
             + ":" + juce::String (c.destPort);
    }

    /** What a press at p (window coordinates) reaches, as the window finds it: the cable
        overlay over the cables, else what lies under it. Null for the parts of the window
        a walk over the rack leaves alone (buttons, menus, the toolbar). */
    juce::Component* reachedAt (juce::Point<int> p)
    {
        auto* target = editor->getComponentAt (p);

        if (target == &overlay() || dynamic_cast<talvor::Jack*> (target) != nullptr
            || dynamic_cast<talvor::RClickSlider*> (target) != nullptr
            || dynamic_cast<talvor::PanelBase*> (target) != nullptr || target == &editor->content)
            return target;

        return nullptr;
    }

    /** A press at `from`, moves through `path` with the button held, and the release at the
        path's end (window coordinates), delivered as the window delivers them: to what the
        press reaches, and to the editor, which listens to the mouse of all it holds. */
    bool gesture (juce::Point<int> from, const std::vector<juce::Point<int>>& path, int buttons)
    {
        auto* target = reachedAt (from);

        // A right click on a panel opens its menu, which a walk leaves alone.
        if (target == nullptr || (juce::ModifierKeys (buttons).isRightButtonDown() && dynamic_cast<talvor::PanelBase*> (target) != nullptr))
            return false;

        const auto event = [&] (juce::Point<int> at, int held, bool dragged)
        { return marrowind::test::makeMouseEvent (*target, target->getLocalPoint (editor.get(), at), held, dragged); };

        const auto down = event (from, buttons, false);
        target->mouseDown (down);
        editor->mouseDown (down);

        for (const auto& at : path)
            target->mouseDrag (event (at, buttons, true));

        target->mouseUp (event (path.empty() ? from : path.back(), 0, ! path.empty()));
        return true;
    }

    /** A point of the window over a random shown jack of the direction, or anywhere. */
    juce::Point<int> somewhereFor (int isOutput)
    {
        if (random.nextFloat() < 0.7f)
            if (const auto jacks = shownJacks (isOutput); ! jacks.empty())
            {
                auto* target = jacks[(size_t) random.nextInt ((int) jacks.size())];
                return inWindow (*target, target->socketCentre());
            }

        return { random.nextInt (editor->getWidth()), random.nextInt (editor->getHeight()) };
    }

    /** A user's move: how often it comes, relative to the others, and what it does; it
        tells what it did, or nothing when it cannot be made now. */
    struct Move
    {
        int weight;
        std::function<juce::String()> make;
    };

    std::vector<Move> userMoves()
    {
        const int held = juce::ModifierKeys::leftButtonModifier;

        return {
            { 16, [this, held]() -> juce::String // a click on a cable: selects, deselects, or reaches what lies under it
              {
                  const auto hit = pointOnSomeCable();
                  if (! hit || ! gesture (hit->second, {}, held))
                      return {};
                  return "a click at " + hit->second.toString() + " on cable " + describe (hit->first);
              } },
            { 6, [this, held]() -> juce::String // a click on a plug: selects, shows the end, or opens the chooser
              {
                  const auto* view = pick (overlay().views);
                  if (view == nullptr)
                      return {};
                  const auto p = inWindow (overlay(), random.nextBool() ? view->start : view->end);
                  if (! gesture (p, {}, held))
                      return {};
                  return "a click at " + p.toString() + " on a plug of " + describe (view->cable());
              } },
            { 8, [this]() -> juce::String
              {
                  const bool del = random.nextBool();
                  overlay().keyPressed (juce::KeyPress (del ? juce::KeyPress::deleteKey : juce::KeyPress::backspaceKey));
                  return del ? "Delete" : "Backspace";
              } },
            { 3, [this]() -> juce::String
              {
                  const auto hit = pointOnSomeCable();
                  if (! hit || ! gesture (hit->second, {}, juce::ModifierKeys::rightButtonModifier))
                      return {};
                  return "a right click at " + hit->second.toString();
              } },
            { 4, [this]() -> juce::String
              {
                  // Escape reaches the overlay when it has the keyboard focus, else the editor.
                  const juce::KeyPress escape (juce::KeyPress::escapeKey);
                  const bool toOverlay = random.nextBool();
                  if (toOverlay)
                      overlay().keyPressed (escape);
                  else
                      editor->keyPressed (escape);
                  return toOverlay ? "Escape on the cables" : "Escape on the window";
              } },
            { 4, [this, held]() -> juce::String // a click anywhere on the rack, or a drag there (a knob turned)
              {
                  const juce::Point<int> p (random.nextInt (editor->getWidth()), random.nextInt (editor->getHeight()));
                  std::vector<juce::Point<int>> path;
                  if (random.nextBool())
                      path = { p + juce::Point<int> (0, -10), p + juce::Point<int> (random.nextInt (41) - 20, random.nextInt (41) - 20) };
                  if (! gesture (p, path, held))
                      return {};
                  return (path.empty() ? "a click at " : "a drag at ") + p.toString();
              } },
            { 9, [this, held]() -> juce::String // a press on a jack, dragged: a new cable, or what lies over the jack
              {
                  const auto jacks = shownJacks();
                  const auto* jack = pick (jacks);
                  if (jack == nullptr)
                      return {};
                  const auto from = inWindow (**jack, (*jack)->socketCentre());
                  std::vector<juce::Point<int>> path;
                  for (int i = random.nextInt (3); i >= 0; --i)
                      path.push_back (somewhereFor ((*jack)->isOutput != 0 ? 0 : 1));
                  if (! gesture (from, path, held))
                      return {};
                  return "a drag from jack " + juce::String ((*jack)->moduleIndex) + ":" + juce::String ((*jack)->portIndex)
                       + " at " + from.toString() + " to " + path.back().toString();
              } },
            { 5, [this, held]() -> juce::String // a plug picked up and dropped elsewhere
              {
                  const auto* view = pick (overlay().views);
                  if (view == nullptr)
                      return {};
                  const bool sourceEnd = random.nextBool();
                  const auto from = inWindow (overlay(), sourceEnd ? view->start : view->end);
                  const std::vector<juce::Point<int>> path { from + juce::Point<int> (5, 5), somewhereFor (sourceEnd ? 1 : 0) };
                  // The drop rebuilds the cable views, so the cable is named before it.
                  const auto dragged = describe (view->cable());
                  if (! gesture (from, path, held))
                      return {};
                  return "a drag from " + from.toString() + " on a plug of " + dragged + " to " + path.back().toString();
              } },
            { 4, [this]() -> juce::String // a module from the drawer dropped on the rack
              {
                  if (! editor->shelfOpen || editor->shelfTiles.empty())
                      return {};
                  auto& tile = **pick (editor->shelfTiles);
                  const auto to = editor->content.localPointToGlobal (
                      juce::Point<int> (250 + random.nextInt (1800), 60 + random.nextInt (editor->baseHeight - 80)));
                  dragModule (tile.dragId, tile.title, tile.getScreenBounds().getCentre(), to);
                  return "module " + tile.dragId + " dropped at " + to.toString();
              } },
            { 3, [this]() -> juce::String // a racked module dragged out of the case
              {
                  std::vector<const talvor::ModuleEntry*> racked;
                  for (const auto& entry : editor->moduleEntries)
                      if (entry.panel != nullptr && entry.panel->isVisible() && entry.key != "out" && entry.key != "midi")
                          racked.push_back (&entry);
                  const auto* entry = pick (racked);
                  if (entry == nullptr)
                      return {};
                  dragModule ((*entry)->key, (*entry)->title, (*entry)->panel->getScreenBounds().getCentre(),
                              editor->moduleDrawer.getScreenBounds().getCentre());
                  return "module " + (*entry)->key + " dragged out";
              } },
            { 8, [this]() -> juce::String
              {
                  const int direction = random.nextInt (3) == 0 ? 1 : -1;
                  editor->stepPatchHistory (direction);
                  return direction < 0 ? "undo" : "redo";
              } },
            { 3, [this]() -> juce::String
              {
                  roll (random.nextInt64());
                  return "a roll";
              } },
            { 3, [this]() -> juce::String
              {
                  // Kept near the rig's zoom, so that the window stays small.
                  const bool in = editor->zoom < 0.45 || (editor->zoom < 0.6 && random.nextBool());
                  (in ? editor->zoomInButton : editor->zoomOutButton).onClick();
                  return in ? "zoom in" : "zoom out";
              } },
            { 4, [this]() -> juce::String
              {
                  const int mode = 1 + random.nextInt (3);
                  setFlowMode (*editor, mode);
                  return mode == talvor::flowMenu::off ? "flow off" : mode == talvor::flowMenu::simple ? "flow simple" : "flow detailed";
              } },
            { 3, [this]() -> juce::String // a panel finish or a cable colour set from the THEME menu
              {
                  const auto menu = buildLookMenu (*editor);
                  std::vector<juce::PopupMenu::Item> choices;
                  for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
                      if (it.getItem().action)
                          choices.push_back (it.getItem());
                  const auto* item = pick (choices);
                  if (item == nullptr)
                      return {};
                  item->action();
                  return "the look " + item->text;
              } },
            { 2, [this]() -> juce::String
              {
                  playing = ! playing;
                  return playing ? "the audio starts" : "the audio stops";
              } },
            { 2, [this]() -> juce::String
              {
                  const int index = random.nextInt ((int) factoryPresets().size());
                  loadFactoryPatch (index);
                  return "the factory patch " + factoryPresets()[(size_t) index].name;
              } },
            { 2, [this]() -> juce::String
              {
                  editor->hintsButton.setToggleState (! editor->hintsButton.getToggleState(), juce::dontSendNotification);
                  editor->hintsButton.onClick();
                  return editor->hintsButton.getToggleState() ? "HINTS on" : "HINTS off";
              } },
            { 1, [this]() -> juce::String
              {
                  editor->modulesButton.onClick();
                  return editor->shelfOpen ? "the module drawer opened" : "the module drawer closed";
              } },
            { 10, [this]() -> juce::String
              {
                  const int ticks = 1 + random.nextInt (4);
                  tick (ticks);
                  return juce::String (ticks) + " ticks";
              } },
        };
    }

    /** A module dragged from one screen point to another and let go, as a drawer tile or a
        panel's title strip reports it. */
    void dragModule (const juce::String& dragId, const juce::String& title, juce::Point<int> from, juce::Point<int> to)
    {
        handleModuleDrag (*editor, dragId, title, 0, from);
        handleModuleDrag (*editor, dragId, title, 1, to);
        handleModuleDrag (*editor, dragId, title, 2, to);
    }
};

TEST_P (RepaintWalk, EveryStepShowsWhatAPaintFromScratchShows)
{
    const int seed = GetParam();
    random.setSeed (seed);
    juce::StringArray taken;

    const auto moves = userMoves();
    int totalWeight = 0;
    for (const auto& m : moves)
        totalWeight += m.weight;

    for (int step = 0; step < walkSteps(); ++step)
    {
        int choice = random.nextInt (totalWeight);
        size_t chosen = 0;
        while (choice >= moves[chosen].weight)
            choice -= moves[chosen++].weight;

        const auto done = moves[chosen].make();
        if (done.isEmpty())
            continue;

        taken.add (done);

        // Ticks between moves, as often as a user's moves come between ticks.
        if (random.nextInt (3) == 0)
        {
            tick();
            taken.add ("a tick");
        }

        if (const int wrong = pixelsShownWrong ("repaint-walk-wrong seed " + juce::String (seed)); wrong != 0)
        {
            ADD_FAILURE() << wrong << " pixels shown wrong in " << wrongArea.toString() << " (" << notRepainted
                          << " not repainted) after step " << taken.size()
                          << " of seed " << seed << ":\n  "
                          << taken.joinIntoString ("\n  ");
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Seeds, RepaintWalk, ::testing::ValuesIn (walkSeeds()));
} // namespace
