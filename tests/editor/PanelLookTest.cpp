// Every module type's panel as the rack keeps it (drawn into its kept image at the zoom it
// is shown at), in several finishes and at zooms where the panels' widgets sit at fractions
// of a device pixel. Each picture goes to the snapshots folder as "panel-<case>-<module>"
// and is compared with an earlier one when asked (LookComparison.h).

#include "EditorTestRig.h"
#include "LookComparison.h"

#include "editor/look/Theme.h"
#include "editor/render/PanelImageCache.h"
#include "editor/widgets/Led.h"

#include <cmath>
#include <functional>
#include <optional>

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
protected:
    /** Opens both racks in turn with the flow display off, in the finish and at the zoom,
        and calls visit with each rack's index while it shows; then closes the editor. */
    void forEachRack (double zoom, int finish, const std::function<void (size_t rack)>& visit)
    {
        state().setProperty ("zoom", zoom, nullptr);
        state().setProperty ("theme", finish, nullptr);
        state().setProperty ("flowMode", 0, nullptr);
        state().setProperty ("flow", false, nullptr);

        for (size_t rack = 0; rack < std::size (panelRacks); ++rack)
        {
            processor->setCabinetSize (rack == 0 ? 24 : 12);
            processor->setCabinetLayout (panelRacks[rack]);
            openEditor();
            editor->stopTimer();
            visit (rack);
            editor.reset();
        }
    }

    /** Each panel shown in the racks, with its lights (its step lights too). */
    void forEachPanelWithItsLights (double zoom, int finish,
                                    const std::function<void (const talvor::ModuleEntry&, const std::vector<talvor::Led*>&)>& visit)
    {
        forEachRack (zoom, finish, [&] (size_t)
        {
            for (const auto& entry : editor->moduleEntries)
            {
                if (entry.panel == nullptr || ! entry.panel->isVisible())
                    continue;

                std::vector<talvor::Led*> lights (entry.panel->getLights());
                for (const int lane : { 0, 1 })
                    lights.insert (lights.end(), entry.panel->getStepLights (lane).begin(), entry.panel->getStepLights (lane).end());

                visit (entry, lights);
            }
        });
    }
};

TEST_P (PanelLook, LooksAsBefore)
{
    const auto& look = GetParam();
    const auto name = juce::String ("panel-") + look.name + "-";

    forEachRack (look.zoom, look.finish, [&] (size_t rack)
    {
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
    });
}

/** For each of the animated colours, the pixels that differ between the panel drawn with
    them all black and drawn with that one white: the pixels that read it. */
std::array<std::vector<bool>, 5> pixelsReadingEachColour (juce::Component& panel, float zoom)
{
    auto* cache = dynamic_cast<talvor::PanelImageCache*> (panel.getCachedComponentImage());
    const auto drawn = [&] (const std::array<juce::Colour, 5>& colours)
    {
        const talvor::ScopedAnimatedColours apart (colours);
        cache->invalidateAll();
        return renderKept (panel, zoom);
    };

    std::array<juce::Colour, 5> colours;
    colours.fill (juce::Colours::black);
    const auto black = drawn (colours);
    std::array<std::vector<bool>, 5> reading;

    for (size_t colour = 0; colour < colours.size(); ++colour)
    {
        auto one = colours;
        one[colour] = juce::Colours::white;
        const auto white = drawn (one);

        for (int y = 0; y < black.getHeight(); ++y)
            for (int x = 0; x < black.getWidth(); ++x)
                reading[colour].push_back (black.getPixelAt (x, y) != white.getPixelAt (x, y));
    }

    return reading;
}

TEST_F (PanelLook, LightsChangeNoPixelsReadingOfTheAnimatedColours)
{
    // A panel kept while the finish's colours drift keeps apart the pixels that read each
    // colour; a light drawn again adds none to them, whatever its brightness: it reads no
    // colour and covers the same pixels opaquely at any brightness. Checked on every
    // module type's panel, its lights dark, half lit and fully lit.
    constexpr float zoom = 0.576f;
    int panelsWithLights = 0;

    forEachPanelWithItsLights (zoom, talvor::auroraFinishIndex, [&] (const talvor::ModuleEntry& entry, const std::vector<talvor::Led*>& lights)
    {
        if (lights.empty())
            return;

        ++panelsWithLights;
        std::optional<std::array<std::vector<bool>, 5>> dark;

        for (const float brightness : { 0.0f, 0.5f, 1.0f })
        {
            for (auto* light : lights)
                light->brightness = brightness;

            const auto reading = pixelsReadingEachColour (*entry.panel, zoom);

            if (! dark)
            {
                dark = reading;
                const auto reads = [] (const std::vector<bool>& pixels) { return std::find (pixels.begin(), pixels.end(), true) != pixels.end(); };
                EXPECT_TRUE (std::any_of (reading.begin(), reading.end(), reads)) << entry.key;
            }
            else
                for (size_t colour = 0; colour < reading.size(); ++colour)
                    EXPECT_TRUE (reading[colour] == (*dark)[colour])
                        << entry.key << ", colour " << colour << ", brightness " << brightness;
        }
    });

    EXPECT_GT (panelsWithLights, 10);
}

TEST_P (PanelLook, LightsLaidOverWhatTheyKeepAreTheLightsDrawnWithTheirPanels)
{
    // A light whose brightness changes is laid over the pixels it keeps from under it, its
    // lens from the pixels its shapes cover: byte for byte what drawing the whole panel
    // again gives, on every module type's panel, at every zoom, through a run of
    // brightnesses (dark, faint without a glow, half, full). A light that shares a pixel
    // with one drawn after it is drawn with its panel there, as any small area is: within
    // the rounding of such an area.
    const auto& look = GetParam();
    size_t changes = 0, laidChanges = 0;

    forEachPanelWithItsLights (look.zoom, look.finish, [&] (const talvor::ModuleEntry& entry, const std::vector<talvor::Led*>& lights)
    {
        auto* cache = dynamic_cast<talvor::PanelImageCache*> (entry.panel->getCachedComponentImage());
        ASSERT_NE (cache, nullptr);
        renderKept (*entry.panel, (float) look.zoom);
        int round = 0;

        for (const float brightness : { 0.5f, 1.0f, 0.03f, 0.0f, 0.77f, 0.21f })
        {
            // Every other light, so that a light's neighbours stay as they are.
            size_t changed = 0;
            for (size_t i = (size_t) (round++ % 2); i < lights.size(); i += 2)
                changed += talvor::setLedLevel (*lights[i], brightness) ? 1 : 0;

            const auto laidBefore = talvor::lightsLaidOverWhatTheyKeep();
            const auto laid = renderKept (*entry.panel, (float) look.zoom);
            const bool allLaid = talvor::lightsLaidOverWhatTheyKeep() - laidBefore == changed;
            cache->invalidateAll();
            const auto drawn = renderKept (*entry.panel, (float) look.zoom);

            const auto difference = marrowind::test::compareImages (laid, drawn, allLaid ? 0 : marrowind::test::lookRoundingTolerance);
            EXPECT_EQ (difference.pixels, 0) << entry.key << ", brightness " << brightness << (allLaid ? ", all laid" : "");
            changes += changed;
            laidChanges += allLaid ? changed : 0;
        }
    });

    EXPECT_GT (changes, 100u);
    EXPECT_GT (laidChanges, changes / 2);
}

INSTANTIATE_TEST_SUITE_P (Cases, PanelLook, ::testing::ValuesIn (panelLookCases),
                          [] (const ::testing::TestParamInfo<PanelLookCase>& info)
                          { return juce::String (info.param.name).replaceCharacter ('-', '_').toStdString(); });
} // namespace
