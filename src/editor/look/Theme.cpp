/*
 * Holds the panel finishes and cable colour sets as fixed ARGB tables, and copies the chosen ones
 * into a ThemeState that drawing code reads through theme(). That state is one function-local
 * static. On a thread inside a ScopedAnimatedColours, theme() instead returns that thread's own
 * copy, so the animated colours can be swapped there without changing what other threads draw.
 * selectPanelFinish and selectCableColourSet write the state, and stepAuroraAnimation moves five
 * colours round the hue circle. The comparison helpers tell how far two sets of those five colours
 * differ, and contrastingTextColour picks black or white text for a background.
 */
#include "editor/look/Theme.h"

#include <cmath>

namespace talvor
{

// Colours are ARGB. Per row: name; panelTop, panelBottom, panelEdge, rackBackground,
// textPrimary, textSecondary, panelInk, accent, toolbarText, knobCap, gateColour,
// cvColour; the finish's own six cable colours; knob sheen; case style.
const std::array<PanelFinish, numPanelFinishes> panelFinishes { {
    { "Spaceship Silver",
      0xFFDEDCD7, 0xFFC7C6C1, 0xFF8F8F8A, 0xFF2B2018, 0xFF17171A, 0xFF45454A, 0xFF232326, 0xFF3D72B4, 0xFFE9E7E1, 0xFF3D72B4, 0xFFD0802E, 0xFF3D72B4,
      { 0xFFCF8A3B, 0xFF4A7FC1, 0xFFC14A42, 0xFF5F9E6E, 0xFFD4C05A, 0xFF9A9AA2 },
      0.34f, 0 },
    { "Midnight",
      0xFF16161A, 0xFF0C0C0F, 0xFF36363E, 0xFF141210, 0xFFE8E6E0, 0xFF9A98A0, 0xFFC9C9CF, 0xFF5A8FD6, 0xFFE9E7E1, 0xFF3A4A5E, 0xFFD0802E, 0xFF4A6F9E,
      { 0xFFB87333, 0xFF5A8FD6, 0xFFA04A58, 0xFF4A9A7A, 0xFFC0A860, 0xFF8A8A96 },
      0.28f, 0 },
    { "Sunburst",
      0xFFE8DCC4, 0xFFD8C8A8, 0xFF9A8A6E, 0xFF3A2418, 0xFF2E2418, 0xFF6A5A44, 0xFF3A2E1E, 0xFFC05A28, 0xFFF0E6D2, 0xFFC05A28, 0xFF8A3A2A, 0xFF8A6A3A,
      { 0xFF8A3A2A, 0xFFC05A28, 0xFFD8A848, 0xFF6A5A44, 0xFF9A7A4A, 0xFF4A3A28 },
      0.40f, 0 },
    { "Neon",
      0xFF1A1430, 0xFF120E24, 0xFF3A2E5E, 0xFF0A0816, 0xFFE8E0FF, 0xFF9A8AC0, 0xFFFF4AD0, 0xFF2EE6D6, 0xFFE8E0FF, 0xFFD63AB8, 0xFF2EE6D6, 0xFF7A5AFF,
      { 0xFFFF4AD0, 0xFF2EE6D6, 0xFF7A5AFF, 0xFFFF9A2E, 0xFF5AFF8A, 0xFFE8E0FF },
      0.55f, 0 },
    { "Blueprint",
      0xFF1E3A5E, 0xFF16304E, 0xFF4A6A92, 0xFF10202E, 0xFFE6EEF8, 0xFFA8C0D8, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFE6EEF8, 0xFFDCE8F4, 0xFFE8B83A, 0xFF88AACC,
      { 0xFFFFFFFF, 0xFFE8B83A, 0xFF88AACC, 0xFFDCE8F4, 0xFFB0C8E0, 0xFF6A8AB2 },
      0.16f, 0 },
    { "Aurora",
      0xFF121418, 0xFF0B0D10, 0xFF34383E, 0xFF0E100E, 0xFFE6ECE6, 0xFF96A09A, 0xFFBCC8C0, 0xFF40D0A0, 0xFFE6ECE6, 0xFF40D0A0, 0xFFD0A040, 0xFF50B090,
      { 0xFF40D0A0, 0xFF50B0D0, 0xFF9A70D0, 0xFFD0A040, 0xFF70D060, 0xFFBCC8C0 },
      0.44f, 0 },
    { "Chrome",
      0xFFF2F4F7, 0xFFC2C8D2, 0xFF70767F, 0xFF1B1E22, 0xFF14161A, 0xFF53585F, 0xFF20242A, 0xFF2F6EA8, 0xFFF0F3F7, 0xFFB9C2CD, 0xFF8894A2, 0xFF6F8296,
      { 0xFF1F3A6B, 0xFF8C2732, 0xFF1F5C46, 0xFF2B2F36, 0xFFC06A1A, 0xFF5C2F6B },
      1.00f, 0 },
    { "Brass",
      0xFFF0DCA8, 0xFFC9A54E, 0xFF8A6A24, 0xFF2A1E10, 0xFF2A2008, 0xFF6D5A24, 0xFF3A2C10, 0xFFB8862C, 0xFFF4E6BC, 0xFFD8B258, 0xFF9A6A1E, 0xFF8F7028,
      { 0xFF164A5E, 0xFF7A1F2C, 0xFF23303F, 0xFF2F6B52, 0xFFF2E6C8, 0xFF4A2360 },
      0.94f, 0 },
    { "Copper",
      0xFFE8B898, 0xFFB4643C, 0xFF7D3E22, 0xFF251409, 0xFF2B1608, 0xFF6F4024, 0xFF35190C, 0xFFA8532A, 0xFFF2D2BA, 0xFFC07048, 0xFF8A3C18, 0xFF8F5030,
      { 0xFF12525E, 0xFF1D2F5C, 0xFFF0E2D2, 0xFF2A2622, 0xFF2F6B45, 0xFF6B2246 },
      0.86f, 0 },
    { "Carbon",
      0xFF2A2C30, 0xFF17181B, 0xFF45484E, 0xFF0D0E10, 0xFFE4E6EA, 0xFF9195A0, 0xFFB8BCC4, 0xFFE23C3C, 0xFFE4E6EA, 0xFF3C3F46, 0xFFE23C3C, 0xFF5A5F68,
      { 0xFFE23C3C, 0xFF5A5F68, 0xFF8A8F98, 0xFFC0C4CC, 0xFF9A3030, 0xFF70757E },
      0.62f, 0 },
    { "Sea Foam",
      0xFFDFF0E8, 0xFFB6D8C9, 0xFF6F9486, 0xFF14302A, 0xFF123028, 0xFF466A5E, 0xFF1E4038, 0xFF2F8F78, 0xFFE6F4EE, 0xFF2F8F78, 0xFFCF7A4A, 0xFF4FA890,
      { 0xFFC4502F, 0xFF1F3F6B, 0xFF6B2A5C, 0xFFB8862C, 0xFF26302E, 0xFF186054 },
      0.38f, 0 },
    { "Oxblood",
      0xFF4A1E22, 0xFF2E1114, 0xFF6D3238, 0xFF180A0C, 0xFFF0DCD8, 0xFFB08C88, 0xFFDCC0BC, 0xFFD8A24A, 0xFFF0DCD8, 0xFF8A2F36, 0xFFD8A24A, 0xFF9A4A50,
      { 0xFFD8A24A, 0xFF8A2F36, 0xFFC07A80, 0xFF6A2228, 0xFFE0C090, 0xFF44161A },
      0.50f, 0 },
    { "Saucer Chrome",
      0xFFE6ECF2, 0xFFB8C6D4, 0xFF7A8A9A, 0xFF12161C, 0xFF10161C, 0xFF3A4652, 0xFF1C2229, 0xFF36C8E0, 0xFFF0F6FC, 0xFF5A7F9E, 0xFF36C8E0, 0xFF7FA8C8,
      { 0xFF36C8E0, 0xFFB44AE0, 0xFF7FE0C0, 0xFFE0A83A, 0xFF6A7F9E, 0xFFE6ECF2 },
      0.95f, 2 },
    { "Hull Plating",
      0xFF33383D, 0xFF212529, 0xFF4D545C, 0xFF0E1013, 0xFFD8DEE4, 0xFF8B939C, 0xFFB4BCC4, 0xFFE08A2E, 0xFFD8DEE4, 0xFF566068, 0xFFE08A2E, 0xFF5F7A8C,
      { 0xFFE08A2E, 0xFF5F7A8C, 0xFFA8503C, 0xFF4F8A6A, 0xFFB4A04C, 0xFF7A828A },
      0.30f, 1 },
    { "Xenoglyph",
      0xFF1B2B26, 0xFF101D19, 0xFF33564C, 0xFF070D0B, 0xFFC8E8D8, 0xFF7FA294, 0xFFA8C8B8, 0xFF58E0A0, 0xFFC8E8D8, 0xFF2F5A4A, 0xFF58E0A0, 0xFF3F7A68,
      { 0xFF58E0A0, 0xFFE0D06A, 0xFF3F9A7A, 0xFFB46AE0, 0xFF88C4A8, 0xFF2A4A3E },
      0.22f, 3 },
    { "Reactor Core",
      0xFF14151F, 0xFF0A0A11, 0xFF2E3350, 0xFF05050A, 0xFFE4E6F8, 0xFF9098C0, 0xFFC0C6E8, 0xFF3AFFD0, 0xFFE4E6F8, 0xFF262C48, 0xFFFF4A9E, 0xFF4A5A90,
      { 0xFF3AFFD0, 0xFFFF4A9E, 0xFF6A8AFF, 0xFFFFD23A, 0xFFB46AFF, 0xFF8090C0 },
      0.55f, 4 },
    { "Abduction Beam",
      0xFF101A10, 0xFF08110A, 0xFF2A4A2A, 0xFF040804, 0xFFD8F8C8, 0xFF8AB080, 0xFFB8D8A8, 0xFF8FFF3A, 0xFFD8F8C8, 0xFF2A4420, 0xFF8FFF3A, 0xFF4A7A34,
      { 0xFF8FFF3A, 0xFFD8FF8A, 0xFF4A9A2A, 0xFFE0E04A, 0xFF9AC878, 0xFF2E4A24 },
      0.42f, 4 },
} };

// Row 0 is never read. selectPanelFinish copies a set only from index 1 up, and
// selectCableColourSet copies the finish's own colours for 0.
const std::array<CableColourSet, numCableColourSets> cableColourSets { {
    { "Match the finish", { 0, 0, 0, 0, 0, 0 } }, // never copied: stands for the finish's own
    { "Classic bananas", { 0xFFCF8A3B, 0xFF4A7FC1, 0xFFC14A42, 0xFF5F9E6E, 0xFFD4C05A, 0xFF9A9AA2 } },
    { "Studio blacks", { 0xFF2E2E32, 0xFF4A4A50, 0xFF1C1C20, 0xFF5E5E66, 0xFF38383E, 0xFF26262A } },
    { "Highlighter", { 0xFFFF3EA5, 0xFF2EE6D6, 0xFFB4FF3A, 0xFFFF9A2E, 0xFF7A5AFF, 0xFFFFE83A } },
    { "Pastel", { 0xFFF2A9C4, 0xFFA9D8F2, 0xFFC6E8B0, 0xFFF6D9A0, 0xFFCBB8EA, 0xFFF0ECE0 } },
    { "Signal Core", { 0xFFB03A2E, 0xFF1F6F4A, 0xFFCF9B1A, 0xFF2A4F8A, 0xFF6A4A2A, 0xFFE4E0D4 } },
    { "Copper + ice", { 0xFFB87333, 0xFFCFE8FF, 0xFF8A4F22, 0xFF9FD4F0, 0xFFE0A074, 0xFF6F97AD } },
} };

namespace
{
// Taken whole as capWarm at start-up; on each finish change, capWarm is mixed 45% towards it from
// the gate colour.
constexpr juce::uint32 warmCapTarget = 0xFFB43A32;

// The array type fixes the count at cableColourSlots, so source and destination always match slot
// for slot.
void copyCableColours (ThemeState& t, const std::array<juce::uint32, cableColourSlots>& colours)
{
    for (int slot = 0; slot < cableColourSlots; ++slot)
        t.cableColours[(size_t) slot] = juce::Colour (colours[(size_t) slot]);
}

// Copies only the twelve table colours. panelMid, the cap colours, knobSheen and caseStyle are set
// by the callers.
void copyFinishColours (ThemeState& t, const PanelFinish& f)
{
    t.panelTop = juce::Colour (f.panelTop);
    t.panelBottom = juce::Colour (f.panelBottom);
    t.panelEdge = juce::Colour (f.panelEdge);
    t.rackBackground = juce::Colour (f.rackBackground);
    t.textPrimary = juce::Colour (f.textPrimary);
    t.textSecondary = juce::Colour (f.textSecondary);
    t.panelInk = juce::Colour (f.panelInk);
    t.accent = juce::Colour (f.accent);
    t.toolbarText = juce::Colour (f.toolbarText);
    t.knobCap = juce::Colour (f.knobCap);
    t.gateColour = juce::Colour (f.gateColour);
    t.cvColour = juce::Colour (f.cvColour);
}
} // namespace

// The first finish with its own cables. Here panelMid and the three cap colours are fixed values
// rather than derived from the finish as selectPanelFinish derives them.
ThemeState ThemeState::startUp()
{
    ThemeState t;
    const auto& silver = panelFinishes[0];
    copyFinishColours (t, silver);
    copyCableColours (t, silver.cableColours);
    t.panelMid = juce::Colour (0xFFD6D5D0);
    t.capWarm = juce::Colour (warmCapTarget);
    t.capLight = juce::Colour (0xFFD8D2C0);
    t.capDark = juce::Colour (0xFF232326);
    t.knobSheen = 0.35f;
    t.caseStyle = 0;
    t.currentFinish = 0;
    t.currentCableSet = 0;
    t.themeChangeCount = 0;
    return t;
}

namespace
{
ThemeState& sharedTheme()
{
    // Built on first use, so theme() works before any finish has been selected.
    static ThemeState state = ThemeState::startUp();
    return state;
}

/** A thread drawing with the animated colours set apart reads a copy of the theme of its
    own, so that other threads may draw in the colours of now meanwhile. */
thread_local ThemeState* themeSetApart = nullptr;
} // namespace

ThemeState& theme()
{
    // Every writer below goes through here, so inside a ScopedAnimatedColours scope a call such as
    // selectPanelFinish changes only this thread's copy.
    return themeSetApart != nullptr ? *themeSetApart : sharedTheme();
}

void selectPanelFinish (int index)
{
    auto& t = theme();
    // Out-of-range indexes clamp: -3 selects the first finish, 99 the last.
    t.currentFinish = juce::jlimit (0, numPanelFinishes - 1, index);
    const auto& finish = panelFinishes[(size_t) t.currentFinish];

    copyFinishColours (t, finish);
    t.panelMid = t.panelTop.interpolatedWith (t.panelBottom, 0.5f);

    // The finish's own cables go in first, then a chosen set 1 or higher overwrites them. This way
    // set 0 follows every finish change, and a stored index outside the table leaves the finish's
    // own.
    copyCableColours (t, finish.cableColours);
    if (t.currentCableSet >= 1 && t.currentCableSet < numCableColourSets)
        copyCableColours (t, cableColourSets[(size_t) t.currentCableSet].colours);

    // The caps derive from the new finish: warm lies 45% of the way from the gate colour to
    // warmCapTarget, light a shade under the toolbar text, dark a shade under the panel ink.
    t.capWarm = t.gateColour.interpolatedWith (juce::Colour (warmCapTarget), 0.45f);
    t.capLight = t.toolbarText.darker (0.18f);
    t.capDark = t.panelInk.darker (0.35f);
    t.knobSheen = finish.knobSheen;
    t.caseStyle = finish.caseStyle;
    // Counts finish changes only; selectCableColourSet leaves it unchanged.
    ++t.themeChangeCount;
}

void selectCableColourSet (int index)
{
    auto& t = theme();
    t.currentCableSet = juce::jlimit (0, numCableColourSets - 1, index);
    // Set 0 restores the current finish's own cables.
    if (t.currentCableSet == 0)
        copyCableColours (t, panelFinishes[(size_t) t.currentFinish].cableColours);
    else
        copyCableColours (t, cableColourSets[(size_t) t.currentCableSet].colours);
}

float& auroraPhase()
{
    // One phase for the whole process, in [0, 1); unlike theme(), it has no per-thread copy.
    static float phase = 0.0f;
    return phase;
}

void stepAuroraAnimation()
{
    auto& phase = auroraPhase();
    // Each step is 1/720 of a cycle, so about 720 calls bring the colours back round.
    phase = std::fmod (phase + 1.0f / 720.0f, 1.0f);

    // lead swings between 0.14 and 0.58 (0.36 ± 0.22). next lies 0.14 further round the hue
    // circle, wrapping past 1: lead 0.5 gives next 0.64.
    const float lead = std::fmod (std::sin (juce::MathConstants<float>::twoPi * phase) * 0.22f + 0.36f, 1.0f);
    const float next = std::fmod (lead + 0.14f, 1.0f);

    auto& t = theme();
    t.knobCap = juce::Colour::fromHSV (lead, 0.55f, 0.78f, 1.0f);
    t.accent = juce::Colour::fromHSV (next, 0.7f, 0.9f, 1.0f);
    t.cvColour = juce::Colour::fromHSV (lead, 0.45f, 0.7f, 1.0f);
    t.panelInk = juce::Colour::fromHSV (next, 0.18f, 0.8f, 1.0f);
    // The gate takes the opposite hue: lead 0.36 gives 0.86, and lead 0.58 gives 1.08, which wraps
    // to 0.08.
    t.gateColour = juce::Colour::fromHSV (std::fmod (lead + 0.5f, 1.0f), 0.6f, 0.85f, 1.0f);
}

std::array<juce::Colour, 5> auroraColours()
{
    const auto& t = theme();
    std::array<juce::Colour, 5> colours;
    // The auroraColour indexes name the five slots; setAuroraColours must use the same order.
    colours[auroraColour::knobCap] = t.knobCap;
    colours[auroraColour::accent] = t.accent;
    colours[auroraColour::cvColour] = t.cvColour;
    colours[auroraColour::panelInk] = t.panelInk;
    colours[auroraColour::gateColour] = t.gateColour;
    return colours;
}

namespace
{
// Writes whatever theme() returns, so inside a scope it changes only the thread's copy.
void setAuroraColours (const std::array<juce::Colour, 5>& colours)
{
    auto& t = theme();
    t.knobCap = colours[auroraColour::knobCap];
    t.accent = colours[auroraColour::accent];
    t.cvColour = colours[auroraColour::cvColour];
    t.panelInk = colours[auroraColour::panelInk];
    t.gateColour = colours[auroraColour::gateColour];
}

// The nesting depth of scopes on this thread, the animated colours as shown when the outermost
// scope opened, and the copy of the shared theme that theme() returns meanwhile.
thread_local int animatedColoursSetApart = 0;
thread_local std::array<juce::Colour, 5> animatedColoursShown;
thread_local ThemeState themeApart;
} // namespace

bool finishColoursAnimate() noexcept
{
    // True while the selected finish is auroraFinishIndex.
    return theme().currentFinish == auroraFinishIndex;
}

// saved is read before anything is set apart. For the outermost scope it therefore holds the
// shared colours, which become the shown ones before the copy is taken. For a nested scope it
// holds the outer scope's colours, read from the copy.
ScopedAnimatedColours::ScopedAnimatedColours (const std::array<juce::Colour, 5>& colours) : saved (auroraColours())
{
    if (animatedColoursSetApart == 0)
    {
        animatedColoursShown = saved;
        themeApart = sharedTheme();
        themeSetApart = &themeApart;
    }

    setAuroraColours (colours);
    ++animatedColoursSetApart;
}

ScopedAnimatedColours::~ScopedAnimatedColours()
{
    // For a nested scope, puts back the outer scope's colours. For the outermost, it writes the
    // shown colours into the copy just before the copy is dropped.
    setAuroraColours (saved);

    // Only the outermost scope's end sends theme() back to the shared state. Scopes must end in
    // reverse order, on the thread that opened them, because depth and copy are per thread.
    if (--animatedColoursSetApart == 0)
        themeSetApart = nullptr;
}

bool ScopedAnimatedColours::active() noexcept
{
    return animatedColoursSetApart > 0;
}

std::array<juce::Colour, 5> ScopedAnimatedColours::shown()
{
    // Inside a scope, gives the colours as shown before the outermost scope replaced them; outside
    // one, gives the current colours.
    return active() ? animatedColoursShown : auroraColours();
}

std::array<bool, 5> eachColourMovedBy (const std::array<juce::Colour, 5>& a, const std::array<juce::Colour, 5>& b,
                                       int step) noexcept
{
    std::array<bool, 5> moved {};

    // A colour counts as moved when any of its four channels differs by at least step. With red
    // 100 against 103, step 3 counts it and step 4 does not. Step 0 marks every colour moved.
    for (size_t i = 0; i < a.size(); ++i)
        moved[i] = std::abs ((int) a[i].getRed() - (int) b[i].getRed()) >= step
                || std::abs ((int) a[i].getGreen() - (int) b[i].getGreen()) >= step
                || std::abs ((int) a[i].getBlue() - (int) b[i].getBlue()) >= step
                || std::abs ((int) a[i].getAlpha() - (int) b[i].getAlpha()) >= step;

    return moved;
}

bool coloursMovedBy (const std::array<juce::Colour, 5>& a, const std::array<juce::Colour, 5>& b, int step) noexcept
{
    const auto moved = eachColourMovedBy (a, b, step);
    // True when at least one of the five colours moved.
    return std::find (moved.begin(), moved.end(), true) != moved.end();
}

juce::Colour contrastingTextColour (juce::Colour background)
{
    // Undoes the sRGB gamma curve of one channel: 128 gives c ≈ 0.502, which becomes ≈ 0.216 in
    // linear light.
    auto linear = [] (juce::uint8 component)
    {
        const double c = component / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
    };

    const double luminance = 0.2126 * linear (background.getRed())
                           + 0.7152 * linear (background.getGreen())
                           + 0.0722 * linear (background.getBlue());

    // Contrast ratios of the background against pure black and pure white. Mid grey 128 has
    // luminance ≈ 0.216, giving 5.3 against black and 3.95 against white, so the text is black. A
    // tie also picks black, and alpha is ignored.
    const double againstBlack = (luminance + 0.05) / 0.05;
    const double againstWhite = 1.05 / (luminance + 0.05);
    return againstBlack >= againstWhite ? juce::Colour (0xFF000000) : juce::Colour (0xFFFFFFFF);
}

} // namespace talvor
