#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/render/Render.h"

#include <array>
#include <functional>
#include <vector>

namespace talvor
{
class Led;

/** Knob cap roles: the int a panel passes as the `capRole` of LabeledKnob and MiniKnob.
    The look-and-feel reads it from the slider's "caprole" property. */
namespace capRole
{
constexpr int plain = 0; // the finish's knob cap (colour 10); also any unknown value
constexpr int warm = 1;  // PanelBase::warmAccent()
constexpr int light = 2; // colour 9 darkened by 0.18
constexpr int dark = 3;  // colour 7 darkened by 0.35
constexpr int gate = 4;  // colour 11
} // namespace capRole

/** The base of every module panel: the case it sits in and the gestures on its header.

    Geometry (panel pixels at zoom 1): 300 px per rack space of the module (600 for the
    two-space types), 432 px tall. The header is the top 38 px (titleStripHeight).

    What the base draws (paint), in this order: the case gradient, the cached case texture
    of the current finish (paintPanelCase), a vignette, the outline and top highlight, four
    screws; when the title is not empty the header (title line, preset button, maker plate
    "ORVENHALL"); then the panel's own face (paintPanel); last the "ANIM" badge while
    `animated` is set. A panel never paints the case itself.

    How to write a panel (one class per module type, named after the module):
    1. Derive from PanelBase; the constructor takes (parameter state, CableHost&, module
       index, module key, instance label) and passes title, subtitle and the instance label
       to the base. Clear `showMakerPlate` when the panel hides the plate.
    2. Own every widget (std::unique_ptr members or arrays of them) and create them in this
       order: knobs, steppers and mode boxes (LabeledKnob, MiniKnob, SemitoneStepper,
       ModeBox; parameter id = module key + suffix, capRole from the table above), then the
       Leds, then the Jacks (CableHost*, module index, port index in the module's input or
       output list, output flag, PortKind, label). Make the controls visible in the panel's
       order, then the jacks, the Leds last.
    3. List the lights the editor timer feeds with addLight, in the order the timer writes
       them (the order of the module's published values); the sequencer lists its lane
       step lights with addStepLight.
    4. `resized` places every widget at fixed coordinates; `paintPanel` draws the face with
       drawPanelSection and the colour roles below, never the case.
    5. Leave the callbacks alone: the editor's panel factory sets onModuleDrag,
       onPresetMenu and onBodyMenu after construction.

    The editor timer reads getLights() (and showActiveStep for the sequencer lanes) at
    30 Hz and writes each value through setLedLevel, which repaints a light only when it
    moved by more than 0.02. */
class PanelBase : public juce::Component,
                  public CoversOpaquely,
                  public DrawnOnHelperThreads
{
public:
    PanelBase (const juce::String& title, const juce::String& subtitle, const juce::String& instanceLabel);
    ~PanelBase() override;

    /** Height of the header band; presses there act on the whole module. */
    static constexpr int titleStripHeight = 38;

    //==============================================================================
    // Colour roles of the current panel finish; every face draws with these.
    static juce::Colour panelTop();     // top of the case gradient
    static juce::Colour panelBottom();  // bottom of the case gradient
    static juce::Colour panelMid();     // caption plates of section frames
    static juce::Colour panelEdge();    // case outline
    static juce::Colour ink();          // title, section captions, named presets
    static juce::Colour legendInk();    // maker plate, legends on faces, "Custom"
    static juce::Colour lineColour();   // section frames, preset button
    static juce::Colour accentColour(); // "ANIM" badge, blank-space hexagons, textures 3 and 4
    static juce::Colour warmAccent();   // cap role 1; warm details on faces

    //==============================================================================
    // Drawing helpers.
    /** A titled section frame: the outline of `area` (corner 4) in lineColour, and the
        caption on a small plate of panelMid that interrupts the frame's top edge. */
    static void drawPanelSection (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& caption);

    /** One case screw centred at (centreX, centreY); fixed colours in every finish. */
    static void drawScrew (juce::Graphics& g, float centreX, float centreY);

    /** The case texture of the current finish at the panel's size, rendered again only
        when the finish (theme change counter) or the size changed since the last time. */
    const juce::Image& paintPanelCase();

    //==============================================================================
    // Header geometry.
    /** The preset button in panel coordinates; empty when there is no preset menu. */
    juce::Rectangle<int> presetBoxBounds() const;

    /** The width the title line may take: up to the preset button, else to the right
        screw; never below 24. */
    int titleLimit() const;

    /** The title line as drawn: title, four blanks and subtitle (plus two blanks and the
        instance label), or without the subtitle when that does not fit titleLimit. */
    juce::String headerText() const;

    //==============================================================================
    // Lights.
    /** The lights the editor timer feeds, in the panel's fixed order; empty for a panel
        without timer-fed lights. */
    const std::vector<Led*>& getLights() const noexcept { return lights; }

    /** The 16 step lights of sequencer lane 0 or 1, in step order; empty for every other
        panel (and for a lane outside 0..1). */
    const std::vector<Led*>& getStepLights (int lane) const noexcept;

    //==============================================================================
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    /** Kept as an image, a panel lays its case's opaque inside first. */
    juce::Rectangle<int> pixelsCoveredOpaquely (float scale) override;
    /** Before a panel is drawn on another thread: the glyphs of the texts it and its
        widgets show. */
    void prepareToDrawElsewhere (float scale) override;
    /** Its case at the scale, kept for every panel of its size. */
    void makeSharedDrawings (float scale) override;

    /** The panel's own face, drawn over the case and under the "ANIM" badge. */
    virtual void paintPanel (juce::Graphics& g);

    //==============================================================================
    juce::Image caseImage;
    /** The theme change counter when caseImage was rendered; -1 before the first paint. */
    int caseStamp = -1;

    /** Module drag from the header: phase 0 press, 1 drag, 2 release; screen position. */
    std::function<void (PanelBase*, int, juce::Point<int>)> onModuleDrag;
    /** The module's preset menu; without it the panel has no preset button. */
    std::function<void (PanelBase*)> onPresetMenu;
    /** The module's context menu (a right press below the header). */
    std::function<void (PanelBase*)> onBodyMenu;

    /** The preset the module's settings match, "Custom" when none; the editor refreshes it. */
    juce::String presetName { "Custom" };
    bool dragging = false;
    bool presetHover = false;
    juce::String title, subtitle, instanceLabel;
    bool showMakerPlate = true;
    /** The knob animation moves at least one of the module's parameters; set by the editor. */
    bool animated = false;

    /** The rack slot the panel was last placed at; -1 until the rack places it. */
    int rackSlot = -1;

protected:
    /** Lists a light the editor timer feeds; call in feed order once the Led exists. */
    void addLight (Led& led);

    /** Lists a step light of sequencer lane 0 or 1; call in step order. */
    void addStepLight (int lane, Led& led);

private:
    void paintHeader (juce::Graphics& g);
    void paintMakerPlate (juce::Graphics& g);
    void renderCaseTexture (juce::Graphics& g, int style, float width, float height) const;
    /** The case under the header and face: gradient, texture, vignette, outline, highlight
        and screws; the texture and the vignette laid from layers drawn at the scale of the
        drawing when given. */
    void paintCase (juce::Graphics& g, const juce::Image* textureLayer = nullptr,
                    const juce::Image* vignetteLayer = nullptr, float layerScale = 1.0f);
    void paintVignette (juce::Graphics& g) const;
    /** The whole case drawn at a pixel scale, kept for every panel of its size and look,
        and its opaque inside (caseInsideArea) without alpha, when it has one. */
    struct CaseAtScale
    {
        juce::Image whole, inside;
    };
    CaseAtScale caseAtScale (float scale);
    juce::Rectangle<int> caseInsideArea (float scale) const;

    std::vector<Led*> lights;
    std::array<std::vector<Led*>, 2> stepLights;
    juce::String headerLine, headerLineKey; // the title line as last measured, and what it was made of
    /** Measures the title line into headerLine when what it is made of changed. */
    void measureHeaderLine();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelBase)
};

/** Writes a light's value (clamped to 0..1) and repaints it, only when it differs from
    the light's brightness by more than 0.02; returns whether it did. */
bool setLedLevel (Led& led, float value);

/** The panel of an empty rack space: two hexagons and, once the editor gives it a click
    action, "+ ADD MODULE". No header: its title is empty. */
class BlankPanel : public PanelBase
{
public:
    BlankPanel();

    /** Called on a release that is not the right button and did not end a drag. */
    std::function<void()> onClick;

    void mouseUp (const juce::MouseEvent& event) override;
    void paintPanel (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlankPanel)
};
} // namespace talvor

/** Lights the active step of sequencer lane 0 or 1 of the panel and darkens the others;
    a step outside 0..15 darkens the whole lane. Only lights that change are repainted. */
void showActiveStep (talvor::PanelBase& panel, int lane, int activeStep);
