/*
 * Covers every module panel type: each is built through makeModulePanel against one shared
 * processor and checked against expected values. A parameterised suite runs over panelCases and
 * checks titles, size, lights, jacks, knob bindings and rendering. Each jack is pressed into a
 * RecordingHost to learn which port it reports. Table-driven tests then check specific jacks,
 * knobs and mode boxes by position. A final editor test lays out all ten types in one cabinet and
 * checks that the editor's factory builds the right classes and sets their callbacks.
 */
#include "editor/EditorTestRig.h"
#include "editor/look/Theme.h"
#include "editor/widgets/LabeledKnob.h"
#include "editor/widgets/Led.h"
#include "editor/widgets/ModeBox.h"
#include "panels/PanelTestRig.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace marrowind::test;

namespace
{
// Port kinds as plain ints, in the same form that JackPress reports them and that the jack table
// compares against.
constexpr int cv = 0, audio = 1, gate = 2;

/** One processor for the whole file: panels only read its parameter state and modules. */
TalvorProcessor& sharedProcessor()
{
    // Built on the first call and kept until the program exits. The mode-box test restores every
    // parameter it changes, so later cases see the same state.
    static TalvorProcessor processor;
    return processor;
}

// One panel type's expected face. width is in pixels, 300 per rack space. firstLight and lastLight
// are the bounds of the first and last light in getLights order.
struct PanelCase
{
    const char* key;
    int width;
    const char* title;
    const char* subtitle;
    bool makerPlate;
    int lights;
    juce::Rectangle<int> firstLight, lastLight;
};

// Lets gtest print a failing case by its key, not as raw bytes.
std::ostream& operator<< (std::ostream& out, const PanelCase& c) { return out << c.key; }

// Router and looper expect no lights, and spc, rtr and loop are the three 600-pixel-wide panels.
const PanelCase panelCases[] {
    { "envA", 300, "THRUSTER ARRAY", "FOUR INDEPENDENT ENVELOPES", false, 4, { 49, 96, 12, 12 }, { 49, 384, 12, 12 } },
    { "lpgA", 300, "DIVO VOZU", "FOUR OPTOCOUPLER GATES", true, 4, { 261, 51, 24, 24 }, { 261, 339, 24, 24 } },
    { "fltA", 300, "PRISM", "TRIPLE MORPHING FILTER", false, 3, { 226, 136, 22, 22 }, { 226, 384, 22, 22 } },
    { "spcA", 600, "SPECTRA", "SIXTEEN-BAND FILTER BANK", false, 16, { 21, 58, 22, 22 }, { 546, 58, 22, 22 } },
    { "dlyA", 300, "TIME RIFT", "DELAY", true, 2, { 167, 331, 22, 22 }, { 167, 377, 22, 22 } },
    { "revA", 300, "VOID CHAMBER", "REVERB", true, 1, { 263, 217, 24, 24 }, { 263, 217, 24, 24 } },
    { "shfA", 300, "DOPPLER", "FREQUENCY SHIFTER", false, 1, { 250, 306, 24, 24 }, { 250, 306, 24, 24 } },
    { "mixA", 300, "CONFLUX", "MIXER + PREAMP", false, 8, { 162, 56, 20, 20 }, { 128, 388, 20, 20 } },
    { "rtrA", 600, "VECTOR FIELD", "QUAD SPATIAL ROUTER", false, 0, {}, {} },
    { "loopA", 600, "MEMORY CORE", "LOOP RECORDER", false, 0, {}, {} },
};

class ModulePanel : public ::testing::TestWithParam<PanelCase>
{
protected:
    // Each test gets a fresh panel. Only the processor behind it is shared.
    void SetUp() override { panel = makeModulePanel (sharedProcessor(), host, GetParam().key); }

    RecordingHost host;
    std::unique_ptr<talvor::PanelBase> panel;
};
} // namespace

TEST_P (ModulePanel, HasItsTextsSizeAndLightsInTheTimersOrder)
{
    const auto& c = GetParam();
    ASSERT_NE (panel, nullptr);

    EXPECT_EQ (panel->title, c.title);
    EXPECT_EQ (panel->subtitle, c.subtitle);
    EXPECT_EQ (panel->instanceLabel, "A");
    EXPECT_EQ (panel->showMakerPlate, c.makerPlate);
    EXPECT_EQ (panel->getWidth(), c.width);

    const auto& lights = panel->getLights();
    // The count is asserted first so the front and back checks never run on an empty list when
    // lights are expected.
    ASSERT_EQ ((int) lights.size(), c.lights);
    if (c.lights > 0)
    {
        EXPECT_EQ (lights.front()->getBounds(), c.firstLight);
        EXPECT_EQ (lights.back()->getBounds(), c.lastLight);
    }

    for (auto* light : lights)
    {
        EXPECT_TRUE (light->isVisible());
        // Every light must use the same single colour, whatever the panel.
        EXPECT_EQ (light->colour, juce::Colour (0xffd8402e));
        EXPECT_EQ (light->getParentComponent(), panel.get());
    }
}

// Presses every jack found anywhere in the panel and records each port it reports. The checks then
// require every port to have exactly one jack and no port to be missing or doubled.
TEST_P (ModulePanel, EveryPortOfTheModuleHasExactlyOneJackOfItsKind)
{
    const auto& c = GetParam();
    ASSERT_NE (panel, nullptr);

    auto& processor = sharedProcessor();
    const int index = processor.findModuleIndex (c.key);
    const auto& module = *processor.getGraph().getModule (index);

    // Counts jacks per port so that two jacks on one port show up as a count of 2 instead of being
    // merged.
    std::map<std::pair<int, int>, int> jacksPerPort; // (isOutput, port) -> count
    for (auto* jack : jacksOf (*panel))
    {
        EXPECT_TRUE (jack->isVisible()) << jack->label;
        EXPECT_EQ (jack->getWidth(), 34);
        EXPECT_EQ (jack->getHeight(), 40);

        const auto pressed = press (host, *jack);
        EXPECT_EQ (pressed.moduleIndex, index) << jack->label;
        ++jacksPerPort[{ pressed.output, pressed.port }];

        const auto& ports = pressed.output == 1 ? module.outputs : module.inputs;
        // Both bounds are asserted before the port is used as an index into the module's port
        // list.
        ASSERT_GE (pressed.port, 0) << jack->label;
        ASSERT_LT (pressed.port, (int) ports.size()) << jack->label;
        EXPECT_EQ (pressed.kind, (int) ports[(size_t) pressed.port].kind) << jack->label;
    }

    // Together with the per-port count of 1, this makes the jacks map one-to-one onto the module's
    // inputs plus outputs.
    EXPECT_EQ (jacksPerPort.size(), module.inputs.size() + module.outputs.size());
    for (const auto& [port, count] : jacksPerPort)
        EXPECT_EQ (count, 1) << (port.first ? "output " : "input ") << port.second;
}

TEST_P (ModulePanel, EveryControlIsBoundToAParameterOfItsModule)
{
    const auto& c = GetParam();
    ASSERT_NE (panel, nullptr);
    auto& processor = sharedProcessor();

    // Only direct children are checked, so any knob nested deeper is not covered here.
    for (auto* child : panel->getChildren())
    {
        if (auto* knob = dynamic_cast<talvor::LabeledKnob*> (child))
        {
            EXPECT_NE (knob->parameter, nullptr) << knob->parameterId;
            EXPECT_EQ (processor.moduleKeyOfParameter (knob->parameterId), c.key) << knob->parameterId;
            // Every knob's slider must carry a caprole property of 0.
            EXPECT_EQ ((int) knob->slider.getProperties()["caprole"], 0) << knob->parameterId;
        }
    }
}

TEST_P (ModulePanel, DrawsItsFaceInEveryFinish)
{
    const auto& c = GetParam();
    ASSERT_NE (panel, nullptr);

    // Two finishes with different textures and colours, for a person to look at.
    for (const int finish : { 0, 5 })
    {
        talvor::selectPanelFinish (finish);
        saveSnapshot (*panel, juce::String ("panel-") + c.key + "-finish" + juce::String (finish));
    }
    talvor::selectPanelFinish (0);

    const auto image = renderComponent (*panel);
    EXPECT_EQ (image.getWidth(), c.width);
    EXPECT_EQ (image.getHeight(), 432);
}

// The name generator uses the key, so each case is named after its panel, such as
// ModulePanel/.../envA.
INSTANTIATE_TEST_SUITE_P (AllTen, ModulePanel, ::testing::ValuesIn (panelCases),
                          [] (const auto& info) { return std::string (info.param.key); });

//==============================================================================
namespace
{
struct JackCase
{
    const char* key;
    const char* label;
    juce::Point<int> position;
    int isOutput;
    int port;
    int kind;
};

// Positions are top-left corners, matched exactly by childAt. The end-of-line comments give the
// channel or source a port belongs to.
const JackCase jackCases[] {
    { "envA", "DEC", { 218, 187 }, 0, 9, cv },     // channel 2
    { "envA", "ATK", { 180, 379 }, 0, 7, cv },     // channel 4
    { "envA", "TRIG", { 14, 180 }, 0, 1, gate },   // channel 2
    { "envA", "OUT", { 256, 91 }, 1, 0, cv },      // channel 1
    { "lpgA", "CV", { 52, 370 }, 0, 7, cv },       // channel 4
    { "lpgA", "OUT", { 248, 178 }, 1, 1, audio },  // channel 2
    { "fltA", "CV", { 252, 336 }, 0, 5, cv },      // filter 3
    { "fltA", "IN", { 252, 172 }, 0, 1, audio },   // filter 2
    { "spcA", "TILT", { 390, 268 }, 0, 2, cv },
    { "spcA", "MOD", { 350, 268 }, 0, 1, audio },
    { "spcA", "ALL", { 390, 318 }, 1, 2, audio },
    { "dlyA", "CV B", { 122, 378 }, 0, 3, cv },
    { "dlyA", "OUT B", { 244, 332 }, 1, 1, audio },
    { "revA", "IN R", { 134, 344 }, 0, 1, audio },
    { "revA", "OUT L", { 206, 344 }, 1, 0, audio },
    { "shfA", "RING", { 208, 372 }, 1, 2, audio },
    { "shfA", "CV", { 160, 300 }, 0, 1, cv },
    { "mixA", "PAN 2", { 190, 100 }, 0, 7, cv },
    { "mixA", "ENV", { 238, 118 }, 1, 2, cv },
    { "mixA", "3", { 12, 158 }, 0, 2, audio },
    { "mixA", "R", { 60, 384 }, 1, 1, audio },
    { "rtrA", "Y", { 292, 256 }, 0, 10, cv },      // source 3
    { "rtrA", "X", { 254, 88 }, 0, 4, cv },        // source 1
    { "rtrA", "REAR L", { 340, 360 }, 1, 2, audio },
    { "loopA", "RESET", { 108, 290 }, 0, 2, gate },
    { "loopA", "PITCH", { 180, 290 }, 1, 0, cv },
    { "loopA", "BAR", { 268, 290 }, 1, 2, gate },
};
} // namespace

TEST (ModulePanels, JacksSitWhereTheFaceSaysAndCarryTheirPorts)
{
    RecordingHost host;
    std::map<juce::String, std::unique_ptr<talvor::PanelBase>> panels;

    for (const auto& c : jackCases)
    {
        // operator[] creates an empty pointer on a key's first use, so each panel is built once
        // and reused for that key's later rows.
        auto& panel = panels[c.key];
        if (panel == nullptr)
            panel = makeModulePanel (sharedProcessor(), host, c.key);

        auto* jack = childAt<talvor::Jack> (*panel, c.position);
        ASSERT_NE (jack, nullptr) << c.key << " " << c.label;
        EXPECT_EQ (jack->label, c.label) << c.key;

        // press clears host.last first, so a jack that reports nothing fails here instead of
        // passing with the previous jack's values.
        const auto pressed = press (host, *jack);
        EXPECT_EQ (pressed.output, c.isOutput) << c.key << " " << c.label;
        EXPECT_EQ (pressed.port, c.port) << c.key << " " << c.label;
        EXPECT_EQ (pressed.kind, c.kind) << c.key << " " << c.label;
    }
}

//==============================================================================
namespace
{
struct KnobCase
{
    const char* key;
    juce::Rectangle<int> bounds;
    const char* label;
    const char* parameterId;
};

const KnobCase knobCases[] {
    { "envA", { 122, 246, 56, 80 }, "DECAY", "envA3.decay" },
    { "envA", { 64, 54, 56, 80 }, "ATTACK", "envA1.attack" },
    { "lpgA", { 96, 148, 64, 84 }, "LEVEL", "lpgA2.level" },
    { "fltA", { 134, 180, 52, 76 }, "LEVEL", "fltA2.lev" },
    { "fltA", { 12, 300, 62, 84 }, "FREQ", "fltA3.freq" },
    { "spcA", { 84, 268, 66, 76 }, "RESPONSE", "spcA.response" },
    { "spcA", { 224, 268, 58, 76 }, "LEVEL", "spcA.level" },
    { "dlyA", { 196, 52, 86, 90 }, "FEEDBACK", "dlyA.fb" },
    { "dlyA", { 150, 214, 64, 84 }, "RATE", "dlyA.modrate" },
    { "dlyA", { 14, 332, 56, 78 }, "MIX", "dlyA.mix" },
    { "revA", { 200, 62, 76, 96 }, "PRE-DLY", "revA.pre" },
    { "revA", { 88, 224, 70, 82 }, "DIFFUSE", "revA.diff" },
    { "shfA", { 50, 70, 200, 190 }, "SHIFT", "shfA.shift" },
    { "mixA", { 232, 48, 52, 60 }, "PREAMP", "mixA.gain" },
    { "mixA", { 190, 370, 56, 60 }, "MASTER", "mixA.master" },
    { "mixA", { 108, 308, 48, 52 }, "PAN", "mixA6.pan" },
    { "rtrA", { 160, 304, 46, 52 }, "RATE", "rtrA4.rate" },
    { "rtrA", { 12, 50, 50, 56 }, "LEVEL", "rtrA1.level" },
    { "loopA", { 244, 46, 62, 66 }, "TEMPO", "loopA.tempo" },
};

// Matches both bounds and label text, because labels such as LEVEL repeat across panels and within
// some panels.
talvor::LabeledKnob* knobWithBounds (juce::Component& panel, juce::Rectangle<int> bounds, const juce::String& label)
{
    for (auto* child : panel.getChildren())
        if (auto* knob = dynamic_cast<talvor::LabeledKnob*> (child))
            if (knob->getBounds() == bounds && knob->label.getText() == label)
                return knob;
    return nullptr;
}
} // namespace

TEST (ModulePanels, KnobsHaveTheirPlacesLabelsAndParameters)
{
    RecordingHost host;
    std::map<juce::String, std::unique_ptr<talvor::PanelBase>> panels;

    for (const auto& c : knobCases)
    {
        auto& panel = panels[c.key];
        if (panel == nullptr)
            panel = makeModulePanel (sharedProcessor(), host, c.key);

        auto* knob = knobWithBounds (*panel, c.bounds, c.label);
        ASSERT_NE (knob, nullptr) << c.key << " " << c.label;
        EXPECT_EQ (knob->parameterId, c.parameterId);
        EXPECT_NE (knob->parameter, nullptr) << c.parameterId;
    }
}

TEST (ModulePanels, ModeBoxesListTheirChoicesAndFollowTheParameter)
{
    struct BoxCase
    {
        const char* key;
        juce::Rectangle<int> bounds;
        juce::StringArray items;
        const char* parameterId;
    };

    const BoxCase boxCases[] {
        { "envA", { 182, 154, 102, 20 }, { "TRANSIENT", "SUSTAINED", "CYCLIC" }, "envA2.mode" },
        { "lpgA", { 166, 374, 76, 20 }, { "GATE", "COMBO", "FILTER" }, "lpgA4.mode" },
        { "loopA", { 14, 58, 120, 22 }, { "1 BAR", "2 BARS", "4 BARS", "8 BARS", "16 BARS" }, "loopA.bars" },
        { "loopA", { 142, 58, 96, 22 }, { "FREE", "1/4", "1/8", "1/16", "1/32" }, "loopA.quant" },
    };

    RecordingHost host;
    auto& state = sharedProcessor().getParameterState();

    for (const auto& c : boxCases)
    {
        auto panel = makeModulePanel (sharedProcessor(), host, c.key);
        talvor::ModeBox* box = nullptr;
        for (auto* child : panel->getChildren())
            if (auto* candidate = dynamic_cast<talvor::ModeBox*> (child); candidate != nullptr && child->getBounds() == c.bounds)
                box = candidate;
        ASSERT_NE (box, nullptr) << c.parameterId;

        juce::StringArray texts;
        for (int i = 0; i < box->comboBox.getNumItems(); ++i)
            texts.add (box->comboBox.getItemText (i));
        EXPECT_EQ (texts, c.items) << c.parameterId;

        // Item n (from 0) is choice n.
        auto* parameter = state.getParameter (c.parameterId);
        ASSERT_NE (parameter, nullptr);
        const float before = parameter->getValue();
        // convertTo0to1 turns choice index 2 into the normalised value, so the box must select its
        // third item, for example "4 BARS" for loopA.bars.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (2.0f));
        pumpMessages (20);
        EXPECT_EQ (box->comboBox.getSelectedItemIndex(), 2) << c.parameterId;
        // The processor is shared, so the old value is restored for later cases and tests.
        parameter->setValueNotifyingHost (before);
    }
}

//==============================================================================
namespace
{
/** The editor with all ten panel types racked. */
class PanelFactory : public EditorRig
{
};
} // namespace

TEST_F (PanelFactory, BuildsTheRealPanelOfEveryTypeWithItsCallbacks)
{
    openEditor();
    // 24 spaces is enough room for all ten panels plus the output module. spcA, rtrA and loopA
    // each take two spaces.
    processor->setCabinetSize (24);
    processor->setCabinetLayout ({ { "envA", 0 }, { "lpgA", 1 }, { "fltA", 2 }, { "spcA", 3 }, { "dlyA", 6 },
                                   { "revA", 7 }, { "shfA", 8 }, { "mixA", 9 }, { "rtrA", 10 }, { "loopA", 12 },
                                   { "out", 14 } });

    std::map<juce::String, talvor::PanelBase*> panels;
    for (auto& entry : editor->moduleEntries)
        if (entry.panel != nullptr)
            panels[entry.key] = entry.panel.get();

    EXPECT_NE (dynamic_cast<talvor::ThrusterArrayPanel*> (panels["envA"]), nullptr);
    EXPECT_NE (dynamic_cast<talvor::IrisGatePanel*> (panels["lpgA"]), nullptr);
    EXPECT_NE (dynamic_cast<talvor::PrismPanel*> (panels["fltA"]), nullptr);
    EXPECT_NE (dynamic_cast<talvor::SpectraPanel*> (panels["spcA"]), nullptr);
    EXPECT_NE (dynamic_cast<talvor::TimeRiftPanel*> (panels["dlyA"]), nullptr);
    EXPECT_NE (dynamic_cast<talvor::VoidChamberPanel*> (panels["revA"]), nullptr);
    EXPECT_NE (dynamic_cast<talvor::DopplerPanel*> (panels["shfA"]), nullptr);
    EXPECT_NE (dynamic_cast<talvor::ConfluxPanel*> (panels["mixA"]), nullptr);
    EXPECT_NE (dynamic_cast<talvor::VectorFieldPanel*> (panels["rtrA"]), nullptr);

    auto* looper = dynamic_cast<talvor::MemoryCorePanel*> (panels["loopA"]);
    ASSERT_NE (looper, nullptr);
    // Of all the panels, only the looper gets onClear and its module pointer, and it has no preset
    // menu.
    EXPECT_TRUE (looper->onClear != nullptr);
    EXPECT_EQ (looper->module, processor->loop.modules[0]);
    EXPECT_FALSE (looper->onPresetMenu != nullptr); // the looper has no built-in presets

    auto* envelopes = dynamic_cast<talvor::ThrusterArrayPanel*> (panels["envA"]);
    ASSERT_NE (envelopes, nullptr);
    EXPECT_EQ (envelopes->module, processor->env.modules[0]);

    // Every other panel type needs both a preset menu and a body menu, and all panels are 432
    // pixels tall.
    for (const auto* key : { "envA", "lpgA", "fltA", "spcA", "dlyA", "revA", "shfA", "mixA", "rtrA" })
    {
        EXPECT_TRUE (panels[key]->onPresetMenu != nullptr) << key;
        EXPECT_TRUE (panels[key]->onBodyMenu != nullptr) << key;
        EXPECT_EQ (panels[key]->getHeight(), 432) << key;
    }

    EXPECT_EQ (panels["spcA"]->getWidth(), 600);
    EXPECT_EQ (panels["rtrA"]->getWidth(), 600);
    EXPECT_EQ (panels["loopA"]->getWidth(), 600);

    saveSnapshot (*editor, "panels-rack");
}
