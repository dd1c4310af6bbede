/*
 * Lays out and paints a knob with a ring of scale values and its name beneath. Each paint first
 * clears the slider's bodyLaidProperty and the label's textKept. When the knob is bound and the
 * parts can be kept, it draws the scale, the slider body and the label into one kept piece, then
 * sets both flags so the children skip what the piece holds. paintOverChildren clears them again,
 * and the scale texts are rebuilt only when the width changes.
 */
#include "editor/widgets/LabeledKnob.h"

#include "editor/look/Fonts.h"
#include "editor/look/TalvorLookAndFeel.h"
#include "editor/look/Theme.h"
#include "editor/render/JuceInternals.h"
#include "editor/render/Render.h"
#include "editor/widgets/FormatScaleValue.h"
#include "editor/widgets/KnobBinding.h"

#include <cmath>

namespace talvor
{

// The state is stored as a pointer for the held marker; an unknown id leaves parameter null.
LabeledKnob::LabeledKnob (juce::AudioProcessorValueTreeState& s, const juce::String& id,
                          const juce::String& labelText, int capRole)
    : parameterId (id), state (&s)
{
    parameter = KnobBinding::bind (slider, s, id, capRole, attachment, *this);
    addAndMakeVisible (slider);

    label.setText (labelText, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (makeFont (9.5f));
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
}

LabeledKnob::~LabeledKnob()
{
    attachment.reset(); // before the slider it listens to
}

void LabeledKnob::resized()
{
    auto area = getLocalBounds();
    // The label takes the bottom 13 px, or all the height if shorter.
    label.setBounds (area.removeFromBottom (juce::jmin (area.getHeight(), 13)));

    // Nine pixels stay free on each side of the slider for the scale labels.
    const int side = juce::jmax (juce::jmin (area.getWidth(), area.getHeight()) - 18, 0);
    slider.setBounds (area.withSizeKeepingCentre (side, side));
}

// The label takes no clicks, so a press on the name strip lands here.
void LabeledKnob::mouseDown (const juce::MouseEvent& e)
{
    // A right click on the name strip holds the knob as well.
    if (e.mods.isRightButtonDown() && slider.onRightClick)
        slider.onRightClick (e);
}

void LabeledKnob::paint (juce::Graphics& g)
{
    // Cleared first, so on every early return the slider and label draw themselves in full.
    slider.getProperties().set (TalvorLookAndFeel::bodyLaidProperty, false);
    label.textKept = false;

    // An unbound knob has no range to label, so it draws no scale and no marker.
    if (parameter == nullptr)
        return;

    const auto knobArea = slider.getBounds().toFloat();
    // The marker depends on hold and animation state, so it stays out of the kept piece.
    KnobBinding::drawHeldMarker (g, *state, parameterId, knobArea.expanded (3.0f));

    auto* lookAndFeel = dynamic_cast<TalvorLookAndFeel*> (&getLookAndFeel());

    // In any of these cases only the scale is drawn here; the flags stay false, so the children
    // paint themselves.
    if (lookAndFeel == nullptr || ! canKeepPieces (*this) || ! slider.isVisible() || ! label.isVisible()
        || slider.isTransformed() || label.isTransformed() || label.isBeingEdited())
    {
        paintScale (g);
        return;
    }

    // The scale, the slider's body and the name are the same on every knob of this kind in
    // a finish: kept as one piece, over which the slider draws only its pointer. Each part
    // is drawn as its own component would draw it, in its own clip.
    const auto rotary = slider.getRotaryParameters();
    const auto sliderArea = lookAndFeel->getSliderLayout (slider).sliderBounds;
    const auto& t = theme();

    auto look = TalvorLookAndFeel::knobBodyLook (sliderArea, rotary.startAngleRadians, rotary.endAngleRadians, slider);
    look.with (0x6c6b6e62).with (t.textPrimary).with (slider.getBounds().getX()).with (slider.getBounds().getY()) // "lknb"
        .with (label.getBounds().getX()).with (label.getBounds().getY()).with (label.getWidth()).with (label.getHeight());
    // The scale texts join the look, so a new width or range gives a different piece.
    for (const auto& text : scaleTexts())
        look.with (text);
    look.with (label.getText()).with (juceInternals::colourOf (label, juce::Label::textColourId))
        .with (juceInternals::colourOf (label, juce::Label::backgroundColourId))
        .with (juceInternals::colourOf (label, juce::Label::outlineColourId))
        .with (label.isEnabled()).with (label.getFont().getHeight()).with (label.getFont().getStyleFlags())
        .with (label.getFont().getTypefaceName()).with (label.getJustificationType().getFlags())
        .with (label.getMinimumHorizontalScale());

    drawKeptPiece (g, *this, look, [&] (juce::Graphics& piece)
    {
        paintScale (piece);
        {
            // Each part is clipped to its component's bounds with the origin moved there, so it
            // draws in its own coordinates.
            juce::Graphics::ScopedSaveState saved (piece);
            piece.reduceClipRegion (slider.getBounds());
            piece.setOrigin (slider.getPosition());
            TalvorLookAndFeel::drawKnobBody (piece, sliderArea, rotary.startAngleRadians, rotary.endAngleRadians, slider);
        }
        {
            juce::Graphics::ScopedSaveState saved (piece);
            piece.reduceClipRegion (label.getBounds());
            piece.setOrigin (label.getPosition());
            lookAndFeel->drawLabel (piece, label);
        }
    });

    // Set after the piece is drawn: the children paint after this and see the flags.
    slider.getProperties().set (TalvorLookAndFeel::bodyLaidProperty, true);
    label.textKept = true;
}

void LabeledKnob::paintOverChildren (juce::Graphics&)
{
    // Cleared once the children have painted, so the flags hold only during this component's paint
    // pass.
    slider.getProperties().set (TalvorLookAndFeel::bodyLaidProperty, false);
    label.textKept = false;
}

const juce::StringArray& LabeledKnob::scaleTexts() const
{
    if (scaleTextsWidth != getWidth())
    {
        scaleTextsWidth = getWidth();
        scaleTextsMade.clear();
        // Only reached for a bound knob, since paint returns early without a parameter.
        const int count = scaleLabelCount (getWidth());

        for (int k = 0; k < count; ++k)
            scaleTextsMade.add (formatScaleValue (parameter->convertFrom0to1 ((float) k / (float) (count - 1))));
    }

    return scaleTextsMade;
}

void LabeledKnob::paintScale (juce::Graphics& g) const
{
    const auto knobArea = slider.getBounds().toFloat();
    const auto texts = scaleTexts();
    const int count = texts.size();
    const auto centre = knobArea.getCentre();
    // Half the slider width plus 6.5 px places the text inside the 9 px margin resized leaves.
    const float distance = (float) slider.getWidth() * 0.5f + 6.5f;

    g.setColour (theme().textPrimary);
    g.setFont (makeFont (6.5f));
    for (int k = 0; k < count; ++k)
    {
        const float v = (float) k / (float) (count - 1);
        // v = 0 gives 1.2π (lower left), v = 0.5 gives 2π (straight up), v = 1 gives 2.8π (lower
        // right), measured clockwise from up.
        const float angle = juce::MathConstants<float>::pi * (1.2f + v * 1.6f);
        const float x = centre.x + distance * std::sin (angle);
        const float y = centre.y - distance * std::cos (angle);

        // The 22 px box is kept inside the component: at width 60 an x of 5 gives left -6, clamped
        // to 0.
        const int left = juce::jlimit (0, getWidth() - 22, (int) x - 11);
        drawKeptText (g, texts[k], juce::Rectangle<int> (left, (int) y - 4, 22, 8), juce::Justification::centred, true);
    }
}

void LabeledKnob::KnobName::paint (juce::Graphics& g)
{
    // Draws nothing while the knob's kept piece already holds the name.
    if (! textKept)
        juce::Label::paint (g);
}

} // namespace talvor
