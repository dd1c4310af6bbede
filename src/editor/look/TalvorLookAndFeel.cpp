#include "editor/look/TalvorLookAndFeel.h"

#include "editor/look/Theme.h"
#include "editor/render/JuceInternals.h"
#include "editor/render/Render.h"

#include <cmath>

namespace talvor
{

TalvorLookAndFeel::TalvorLookAndFeel()
{
    applyThemeColours();
}

void TalvorLookAndFeel::applyThemeColours (juce::Component* root)
{
    const auto& t = theme();
    const auto base = t.panelTop.brighter (0.1f);

    setColour (juce::ComboBox::backgroundColourId, base);
    setColour (juce::ComboBox::textColourId, t.textPrimary);
    setColour (juce::ComboBox::outlineColourId, t.panelEdge);
    setColour (juce::ComboBox::arrowColourId, t.textSecondary);
    setColour (juce::PopupMenu::backgroundColourId, base);
    setColour (juce::PopupMenu::textColourId, t.textPrimary);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, t.accent);
    setColour (juce::PopupMenu::highlightedTextColourId, contrastingTextColour (t.accent));
    setColour (juce::TextButton::buttonColourId, base.darker (0.04f));
    setColour (juce::TextButton::buttonOnColourId, t.gateColour);
    setColour (juce::TextButton::textColourOffId, t.textPrimary);
    setColour (juce::TextButton::textColourOnId, t.textPrimary);
    setColour (juce::Label::textColourId, t.textSecondary);
    setColour (juce::Slider::textBoxTextColourId, t.textPrimary);
    setColour (juce::BubbleComponent::backgroundColourId, t.panelBottom.darker (0.35f));
    setColour (juce::BubbleComponent::outlineColourId, t.accent);

    if (root != nullptr)
        sendLookChange (*root);
}

namespace
{
const juce::Identifier missedLookChangeKey { "missedLookChange" };

/** What a combo box does when its look-and-feel changes, for new colours of the same
    look-and-feel: its text takes the colours. The framework's own change builds a new
    text label twice (for the look, then for the colours), and each label taken out of a
    showing window asks the window system whether the window is minimised. */
void takeNewColours (juce::ComboBox& box, bool repaint)
{
    if (repaint)
        box.repaint();

    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            label->setColour (juce::Label::textColourId, box.findColour (juce::ComboBox::textColourId));
            label->setColour (juce::TextEditor::textColourId, box.findColour (juce::ComboBox::textColourId));
            label->setColour (juce::TextEditor::highlightColourId, box.findColour (juce::TextEditor::highlightColourId));
        }
}

/** What a slider with a text box does when its look-and-feel changes, for new colours of
    the same look-and-feel: its text box takes the colours a new one would be made with.
    The framework's own change makes a new text box twice (for the look, then for the
    colours), and each box taken out of and placed in a showing window asks the window
    system whether the window is minimised. False for a slider it does not fit (no text
    box, or increment buttons, which the framework makes again too). */
bool takeNewColours (juce::Slider& slider, bool repaint)
{
    if (slider.getTextBoxPosition() == juce::Slider::NoTextBox || slider.getSliderStyle() == juce::Slider::IncDecButtons)
        return false;

    juce::Label* box = nullptr;
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;

    if (box == nullptr)
        return false;

    if (repaint)
        slider.repaint();

    const std::unique_ptr<juce::Label> fresh (slider.getLookAndFeel().createSliderTextBox (slider));
    if (fresh != nullptr)
        fresh->copyAllExplicitColoursTo (*box);

    // A new box would take the slider's tooltip as it is now.
    box->setTooltip (slider.getTooltip());
    return true;
}

void sendLookChange (juce::Component& root, bool repaintedAbove);

/** A kept image just repainted whole (its parent holds all of it now) stops the repaints
    that the components inside make of themselves on hearing of the change (a slider or a
    label repaints itself whatever its ancestors did) from climbing further: each climb
    would only mark again what the parents already hold, level by level. */
void keepRepaintsInside (juce::Component& root, bool repaintedWhole, bool keep)
{
    keepRepaintsInsideWhileWhollyStale (root, keep && repaintedWhole && root.isVisible());
}

/** The component and everything under it take the change (sendLookChange). A component
    whose ancestor was repainted whole needs no repaint of its own: its repaint would only
    mark again pixels of that ancestor, on the way up through every parent. Only a kept
    image of its own has to learn that all of it is stale. */
void tellOfLookChange (juce::Component& root, bool repaintedAbove)
{
    const juce::Component::SafePointer<juce::Component> safe (&root);
    const bool repaintHere = ! repaintedAbove || root.getCachedComponentImage() != nullptr;

    if (auto* box = dynamic_cast<juce::ComboBox*> (&root))
    {
        takeNewColours (*box, repaintHere);
    }
    else if (auto* slider = dynamic_cast<juce::Slider*> (&root); slider != nullptr && takeNewColours (*slider, repaintHere))
    {
    }
    else
    {
        if (repaintHere)
            root.repaint();

        keepRepaintsInside (root, repaintHere, true);
        root.lookAndFeelChanged();

        if (safe == nullptr)
            return;

        root.colourChanged();
    }

    for (int i = root.getNumChildComponents(); --i >= 0;)
    {
        sendLookChange (*root.getChildComponent (i), true);

        if (safe == nullptr)
            return;

        i = juce::jmin (i, root.getNumChildComponents());
    }

    keepRepaintsInside (root, repaintHere, false);
}

void sendLookChange (juce::Component& root, bool repaintedAbove)
{
    if (! root.isVisible() && root.getProperties()[TalvorLookAndFeel::lookWaitsWhileHiddenProperty])
        root.getProperties().set (missedLookChangeKey, true);
    else
        tellOfLookChange (root, repaintedAbove);
}
} // namespace

void sendLookChange (juce::Component& root)
{
    sendLookChange (root, false);
}

void sendMissedLookChange (juce::Component& panel)
{
    if (panel.getProperties().contains (missedLookChangeKey))
    {
        panel.getProperties().remove (missedLookChangeKey);
        tellOfLookChange (panel, false);
    }
}

void TalvorLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                              bool highlighted, bool down)
{
    // What the framework's drawing reads: the colours, the states and the flat sides.
    const auto look = PieceLook (0x62746e62) // "btnb"
                          .with (backgroundColour).with (juceInternals::colourOf (button, juce::ComboBox::outlineColourId))
                          .with (highlighted).with (down).with (button.hasKeyboardFocus (true)).with (button.isEnabled())
                          .with (button.isConnectedOnLeft()).with (button.isConnectedOnRight())
                          .with (button.isConnectedOnTop()).with (button.isConnectedOnBottom());

    drawKeptPiece (g, button, look, [&] (juce::Graphics& piece)
                   { juce::LookAndFeel_V4::drawButtonBackground (piece, button, backgroundColour, highlighted, down); });
}

void TalvorLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    const auto colourId = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    g.setFont (font);
    g.setColour (juceInternals::colourOf (button, colourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    const int cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;

    if (! static_cast<bool> (button.getProperties()[singleLineTextProperty]))
    {
        // The framework's text of up to two lines, laid out once.
        const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
        const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
        const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
        const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
        const int textWidth = button.getWidth() - leftIndent - rightIndent;

        if (textWidth > 0)
            drawKeptFittedText (g, button.getButtonText(),
                                { leftIndent, yIndent, textWidth, button.getHeight() - yIndent * 2 },
                                juce::Justification::centred, 2);
        return;
    }

    // The indents of the framework's two-line text, so both kinds of button line up.
    const int indent = juce::jmin (juce::roundToInt (font.getHeight() * 0.6f), 2 + cornerSize / 2);
    drawKeptText (g, button.getButtonText(), button.getLocalBounds().reduced (indent, 0), juce::Justification::centred,
                  true);
}

void TalvorLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The framework's label, its text laid out once.
    g.fillAll (juceInternals::colourOf (label, juce::Label::backgroundColourId));

    if (! label.isBeingEdited())
    {
        const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
        const juce::Font font (getLabelFont (label));

        g.setColour (juceInternals::colourOf (label, juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);

        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        drawKeptFittedText (g, label.getText(), textArea, label.getJustificationType(),
                            juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                            label.getMinimumHorizontalScale());

        g.setColour (juceInternals::colourOf (label, juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (juceInternals::colourOf (label, juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}

namespace
{
/** Below this width a combo box draws a slimmer arrow closer to its edge. */
constexpr int narrowComboBoxWidth = 80;

bool isNarrow (const juce::ComboBox& box) noexcept
{
    return box.getWidth() < narrowComboBoxWidth;
}
} // namespace

void TalvorLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool down, int buttonX, int buttonY,
                                      int buttonW, int buttonH, juce::ComboBox& box)
{
    if (! isNarrow (box))
    {
        juce::LookAndFeel_V4::drawComboBox (g, width, height, down, buttonX, buttonY, buttonW, buttonH, box);
        return;
    }

    const auto bounds = juce::Rectangle<int> (width, height).toFloat();
    g.setColour (juceInternals::colourOf (box, juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (bounds, 3.0f);
    g.setColour (juceInternals::colourOf (box, juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 3.0f, 1.0f);

    const juce::Rectangle<float> arrow ((float) width - 17.0f, 0.0f, 8.0f, (float) height);
    juce::Path path;
    path.startNewSubPath (arrow.getX(), arrow.getCentreY() - 2.0f);
    path.lineTo (arrow.getCentreX(), arrow.getCentreY() + 2.5f);
    path.lineTo (arrow.getRight(), arrow.getCentreY() - 2.0f);
    g.setColour (juceInternals::colourOf (box, juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (path, juce::PathStrokeType (2.0f));
}

void TalvorLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    juce::LookAndFeel_V4::positionComboBoxText (box, label);

    if (isNarrow (box))
    {
        label.setBounds (1, 1, juce::jmax (0, box.getWidth() - 20), box.getHeight() - 2);
        label.setBorderSize ({ 1, 3, 1, 1 });
    }
    else
    {
        label.setBorderSize ({ 1, 5, 1, 5 });
    }
}

juce::Colour TalvorLookAndFeel::knobCapColour (const juce::Slider& slider)
{
    const auto& t = theme();
    // Made once: a name made from its text is looked up in the string pool each time, and
    // every knob asks on every paint.
    static const juce::Identifier capRoleProperty ("caprole");
    const auto* role = slider.getProperties().getVarPointer (capRoleProperty);
    switch (role != nullptr ? static_cast<int> (*role) : 0)
    {
        case 1: return t.capWarm;
        case 2: return t.capLight;
        case 3: return t.capDark;
        case 4: return t.gateColour;
        default: return t.knobCap;
    }
}

juce::Colour TalvorLookAndFeel::pointerColour (const juce::Slider& slider)
{
    auto cap = knobCapColour (slider);

    if (ScopedAnimatedColours::active())
    {
        const ScopedAnimatedColours shown (ScopedAnimatedColours::shown());
        cap = knobCapColour (slider);
    }

    return darkPointerOn (cap) ? juce::Colour (0xFF17171A) : juce::Colours::white;
}

namespace
{
/** Where a knob's parts sit in the rotary slider's area. */
struct KnobGeometry
{
    explicit KnobGeometry (juce::Rectangle<int> area)
    {
        const float w = (float) juce::jmax (area.getWidth() - 4, 0);
        const float h = (float) juce::jmax (area.getHeight() - 4, 0);
        const float d = juce::jmin (w, h);
        r = d * 0.5f;
        cx = (float) area.getX() + 2.0f + (w - d) * 0.5f + r;
        cy = (float) area.getY() + 2.0f + (h - d) * 0.5f + r;
        c = 0.8f * r;
        q = 0.46f * r;
    }

    /** Angles run clockwise from straight up. */
    juce::Point<float> at (float angle, float distance) const
    {
        return { cx + distance * std::sin (angle), cy - distance * std::cos (angle) };
    }

    float r, cx, cy, c, q;
};
} // namespace

PieceLook TalvorLookAndFeel::knobBodyLook (juce::Rectangle<int> area, float startAngle, float endAngle,
                                           const juce::Slider& slider)
{
    const auto& t = theme();
    return PieceLook (0x6b6e6f62) // "knob"
        .with (t.panelInk).with (knobCapColour (slider)).with (t.knobSheen)
        .with (area.getX()).with (area.getY()).with (area.getWidth()).with (area.getHeight())
        .with (startAngle).with (endAngle);
}

void TalvorLookAndFeel::drawKnobBody (juce::Graphics& g, juce::Rectangle<int> area, float startAngle, float endAngle,
                                      const juce::Slider& slider)
{
    const auto& t = theme();
    const KnobGeometry k (area);
    const float cx = k.cx, cy = k.cy, c = k.c, q = k.q;

    // Scale: eleven ticks, the ends and the middle a little heavier. They lie apart, so
    // filled as one shape they cover each pixel as each would alone: one table, not eleven.
    g.setColour (t.panelInk);
    juce::Path ticks;
    for (int tick = 0; tick <= 10; ++tick)
    {
        const float a = startAngle + ((float) tick / 10.0f) * (endAngle - startAngle);
        const bool major = tick == 0 || tick == 5 || tick == 10;
        ticks.addLineSegment ({ k.at (a, 0.93f * k.r), k.at (a, k.r) }, major ? 1.4f : 1.0f);
    }
    g.fillPath (ticks);

    // Soft shadow falling slightly downwards.
    for (int ring = 4; ring >= 1; --ring)
    {
        const float grow = 1.1f * (float) ring;
        g.setColour (juce::Colours::black.withAlpha (0.07f));
        g.fillEllipse (cx - c - grow, cy - c + 1.4f, 2.0f * (c + grow), 2.0f * (c + grow));
    }
    g.setColour (juce::Colours::black.withAlpha (0.42f));
    g.fillEllipse (cx - c, cy - c + 1.6f, 2.0f * c, 2.0f * c);

    // Body.
    const auto cap = knobCapColour (slider);
    const juce::Rectangle<float> capBounds (cx - c, cy - c, 2.0f * c, 2.0f * c);
    g.setGradientFill (juce::ColourGradient (cap.brighter (0.25f), cx - 0.5f * c, cy - 0.6f * c,
                                             cap.darker (0.2f), cx + 0.6f * c, cy + 0.8f * c, true));
    g.fillEllipse (capBounds);
    g.setColour (cap.darker (0.6f));
    g.drawEllipse (capBounds, 1.0f);

    // Sheen: a highlight across the upper half and a faint inner ring.
    if (t.knobSheen > 0.01f)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (t.knobSheen * 0.62f), cx, cy - 0.8f * c,
                                                 juce::Colours::white.withAlpha (0.0f), cx, cy + 0.1f * c, false));
        g.fillEllipse (cx - 0.74f * c, cy - 0.86f * c, 1.48f * c, 0.78f * c);
        g.setColour (juce::Colours::white.withAlpha (t.knobSheen * 0.3f));
        g.drawEllipse (cx - c + 0.8f, cy - c + 0.8f, 2.0f * c - 1.6f, 2.0f * c - 1.6f, 0.9f);
    }

    // Centre boss.
    g.setGradientFill (juce::ColourGradient (cap.darker (0.35f), cx - 0.5f * q, cy - 0.7f * q,
                                             cap.darker (0.55f), cx + 0.4f * q, cy + 0.8f * q, false));
    g.fillEllipse (cx - q, cy - q, 2.0f * q, 2.0f * q);
    g.setColour (cap.darker (0.7f));
    g.drawEllipse (cx - q, cy - q, 2.0f * q, 2.0f * q, 1.0f);
}

void TalvorLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPos, float startAngle, float endAngle, juce::Slider& slider)
{
    const juce::Rectangle<int> area (x, y, width, height);

    // Everything but the pointer is the same on every knob of a size and cap colour in a
    // finish: it is kept and laid down as one piece, unless the knob around the slider has
    // laid it already as part of its own.
    if (! slider.getProperties()[bodyLaidProperty])
        drawKeptPiece (g, slider, knobBodyLook (area, startAngle, endAngle, slider),
                       [&] (juce::Graphics& body) { drawKnobBody (body, area, startAngle, endAngle, slider); });

    // Pointer, dark on a light cap.
    const KnobGeometry k (area);
    const float angle = startAngle + sliderPos * (endAngle - startAngle);
    g.setColour (pointerColour (slider));
    g.drawLine ({ k.at (angle, 0.15f * k.q), k.at (angle, 0.95f * k.c) }, 2.4f);
}

} // namespace talvor
