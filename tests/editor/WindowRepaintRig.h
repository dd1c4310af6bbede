#pragma once

// A window that shows what the editor asked to repaint, and nothing else: after an edit it is
// painted only in the areas the editor's repaints named, over the image it showed before, and
// compared with a paint of everything from scratch. A stale pixel is one the editor changed
// without asking for it to be repainted.

#include "EditorTestRig.h"
#include "LookComparison.h"

#include "editor/cables/CableViews.h"
#include "editor/look/Theme.h"
#include "editor/render/PanelImageCache.h"
#include "generation/EditorGeneration.h"
#include "library/FactoryPreset.h"
#include "library/LibraryToolbar.h"

#include <algorithm>
#include <cstdlib>

namespace marrowind::test
{
class WindowRepaintRig : public EditorRig
{
protected:
    void SetUp() override
    {
        EditorRig::SetUp();
        ASSERT_TRUE (loadDenseRack());

        state().setProperty ("opened", true, nullptr);
        state().setProperty ("zoom", 0.5, nullptr);
        state().setProperty ("flowMode", 1, nullptr);
        state().setProperty ("flow", true, nullptr);
        processor->setPlayConfigDetails (0, 2, 48000.0, 512);
        processor->prepareToPlay (48000.0, 512);

        openEditor();
        editor->stopTimer();
        editor->setVisible (true);
        rebuildCables (*editor);
        tick (8);

        window = new RepaintRecorder();
        editor->setCachedComponentImage (window);
        screen = fromScratch();
    }

    void TearDown() override
    {
        editor->setCachedComponentImage (nullptr);
        EditorRig::TearDown();
    }

    /** The editor's ticks; while playing, each after two audio blocks, so that the cable
        telemetry moves as it does on a rack that plays. */
    void tick (int count = 1)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int i = 0; i < count; ++i)
        {
            if (playing)
            {
                processor->processBlock (buffer, midi);
                processor->processBlock (buffer, midi);
            }

            editor->timerCallback();
        }
    }

    /** Everything drawn again: no kept image is used. The animated finish's colours are
        then shown as they are now, and the editor takes note of that as after a step. */
    juce::Image fromScratch()
    {
        talvor::invalidatePanelImages (editor->content);
        auto image = renderComponent (*editor);

        if (editor->auroraColoursShown)
            editor->auroraColoursShown = talvor::auroraColours();

        return image;
    }

    /** The screen brought up to date where the editor asked for repaints. */
    void paintRepaintedAreas()
    {
        // A window that changes its size shows everything anew.
        if (screen.getBounds() != editor->getLocalBounds())
        {
            screen = juce::Image (screen.getFormat(), editor->getWidth(), editor->getHeight(), true);
            window->whole = true;
        }

        // The window paints its own background under the editor wherever it repaints: what
        // the editor leaves clear there (the scroll bars' tracks around a moved thumb) shows
        // that background again, not the pixels it showed before.
        if (window->whole)
            screen.clear (screen.getBounds());
        else
            for (const auto& area : window->areas)
                screen.clear (area);

        juce::Graphics g (screen);

        if (! window->whole)
            g.reduceClipRegion (window->areas);

        editor->paintEntireComponent (g, true);
        repainted = window->whole ? juce::RectangleList<int> (screen.getBounds()) : window->areas;
        window->areas.clear();
        window->whole = false;
    }

    /** The number of pixels that differ by more than rounding between what the screen
        shows and a repaint from scratch; the screen then shows the latter. Rounding: an
        area of a kept image drawn again alone starts its resampled case texture at its own
        edge, a pixel or two of 255 from the whole image's. A screen that shows wrong pixels
        is saved as a snapshot under the given name, with the picture expected and one of
        the wrong pixels. */
    int pixelsShownWrong (const juce::String& snapshotName = "rack-repaint-wrong")
    {
        paintRepaintedAreas();
        const auto expected = fromScratch();
        int wrong = 0;
        wrongArea = {};
        notRepainted = 0;
        std::vector<std::pair<juce::Point<int>, bool>> wrongPixels; // and whether left unrepainted

        forEachPixelDiffering (screen, expected, lookRoundingTolerance, [&] (int x, int y, int)
        {
            const bool stale = ! repainted.containsPoint ({ x, y });
            ++wrong;
            notRepainted += stale ? 1 : 0;
            wrongArea = wrongArea.getUnion ({ x, y, 1, 1 });
            wrongPixels.push_back ({ { x, y }, stale });
        });

        if (wrong > 0)
        {
            // The pixels shown wrong over the expected picture darkened: those the window was
            // not asked to repaint bright green, those it repainted differently magenta.
            auto marked = expected.createCopy();
            juce::Graphics (marked).fillAll (juce::Colours::black.withAlpha (0.7f));
            for (const auto& [p, stale] : wrongPixels)
                marked.setPixelAt (p.x, p.y, stale ? juce::Colours::lime : juce::Colours::magenta);

            saveSnapshot (screen, snapshotName);
            saveSnapshot (expected, snapshotName + "-expected");
            saveSnapshot (marked, snapshotName + "-marked");
        }

        screen = expected;
        return wrong;
    }

    /** Ticks with the audio stopped and the graph's telemetry gone quiet: every meter and
        glow falls to silence. */
    void tickIntoSilence (int count)
    {
        auto& telemetry = const_cast<talvor::CableTelemetry&> (processor->getGraph().getTelemetry());

        for (int i = 0; i < talvor::CableTelemetry::maxCables; ++i)
        {
            for (auto* values : { &telemetry.sourcePeak, &telemetry.sourceLast, &telemetry.destPeak, &telemetry.destLast })
                (*values)[(size_t) i] = 0.0f;

            for (auto* snapshots : { &telemetry.sourceSnapshot, &telemetry.destSnapshot })
                for (auto& value : (*snapshots)[(size_t) i])
                    value = 0.0f;
        }

        for (int i = 0; i < count; ++i)
            editor->timerCallback();
    }

    /** Loads the dense rack (24 spaces, about a hundred cables), as one edit once the editor
        is open. */
    bool loadDenseRack()
    {
        const auto xml = juce::XmlDocument::parse (
            juce::File (MARROWIND_SOURCE_DIR).getChildFile ("bench").getChildFile ("dense-rack.k310k"));

        if (xml == nullptr)
            return false;

        bool loaded = false;
        processor->performEdit ([&] { loaded = processor->loadPatchState (*xml); });
        return loaded;
    }

    /** Rolls a new patch as the dice button does, its draws from a generator of this seed
        (the system generator, which the button draws from, cannot be seeded), in a case of
        the size the rack has: the window keeps its size and shows only what the roll
        repaints. */
    void roll (juce::int64 seed)
    {
        state().setProperty ("randSizeMin", processor->getCabinetSize(), nullptr);
        state().setProperty ("randSizeMax", processor->getCabinetSize(), nullptr);
        juce::Random random (seed);
        processor->performEdit ([&] { rollRandomPatch (*editor, random); });
        editor->updateUndoTooltips();
        editor->content.repaint();
    }

    /** Loads a factory patch as the library does. */
    bool loadFactoryPatch (int index)
    {
        const auto& presets = factoryPresets();
        if (index < 0 || index >= (int) presets.size())
            return false;

        qova::PatchEntry preset;
        preset.factoryIndex = index;
        preset.name = presets[(size_t) index].name;
        preset.collection = "Factory / " + presets[(size_t) index].category;
        return openLibraryEntry (*editor, preset);
    }

    const talvor::CableView& middleView() const
    {
        return editor->cableOverlay.views[editor->cableOverlay.views.size() / 2];
    }

    /** The pixels the window was asked to repaint at the last comparison; the bounds of
        the pixels it showed wrong, and how many of those it was not asked to repaint. */
    juce::RectangleList<int> repainted;
    juce::Rectangle<int> wrongArea;
    int notRepainted = 0;

    bool playing = true;
    RepaintRecorder* window = nullptr;
    juce::Image screen;
};
} // namespace marrowind::test
