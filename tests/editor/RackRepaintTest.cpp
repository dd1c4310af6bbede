// The rack is kept as images (each panel, the cable overlay, the overlay's cable layer) and
// only what changed is drawn again and repainted. What the window shows after an edit,
// painted only where the editor asked for repaints, must be what a repaint of everything
// from scratch shows, pixel for pixel: a table of edits over the dense rack, each compared
// in turn.

#include "WindowRepaintRig.h"

#include "editor/CableEditing.h"
#include "editor/cables/CableDrawing.h"
#include "editor/cables/CableGeometry.h"
#include "editor/look/TalvorLookAndFeel.h"
#include "editor/look/Theme.h"
#include "editor/render/PanelImageCache.h"
#include "editor/render/ParallelDrawing.h"
#include "editor/render/RackCompositor.h"
#include "editor/widgets/Jack.h"
#include "editor/widgets/KnobBinding.h"
#include "editor/widgets/LabeledKnob.h"
#include "editor/widgets/Led.h"
#include "editor/widgets/RClickSlider.h"
#include "modules/VectorField.h"
#include "panels/ModulePresets.h"
#include "panels/VectorFieldPanel.h"

#include <cstring>

namespace
{
using talvor::Cable;

/** The pixels of two pictures of a size that are not the same, byte for byte (all of them
    when the sizes differ). */
int pixelsNotIdentical (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return std::max (a.getWidth() * a.getHeight(), b.getWidth() * b.getHeight());

    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB() ? 1 : 0;
    return differing;
}

class RackRepaint : public marrowind::test::WindowRepaintRig
{
protected:
    /** The first knob of the first panel shown. */
    juce::Slider* firstKnob() const
    {
        for (const auto& entry : editor->moduleEntries)
            if (entry.panel != nullptr && entry.panel->isVisible())
                if (auto* knob = findSlider (*entry.panel))
                    return knob;

        return nullptr;
    }

    /** The shown knob nearest to a cable: the circle a press clears around it reaches
        that cable. */
    talvor::RClickSlider* knobNearACable() const
    {
        talvor::RClickSlider* nearest = nullptr;
        float distance = std::numeric_limits<float>::max();

        std::function<void (juce::Component&)> search = [&] (juce::Component& parent)
        {
            for (auto* child : parent.getChildren())
            {
                if (! child->isVisible())
                    continue;
                if (auto* knob = dynamic_cast<talvor::RClickSlider*> (child); knob != nullptr && knob->onPress)
                {
                    const auto centre = editor->cableOverlay.getLocalArea (knob, knob->getLocalBounds()).toFloat().getCentre();
                    const auto height = (float) editor->cableOverlay.getHeight();
                    for (const auto& view : editor->cableOverlay.views)
                    {
                        const auto along = talvor::CablePolyline::fromCurve (view.start, view.end, height).distanceTo (centre);
                        if (along < distance)
                        {
                            distance = along;
                            nearest = knob;
                        }
                    }
                }
                search (*child);
            }
        };
        search (editor->content);
        return nearest;
    }

    static juce::Slider* findSlider (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* slider = dynamic_cast<juce::Slider*> (child); slider != nullptr && slider->isVisible())
                return slider;

            if (auto* inside = findSlider (*child))
                return inside;
        }

        return nullptr;
    }

    static void turnKnob (juce::Slider& knob, double proportion)
    {
        knob.setValue (knob.proportionOfLengthToValue (proportion));
    }

    /** Puts the Vector Field's four sources where the module says they are, as the audio
        thread does, and ticks without rendering (which would move them again). Returns
        false when the rack shows no Vector Field. */
    /** Sets a parameter of a module by its suffix (".sync") to a real value, as a host would. */
    bool setModuleValue (const juce::String& moduleKey, const juce::String& suffix, float value)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor->getParameterState().getParameter (moduleKey + suffix));

        if (parameter != nullptr)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

        return parameter != nullptr;
    }

    /** Gives the first shown module with a preset button the settings of one of its built-in
        presets (or back the ones it had), then lets the editor look the names up again.
        False when no shown module has presets. */
    bool matchAModulePreset (bool back)
    {
        for (const auto& entry : editor->moduleEntries)
        {
            const auto& presets = builtInModulePresets (entry.typePrefix);

            if (entry.panel == nullptr || ! entry.panel->isVisible() || ! entry.panel->onPresetMenu || presets.empty())
                continue;

            if (! back)
            {
                valuesBefore.clear();
                for (const auto& [suffix, value] : presets.back().values)
                    if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (
                            processor->getParameterState().getParameter (entry.key + suffix)))
                        valuesBefore.emplace_back (suffix, parameter->convertFrom0to1 (parameter->getValue()));
            }

            const auto nameBefore = entry.panel->presetName;
            for (const auto& [suffix, value] : back ? valuesBefore : presets.back().values)
                setModuleValue (entry.key, suffix, value);

            marrowind::test::pumpMessages (30);
            editor->refreshPresetNames();
            return entry.panel->presetName != nameBefore;
        }

        return false;
    }

    ParameterValueList valuesBefore;

    /** The window after a repaint of the whole overlay. */
    juce::Image paintedWholeOverlay()
    {
        editor->cableOverlay.repaint();
        window->whole = true;
        paintRepaintedAreas();
        return screen.createCopy();
    }

    /** Asks the window to repaint these pixels of the overlay's kept image; false when the
        image does not land at whole pixels of the window's. */
    bool repaintOverlayPixels (const std::vector<juce::Rectangle<int>>& pixels)
    {
        auto& overlay = editor->cableOverlay;
        const auto placed = talvor::keptImageInWindow (overlay);
        if (! placed.has_value())
            return false;

        std::vector<juce::Rectangle<int>> inWindow;
        for (const auto& area : pixels)
            inWindow.push_back (area + placed->origin);

        talvor::repaintWindowPixels (overlay, *placed, inWindow);
        return true;
    }

    /** The pixels of the whole overlay painted as it is, from its layers, that are not
        those of the flow drawn all in order in the paint itself. */
    int flowPixelsNotDrawnAllInOrder()
    {
        auto& overlay = editor->cableOverlay;
        const auto fromLayer = paintedWholeOverlay();
        overlay.drawFlowAllInOrder = true;
        const auto allInOrder = paintedWholeOverlay();
        overlay.drawFlowAllInOrder = false;
        return pixelsNotIdentical (fromLayer, allInOrder);
    }

    bool showRouterSources (float level, float spread)
    {
        for (const auto& entry : editor->moduleEntries)
        {
            auto* router = dynamic_cast<talvor::VectorField*> (processor->getGraph().getModule (entry.moduleIndex));

            if (router == nullptr || entry.panel == nullptr || ! entry.panel->isVisible()
                || ! editor->getLocalArea (entry.panel.get(), talvor::VectorFieldPanel::fieldArea()).intersects (editor->getLocalBounds()))
                continue;

            // One source at each corner of the field, where its circle reaches past it.
            for (size_t i = 0; i < router->levelMeters.size(); ++i)
            {
                router->levelMeters[i] = level;
                router->positionX[i] = (i == 0 || i == 3) ? spread : -spread;
                router->positionY[i] = i < 2 ? spread : -spread;
            }

            editor->timerCallback();
            return true;
        }

        return false;
    }
};

TEST_F (RackRepaint, EachEditRepaintsWhatItChanges)
{
    auto& overlay = editor->cableOverlay;
    ASSERT_GT (overlay.views.size(), 20u);
    const Cable cable = middleView().cable();
    const talvor::Jack* source = editor->findCableEndJack (cable, true);
    ASSERT_NE (source, nullptr);
    ASSERT_NE (firstKnob(), nullptr);

    std::vector<Cable> removed;

    // The longest cable crosses most others: every one of them is drawn again around it.
    const auto longest = [&overlay]
    {
        const auto* best = &overlay.views.front();
        for (const auto& view : overlay.views)
            if (view.start.getDistanceFrom (view.end) > best->start.getDistanceFrom (best->end))
                best = &view;
        return best->cable();
    };

    // A cable from the source to the input of another cable of its kind: what a drop adds.
    Cable dropped = cable;
    for (const auto& view : overlay.views)
        if (const auto* jack = editor->findCableEndJack (view.cable(), false);
            jack != nullptr && (jack->kind == 1) == (source->kind == 1) && jack->moduleIndex != source->moduleIndex
            && processor->getGraph().validateCable ({ source->moduleIndex, source->portIndex, jack->moduleIndex, jack->portIndex, 0 }))
            dropped = { source->moduleIndex, source->portIndex, jack->moduleIndex, jack->portIndex, -1 };
    ASSERT_FALSE (dropped.sameEnds (cable));
    const auto* dropAt = editor->findCableEndJack (dropped, false);
    ASSERT_NE (dropAt, nullptr);
    const auto targetOnScreen = dropAt->localPointToGlobal (dropAt->socketCentre().roundToInt());

    struct Edit
    {
        const char* name;
        std::function<void()> apply;
    };

    const std::vector<Edit> edits {
        { "a tick of the playing rack", [&] { tick(); } },
        { "remove a cable", [&] { processor->performEdit ([&] { processor->removeCableAndNotify (cable); }); } },
        { "a tick after the removal", [&] { tick(); } },
        { "add it again", [&] { processor->performEdit ([&] { processor->addCableAndNotify (cable); }); } },
        // Each edit starts every glow afresh and the tick after brings the signals back: the
        // flow display is drawn from a layer kept from before the edit, then from the other.
        { "a tick after it is back", [&] { tick(); } },
        { "remove it once more", [&] { processor->performEdit ([&] { processor->removeCableAndNotify (cable); }); } },
        { "a tick after that", [&] { tick(); } },
        { "and add it once more", [&] { processor->performEdit ([&] { processor->addCableAndNotify (cable); }); } },
        { "recolour it before a tick", [&] { overlay.onRecolourCable (cable, (cable.colourSlot + 1) % 6); } },
        { "a tick after the two edits", [&] { tick(); } },
        // Edits before any tick: the layer shown last already shows their silence.
        { "remove it after the tick", [&] { processor->performEdit ([&] { processor->removeCableAndNotify (cable); }); } },
        { "add it back before a tick", [&] { processor->performEdit ([&] { processor->addCableAndNotify (cable); }); } },
        { "recolour it, a third edit before a tick", [&] { overlay.onRecolourCable (cable, (cable.colourSlot + 3) % 6); } },
        { "a tick after the three edits", [&] { tick(); } },
        { "recolour a cable", [&] { overlay.onRecolourCable (middleView().cable(), (cable.colourSlot + 2) % 6); } },
        { "select a cable", [&] { overlay.selectCable (middleView().cable()); } },
        { "a tick with a selection", [&] { tick(); } },
        { "deselect it", [&] { overlay.selectCable (middleView().cable()); } },
        // The selection is drawn from a kept layer of dimmed cables, which must follow the
        // edits made while it was not shown.
        { "select another cable", [&] { overlay.selectCable (overlay.views.front().cable()); } },
        { "remove a cable while another is selected", [&] { processor->performEdit ([&] { processor->removeCableAndNotify (cable); }); } },
        { "deselect after the removal", [&] { overlay.selectCable (overlay.views.front().cable()); } },
        { "put the cable back", [&] { processor->performEdit ([&] { processor->addCableAndNotify (cable); }); } },
        { "select the first cable again", [&] { overlay.selectCable (overlay.views.front().cable()); } },
        { "select the cable put back instead", [&] { overlay.clearSelection(); overlay.selectCable (overlay.views.back().cable()); } },
        { "deselect that one", [&] { overlay.selectCable (overlay.views.back().cable()); } },
        { "select the first cable once more", [&] { overlay.selectCable (overlay.views.front().cable()); } },
        { "remove most cables while one is selected", [&]
          {
              for (size_t i = 1; i < overlay.views.size(); i += 2)
                  removed.push_back (overlay.views[i].cable());
              processor->performEdit ([&] { for (const auto& c : removed) processor->removeCableAndNotify (c); });
          } },
        { "put them back while it stays selected", [&]
          { processor->performEdit ([&] { for (const auto& c : removed) processor->addCableAndNotify (c); }); } },
        { "deselect the first cable", [&] { overlay.selectCable (overlay.views.front().cable()); } },
        { "pick a cable up", [&] { editor->startCableDrag (*const_cast<talvor::Jack*> (source)); } },
        { "drag it", [&] { editor->moveCableDrag (source->localPointToGlobal (juce::Point<int> (300, 200))); } },
        { "drag it further", [&] { editor->moveCableDrag (source->localPointToGlobal (juce::Point<int> (-200, 500))); } },
        { "a tick while dragging", [&] { tick(); } },
        { "drop it on nothing", [&] { overlay.onCancelDrag(); } },
        { "pick it up again", [&] { editor->startCableDrag (*const_cast<talvor::Jack*> (source)); } },
        { "drag it over an input", [&] { editor->moveCableDrag (targetOnScreen); } },
        // The rig's editor is on no screen, where a drop finds its jack: the drop's edit, then
        // the cable in the hand put away.
        { "drop it on an input", [&]
          {
              processor->performEdit ([&] { processor->addCableAndNotify (dropped); });
              overlay.onCancelDrag();
          } },
        { "recolour the longest cable", [&] { overlay.onRecolourCable (longest(), (longest().colourSlot + 1) % 6); } },
        { "select the longest cable", [&] { overlay.selectCable (longest()); } },
        { "show its other end", [&] { overlay.showCableEnd (false); } },
        { "recolour it while it is selected", [&] { overlay.onRecolourCable (longest(), (longest().colourSlot + 1) % 6); } },
        { "remove a cable while the longest is selected", [&] { processor->performEdit ([&] { processor->removeCableAndNotify (cable); }); } },
        { "click beside the cables", [&] { overlay.clearSelection(); } },
        { "remove the longest cable", [&] { processor->performEdit ([&] { processor->removeCableAndNotify (longest()); }); } },
        // A cable edit syncs the HINTS state: the jack tags go with it.
        { "HINTS off with a cable edit", [&]
          {
              state().setProperty ("patchHints", false, nullptr);
              processor->performEdit ([&] { processor->addCableAndNotify (cable); });
          } },
        { "HINTS on with a cable edit", [&]
          {
              state().setProperty ("patchHints", true, nullptr);
              overlay.onRecolourCable (cable, (cable.colourSlot + 4) % 6);
          } },
        { "HINTS off on its button", [&] { editor->hintsButton.triggerClick(); marrowind::test::pumpMessages (30); } },
        { "HINTS on on its button", [&] { editor->hintsButton.triggerClick(); marrowind::test::pumpMessages (30); } },
        // A tick before the frame that shows the click: the tags the overlay lays must still go
        // and come back everywhere, not only where the tick repaints.
        { "HINTS off on its button, a tick before the frame", [&]
          {
              editor->hintsButton.triggerClick();
              marrowind::test::pumpMessages (30);
              tick();
          } },
        { "HINTS on on its button, a tick before the frame", [&]
          {
              editor->hintsButton.triggerClick();
              marrowind::test::pumpMessages (30);
              tick();
          } },
        { "HINTS off with an undo, a tick before the frame", [&]
          {
              state().setProperty ("patchHints", false, nullptr);
              editor->syncAnimationButton();
              tick();
          } },
        { "HINTS on with an undo, a tick before the frame", [&]
          {
              state().setProperty ("patchHints", true, nullptr);
              editor->syncAnimationButton();
              tick();
          } },
        { "flow off", [&] { state().setProperty ("flowMode", 0, nullptr); tick(); } },
        { "remove a cable with flow off", [&] { processor->performEdit ([&] { processor->removeCableAndNotify (cable); }); } },
        { "flow on again", [&] { state().setProperty ("flowMode", 1, nullptr); tick(); } },
        // A widget of a panel repainting alone, the fixed frame's widgets over the rack, and
        // the rack playing where the module drawer was.
        { "turn a knob", [&] { turnKnob (*firstKnob(), 0.8); } },
        { "turn it back", [&] { turnKnob (*firstKnob(), 0.2); } },
        // A module's settings come to match one of its presets and leave it: only the preset
        // button shows its name. A delay's SYNC shows other knobs in the same places.
        { "a module's settings match a preset", [&] { ASSERT_TRUE (matchAModulePreset (false)); } },
        { "and its own settings again", [&] { ASSERT_TRUE (matchAModulePreset (true)); } },
        { "a delay's SYNC on", [&] { ASSERT_TRUE (setModuleValue ("dlyA", ".sync", 1.0f)); marrowind::test::pumpMessages (30); } },
        { "and off", [&] { ASSERT_TRUE (setModuleValue ("dlyA", ".sync", 0.0f)); marrowind::test::pumpMessages (30); } },
        // A pressed knob clears the cables over it: the overlay is drawn through layers.
        { "press a knob under the cables", [&]
          {
              overlay.knobClearingCentre = middleView().start;
              overlay.knobClearingRadius = 40.0f;
              overlay.repaint();
          } },
        { "a tick while it is pressed", [&] { tick(); } },
        { "let it go", [&] { overlay.knobClearingRadius = 0.0f; overlay.repaint(); } },
        // Pressed by the mouse, a knob repaints its circle alone, and so does letting it go,
        // by the release or by the tick that finds no button down.
        { "press a knob near a cable", [&] { knobNearACable()->onPress (true); } },
        { "a tick that finds no button down", [&] { tick(); } },
        { "press it again", [&] { knobNearACable()->onPress (true); } },
        { "release it", [&] { knobNearACable()->onPress (false); } },
        { "hover a toolbar button", [&] { editor->flowButton.setState (juce::Button::buttonOver); } },
        { "leave it", [&] { editor->flowButton.setState (juce::Button::buttonNormal); } },
        { "close the module drawer", [&] { editor->modulesButton.onClick(); } },
        { "a tick with it closed", [&] { tick(); } },
        { "turn a knob with it closed", [&] { turnKnob (*firstKnob(), 0.7); } },
        // Chevrons leave their places tick after tick; levels rise and fall.
        { "several ticks of the playing rack", [&] { tick (7); } },
        // A Vector Field's sources at the corners of its field, their circles reaching past
        // its edges, then back at its centre.
        { "Vector Field sources at the corners", [&] { ASSERT_TRUE (showRouterSources (1.0f, 1.0f)); } },
        { "Vector Field sources back at the centre", [&] { ASSERT_TRUE (showRouterSources (0.0f, 0.0f)); } },
        { "detailed flow", [&] { state().setProperty ("flowMode", 2, nullptr); tick(); } },
        { "a tick of the detailed traces", [&] { tick(); } },
        // Traces move under the glows and chevrons of later cables, glows change their
        // level, and cables come, change and go under the moving traces.
        { "ticks of the detailed traces", [&] { tick (5); } },
        { "put a cable back while the traces move", [&] { processor->performEdit ([&] { processor->addCableAndNotify (cable); }); tick(); } },
        { "recolour it while the traces move", [&] { overlay.onRecolourCable (cable, (cable.colourSlot + 2) % 6); tick(); } },
        { "remove it while the traces move", [&] { processor->performEdit ([&] { processor->removeCableAndNotify (cable); }); tick(); } },
        { "select a cable while the traces move", [&] { overlay.selectCable (middleView().cable()); tick(); } },
        { "deselect it while the traces move", [&] { overlay.selectCable (middleView().cable()); tick(); } },
        { "meters falling towards silence", [&] { tickIntoSilence (4); } },
        { "meters silent", [&] { tickIntoSilence (60); } },
        { "simple flow over the silent rack", [&] { state().setProperty ("flowMode", 1, nullptr); tick(); } },
    };

    for (const auto& edit : edits)
    {
        edit.apply();
        EXPECT_EQ (pixelsShownWrong(), 0) << edit.name;
    }
}
TEST_F (RackRepaint, LightsBetweenDevicePixelsRepaintAllTheyChange)
{
    // At these zooms the panels sit between device pixels and their images are laid at the
    // nearest whole pixel: a light that changes must repaint the pixel beside it that its
    // image reaches. Some lights change at a time, in a few finishes.
    playing = false;
    std::vector<talvor::Led*> lights;
    for (auto& entry : editor->moduleEntries)
        if (entry.panel != nullptr && entry.panel->isVisible())
            lights.insert (lights.end(), entry.panel->getLights().begin(), entry.panel->getLights().end());
    ASSERT_FALSE (lights.empty());

    juce::Random random (3);

    for (const double zoom : { 0.5 / 1.15, 0.5 * 1.15, 0.5 / 1.15 / 1.15 })
    {
        editor->setZoom (zoom);
        tick();
        EXPECT_EQ (pixelsShownWrong(), 0) << zoom;

        for (int round = 0; round < 20; ++round)
        {
            if (round % 10 == 0)
            {
                const int finish = random.nextInt (talvor::numPanelFinishes);
                talvor::selectPanelFinish (finish == talvor::auroraFinishIndex ? 0 : finish);
                editor->lookAndFeel.applyThemeColours (&editor->content);
                editor->content.repaint();
            }

            for (int k = 0; k < 12; ++k)
                talvor::setLedLevel (*lights[(size_t) random.nextInt ((int) lights.size())], random.nextFloat());

            EXPECT_EQ (pixelsShownWrong(), 0) << "zoom " << zoom << ", round " << round;
        }
    }
}

TEST_F (RackRepaint, AWholeWindowLaidOnThreadsIsTheWindowLaidOnOne)
{
    // A large paint (here after an edit that changed the whole overlay) is laid in bands of
    // rows on a few threads: it must give, byte for byte, what laying it on one thread gives.
    auto* compositor = dynamic_cast<talvor::RackCompositor*> (editor->content.getCachedComponentImage());
    ASSERT_NE (compositor, nullptr);
    ASSERT_GE (editor->getWidth() * editor->getHeight(), 1 << 19);

    const Cable cable = middleView().cable();
    processor->performEdit ([&] { processor->removeCableAndNotify (cable); });
    marrowind::test::renderComponent (*editor); // the edit's own paint, on threads

    compositor->laysLargePaintsOnThreads = false;
    const auto onOne = marrowind::test::renderComponent (*editor);

    compositor->laysLargePaintsOnThreads = true;
    const auto onThreads = marrowind::test::renderComponent (*editor);

    EXPECT_EQ (pixelsNotIdentical (onOne, onThreads), 0);
}

TEST_F (RackRepaint, TheFrameOverTheRackIsThePaintOfEverythingTheUsualWay)
{
    // At these zooms the frame's bands end inside a device pixel of the rack: those edge
    // pixels show the rack and the cables under the band's edge, laid child by child. The
    // window must be what painting every component the usual way, without the compositor,
    // gives, byte for byte.
    for (const auto& [zoom, width, height] : { std::tuple { 0.774229, 2560, 1440 }, std::tuple { 0.613, 1500, 1000 } })
    {
        SCOPED_TRACE ("zoom " + std::to_string (zoom));
        editor->setZoom (zoom);
        editor->setSize (width, height);
        tick (2);
        marrowind::test::renderComponent (*editor);
        const auto composed = marrowind::test::renderComponent (*editor);

        editor->content.setCachedComponentImage (nullptr);
        const auto usual = marrowind::test::renderComponent (*editor);
        editor->content.keepComposedOnScreen();

        EXPECT_EQ (pixelsNotIdentical (composed, usual), 0);
    }
}

TEST_F (RackRepaint, WholePatchChangesRepaintWhatTheyChange)
{
    // Panels that stay in the rack keep their images through a layout; those that leave,
    // come back or change their look are drawn again.
    const auto layout = processor->getCabinetLayout();
    ASSERT_FALSE (layout.empty());
    const auto [movedKey, movedSlot] = layout.back();

    auto rollWithSeed = [&] (juce::int64 seed, bool newLook)
    {
        state().setProperty ("randTheme", newLook, nullptr);
        state().setProperty ("randCableWay", newLook, nullptr);
        roll (seed);
    };

    struct Edit
    {
        const char* name;
        std::function<void()> apply;
    };

    const std::vector<Edit> edits {
        { "take a module out of the case", [&] { processor->performEdit ([&] { processor->removeModuleFromRack (movedKey); }); } },
        { "put it back", [&] { processor->performEdit ([&] { processor->placeModuleInCabinet (movedKey, movedSlot); }); } },
        { "a roll that keeps the look", [&] { rollWithSeed (77, false); } },
        { "a tick after it", [&] { tick(); } },
        { "a roll with a new look", [&] { rollWithSeed (78, true); } },
        { "another roll", [&] { rollWithSeed (79, true); } },
        { "a factory load", [&] { ASSERT_TRUE (loadFactoryPatch (7)); } },
        { "a tick after the load", [&] { tick(); } },
        { "undo the load", [&] { editor->stepPatchHistory (-1); } },
        { "undo the roll", [&] { editor->stepPatchHistory (-1); } },
    };

    const auto strokedAheadBefore = editor->cableOverlay.cableOutlinesStrokedAhead();

    for (const auto& edit : edits)
    {
        edit.apply();
        EXPECT_EQ (pixelsShownWrong(), 0) << edit.name;
    }

    // A new rack's cables are stroked on the helpers while the rebuild goes on.
    if (talvor::drawing_helpers::helperCount() > 0)
        EXPECT_GT (editor->cableOverlay.cableOutlinesStrokedAhead(), strokedAheadBefore);
}
TEST_F (RackRepaint, WhereTheFrameCoversTheRackItAloneIsPainted)
{
    // The toolbar band and the drawer's band hide the rack, the cables and the lower frame
    // under them: the compositor paints the frame alone there. It must show what painting
    // everything under it shows, at zooms that put the bands' edges inside pixels.
    auto& frame = editor->toolbarChrome;

    for (const double zoom : { 0.5, 0.576, 0.774229 })
    {
        editor->setZoom (zoom);
        tick();
        const auto composed = fromScratch();

        editor->content.setCachedComponentImage (nullptr);
        const auto painted = fromScratch();
        editor->content.keepComposedOnScreen();

        int compared = 0, wrong = 0;
        for (const auto& band : frame.coveredArea())
        {
            const auto area = editor->getLocalArea (&frame, band.toFloat()).toNearestInt().reduced (1)
                                  .getIntersection (composed.getBounds());
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x, ++compared)
                    wrong += composed.getPixelAt (x, y) != painted.getPixelAt (x, y) ? 1 : 0;
        }

        EXPECT_GT (compared, 10000) << zoom;
        EXPECT_EQ (wrong, 0) << "zoom " << zoom;
    }
}

TEST_F (RackRepaint, PanelsDrawnOnOtherThreadsAreThePixelsDrawnHere)
{
    // After a roll or a new finish every panel is drawn anew whole, several at once on other
    // threads. Each must come out byte for byte as drawn on the message thread alone:
    // pieces drawn cold or laid from the kept ones, in several finishes, with tags on the
    // jacks, at zooms that land pieces at fractions of a pixel. On the animated finish each
    // thread also finds the parts that read the drifting colours, drawing with them set
    // apart while the others draw in the colours of now.
    struct ThreadsRestored
    {
        ~ThreadsRestored() { talvor::setPanelThreads (talvor::PanelThreads::whenWorthIt); }
    } threadsRestored;

    const auto drawn = [&] (talvor::PanelThreads when, bool cold)
    {
        talvor::setPanelThreads (when);
        if (cold)
            talvor::forgetKeptPieces();
        return fromScratch();
    };

    struct Case
    {
        double zoom;
        int finish;
        bool hints;
    };

    for (const auto& c : std::vector<Case> { { 0.5, 0, false }, { 0.774229, 3, true }, { 1.0, 11, true },
                                             { 0.774229, talvor::auroraFinishIndex, true } })
    {
        processor->performEdit ([&]
        {
            talvor::selectPanelFinish (c.finish);
            editor->lookAndFeel.applyThemeColours (editor.get());
            state().setProperty ("theme", c.finish, nullptr);
        });
        state().setProperty ("patchHints", c.hints, nullptr);
        editor->setZoom (c.zoom);
        tick();
        ASSERT_EQ (talvor::finishColoursAnimate(), c.finish == talvor::auroraFinishIndex);

        // The paint after a rebuild draws the flow over the cables all in order, which may
        // round a pixel where an area's edge cuts a glow apart from the paints after it,
        // drawn from the flow layer: both pictures compared here draw it from the layer.
        fromScratch();

        for (const bool cold : { true, false })
        {
            SCOPED_TRACE ("zoom " + std::to_string (c.zoom) + ", finish " + std::to_string (c.finish)
                          + (cold ? ", cold" : ", kept"));
            const auto here = drawn (talvor::PanelThreads::never, cold);
            const auto threadedBefore = talvor::imagesDrawnOnThreads();
            const auto elsewhere = drawn (talvor::PanelThreads::always, cold);
            EXPECT_GE (talvor::imagesDrawnOnThreads() - threadedBefore, (size_t) 10);

            ASSERT_EQ (here.getBounds(), elsewhere.getBounds());
            const juce::Image::BitmapData a (here, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData b (elsewhere, juce::Image::BitmapData::readOnly);
            int differingRows = 0;
            for (int y = 0; y < here.getHeight(); ++y)
                differingRows += std::memcmp (a.getLinePointer (y), b.getLinePointer (y),
                                              (size_t) here.getWidth() * (size_t) a.pixelStride) != 0 ? 1 : 0;

            EXPECT_EQ (differingRows, 0);
            if (differingRows > 0)
                marrowind::test::saveSnapshot (elsewhere, "panels-drawn-on-threads");
        }
    }
}

TEST_F (RackRepaint, HeldKnobMarksFollowTheAnimationSwitchAndUndo)
{
    // A held knob is marked while the animation runs; its mark is part of its panel's image.
    auto* slider = firstKnob();
    ASSERT_NE (slider, nullptr);
    auto* knob = dynamic_cast<talvor::LabeledKnob*> (slider->getParentComponent());
    ASSERT_NE (knob, nullptr);

    auto switchAnimation = [&] (bool on)
    {
        editor->animateButton.setToggleState (on, juce::dontSendNotification);
        editor->animateButton.onClick();
    };

    struct Edit
    {
        const char* name;
        std::function<void()> apply;
    };

    const std::vector<Edit> edits {
        { "hold a knob", [&] { talvor::KnobBinding::toggleHold (knob->parameterId, *knob); } },
        { "switch the animation on", [&] { switchAnimation (true); } },
        { "release the knob", [&] { talvor::KnobBinding::toggleHold (knob->parameterId, *knob); } },
        { "undo the release", [&] { editor->stepPatchHistory (-1); } },
        { "redo it", [&] { editor->stepPatchHistory (1); } },
        { "undo it again", [&] { editor->stepPatchHistory (-1); } },
        { "switch the animation off", [&] { switchAnimation (false); } },
        { "undo the switch", [&] { editor->stepPatchHistory (-1); } },
    };

    for (const auto& edit : edits)
    {
        edit.apply();
        EXPECT_EQ (pixelsShownWrong(), 0) << edit.name;
    }
}
} // namespace

TEST_F (RackRepaint, AuroraStepsRepaintWhatTheyChange)
{
    // The animated finish draws again only the parts of the panels that read a colour that
    // moved, from pieces kept apart from the colours: steps in a row, a knob turned between
    // them and the way back to a fixed finish all show what a repaint from scratch shows.
    auto chooseFinish = [&] (int finish)
    {
        processor->performEdit ([&]
        {
            talvor::selectPanelFinish (finish);
            editor->lookAndFeel.applyThemeColours (editor.get());
            state().setProperty ("theme", finish, nullptr);
        });
        rebuildCables (*editor);
        editor->content.repaint();
    };

    // The phase is kept program-wide: from where the drift is fastest, and back after.
    struct PhaseKept
    {
        float phase = talvor::auroraPhase();
        ~PhaseKept() { talvor::auroraPhase() = phase; }
    } phaseKept;
    talvor::auroraPhase() = 0.0f;
    const auto wholeWindow = (double) editor->getWidth() * (double) editor->getHeight();
    auto shareRepainted = [&]
    {
        double pixels = 0.0;
        for (const auto& area : window->areas)
            pixels += (double) area.getWidth() * (double) area.getHeight();
        return window->whole ? 1.0 : pixels / wholeWindow;
    };

    struct Edit
    {
        const char* name;
        std::function<void()> apply;
    };

    const std::vector<Edit> edits {
        { "choose the animated finish", [&] { chooseFinish (talvor::auroraFinishIndex); } },
        { "its first ticks", [&] { tick (2); } },
        { "a step", [&] { tick (3); } },
        { "another step", [&] { tick (3); } },
        { "a knob turned between steps", [&] { turnKnob (*firstKnob(), 0.83); } },
        { "steps after it", [&] { tick (4); } },
        { "the knob turned back during a step", [&] { turnKnob (*firstKnob(), 0.2); tick (3); } },
        { "back to a fixed finish", [&] { chooseFinish (4); tick(); } },
        { "the animated finish again", [&] { chooseFinish (talvor::auroraFinishIndex); tick (3); } },
    };

    for (const auto& edit : edits)
    {
        edit.apply();
        EXPECT_EQ (pixelsShownWrong(), 0) << edit.name;
    }

    // The parts of one panel are found a step, at its paint; once all are known, a step
    // repaints them, not the rack.
    for (int i = 0; i < 60; ++i)
    {
        tick();
        paintRepaintedAreas();
    }

    const auto before = talvor::auroraColours();
    tick (6);
    EXPECT_TRUE (talvor::coloursMovedBy (before, talvor::auroraColours(), 3));
    EXPECT_LT (shareRepainted(), 0.5);
    EXPECT_EQ (pixelsShownWrong(), 0) << "six more ticks";

    // Parts mixed from the colours' weights follow them far from the colours they were
    // found in: more than a third of the drift's cycle, each step painted.
    for (int i = 0; i < 300; ++i)
    {
        tick();
        paintRepaintedAreas();
    }

    EXPECT_EQ (pixelsShownWrong(), 0) << "three hundred ticks later";

    // On through the part of the cycle where the cap grows light enough for the knobs'
    // pointers to turn dark, and back: the parts were found with white pointers.
    int darkPointerTicks = 0;
    for (int i = 0; i < 280; ++i)
    {
        tick();
        paintRepaintedAreas();

        if (talvor::darkPointerOn (talvor::theme().knobCap) && darkPointerTicks++ % 4 == 0)
            EXPECT_EQ (pixelsShownWrong(), 0) << "dark pointers, tick " << i;
    }

    EXPECT_GT (darkPointerTicks, 0);
    EXPECT_EQ (pixelsShownWrong(), 0) << "white pointers again";

    // Lights read none of the colours: found as the modules lit them, then dark, half lit
    // and fully lit in turn between steps, they stop the parts they cover from mixing but
    // add nothing to what a step draws. The steps still show what a repaint from scratch
    // shows.
    std::vector<talvor::Led*> lights;
    for (auto& entry : editor->moduleEntries)
        if (entry.panel != nullptr)
            lights.insert (lights.end(), entry.panel->getLights().begin(), entry.panel->getLights().end());
    ASSERT_FALSE (lights.empty());

    for (int i = 0; i < 60; ++i)
    {
        tick();
        paintRepaintedAreas();
    }

    for (int i = 0; i < 150; ++i)
    {
        tick();
        for (auto* light : lights)
            talvor::setLedLevel (*light, 0.5f * (float) (i % 3));
        paintRepaintedAreas();
    }

    EXPECT_EQ (pixelsShownWrong(), 0) << "lights changed between steps";
}

TEST_F (RackRepaint, ACableThatDipsFarBetweenItsSampledPointsIsRepaintedWhole)
{
    // A long, steep cable dips below its lower end and turns back up sharply, between two of
    // the points its curve is sampled at: the boxes around its chords miss the turn. The
    // cable of the dense rack that dips furthest past them is added, shown, recoloured,
    // dimmed, selected and removed, and must be repainted whole each time.
    auto& overlay = editor->cableOverlay;
    const float height = (float) overlay.getHeight();
    const auto centreOf = [&overlay] (const talvor::Jack& jack) { return overlay.getLocalPoint (&jack, jack.socketCentre()); };

    const auto pastTheChords = [height] (juce::Point<float> a, juce::Point<float> b)
    {
        const auto points = talvor::CablePolyline::fromCurve (a, b, height).points;
        const auto pieces = talvor::piecesAlong (points, 0.0f);
        const auto path = talvor::cablePath (a, b, height);
        float furthest = 0.0f;

        for (juce::PathFlatteningIterator it (path, {}, 0.1f); it.next();)
        {
            const juce::Point<float> p { it.x2, it.y2 };
            float nearest = std::numeric_limits<float>::max();
            for (const auto& piece : pieces)
                nearest = std::min (nearest, piece.getConstrainedPoint (p).getDistanceFrom (p));
            furthest = std::max (furthest, nearest);
        }

        return furthest;
    };

    Cable dipping { 0, 0, 0, 0, -1 };
    float furthest = 0.0f;
    for (const auto* out : editor->jacks)
        for (const auto* in : editor->jacks)
            if (out->isOutput == 1 && in->isOutput == 0 && out->moduleIndex != in->moduleIndex)
                if (const Cable c { out->moduleIndex, out->portIndex, in->moduleIndex, in->portIndex, -1 };
                    processor->getGraph().validateCable (c))
                    if (const float d = pastTheChords (centreOf (*out), centreOf (*in)); d > furthest)
                        furthest = d, dipping = c;

    ASSERT_GT (furthest, 12.0f) << "the dense rack has no cable that dips far past its chords";

    processor->performEdit ([&] { processor->addCableAndNotify (dipping); });
    EXPECT_EQ (pixelsShownWrong(), 0) << "added";
    tick();
    EXPECT_EQ (pixelsShownWrong(), 0) << "a tick";
    overlay.onRecolourCable (dipping, (dipping.colourSlot + 3) % 6);
    EXPECT_EQ (pixelsShownWrong(), 0) << "recoloured";
    overlay.selectCable (overlay.views.front().cable());
    EXPECT_EQ (pixelsShownWrong(), 0) << "another selected";
    overlay.selectCable (overlay.views.front().cable());
    EXPECT_EQ (pixelsShownWrong(), 0) << "deselected";
    overlay.selectCable (dipping);
    EXPECT_EQ (pixelsShownWrong(), 0) << "it selected";
    overlay.selectCable (dipping);
    EXPECT_EQ (pixelsShownWrong(), 0) << "it deselected";
    processor->performEdit ([&] { processor->removeCableAndNotify (dipping); });
    EXPECT_EQ (pixelsShownWrong(), 0) << "removed";
}

// The detailed flow is drawn from its layer (the cables with every fixed part over them)
// except in cells where something moving lies under a later cable's fixed part, which are
// drawn in full order. Missing one such cell puts a trace over a glow it lies under: a
// difference within the rounding the other checks allow, so here the window is compared
// to the byte with one whose every cell is drawn in full order.
TEST_F (RackRepaint, DetailedFlowFromItsLayerIsTheFlowDrawnAllInOrder)
{
    state().setProperty ("flowMode", 2, nullptr);

    for (const double zoom : { 0.5, 0.774, 1.0 })
    {
        editor->setZoom (zoom);

        for (int round = 0; round < 3; ++round)
        {
            SCOPED_TRACE ("zoom " + std::to_string (zoom) + ", round " + std::to_string (round));
            tick (2);
            EXPECT_EQ (flowPixelsNotDrawnAllInOrder(), 0);
        }
    }
}

// A tick leaves the flow layer to be brought up to date on a helper thread (made to here on
// any machine; with no helper the layer is drawn as the paint finishes it). Whatever comes
// between that tick and the paint, an edit, a zoom, a selection or another tick, the paint
// must show the flow as drawn all in order in the paint itself, in each flow mode.
// An edit rebuilds every cable view and starts their signals afresh: the glows fall silent
// and come back over the next ticks. Its paint draws the flow all in order over the cables
// and leaves the flow layers as they stood for those ticks. A roll that moves the cables, or
// a zoom, brings a layer up to date instead: what it kept is gone.
TEST_F (RackRepaint, AnEditsPaintLeavesTheFlowLayersForTheGlowsToComeBack)
{
    auto& overlay = editor->cableOverlay;
    ASSERT_GT (overlay.views.size(), 20u);
    const Cable cable = middleView().cable();

    for (const int flowMode : { 1, 2 })
    {
        state().setProperty ("flowMode", flowMode, nullptr);
        tick (3);
        paintedWholeOverlay();

        // The paint right after the edit, or after a tick that comes first: the signals it
        // takes change what the paint of the whole overlay shows.
        for (const int edit : { 0, 1, 2, 3 })
        {
            const bool putBack = edit % 2 == 1, tickFirst = edit >= 2;
            SCOPED_TRACE (juce::String ("flow ") + juce::String (flowMode) + (putBack ? ", put back" : ", removed")
                          + (tickFirst ? ", a tick before the paint" : ""));
            const auto before = overlay.paintsLeavingFlowLayers();
            processor->performEdit ([&]
            {
                if (putBack)
                    processor->addCableAndNotify (cable);
                else
                    processor->removeCableAndNotify (cable);
            });
            if (tickFirst)
                tick();
            EXPECT_EQ (pixelsShownWrong(), 0);
            EXPECT_EQ (overlay.paintsLeavingFlowLayers(), before + 1);

            for (int i = 0; i < 3; ++i)
            {
                tick();
                EXPECT_EQ (pixelsShownWrong(), 0) << "tick " << i;
            }
        }
    }

    const auto before = overlay.paintsLeavingFlowLayers();
    roll (91);
    EXPECT_EQ (pixelsShownWrong(), 0) << "roll";
    editor->setZoom (0.774);
    EXPECT_EQ (pixelsShownWrong(), 0) << "zoom";
    tick();
    EXPECT_EQ (pixelsShownWrong(), 0) << "tick after the zoom";
    EXPECT_EQ (overlay.paintsLeavingFlowLayers(), before);
}

TEST_F (RackRepaint, TheFlowLayerDrawnAheadOfAPaintIsTheFlowDrawnAllInOrder)
{
    auto& overlay = editor->cableOverlay;
    overlay.drawsFlowLayerAhead = true;
    ASSERT_GT (overlay.views.size(), 20u);
    const Cable cable = middleView().cable();

    struct Between
    {
        const char* name;
        std::function<void()> apply;
    };

    const std::vector<Between> steps {
        { "nothing", [] {} },
        { "another tick", [&] { tick(); } },
        { "a cable removed", [&] { processor->performEdit ([&] { processor->removeCableAndNotify (cable); }); } },
        { "the cable put back", [&] { processor->performEdit ([&] { processor->addCableAndNotify (cable); }); } },
        { "a zoom", [&] { editor->setZoom (0.774); } },
        { "a cable selected", [&] { overlay.selectCable (cable); } },
        { "the selection cleared", [&] { overlay.clearSelection(); } },
        { "the zoom back", [&] { editor->setZoom (0.5); } },
    };

    for (const int flowMode : { 1, 2 })
    {
        state().setProperty ("flowMode", flowMode, nullptr);
        tick (2);
        paintedWholeOverlay();
        int drawnAhead = 0;

        for (const auto& step : steps)
        {
            SCOPED_TRACE (juce::String ("flow ") + juce::String (flowMode) + ", between them: " + step.name);
            tick();
            drawnAhead += overlay.flowLayerBeingDrawnAhead() ? 1 : 0;
            step.apply();
            EXPECT_EQ (flowPixelsNotDrawnAllInOrder(), 0);
            EXPECT_FALSE (overlay.flowLayerBeingDrawnAhead());
        }

        // A tick draws ahead only when glows change (the edits make them fall silent and
        // come back) or traces move (every tick of the detailed mode, with none selected).
        EXPECT_GE (drawnAhead, flowMode == 2 ? 6 : 2) << "flow " << flowMode;
    }

    // The window shows what a paint from scratch shows after a last tick left unpainted.
    tick();
    EXPECT_EQ (pixelsShownWrong(), 0);
}

// After an edit the glows come back on the next tick along most cables: a large part of the
// flow layer to draw again. The helpers draw it, and the tick's areas over it, ahead of the
// paint, sharing the work out in bands (here from a smaller part than on a large screen).
// The paint then takes what they drew: byte for byte what it draws itself from that layer,
// and the window shows what a paint from scratch shows.
TEST_F (RackRepaint, TheGlowsComingBackAfterAnEditAreDrawnAheadAsAPaintDrawsThem)
{
    auto& overlay = editor->cableOverlay;
    overlay.drawsFlowLayerAhead = true;
    overlay.flowAheadSharedPixels = 1 << 16;
    editor->setZoom (1.0);
    auto* kept = dynamic_cast<talvor::PanelImageCache*> (overlay.getCachedComponentImage());
    ASSERT_NE (kept, nullptr);
    const Cable cable = middleView().cable();

    for (const int flowMode : { 1, 2 })
    {
        state().setProperty ("flowMode", flowMode, nullptr);
        tick (3);
        paintedWholeOverlay();

        for (const bool putBack : { false, true })
        {
            SCOPED_TRACE (juce::String ("flow ") + juce::String (flowMode) + (putBack ? ", put back" : ", removed"));
            processor->performEdit ([&]
            {
                if (putBack)
                    processor->addCableAndNotify (cable);
                else
                    processor->removeCableAndNotify (cable);
            });
            paintRepaintedAreas();

            // The tick that brings the glows back: the helpers draw its areas as it ends.
            tick();
            overlay.finishFlowLayerAhead();
            const auto areas = kept->stalePixelsToDrawNext (kept->scale());
            ASSERT_TRUE (areas.has_value());
            const auto used = overlay.paintsOfFlowDrawnAhead();
            paintRepaintedAreas();
            ASSERT_EQ (overlay.paintsOfFlowDrawnAhead(), used + 1);
            const auto drawnAhead = areas->image.createCopy();

            // The same areas, drawn again by the paint itself from the layer the helpers drew.
            ASSERT_TRUE (repaintOverlayPixels (areas->pixels));
            paintRepaintedAreas();
            EXPECT_EQ (pixelsNotIdentical (drawnAhead, areas->image), 0);

            // The window shows what a paint from scratch shows.
            EXPECT_EQ (pixelsShownWrong(), 0);
        }
    }
}

// Between a tick and its paint a helper draws the flow into the overlay's stale areas; the
// paint that finds them as they were then takes them as drawn. What it then shows must be,
// byte for byte, what it shows when it draws the same areas itself.
TEST_F (RackRepaint, TheFlowDrawnAheadIntoTheStaleAreasIsWhatThePaintWouldDraw)
{
    auto& overlay = editor->cableOverlay;
    overlay.drawsFlowLayerAhead = true;
    auto* kept = dynamic_cast<talvor::PanelImageCache*> (overlay.getCachedComponentImage());
    ASSERT_NE (kept, nullptr);

    for (const int flowMode : { 1, 2 })
    {
        state().setProperty ("flowMode", flowMode, nullptr);
        tick (2);
        paintRepaintedAreas();

        for (int round = 0; round < 3; ++round)
        {
            SCOPED_TRACE ("flow " + std::to_string (flowMode) + ", round " + std::to_string (round));
            tick();
            overlay.finishFlowLayerAhead();
            const auto areas = kept->stalePixelsToDrawNext (kept->scale());
            ASSERT_TRUE (areas.has_value());
            ASSERT_FALSE (areas->pixels.empty());

            // The paint draws the tick's areas itself...
            overlay.forgetFlowDrawnAhead();
            auto used = overlay.paintsOfFlowDrawnAhead();
            paintRepaintedAreas();
            EXPECT_EQ (overlay.paintsOfFlowDrawnAhead(), used);
            const auto drawnByThePaint = areas->image.createCopy();

            // ...then the same areas, with nothing changed, are drawn ahead and taken.
            ASSERT_TRUE (repaintOverlayPixels (areas->pixels));
            overlay.drawFlowLayerAhead();
            EXPECT_TRUE (overlay.flowLayerBeingDrawnAhead());
            paintRepaintedAreas();
            EXPECT_EQ (overlay.paintsOfFlowDrawnAhead(), used + 1);
            EXPECT_EQ (pixelsNotIdentical (drawnByThePaint, areas->image), 0);
        }

        tick();
        EXPECT_EQ (pixelsShownWrong(), 0);
    }
}

// A rebuild of the views, or the overlay's end, makes what a helper draws into the stale
// areas after a tick useless: it stops drawing them, but still brings the flow layer up to
// date whole. The paint that follows draws the areas itself, and both the window and the
// layer must be what they are without a helper. (On a machine without helpers the task runs
// when it is taken back, already abandoned: nothing of the areas is drawn ahead.)
TEST_F (RackRepaint, AFlowDrawnAheadAndAbandonedLeavesTheAreasToThePaint)
{
    auto& overlay = editor->cableOverlay;
    overlay.drawsFlowLayerAhead = true;
    const Cable cable = middleView().cable();

    const std::vector<std::pair<const char*, std::function<void()>>> abandoning {
        { "abandoned", [&] { overlay.abandonFlowDrawnAhead(); } },
        { "a cable removed", [&] { processor->performEdit ([&] { processor->removeCableAndNotify (cable); }); } },
        { "the cable put back", [&] { processor->performEdit ([&] { processor->addCableAndNotify (cable); }); } },
    };

    for (const int flowMode : { 1, 2 })
    {
        state().setProperty ("flowMode", flowMode, nullptr);
        tick (2);
        paintRepaintedAreas();

        for (int round = 0; round < 3; ++round)
            for (const auto& [name, abandon] : abandoning)
            {
                SCOPED_TRACE (juce::String ("flow ") + juce::String (flowMode) + ", round " + juce::String (round) + ": " + name);
                tick();
                const bool handed = overlay.flowLayerBeingDrawnAhead();
                const auto used = overlay.paintsOfFlowDrawnAhead();
                abandon();
                EXPECT_FALSE (overlay.flowLayerBeingDrawnAhead());
                EXPECT_EQ (pixelsShownWrong(), 0);
                EXPECT_EQ (overlay.paintsOfFlowDrawnAhead(), used);
                EXPECT_EQ (flowPixelsNotDrawnAllInOrder(), 0);

                // Detailed traces move on every tick: each of these ticks hands the flow over.
                if (flowMode == 2)
                    EXPECT_TRUE (handed);
            }
    }
}

// Tags, rings and the flow layer keep pieces at the zoom they were drawn at; a new zoom,
// a selection that dims them and ticks in between must show them as drawn from scratch,
// in each flow mode. The window is that of a small screen: at zoom 1.0 the rack is wider
// and cables run over the frame's right band, beside the scroll bar.
TEST_F (RackRepaint, ZoomsAndSelectionsInEachFlowModeRepaintWhatTheyChange)
{
    ASSERT_FALSE (editor->cableOverlay.views.empty());
    const auto cable = editor->cableOverlay.views.front().cable();

    for (const int flowMode : { 2, 1, 0 })
    {
        state().setProperty ("flowMode", flowMode, nullptr);
        tick (2);
        EXPECT_EQ (pixelsShownWrong(), 0) << "flow " << flowMode;

        for (const double zoom : { 0.576, 1.0, 0.5 })
        {
            SCOPED_TRACE ("flow " + std::to_string (flowMode) + ", zoom " + std::to_string (zoom));
            editor->setZoom (zoom);
            editor->setSize (juce::jmin (editor->getWidth(), 1272), juce::jmin (editor->getHeight(), 990));
            EXPECT_EQ (pixelsShownWrong(), 0) << "zoom";

            tick (2);
            EXPECT_EQ (pixelsShownWrong(), 0) << "ticks";

            editor->cableOverlay.selectCable (cable);
            tick();
            EXPECT_EQ (pixelsShownWrong(), 0) << "a selection";

            editor->cableOverlay.selectCable (cable);
            tick();
            EXPECT_EQ (pixelsShownWrong(), 0) << "no selection";
        }
    }
}

// In a window narrower and lower than the rack, the rack scrolls behind its two scroll bars
// by the wheel, a dragged thumb, keys and a jump to a jack. After each scroll every pixel of
// the window, the bars and the corner between them included, must be what a paint from
// scratch shows; the bars' thumbs move, so a thumb left where it was shows as wrong.
TEST_F (RackRepaint, ScrollingANarrowWindowRepaintsTheRackAndItsScrollBars)
{
    editor->setZoom (1.0);
    editor->setSize (1100, 800);
    tick();
    EXPECT_EQ (pixelsShownWrong(), 0) << "narrowed";

    auto& view = editor->rackViewport;
    auto& across = view.getHorizontalScrollBar();
    auto& down = view.getVerticalScrollBar();
    ASSERT_TRUE (across.isVisible() && down.isVisible());

    // Scroll bars move the view when their change is delivered, as the message loop does.
    const auto delivered = [&]
    {
        across.handleUpdateNowIfNeeded();
        down.handleUpdateNowIfNeeded();
    };

    const auto wheel = [&] (float deltaX, float deltaY, int modifiers)
    {
        juce::MouseWheelDetails details {};
        details.deltaX = deltaX;
        details.deltaY = deltaY;
        view.mouseWheelMove (marrowind::test::makeMouseEvent (view, view.getLocalBounds().getCentre(), modifiers), details);
        delivered();
    };

    // The thumb pressed at its middle and dragged along its bar by some pixels.
    const auto dragThumb = [&] (juce::ScrollBar& bar, int pixels)
    {
        const bool vertical = bar.isVertical();
        const int length = vertical ? bar.getHeight() : bar.getWidth();
        const auto range = bar.getCurrentRange();
        const int middle = juce::roundToInt (range.getStart() + range.getLength() / 2) * length
                         / juce::roundToInt (bar.getMaximumRangeLimit());
        const auto at = [&] (int along) { return vertical ? juce::Point<int> (6, along) : juce::Point<int> (along, 6); };
        const int held = juce::ModifierKeys::leftButtonModifier;

        bar.mouseDown (marrowind::test::makeMouseEvent (bar, at (middle), held));
        for (int step = 1; step <= 4; ++step)
            bar.mouseDrag (marrowind::test::makeMouseEvent (bar, at (middle + pixels * step / 4), held, true));
        bar.mouseUp (marrowind::test::makeMouseEvent (bar, at (middle + pixels), 0, true));
        delivered();
    };

    const auto key = [&] (int code)
    {
        view.keyPressed (juce::KeyPress (code));
        delivered();
    };

    const auto topLeftJack = [&]
    {
        talvor::Jack* found = nullptr;
        int best = std::numeric_limits<int>::max();
        for (auto* jack : editor->jacks)
            if (const auto at = editor->rackContent.getLocalPoint (jack, juce::Point<int>());
                ! editor->rackChrome.isParentOf (jack) && at.x + at.y < best)
                found = jack, best = at.x + at.y;
        return found;
    };
    ASSERT_NE (topLeftJack(), nullptr);

    struct Scroll
    {
        const char* name;
        std::function<void()> apply;
        bool moves = true;
    };

    const std::vector<Scroll> scrolls {
        { "the wheel down", [&] { wheel (0.0f, -0.6f, 0); } },
        { "the wheel across with shift", [&] { wheel (0.0f, -0.6f, juce::ModifierKeys::shiftModifier); } },
        { "the wheel both ways", [&] { wheel (0.3f, 0.3f, 0); } },
        { "a tick while scrolled", [&] { tick(); }, false },
        { "the across thumb dragged", [&] { dragThumb (across, 240); } },
        { "the down thumb dragged", [&] { dragThumb (down, 150); } },
        { "a cable removed while scrolled", [&]
          { processor->performEdit ([&] { processor->removeCableAndNotify (middleView().cable()); }); }, false },
        { "page down", [&] { key (juce::KeyPress::pageDownKey); } },
        { "arrow right", [&] { key (juce::KeyPress::rightKey); } },
        { "home", [&] { key (juce::KeyPress::homeKey); } },
        { "a jump to the rack's top left jack", [&] { editor->revealJack (*topLeftJack()); } },
        { "to the middle of the rack", [&] { view.setViewPosition (500, 400); } },
        { "a smaller zoom, thumbs longer", [&] { editor->setZoom (0.774); }, false },
        { "and a tick", [&] { tick(); }, false },
    };

    // Where the bars show, in the window.
    const auto barPixels = [&] (const juce::Image& image)
    {
        std::vector<juce::uint32> pixels;
        for (auto* bar : { &across, &down })
        {
            const auto area = editor->getLocalArea (bar, bar->getLocalBounds());
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    pixels.push_back (image.getPixelAt (x, y).getARGB());
        }
        return pixels;
    };

    for (const auto& scroll : scrolls)
    {
        const auto positionBefore = view.getViewPosition();
        const auto barsBefore = barPixels (screen);
        scroll.apply();
        EXPECT_EQ (pixelsShownWrong(), 0) << scroll.name;

        // The screen now shows the paint from scratch.
        if (scroll.moves)
        {
            EXPECT_NE (view.getViewPosition(), positionBefore) << scroll.name;
            EXPECT_NE (barPixels (screen), barsBefore) << scroll.name << ": the thumbs show where they were";
        }
    }
}
