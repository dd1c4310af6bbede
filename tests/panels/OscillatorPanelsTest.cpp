/*
 * Builds the three NewSoundPanel types (atl, pdx, cas), the WaveformReactorPanel on osc1 and the
 * WarpCorePanel on twsC on the PanelRig fixture. The tests check their jacks against the module's
 * ports, their parameter bindings, fixed layout rectangles, titles, the one light and their
 * snapshots. The helpers make each panel with the rig's parameters and host and the module index
 * for its key, then place it at a width before any test reads its bounds.
 */
#include "PanelTestRig.h"

#include "editor/widgets/Led.h"
#include "panels/NewSoundPanel.h"
#include "panels/WarpCorePanel.h"
#include "panels/WaveformReactorPanel.h"

using namespace marrowind::test;
using talvor::NewSoundPanel;

namespace
{
class OscillatorPanels : public PanelRig
{
protected:
    std::unique_ptr<NewSoundPanel> newSound (const juce::String& key, const juce::String& prefix, int width)
    {
        // The instance label is "A" for every key, and the prefix chooses which module type the
        // panel lays out.
        auto panel = std::make_unique<NewSoundPanel> (parameters(), host, indexOf (key), key, "A", prefix);
        place (*panel, width);
        return panel;
    }

    std::unique_ptr<talvor::WaveformReactorPanel> reactor()
    {
        // The reactor is always built on osc1 at width 300, and the tests below expect its
        // rectangles at that size.
        auto panel = std::make_unique<talvor::WaveformReactorPanel> (parameters(), host, indexOf ("osc1"), "osc1", "A");
        place (*panel, 300);
        return panel;
    }

    std::unique_ptr<talvor::WarpCorePanel> warpCore()
    {
        // The warp core uses twsC with the label "C", which FoldingOscillatorLayoutsAndLight
        // checks as instanceLabel.
        auto panel = std::make_unique<talvor::WarpCorePanel> (parameters(), host, indexOf ("twsC"), "twsC", "C");
        place (*panel, 300);
        return panel;
    }

    static juce::Rectangle<int> boundsOfControl (NewSoundPanel& panel, const juce::String& name)
    {
        // Controls are found by component name, which for knobs and sliders is the parameter id
        // and for other controls a caption such as "SYNC TO PRINCIPAL".
        for (auto& control : panel.controls)
            if (control.component->getName() == name)
                return control.component->getBounds();
        // A missing name is a non-fatal failure. The empty rectangle returned then also fails the
        // caller's comparison.
        ADD_FAILURE() << "no control " << name;
        return {};
    }
};

// One row of the port table. It names a panel by module key and a jack by label and direction, and
// gives the port number and kind that portOf must report.
struct PortCase
{
    const char* key;
    const char* label;
    bool output;
    // Chooses among jacks that share a label, as casA has two "IN" and two "OUT"; 1 means the
    // second one.
    int occurrence;
    int port;
    // Compared as the number portOf reports. The test gives it no meaning of its own.
    int kind;
};
} // namespace

TEST_F (OscillatorPanels, EveryPortHasOneJackOfItsKind)
{
    auto atlas = newSound ("atlB", "atl", 300);
    auto paradox = newSound ("pdxA", "pdx", 600);
    auto cascade = newSound ("casA", "cas", 300);
    auto osc = reactor();
    auto tws = warpCore();

    // Each panel must show one jack for every port of its module, checked against that module's
    // index.
    expectJacksCoverTheModule (*atlas, indexOf ("atlB"));
    expectJacksCoverTheModule (*paradox, indexOf ("pdxA"));
    expectJacksCoverTheModule (*cascade, indexOf ("casA"));
    expectJacksCoverTheModule (*osc, indexOf ("osc1"));
    expectJacksCoverTheModule (*tws, indexOf ("twsC"));

    const std::map<juce::String, juce::Component*> panels { { "atlB", atlas.get() }, { "pdxA", paradox.get() },
                                                             { "casA", cascade.get() }, { "osc1", osc.get() },
                                                             { "twsC", tws.get() } };
    const PortCase cases[] {
        { "osc1", "SYM", false, 0, 2, 0 },   { "osc1", "FREQ", false, 0, 3, 0 },  { "osc1", "INDEX", false, 0, 4, 0 },
        { "osc1", "MOD", true, 0, 2, 1 },    { "osc1", "SINE", true, 0, 1, 1 },   { "osc1", "OUT", true, 0, 0, 1 },
        { "twsC", "MOD", true, 0, 1, 1 },    { "twsC", "1.2V/OCT", false, 0, 0, 0 },
        { "casA", "IN", false, 1, 1, 1 },    { "casA", "CUT", false, 0, 2, 0 },   { "casA", "OUT", true, 1, 1, 1 },
        { "casA", "DRIVE", false, 1, 7, 0 },
        { "pdxA", "SYNC", false, 0, 7, 2 },  { "pdxA", "FM B", false, 0, 6, 1 },  { "pdxA", "MOD", true, 0, 2, 1 },
        { "pdxA", "FINAL", true, 0, 0, 1 },
        { "atlB", "TRIG", false, 0, 5, 2 },  { "atlB", "MODEL", false, 0, 4, 0 }, { "atlB", "OUT", true, 0, 0, 1 },
    };
    // portOf gives (port, direction, kind), with direction 1 for outputs. For example, casA's
    // second "OUT" must be output port 1.
    for (const auto& c : cases)
        EXPECT_EQ (portOf (*panels.at (c.key), c.label, c.output, c.occurrence),
                   std::make_tuple (c.port, c.output ? 1 : 0, c.kind))
            << c.key << " " << c.label;
}

TEST_F (OscillatorPanels, EveryControlFindsItsParameter)
{
    auto atlas = newSound ("atlA", "atl", 300);
    auto paradox = newSound ("pdxB", "pdx", 600);
    auto cascade = newSound ("casD", "cas", 300);
    auto osc = reactor();
    auto tws = warpCore();

    for (juce::Component* panel : { (juce::Component*) atlas.get(), (juce::Component*) paradox.get(),
                                    (juce::Component*) cascade.get(), (juce::Component*) osc.get(),
                                    (juce::Component*) tws.get() })
        expectEveryControlBound (*panel);

    // The cascade's ids add the filter number to the module key, so filter A's five knobs come
    // before filter B's.
    EXPECT_EQ (knobIds (*cascade), juce::StringArray ({ "casD1.cutoff", "casD1.resonance", "casD1.drive", "casD1.cv",
                                                        "casD1.level", "casD2.cutoff", "casD2.resonance",
                                                        "casD2.drive", "casD2.cv", "casD2.level" }));
    EXPECT_EQ (knobIds (*osc), juce::StringArray ({ "osc1.coarse", "osc1.fine", "osc1.timbre", "osc1.sym",
                                                    "osc1.modfreq", "osc1.modindex" }));
    EXPECT_EQ (knobIds (*tws), juce::StringArray ({ "twsC.coarse", "twsC.fine", "twsC.twist", "twsC.crush",
                                                    "twsC.modfreq", "twsC.modindex" }));
}

TEST_F (OscillatorPanels, AtlasModelBoxListsTheFortySevenModels)
{
    auto atlas = newSound ("atlC", "atl", 300);
    // The model box is the first control, so front() reaches it without a name search.
    auto* box = dynamic_cast<talvor::ModeBox*> (atlas->controls.front().component.get());
    ASSERT_NE (box, nullptr);

    EXPECT_EQ (box->getName(), "MODEL");
    EXPECT_EQ (box->comboBox.getName(), "MODEL");
    EXPECT_EQ (box->comboBox.getTooltip(), "MODEL");
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (18, 70, 264, 22));
    ASSERT_EQ (box->comboBox.getNumItems(), 47);
    EXPECT_EQ (box->comboBox.getItemText (0), "CS Saw");
    EXPECT_EQ (box->comboBox.getItemText (34), "Kick");
    EXPECT_EQ (box->comboBox.getItemText (46), "Digital Mod");

    // ComboBox ids start at 1, so id 35 is item 34, "Kick", and the parameter receives 34.
    box->comboBox.setSelectedId (35, juce::sendNotificationSync); // "Kick"
    EXPECT_EQ (parameters().getRawParameterValue ("atlC.model")->load(), 34.0f);

    ASSERT_FALSE (atlas->captions.empty());
    EXPECT_EQ (atlas->captions.front().first, "MODEL");
    // The caption spans y 59 to 67, just above the box that starts at y 70.
    EXPECT_EQ (atlas->captions.front().second, juce::Rectangle<int> (18, 59, 264, 9));
}

TEST_F (OscillatorPanels, NewSoundLayoutsAndNames)
{
    auto atlas = newSound ("atlA", "atl", 300);
    auto paradox = newSound ("pdxA", "pdx", 600);
    auto cascade = newSound ("casB", "cas", 300);

    EXPECT_EQ (atlas->title, "ATLAS");
    EXPECT_EQ (atlas->subtitle, "MACRO OSCILLATOR");
    EXPECT_EQ (paradox->title, "PARADOX");
    EXPECT_EQ (paradox->subtitle, "TWISTED DUAL OSCILLATOR");
    EXPECT_EQ (cascade->title, "CASCADE");
    EXPECT_EQ (cascade->subtitle, "DUAL LADDER FILTER");
    for (auto* panel : { atlas.get(), paradox.get(), cascade.get() })
    {
        EXPECT_FALSE (panel->showMakerPlate);
        EXPECT_TRUE (panel->getLights().empty());
    }

    // Knob and slider carry the parameter id; jacks keep a 36 px square.
    EXPECT_EQ (boundsOfControl (*atlas, "atlA.coarse"), juce::Rectangle<int> (18, 105, 100, 98));
    EXPECT_EQ (boundsOfControl (*atlas, "atlA.fm"), juce::Rectangle<int> (15, 329, 64, 54));
    // Index 1 is the FREQUENCY knob, whose slider name is the parameter id.
    auto* coarse = dynamic_cast<talvor::LabeledKnob*> (atlas->controls[1].component.get());
    ASSERT_NE (coarse, nullptr);
    EXPECT_EQ (coarse->slider.getName(), "atlA.coarse");
    EXPECT_EQ (coarse->label.getText(), "FREQUENCY");
    EXPECT_EQ (findJack (*atlas, "TRIG", false)->getBounds(), juce::Rectangle<int> (230, 340, 36, 36));
    // Index 4 must be a SemitoneStepper. A failed cast would be null, so the test relies on the
    // layout order.
    EXPECT_EQ (dynamic_cast<talvor::SemitoneStepper*> (atlas->controls[4].component.get())->getBounds(),
               juce::Rectangle<int> (100, 204, 100, 22));

    EXPECT_EQ (boundsOfControl (*cascade, "casB2.cutoff"), juce::Rectangle<int> (16, 251, 86, 75));
    EXPECT_EQ (findJack (*cascade, "OUT", true, 1)->getBounds(), juce::Rectangle<int> (244, 382, 36, 36));
    // Cascade has one section per filter; the second is filter B.
    ASSERT_EQ (cascade->sections.size(), 2u);
    EXPECT_EQ (cascade->sections[1].first, juce::Rectangle<int> (8, 237, 284, 182));
    EXPECT_EQ (cascade->sections[1].second, "FILTER B / INDEPENDENT");
    EXPECT_EQ (cascade->captions[1].second, juce::Rectangle<int> (18, 337, 100, 9));

    EXPECT_EQ (boundsOfControl (*paradox, "SYNC TO PRINCIPAL"), juce::Rectangle<int> (316, 240, 132, 22));
    EXPECT_EQ (boundsOfControl (*paradox, "pdxA.modfm"), juce::Rectangle<int> (517, 76, 66, 84));
    EXPECT_EQ (findJack (*paradox, "FINAL", true)->getBounds(), juce::Rectangle<int> (545, 387, 36, 36));
    ASSERT_EQ (paradox->sections.size(), 3u);
    EXPECT_EQ (paradox->sections[2].first, juce::Rectangle<int> (8, 378, 584, 50));
    // Paradox's total control count is checked as the two counts shown added together.
    EXPECT_EQ (paradox->controls.size(), 19u + 11u);
}

TEST_F (OscillatorPanels, NewSoundControlsKeepTheirPlacesAfterAResize)
{
    auto paradox = newSound ("pdxA", "pdx", 600);
    std::vector<juce::Rectangle<int>> before;
    for (auto& control : paradox->controls)
    {
        // Each control's component must sit at the rectangle its entry records.
        EXPECT_EQ (control.component->getBounds(), control.bounds);
        before.push_back (control.component->getBounds());
    }

    // A new size, both wider and shorter, must not move any control, because the recorded
    // rectangles are fixed and not scaled to the width.
    paradox->setSize (900, 300);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (paradox->controls[i].component->getBounds(), before[i]);
}

TEST_F (OscillatorPanels, FoldingOscillatorLayoutsAndLight)
{
    auto osc = reactor();
    auto tws = warpCore();

    EXPECT_EQ (osc->title, "DUVIVUZU DEDOVUZ");
    EXPECT_EQ (osc->subtitle, "DUAL FOLDING OSCILLATOR");
    EXPECT_EQ (tws->title, "WARP CORE");
    EXPECT_EQ (tws->subtitle, "WAVEFOLDING OSCILLATOR");
    EXPECT_FALSE (osc->showMakerPlate);
    EXPECT_FALSE (tws->showMakerPlate);
    EXPECT_EQ (tws->instanceLabel, "C");

    // The knob, stepper, mode box, jack and light rectangles are fixed for the reactor at width
    // 300.
    EXPECT_EQ (osc->knobs[3]->getBounds(), juce::Rectangle<int> (96, 172, 64, 88));
    EXPECT_EQ (osc->transpose->getBounds(), juce::Rectangle<int> (188, 118, 96, 20));
    EXPECT_EQ (osc->modeBoxes[2]->getBounds(), juce::Rectangle<int> (152, 320, 130, 20));
    // Item 3 of the third mode box is the "> AMP" destination.
    EXPECT_EQ (osc->modeBoxes[2]->comboBox.getItemText (3), "> AMP");
    EXPECT_EQ (osc->jacks[5]->label, "SYM");
    EXPECT_EQ (osc->jacks[5]->getBounds(), juce::Rectangle<int> (206, 216, 34, 40));
    EXPECT_EQ (osc->light->getBounds(), juce::Rectangle<int> (261, 341, 24, 24));

    EXPECT_EQ (tws->knobs[3]->getBounds(), juce::Rectangle<int> (100, 176, 66, 88));
    EXPECT_EQ (tws->modDestination->getBounds(), juce::Rectangle<int> (152, 300, 130, 22));
    EXPECT_EQ (tws->modDestination->comboBox.getItemText (2), "> TWIST");
    EXPECT_EQ (tws->mainOut->getBounds(), juce::Rectangle<int> (238, 386, 34, 40));
    EXPECT_EQ (tws->light->getBounds(), juce::Rectangle<int> (258, 336, 24, 24));

    // The timer feeds the one light; the default colour stays.
    for (auto* panel : { (talvor::PanelBase*) osc.get(), (talvor::PanelBase*) tws.get() })
    {
        ASSERT_EQ (panel->getLights().size(), 1u);
        // Both panels keep the light's default colour; neither panel sets one.
        EXPECT_EQ (panel->getLights()[0]->colour, juce::Colour (0xFFD8402E));
    }
    // The reactor's light list holds the very object in its light member.
    EXPECT_EQ (osc->getLights()[0], osc->light.get());

    // Made visible last, so the light is the top child.
    EXPECT_EQ (osc->getChildComponent (osc->getNumChildComponents() - 1), osc->light.get());
}

TEST_F (OscillatorPanels, SnapshotsInTwoFinishes)
{
    auto atlas = newSound ("atlA", "atl", 300);
    auto paradox = newSound ("pdxA", "pdx", 600);
    auto cascade = newSound ("casA", "cas", 300);
    auto osc = reactor();
    auto tws = warpCore();
    // Lights the reactor's light at 0.8 before the snapshots, so its images show it lit.
    osc->light->brightness = 0.8f;

    snapshotInTwoFinishes (*atlas, "atlas");
    snapshotInTwoFinishes (*paradox, "paradox");
    snapshotInTwoFinishes (*cascade, "cascade");
    snapshotInTwoFinishes (*osc, "duvivuzu-dedovuz");
    snapshotInTwoFinishes (*tws, "warp-core");
}
