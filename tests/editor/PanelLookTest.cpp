// Every module type's panel as the rack keeps it (drawn into its kept image at the zoom it
// is shown at), in several finishes and at zooms where the panels' widgets sit at fractions
// of a device pixel. Each picture goes to the snapshots folder as "panel-<case>-<module>"
// and is compared with an earlier one when asked (LookComparison.h).

#include "EditorTestRig.h"
#include "LookComparison.h"

#include "editor/PanelImageCache.h"
#include "editor/Theme.h"

#include <cmath>

namespace
{
struct PanelLookCase
{
    const char* name;
    double zoom;
    int finish;
};

// Finishes of each case texture: 0 brushed, 14 glyphs, 12 colour bands, 15 rails, 13 hexagons.
const PanelLookCase panelLookCases[] = {
    { "z058-silver", 0.576, 0 },   { "z058-xenoglyph", 0.576, 14 }, { "z077-saucer", 0.7694, 12 },
    { "z064-reactor", 0.6367, 15 }, { "z100-hull", 1.0, 13 },
};

/** Two racks that hold every module type between them, a second instance and empty spaces. */
const CabinetLayout panelRacks[] = {
    { { "kbd", 0 },   { "seq", 2 },   { "rotA", 4 },  { "spcA", 6 },  { "rtrA", 8 },  { "loopA", 10 },
      { "pdxA", 12 }, { "midi", 14 }, { "osc1", 15 }, { "envA", 16 }, { "lpgA", 17 }, { "fltA", 18 },
      { "dlyA", 19 }, { "revA", 20 }, { "souA", 21 }, { "penA", 22 }, { "mmA", 23 } },
    { { "mixA", 0 }, { "twsA", 1 }, { "shfA", 2 }, { "atlA", 3 }, { "casA", 4 }, { "out", 5 }, { "osc2", 6 },
      { "envB", 7 } },
};

/** The panel as the rack shows it: through its kept image, at the zoom. */
juce::Image renderKept (juce::Component& panel, float zoom)
{
    juce::Image image (juce::Image::ARGB, (int) std::ceil ((float) panel.getWidth() * zoom),
                       (int) std::ceil ((float) panel.getHeight() * zoom), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (zoom));
    panel.getCachedComponentImage()->paint (g);
    return image;
}

class PanelLook : public marrowind::test::EditorRig,
                  public ::testing::WithParamInterface<PanelLookCase>
{
};

TEST_P (PanelLook, LooksAsBefore)
{
    const auto& look = GetParam();
    state().setProperty ("zoom", look.zoom, nullptr);
    state().setProperty ("theme", look.finish, nullptr);
    state().setProperty ("flowMode", 0, nullptr);
    state().setProperty ("flow", false, nullptr);

    for (size_t rack = 0; rack < std::size (panelRacks); ++rack)
    {
        processor->setCabinetSize (rack == 0 ? 24 : 12);
        processor->setCabinetLayout (panelRacks[rack]);
        openEditor();
        editor->stopTimer();

        const auto name = juce::String ("panel-") + look.name + "-";

        for (const auto& entry : editor->moduleEntries)
        {
            if (entry.panel == nullptr || ! entry.panel->isVisible())
                continue;

            ASSERT_NE (dynamic_cast<talvor::PanelImageCache*> (entry.panel->getCachedComponentImage()), nullptr);
            marrowind::test::expectLooksAsBefore (renderKept (*entry.panel, (float) look.zoom), name + entry.key);
        }

        if (rack == 1)
        {
            const auto blank = std::find_if (editor->blankPanels.begin(), editor->blankPanels.end(),
                                             [] (const auto& panel) { return panel->isVisible(); });
            ASSERT_NE (blank, editor->blankPanels.end());
            marrowind::test::expectLooksAsBefore (renderKept (**blank, (float) look.zoom), name + "empty");
        }

        editor.reset();
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, PanelLook, ::testing::ValuesIn (panelLookCases),
                          [] (const ::testing::TestParamInfo<PanelLookCase>& info)
                          { return juce::String (info.param.name).replaceCharacter ('-', '_').toStdString(); });
} // namespace
