/*
 * Draws the touch-key panel and turns presses on its pad band into key, pressure, gate and
 * new-press values written straight into the ContactPlate module. Presses below the header go to
 * touchAt, which picks the pad from x and the pressure from y. release clears the gate, and runs
 * on mouse up, on hiding and in the destructor. pressedKey is shared by input and painting: it
 * lights the held pad and decides whether a drag is a pressure change or a new press.
 */
#include "panels/ContactPlatePanel.h"

#include "editor/look/Fonts.h"
#include "editor/render/Render.h"
#include "editor/widgets/Jack.h"
#include "editor/widgets/LabeledKnob.h"
#include "editor/widgets/Led.h"
#include "editor/widgets/SemitoneStepper.h"
#include "engine/ChoiceLists.h"
#include "modules/ContactPlate.h"
#include "panels/PanelRows.h"
#include "panels/PortKinds.h"

#include <cmath>

namespace talvor
{
namespace
{
// Only this band is repainted when a pad is pressed or let go.
const juce::Rectangle<int> padBand { 8, 140, 584, 190 };

// The touch area: the whole pad band, not only the hexagons.
constexpr float touchLeft = 20.0f, touchRight = 590.0f, touchTop = 150.0f, touchBottom = 320.0f;
// Pads are 38 px apart and 36 px across, leaving a 2 px gap; the touch strip divides into 38 px
// columns from x 20.
constexpr float padPitch = 38.0f;
constexpr float padRadius = 18.0f;

juce::Path hexagon (juce::Point<float> centre, float radius)
{
    // The first corner at 30 degrees clockwise from straight up.
    juce::Path path;
    for (int corner = 0; corner < 6; ++corner)
    {
        // Corners fall at 30, 90, 150 … degrees, so the hexagon has flat top and bottom edges and
        // points at left and right.
        const float angle = juce::MathConstants<float>::pi / 6.0f + (float) corner * juce::MathConstants<float>::pi / 3.0f;
        const juce::Point<float> p (centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle));
        if (corner == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    path.closeSubPath();
    return path;
}

const JackRow jackRows[] {
    { "PITCH", true, kind::cv, 0, { 440, 58 } },
    { "PULSE", true, kind::gate, 1, { 480, 58 } },
    { "PRESS", true, kind::cv, 2, { 520, 58 } },
};

/** The panel's jacks, in the order of jackRows. */
std::array<std::unique_ptr<Jack>*, 3> jackMembers (ContactPlatePanel& panel)
{
    return { &panel.pitchOut, &panel.pulseOut, &panel.pressOut };
}
} // namespace

ContactPlatePanel::ContactPlatePanel (juce::AudioProcessorValueTreeState& parameters, CableHost& host, int moduleIndex,
                                      const juce::String& key, const juce::String& instanceLabel, ContactPlate* module)
    : PanelBase ("CONTACT PLATE", "CAPACITIVE TOUCH KEYS", instanceLabel), plate (module)
{
    transpose = std::make_unique<SemitoneStepper> (parameters, key + ".transpose");
    glide = std::make_unique<LabeledKnob> (parameters, key + ".glide", "GLIDE", capRole::plain);

    touchLight = std::make_unique<Led>();
    showMakerPlate = false;

    addAndMakeVisible (*transpose);
    addAndMakeVisible (*glide);

    addJackRows (*this, jackMembers (*this), host, moduleIndex, jackRows);

    addAndMakeVisible (*touchLight);
    addLight (*touchLight);
}

ContactPlatePanel::~ContactPlatePanel()
{
    // A pad held while the editor closes must not keep the gate high.
    if (pressedKey >= 0)
        release();

    // Children are released in the reverse of their creation order.
    pressOut.reset();
    pulseOut.reset();
    pitchOut.reset();
    touchLight.reset();
    glide.reset();
    transpose.reset();
}

void ContactPlatePanel::resized()
{
    transpose->setBounds (24, 66, 96, 20);
    glide->setBounds (140, 48, 64, 88);
    placeJackRows (jackMembers (*this), jackRows);
    touchLight->setBounds (404, 56, 24, 24);
}

void ContactPlatePanel::paintPanel (juce::Graphics& g)
{
    drawPanelSection (g, { 8, 46, 284, 88 }, "CONTROLS");
    drawPanelSection (g, padBand, "TOUCH PADS");

    g.setColour (legendInk());
    g.setFont (makeFont (7.5f));
    drawKeptText (g, "TRANSPOSE", juce::Rectangle<int> (24, 54, 96, 9), juce::Justification::centredLeft, true);
    drawKeptText (g, "PRESSURE = VERTICAL POSITION", juce::Rectangle<int> (24, 316, 300, 9),
                  juce::Justification::centredLeft, true);

    const auto accent = accentColour();
    for (int pad = 0; pad < numPads; ++pad)
    {
        const auto centre = padCentre (pad);
        const auto shape = hexagon (centre, padRadius);
        g.setColour (accent.withAlpha (pad == pressedKey ? 0.9f : 0.15f));
        g.fillPath (shape);
        g.setColour (accent);
        g.strokePath (shape, juce::PathStrokeType (1.6f));

        g.setColour (ink());
        // Names repeat each octave: pad 12 shows pad 0's name.
        drawKeptText (g, noteNames[(size_t) (pad % 12)], juce::Rectangle<int> ((int) centre.x - 12, 258, 24, 9),
                      juce::Justification::centred, true);
    }
}

//==============================================================================
void ContactPlatePanel::mouseDown (const juce::MouseEvent& event)
{
    // The header drags the module and opens the preset menu; the body is all playing
    // surface, so a right press plays too rather than opening the body menu.
    if (event.position.y < (float) titleStripHeight)
    {
        PanelBase::mouseDown (event);
        return;
    }
    touchAt (event.position, true);
}

void ContactPlatePanel::mouseDrag (const juce::MouseEvent& event)
{
    // While the base class is dragging the module after a header press, drags move the module
    // instead of playing.
    if (dragging)
        PanelBase::mouseDrag (event);
    else
        touchAt (event.position, false);
}

void ContactPlatePanel::mouseUp (const juce::MouseEvent& event)
{
    if (dragging)
    {
        PanelBase::mouseUp (event);
        return;
    }
    // Any other mouse up lets go, even if no pad was held.
    release();
}

void ContactPlatePanel::visibilityChanged()
{
    if (! isVisible() && pressedKey >= 0)
        release();
}

void ContactPlatePanel::touchAt (juce::Point<float> p, bool newPress)
{
    if (p.y < touchTop || p.y > touchBottom || p.x < touchLeft || p.x > touchRight)
        return; // off the pads: a held key stays held

    // For example, x 100 gives (100 − 20) / 38 = 2.1, which is pad 2; x 590 gives 15, clamped to
    // pad 14.
    const int key = juce::jlimit (0, numPads - 1, (int) ((p.x - touchLeft) / padPitch));
    // Pressure falls from 1 at y 150 to 0 at y 320 and is held at 0.1 or more: y 235 gives 0.5,
    // and y 320 gives 0.1.
    const float pressure = juce::jlimit (0.1f, 1.0f, 1.0f - (p.y - touchTop) / (touchBottom - touchTop));

    // Without a module nothing is played and pressedKey stays unchanged.
    if (plate == nullptr)
        return;

    // A drag within the held pad leaves the gate and new-press flag alone, so the note is not
    // retriggered.
    if (! newPress && key == pressedKey)
    {
        plate->pressure.store (pressure);
        return;
    }

    // Sliding onto another pad is a new press of that pad: the module retriggers.
    plate->keyIndex.store (key);
    plate->pressure.store (pressure);
    plate->keyDown.store (true);
    plate->newPress.store (true);
    pressedKey = key;
    // The band is repainted so the newly held pad is lit and the previous one dimmed.
    repaint (padBand);
}

void ContactPlatePanel::release()
{
    if (plate != nullptr)
    {
        plate->keyDown.store (false);
        plate->pressure.store (0.0f);
    }
    // This is cleared even without a module, so the pad stops drawing as held.
    pressedKey = -1;
    repaint (padBand);
}
} // namespace talvor
