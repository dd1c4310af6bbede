#pragma once

#include "editor/render/Render.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace talvor
{

constexpr int numPanelFinishes = 17;
constexpr int numCableColourSets = 7;
constexpr int cableColourSlots = 6;

/** One panel finish: the colours every painter reads, the finish's own cable colours,
    how much sheen a knob cap gets and which decoration the panel case wears. */
struct PanelFinish
{
    const char* name;
    juce::uint32 panelTop;       // top of panel and tile faces; base of control backgrounds
    juce::uint32 panelBottom;    // bottom of the panel face; base of the value bubble
    juce::uint32 panelEdge;      // face outlines, combo box outline
    juce::uint32 rackBackground; // behind the panels; shelf tile body
    juce::uint32 textPrimary;    // titles and control text
    juce::uint32 textSecondary;  // labels, subtitles, jack labels
    juce::uint32 panelInk;       // knob scales and panel markings
    juce::uint32 accent;         // highlights: menu selection, bubble outline, drag target
    juce::uint32 toolbarText;
    juce::uint32 knobCap;        // default knob cap
    juce::uint32 gateColour;     // gate jacks, buttons that are on, cap role 4
    juce::uint32 cvColour;       // control-voltage jacks
    std::array<juce::uint32, cableColourSlots> cableColours;
    float knobSheen;             // 0.16 .. 1.0
    int caseStyle;               // 0 .. 4
};

/** A named set of six cable colours; row 0 stands for "use the finish's own". */
struct CableColourSet
{
    const char* name;
    std::array<juce::uint32, cableColourSlots> colours;
};

extern const std::array<PanelFinish, numPanelFinishes> panelFinishes;
extern const std::array<CableColourSet, numCableColourSets> cableColourSets;

/** The look of the whole program at this moment. It lives once per process, outlives
    editors, and is changed on the message thread only; helper threads that draw panels
    read it while the message thread waits for them. */
struct ThemeState
{
    juce::Colour panelTop, panelBottom, panelEdge, rackBackground, textPrimary, textSecondary,
        panelInk, accent, toolbarText, knobCap, gateColour, cvColour;

    juce::Colour panelMid; // panelTop half-way to panelBottom
    juce::Colour capWarm;  // cap role 1: gateColour 0.45 of the way to a warm red
    juce::Colour capLight; // cap role 2: toolbarText a little darker
    juce::Colour capDark;  // cap role 3: panelInk darker

    std::array<juce::Colour, cableColourSlots> cableColours;

    float knobSheen = 0.35f;
    int caseStyle = 0;
    int currentFinish = 0;
    int currentCableSet = 0;
    int themeChangeCount = 0; // +1 per finish selection; cached case drawings compare it

    /** The state before any selection: "Spaceship Silver" with fixed derived colours. */
    static ThemeState startUp();
};

/** The program-wide theme state. */
ThemeState& theme();

/** Makes finish `index` (clamped to 0..16) current; a chosen cable set keeps its colours. */
void selectPanelFinish (int index);

/** Makes cable set `index` (clamped to 0..6) current; set 0 takes the finish's own. */
void selectCableColourSet (int index);

/** One 30 Hz step of the "Aurora" finish's slow colour drift; the caller checks that
    Aurora is current and repaints. */
void stepAuroraAnimation();

/** Whether any channel of any colour differs by step or more between the two sets. */
bool coloursMovedBy (const std::array<juce::Colour, 5>& a, const std::array<juce::Colour, 5>& b, int step) noexcept;

/** Which colours of the two sets differ by step or more in some channel. */
std::array<bool, 5> eachColourMovedBy (const std::array<juce::Colour, 5>& a, const std::array<juce::Colour, 5>& b,
                                       int step) noexcept;

/** The index of the "Aurora" finish, whose colours drift while it is current. */
constexpr int auroraFinishIndex = 5;

/** The program-wide drift phase of the Aurora finish, 0..1. */
float& auroraPhase();

/** Black or white, whichever reads better on the given background (WCAG contrast;
    a tie gives black). */
juce::Colour contrastingTextColour (juce::Colour background);

} // namespace talvor
