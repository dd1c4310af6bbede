/*
 * Sets JUCE's V4 colour ids from the current theme and adds custom drawing for single-line button
 * text, narrow combo boxes and rotary knobs. The constructor and applyThemeColours write the
 * colour ids, and the overrides read them back through findColour while painting. The knob drawing
 * reads theme() directly on each paint, so the scale, sheen and cap colours follow the theme
 * without another applyThemeColours call. Two per-component properties change the drawing:
 * singleLineTextProperty on buttons, and "caprole" on sliders, which picks the knob cap colour.
 */
#include "editor/TalvorLookAndFeel.h"

#include "editor/Theme.h"

#include <cmath>

namespace talvor
{

TalvorLookAndFeel::TalvorLookAndFeel()
{
    // No root is passed here, so the colours are only stored; no component is told of a change
    // yet.
    applyThemeColours();
}

void TalvorLookAndFeel::applyThemeColours (juce::Component* root)
{
    const auto& t = theme();
    // One slightly brightened panel colour backs combo boxes, popup menus and, a shade darker,
    // text buttons, so they all match.
    const auto base = t.panelTop.brighter (0.1f);

    setColour (juce::ComboBox::backgroundColourId, base);
    setColour (juce::ComboBox::textColourId, t.textPrimary);
    setColour (juce::ComboBox::outlineColourId, t.panelEdge);
    setColour (juce::ComboBox::arrowColourId, t.textSecondary);
    setColour (juce::PopupMenu::backgroundColourId, base);
    setColour (juce::PopupMenu::textColourId, t.textPrimary);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, t.accent);
    // The text colour for a highlighted menu item is computed from the accent it sits on.
    setColour (juce::PopupMenu::highlightedTextColourId, contrastingTextColour (t.accent));
    setColour (juce::TextButton::buttonColourId, base.darker (0.04f));
    setColour (juce::TextButton::buttonOnColourId, t.gateColour);
    setColour (juce::TextButton::textColourOffId, t.textPrimary);
    setColour (juce::TextButton::textColourOnId, t.textPrimary);
    setColour (juce::Label::textColourId, t.textSecondary);
    setColour (juce::Slider::textBoxTextColourId, t.textPrimary);
    setColour (juce::BubbleComponent::backgroundColourId, t.panelBottom.darker (0.35f));
    setColour (juce::BubbleComponent::outlineColourId, t.accent);

    // Without a root, components already on screen keep their old colours until something repaints
    // them.
    if (root != nullptr)
        root->sendLookAndFeelChange();
}

void TalvorLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    // A button without the property gets a void var, which converts to false and leads to the
    // default V4 text drawing.
    if (! static_cast<bool> (button.getProperties()[singleLineTextProperty]))
    {
        juce::LookAndFeel_V4::drawButtonText (g, button, highlighted, down);
        return;
    }

    const auto font = getTextButtonFont (button, button.getHeight());
    // The toggle state chooses between the on and off text colour ids.
    const auto colourId = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    g.setFont (font);
    // Disabled buttons draw their text at half the colour's alpha.
    g.setColour (button.findColour (colourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // The indents of the framework's two-line text, so both kinds of button line up.
    const int cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    // For example, a 100x24 button has a cornerSize of 12; with a 15 px font, round(9) = 9 and 2 +
    // 12/2 = 8, so the indent is 8.
    const int indent = juce::jmin (juce::roundToInt (font.getHeight() * 0.6f), 2 + cornerSize / 2);
    // The last argument lets the text end in an ellipsis when it is too long, so it stays on one
    // line.
    g.drawText (button.getButtonText(), button.getLocalBounds().reduced (indent, 0), juce::Justification::centred, true);
}

namespace
{
/** Below this width a combo box draws a slimmer arrow closer to its edge. */
constexpr int narrowComboBoxWidth = 80;

bool isNarrow (const juce::ComboBox& box) noexcept
{
    // The test is strictly less than, so a box exactly 80 px wide still gets the default drawing.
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

    // The combo box paints in its own coordinates, so the rectangle starts at the origin.
    const auto bounds = juce::Rectangle<int> (width, height).toFloat();
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (bounds, 3.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    // Shrinking by half a pixel puts the 1 px outline on pixel centres, inside the filled shape.
    g.drawRoundedRectangle (bounds.reduced (0.5f), 3.0f, 1.0f);

    // The arrow is 8 px wide and ends 9 px from the right edge; a 60 px box puts it at x 43 to 51.
    const juce::Rectangle<float> arrow ((float) width - 17.0f, 0.0f, 8.0f, (float) height);
    juce::Path path;
    path.startNewSubPath (arrow.getX(), arrow.getCentreY() - 2.0f);
    path.lineTo (arrow.getCentreX(), arrow.getCentreY() + 2.5f);
    path.lineTo (arrow.getRight(), arrow.getCentreY() - 2.0f);
    // A disabled box shows its arrow at 0.2 alpha.
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (path, juce::PathStrokeType (2.0f));
}

void TalvorLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The base layout runs first; narrow boxes then replace its bounds, and wide ones only change
    // the border.
    juce::LookAndFeel_V4::positionComboBoxText (box, label);

    if (isNarrow (box))
    {
        // The label keeps 20 px clear on the right for the arrow; a 60 px box gives a label 40 px
        // wide at x = 1. jmax keeps the width from going negative.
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
    // getVarPointer returns null when the slider has no "caprole", which selects case 0 and the
    // default cap.
    const auto* role = slider.getProperties().getVarPointer ("caprole");
    // Role values outside 1 to 4 also fall to the default knobCap.
    switch (role != nullptr ? static_cast<int> (*role) : 0)
    {
        case 1: return t.capWarm;
        case 2: return t.capLight;
        case 3: return t.capDark;
        case 4: return t.gateColour;
        default: return t.knobCap;
    }
}

void TalvorLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPos, float startAngle, float endAngle, juce::Slider& slider)
{
    const auto& t = theme();

    // The knob keeps a 2 px margin and takes the shorter side as its diameter, centred along the
    // longer one. At 0,0 with 64x44: w = 60, h = 40, d = 40, r = 20, cx = 32, cy = 22.
    const float w = (float) juce::jmax (width - 4, 0);
    const float h = (float) juce::jmax (height - 4, 0);
    const float d = juce::jmin (w, h);
    const float r = d * 0.5f;
    const float cx = (float) x + 2.0f + (w - d) * 0.5f + r;
    const float cy = (float) y + 2.0f + (h - d) * 0.5f + r;
    // sliderPos runs from 0 to 1 across the rotary range.
    const float angle = startAngle + sliderPos * (endAngle - startAngle);

    // Angles run clockwise from straight up.
    auto at = [cx, cy] (float a, float distance)
    { return juce::Point<float> (cx + distance * std::sin (a), cy - distance * std::cos (a)); };

    // Scale: eleven ticks, the ends and the middle a little heavier.
    g.setColour (t.panelInk);
    // k runs from 0 to 10, giving ticks from 0.93r out to r; with r = 20 they span 18.6 to 20 px.
    for (int k = 0; k <= 10; ++k)
    {
        const float a = startAngle + ((float) k / 10.0f) * (endAngle - startAngle);
        const bool major = k == 0 || k == 5 || k == 10;
        g.drawLine ({ at (a, 0.93f * r), at (a, r) }, major ? 1.4f : 1.0f);
    }

    const auto cap = knobCapColour (slider);
    // The cap takes 0.8 of the radius, which leaves the outer ring free for the scale.
    const float c = 0.8f * r;

    // Soft shadow falling slightly downwards.
    for (int k = 4; k >= 1; --k)
    {
        // Four translucent discs are drawn largest first, each 1.1 px wider than the next, so
        // their alphas stack darker towards the middle. A solid 0.42 disc follows.
        const float grow = 1.1f * (float) k;
        g.setColour (juce::Colours::black.withAlpha (0.07f));
        g.fillEllipse (cx - c - grow, cy - c + 1.4f, 2.0f * (c + grow), 2.0f * (c + grow));
    }
    g.setColour (juce::Colours::black.withAlpha (0.42f));
    g.fillEllipse (cx - c, cy - c + 1.6f, 2.0f * c, 2.0f * c);

    // Body.
    const juce::Rectangle<float> capBounds (cx - c, cy - c, 2.0f * c, 2.0f * c);
    // A radial gradient whose bright centre sits up and to the left lights the cap from that side.
    g.setGradientFill (juce::ColourGradient (cap.brighter (0.25f), cx - 0.5f * c, cy - 0.6f * c,
                                             cap.darker (0.2f), cx + 0.6f * c, cy + 0.8f * c, true));
    g.fillEllipse (capBounds);
    g.setColour (cap.darker (0.6f));
    g.drawEllipse (capBounds, 1.0f);

    // Sheen: a highlight across the upper half and a faint inner ring.
    if (t.knobSheen > 0.01f)
    {
        // A linear fade from white at the top to clear just below the centre covers an ellipse
        // over the upper half of the cap.
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (t.knobSheen * 0.62f), cx, cy - 0.8f * c,
                                                 juce::Colours::white.withAlpha (0.0f), cx, cy + 0.1f * c, false));
        g.fillEllipse (cx - 0.74f * c, cy - 0.86f * c, 1.48f * c, 0.78f * c);
        g.setColour (juce::Colours::white.withAlpha (t.knobSheen * 0.3f));
        g.drawEllipse (cx - c + 0.8f, cy - c + 0.8f, 2.0f * c - 1.6f, 2.0f * c - 1.6f, 0.9f);
    }

    // Centre boss.
    const float q = 0.46f * r;
    // The boss is 0.46 of the knob's radius, shaded darker than the cap so it reads as recessed.
    g.setGradientFill (juce::ColourGradient (cap.darker (0.35f), cx - 0.5f * q, cy - 0.7f * q,
                                             cap.darker (0.55f), cx + 0.4f * q, cy + 0.8f * q, false));
    g.fillEllipse (cx - q, cy - q, 2.0f * q, 2.0f * q);
    g.setColour (cap.darker (0.7f));
    g.drawEllipse (cx - q, cy - q, 2.0f * q, 2.0f * q, 1.0f);

    // Pointer, dark on a light cap.
    g.setColour (cap.getPerceivedBrightness() > 0.75f ? juce::Colour (0xFF17171A) : juce::Colours::white);
    // The pointer runs along the current angle, from just off the centre (0.15q) to near the cap's
    // rim (0.95c).
    g.drawLine ({ at (angle, 0.15f * q), at (angle, 0.95f * c) }, 2.4f);
}

} // namespace talvor
