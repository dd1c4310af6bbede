/*
 * Builds the quad router's face: four channel strips, each with four knobs, a REV toggle and IN, X
 * and Y jacks, then the four speaker outputs and the spatial field drawn in paintPanel. The field
 * draws only the sources array; setSourceDisplay, or a caller holding the pointer from
 * vectorFieldDisplay, writes it, and paintPanel never reads the knobs to place the circles. Strip
 * widgets live in per-source arrays indexed by source, while the output jacks are named members
 * reached in table order through jackMembers.
 */
#include "panels/VectorFieldPanel.h"

#include "editor/look/Fonts.h"
#include "editor/render/Render.h"
#include "editor/widgets/Jack.h"
#include "editor/widgets/LabeledKnob.h"
#include "panels/PanelRows.h"
#include "panels/PortKinds.h"

#include <cmath>

namespace talvor
{
namespace
{

/** Source n's row (n from 0): 52, 136, 220, 304. */
int rowY (int source) { return 52 + 84 * source; }

// Keeps NaN and infinities out of the drawing maths: a non-finite level or coordinate is stored as
// 0.
float finiteOrZero (float value) { return std::isfinite (value) ? value : 0.0f; }

// Output ports 0..3; the constructor numbers the inputs separately.
const JackRow jackRows[] {
    { "FRONT L", true, kind::audio, 0, { 340, 300 } },
    { "FRONT R", true, kind::audio, 1, { 386, 300 } },
    { "REAR L", true, kind::audio, 2, { 340, 360 } },
    { "REAR R", true, kind::audio, 3, { 386, 360 } },
};

/** The panel's jacks, in the order of jackRows. */
std::array<std::unique_ptr<Jack>*, 4> jackMembers (VectorFieldPanel& panel)
{
    // Pointers to the members themselves, so addJackRows and placeJackRows fill and move the named
    // jacks; the order must match jackRows.
    return { &panel.frontLeftJack, &panel.frontRightJack, &panel.rearLeftJack, &panel.rearRightJack };
}
} // namespace

VectorFieldPanel::VectorFieldPanel (juce::AudioProcessorValueTreeState& parameters, CableHost& host, int moduleIndex,
                                    const juce::String& key, const juce::String& instanceLabel)
    : PanelBase ("VECTOR FIELD", "QUAD SPATIAL ROUTER", instanceLabel)
{
    showMakerPlate = false;

    for (int s = 0; s < numSources; ++s)
    {
        const auto i = (size_t) s;
        // Parameter ids are the module key plus the one-based source number, so source 0 reads key
        // + "1.level", key + "1.angle" and so on.
        const auto sourceId = key + juce::String (s + 1);

        levelKnobs[i] = std::make_unique<LabeledKnob> (parameters, sourceId + ".level", "LEVEL", capRole::plain);
        angleKnobs[i] = std::make_unique<LabeledKnob> (parameters, sourceId + ".angle", "ANGLE", capRole::plain);
        radiusKnobs[i] = std::make_unique<LabeledKnob> (parameters, sourceId + ".radius", "RADIUS", capRole::plain);
        rateKnobs[i] = std::make_unique<LabeledKnob> (parameters, sourceId + ".rate", "RATE", capRole::plain);

        reverseButtons[i] = std::make_unique<juce::TextButton> ("REV");
        reverseButtons[i]->setButtonText ("REV");
        reverseButtons[i]->setClickingTogglesState (true);
        // Without a matching direction parameter the button still toggles but stays unbound.
        if (auto* parameter = parameters.getParameter (sourceId + ".dir"))
            reverseAttachments[i] = std::make_unique<juce::ButtonParameterAttachment> (*parameter, *reverseButtons[i],
                                                                                       nullptr);

        // Inputs are numbered by kind: IN takes ports 0..3, X 4..7 and Y 8..11, so source 2 uses
        // ports 2, 6 and 10.
        inJacks[i] = std::make_unique<Jack> (&host, moduleIndex, s, 0, kind::audio, "IN");
        xJacks[i] = std::make_unique<Jack> (&host, moduleIndex, s + 4, 0, kind::cv, "X");
        yJacks[i] = std::make_unique<Jack> (&host, moduleIndex, s + 8, 0, kind::cv, "Y");

        for (juce::Component* widget : std::initializer_list<juce::Component*> {
                 levelKnobs[i].get(), angleKnobs[i].get(), radiusKnobs[i].get(), rateKnobs[i].get(),
                 reverseButtons[i].get(), inJacks[i].get(), xJacks[i].get(), yJacks[i].get() })
            addAndMakeVisible (*widget);
    }

    addJackRows (*this, jackMembers (*this), host, moduleIndex, jackRows);
}

VectorFieldPanel::~VectorFieldPanel()
{
    // Outputs go first, then each strip from the last source down, undoing construction in
    // reverse.
    rearRightJack.reset();
    rearLeftJack.reset();
    frontRightJack.reset();
    frontLeftJack.reset();

    for (int s = numSources - 1; s >= 0; --s)
    {
        const auto i = (size_t) s;
        yJacks[i].reset();
        xJacks[i].reset();
        inJacks[i].reset();
        reverseAttachments[i].reset(); // before the button it listens to
        reverseButtons[i].reset();
        rateKnobs[i].reset();
        radiusKnobs[i].reset();
        angleKnobs[i].reset();
        levelKnobs[i].reset();
    }
}

void VectorFieldPanel::setSourceDisplay (int source, float level, float x, float y)
{
    // Out-of-range sources are ignored and nothing is written.
    if (source < 0 || source >= numSources)
        return;

    sources[(size_t) source] = { finiteOrZero (level), finiteOrZero (x), finiteOrZero (y) };
    // Only the field's area is repainted, not the whole panel.
    repaint (sourceDisplayArea);
}

std::array<SourceDisplay, 4>* vectorFieldDisplay (PanelBase& panel)
{
    // Returns null for any other panel type; the pointer points into the panel and is usable only
    // while the panel lives.
    auto* field = dynamic_cast<VectorFieldPanel*> (&panel);
    return field != nullptr ? &field->sources : nullptr;
}

juce::Colour VectorFieldPanel::sourceColour (int source)
{
    // Sources 0 and 1 follow the finish's colours, 2 and 3 are fixed, and any other index falls to
    // the last colour.
    switch (source)
    {
        case 0: return warmAccent();
        case 1: return accentColour();
        case 2: return juce::Colour (0xff5f9e6e);
        default: return juce::Colour (0xffd0802e);
    }
}

void VectorFieldPanel::resized()
{
    for (size_t i = 0; i < (size_t) numSources; ++i)
    {
        // Rows are 84 px apart; the level knob starts 2 px higher and is larger than the others in
        // its row.
        const int y = rowY ((int) i);
        levelKnobs[i]->setBounds (12, y - 2, 50, 56);
        angleKnobs[i]->setBounds (64, y, 46, 52);
        radiusKnobs[i]->setBounds (112, y, 46, 52);
        rateKnobs[i]->setBounds (160, y, 46, 52);
        reverseButtons[i]->setBounds (210, y + 12, 38, 20);
        inJacks[i]->setTopLeftPosition (254, y - 4);
        xJacks[i]->setTopLeftPosition (254, y + 36);
        yJacks[i]->setTopLeftPosition (292, y + 36);
    }

    placeJackRows (jackMembers (*this), jackRows);
}

void VectorFieldPanel::paintPanel (juce::Graphics& g)
{
    // Channel frames step by 84 px like rowY but start 6 px above each row.
    for (int n = 1; n <= numSources; ++n)
        drawPanelSection (g, { 8, 46 + 84 * (n - 1), 322, 80 }, "CH " + juce::String (n));

    drawPanelSection (g, { 338, 290, 246, 138 }, "QUAD OUTPUTS");
    drawPanelSection (g, { 344, 54, 234, 222 }, "SPATIAL FIELD");

    // The field: front is up.
    const auto field = fieldArea().toFloat();
    const float centreX = field.getCentreX(); // 461
    const float centreY = field.getCentreY(); // 165

    g.setColour (lineColour().withAlpha (0.5f));
    g.drawRect (fieldArea().toFloat(), 1.0f);
    g.drawLine (centreX, field.getY(), centreX, field.getBottom(), 0.6f);
    g.drawLine (field.getX(), centreY, field.getRight(), centreY, 0.6f);

    g.setFont (makeFont (6.5f));
    drawKeptText (g, "FL", juce::Rectangle<int> (352, 62, 20, 8), juce::Justification::centredLeft, false);
    drawKeptText (g, "FR", juce::Rectangle<int> (550, 62, 20, 8), juce::Justification::centredRight, false);
    drawKeptText (g, "RL", juce::Rectangle<int> (352, 260, 20, 8), juce::Justification::centredLeft, false);
    drawKeptText (g, "RR", juce::Rectangle<int> (550, 260, 20, 8), juce::Justification::centredRight, false);

    g.setFont (makeFont (7.0f, juce::Font::bold));

    for (int s = 0; s < numSources; ++s)
    {
        const auto& source = sources[(size_t) s];
        const float level = source.level;
        // Scales -1..1 onto the field: x = 1 puts the centre 111 px right (572), and y = 1 puts it
        // 105 px up (60), since screen y grows downward.
        const float cx = centreX + source.x * 111.0f;
        const float cy = centreY - source.y * 105.0f;
        // The radius grows from 4 px at level 0 to 9 px at level 1.
        const float radius = 4.0f + 5.0f * level;
        const auto colour = sourceColour (s);
        const juce::Rectangle<float> circle (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);

        // Fill opacity runs from 0.25 at level 0 to 0.95 at level 1, clamped to 0..1, while the
        // outline stays opaque; later sources paint over earlier ones.
        g.setColour (colour.withAlpha (juce::jlimit (0.0f, 1.0f, 0.25f + 0.7f * level)));
        g.fillEllipse (circle);
        g.setColour (colour);
        g.drawEllipse (circle, 1.2f);
        // The one-based source number is centred in a 12 by 8 box on the circle.
        drawKeptText (g, juce::String (s + 1), juce::Rectangle<int> ((int) cx - 6, (int) cy - 4, 12, 8),
                      juce::Justification::centred, false);
    }
}
} // namespace talvor
