/*
 * Builds the face of three module types from the type prefix passed to the constructor: "pdx" and
 * "cas" pick their own layouts, and any other prefix gets the macro oscillator. Each add helper
 * creates one widget, either bound to the parameter moduleKey + suffix or a jack on the cable
 * host. It makes the widget visible and records it in controls with a fixed rectangle. Mode boxes
 * also record a caption. resized only copies the stored rectangles onto the widgets, and
 * paintPanel draws just the recorded section frames and captions.
 */
#include "panels/NewSoundPanel.h"

#include "editor/look/Fonts.h"
#include "editor/render/Render.h"
#include "editor/widgets/Jack.h"
#include "editor/widgets/LabeledKnob.h"
#include "editor/widgets/ModeBox.h"
#include "editor/widgets/SemitoneStepper.h"
#include "engine/ChoiceLists.h"
#include "panels/PortKinds.h"

namespace talvor
{
namespace
{
// Every mode box is this tall; its caption is placed 11 pixels above the box's top and is 9 tall,
// so it ends 2 pixels above the box.
constexpr int modeBoxHeight = 22;
// Every jack gets a square of this side at the given top-left corner.
constexpr int jackSide = 36;

struct PanelNames
{
    const char* prefix;
    const char* title;
    const char* subtitle;
};

constexpr PanelNames panelNames[] {
    { "atl", "ATLAS", "MACRO OSCILLATOR" },
    { "pdx", "PARADOX", "TWISTED DUAL OSCILLATOR" },
    { "cas", "CASCADE", "DUAL LADDER FILTER" },
};

// An unknown prefix falls back to the first entry ("atl"), which agrees with the constructor
// building the macro oscillator for any prefix other than "pdx" and "cas".
const PanelNames& namesFor (const juce::String& typePrefix)
{
    for (const auto& names : panelNames)
        if (typePrefix == names.prefix)
            return names;
    return panelNames[0];
}

// The suffix is appended to the module key to form the parameter id.
struct KnobRow
{
    const char* suffix;
    const char* label;
    juce::Rectangle<int> bounds;
};

// Port numbers count inputs and outputs separately, so input 0 and output 0 are different jacks;
// output becomes direction 1, input 0.
struct JackRow
{
    int port;
    bool output;
    int kind;
    const char* label;
    int x, y;
};
} // namespace

NewSoundPanel::NewSoundPanel (juce::AudioProcessorValueTreeState& parameterState, CableHost& cableHost, int index,
                              const juce::String& key, const juce::String& instanceLabel, const juce::String& typePrefix)
    : PanelBase (namesFor (typePrefix).title, namesFor (typePrefix).subtitle, instanceLabel),
      parameters (parameterState),
      host (cableHost),
      moduleIndex (index),
      moduleKey (key)
{
    showMakerPlate = false;

    // The title and subtitle above come from the same prefix, so the face and its name stay
    // matched.
    if (typePrefix == "pdx")
        buildTwistedOscillator();
    else if (typePrefix == "cas")
        buildLadderFilter();
    else
        buildMacroOscillator();
}

// Captions and sections hold only text and rectangles.
NewSoundPanel::~NewSoundPanel()
{
    captions.clear();
    sections.clear();
    // Widgets go in the reverse order of their creation.
    while (! controls.empty())
        controls.pop_back();
}

//==============================================================================
void NewSoundPanel::addKnob (const juce::String& suffix, const juce::String& label, juce::Rectangle<int> bounds)
{
    // The knob and its slider are both named with the full parameter id: key K and suffix
    // ".coarse" give "K.coarse".
    const auto id = moduleKey + suffix;
    auto knob = std::make_unique<LabeledKnob> (parameters, id, label, capRole::plain);
    knob->setName (id);
    knob->slider.setName (id);
    addAndMakeVisible (*knob);
    controls.push_back ({ std::move (knob), bounds });
}

void NewSoundPanel::addModeBox (const juce::String& suffix, const juce::String& caption, int x, int y, int width,
                                const juce::StringArray& items)
{
    // The box and its combo box are named and tooltipped with the caption, not the parameter id. A
    // box at y 70 gets a caption area from y 59 to 68.
    auto box = std::make_unique<ModeBox> (parameters, moduleKey + suffix, items);
    box->setName (caption);
    box->setTooltip (caption);
    box->comboBox.setName (caption);
    box->comboBox.setTooltip (caption);
    addAndMakeVisible (*box);
    controls.push_back ({ std::move (box), { x, y, width, modeBoxHeight } });
    captions.push_back ({ caption, { x, y - 11, width, 9 } });
}

void NewSoundPanel::addStepper (juce::Rectangle<int> bounds)
{
    // The stepper always drives this module's ".transpose" parameter; only its rectangle varies.
    auto stepper = std::make_unique<SemitoneStepper> (parameters, moduleKey + ".transpose");
    addAndMakeVisible (*stepper);
    controls.push_back ({ std::move (stepper), bounds });
}

void NewSoundPanel::addJack (int port, bool output, int kind, const juce::String& label, int x, int y)
{
    // The jack receives the host, this module's index, the port, the direction (1 for output) and
    // the kind.
    auto jack = std::make_unique<Jack> (&host, moduleIndex, port, output ? 1 : 0, kind, label);
    addAndMakeVisible (*jack);
    controls.push_back ({ std::move (jack), { x, y, jackSide, jackSide } });
}

//==============================================================================
void NewSoundPanel::buildMacroOscillator()
{
    // One frame of 284 by 380 pixels encloses every control of this type.
    sections.push_back ({ { 8, 46, 284, 380 }, "47 SYNTHESIS MODELS" });
    addModeBox (".model", "MODEL", 18, 70, 264, atlasModelNames());

    const KnobRow upper[] {
        { ".coarse", "FREQUENCY", { 18, 105, 100, 98 } },
        { ".fine", "FINE", { 124, 116, 64, 78 } },
        { ".level", "LEVEL", { 214, 116, 64, 78 } },
    };
    for (const auto& row : upper)
        addKnob (row.suffix, row.label, row.bounds);

    // The transpose stepper sits between the upper knob row (ending near y 203) and the lower one
    // (starting at y 232).
    addStepper ({ 100, 204, 100, 22 });

    const KnobRow lower[] {
        { ".timbre", "TIMBRE", { 18, 235, 84, 90 } },
        { ".colour", "COLOUR", { 198, 235, 84, 90 } },
        { ".timbreCv", "TIM CV", { 115, 232, 68, 67 } },
        { ".colourCv", "COL CV", { 115, 304, 68, 67 } },
        { ".fm", "FM", { 15, 329, 64, 54 } },
    };
    for (const auto& row : lower)
        addKnob (row.suffix, row.label, row.bounds);

    const JackRow jacks[] {
        { 0, false, kind::cv, "PITCH", 18, 387 },
        { 1, false, kind::cv, "TIMBRE", 60, 387 },
        { 2, false, kind::cv, "COLOUR", 102, 387 },
        { 3, false, kind::cv, "FM", 144, 387 },
        { 4, false, kind::cv, "MODEL", 186, 387 },
        { 5, false, kind::gate, "TRIG", 230, 340 },
        { 0, true, kind::audio, "OUT", 230, 387 },
    };
    for (const auto& row : jacks)
        addJack (row.port, row.output, row.kind, row.label, row.x, row.y);
}

void NewSoundPanel::buildLadderFilter()
{
    for (int n = 1; n <= 2; ++n)
    {
        // Filter A starts at y 48 and filter B at 237; each frame is 182 tall, which leaves a
        // 7-pixel gap between them.
        const int y0 = 48 + 189 * (n - 1);
        const int k = n - 1;
        const juce::String filter (n);

        sections.push_back ({ { 8, y0, 284, 182 }, n == 1 ? "FILTER A / INDEPENDENT" : "FILTER B / INDEPENDENT" });

        // Parameter ids carry the filter number: "1.cutoff" for A, "2.cutoff" for B.
        addKnob (filter + ".cutoff", "CUTOFF", { 16, y0 + 14, 86, 75 });
        addKnob (filter + ".resonance", "RESONANCE", { 106, y0 + 14, 78, 75 });
        addKnob (filter + ".drive", "DRIVE", { 196, y0 + 14, 78, 75 });
        addModeBox (filter + ".mode", "FILTER TYPE", 18, y0 + 111, 100, { "LP", "BP", "HP", "NOTCH" });
        addKnob (filter + ".cv", "CV AMOUNT", { 127, y0 + 91, 64, 54 });
        addKnob (filter + ".level", "LEVEL", { 208, y0 + 91, 64, 54 });

        // Inputs interleave the two filters: IN A, IN B, CUT A, CUT B, RES A, ...
        const int y = y0 + 145;
        addJack (k, false, kind::audio, "IN", 16, y);
        addJack (k + 2, false, kind::cv, "CUT", 70, y);
        addJack (k + 4, false, kind::cv, "RES", 124, y);
        addJack (k + 6, false, kind::cv, "DRIVE", 178, y);
        // Outputs are numbered by filter alone: A's OUT is output 0, B's is output 1.
        addJack (k, true, kind::audio, "OUT", 244, y);
    }
}

void NewSoundPanel::buildTwistedOscillator()
{
    // The three frames span about 600 pixels across, against 300 for the other types.
    sections.push_back ({ { 8, 46, 286, 324 }, "PRINCIPAL / TWO WAVESHAPE TABLES" });
    sections.push_back ({ { 304, 46, 288, 324 }, "MODULATION OSCILLATOR" });
    sections.push_back ({ { 8, 378, 584, 50 }, "PATCH BAY" });

    addKnob (".coarse", "FREQUENCY", { 16, 60, 108, 108 });
    addKnob (".fine", "FINE", { 135, 76, 64, 78 });
    addKnob (".level", "LEVEL", { 218, 76, 64, 78 });
    addStepper ({ 92, 171, 110, 22 });

    // The table names are fetched once and shared by both table boxes.
    const auto tables = paradoxTableNames();
    addModeBox (".tableA", "TABLE A", 18, 212, 124, tables);
    addModeBox (".tableB", "TABLE B", 155, 212, 124, tables);

    addKnob (".warp", "WARP", { 18, 247, 88, 92 });
    addKnob (".morph", "MORPH", { 107, 247, 88, 92 });
    addKnob (".fm", "FM / SCAN A", { 213, 257, 70, 80 });
    addKnob (".modfreq", "FREQUENCY", { 314, 59, 112, 110 });
    addKnob (".index", "INDEX", { 434, 67, 82, 94 });
    addKnob (".modfm", "FM / SCAN B", { 517, 76, 66, 84 });

    addModeBox (".range", "RANGE", 316, 190, 76, { "AUDIO", "LOW" });
    addModeBox (".modwave", "WAVE", 400, 190, 86, { "SINE", "TRIANGLE", "SQUARE" });
    addModeBox (".track", "PITCH", 496, 190, 86, { "FREE", "TRACK" });
    addModeBox (".sync", "SYNC TO PRINCIPAL", 316, 240, 132, { "OFF", "HARD", "SOFT" });
    addModeBox (".pitchMod", "TO PITCH", 316, 307, 80, { "OFF", "ON" });
    addModeBox (".warpMod", "TO WARP", 409, 307, 80, { "OFF", "ON" });
    addModeBox (".morphMod", "TO MORPH", 502, 307, 80, { "OFF", "ON" });

    // Output port numbers run against their left-to-right order: FINAL at the right is output 0,
    // SINE 1 and MOD 2.
    const JackRow jacks[] {
        { 0, false, kind::cv, "PITCH", 16, 387 },
        { 1, false, kind::cv, "WARP", 63, 387 },
        { 2, false, kind::cv, "MORPH", 110, 387 },
        { 3, false, kind::cv, "MOD CV", 157, 387 },
        { 4, false, kind::cv, "INDEX", 204, 387 },
        { 5, false, kind::audio, "FM A", 251, 387 },
        { 6, false, kind::audio, "FM B", 298, 387 },
        { 7, false, kind::gate, "SYNC", 345, 387 },
        { 2, true, kind::audio, "MOD", 438, 387 },
        { 1, true, kind::audio, "SINE", 487, 387 },
        { 0, true, kind::audio, "FINAL", 545, 387 },
    };
    for (const auto& row : jacks)
        addJack (row.port, row.output, row.kind, row.label, row.x, row.y);
}

//==============================================================================
void NewSoundPanel::resized()
{
    // Fixed places: the panel's size moves nothing.
    for (auto& control : controls)
        control.component->setBounds (control.bounds);
}

void NewSoundPanel::paintPanel (juce::Graphics& g)
{
    // Frames are drawn first, so the captions end up on top of them.
    for (const auto& [area, caption] : sections)
        drawPanelSection (g, area, caption);

    g.setColour (legendInk());
    g.setFont (makeFont (7.5f));
    // Every caption uses the same ink and the 7.5-point font set just above, aligned to the left
    // of its recorded area.
    for (const auto& [text, area] : captions)
        drawKeptText (g, text, area, juce::Justification::centredLeft, true);
}
} // namespace talvor
