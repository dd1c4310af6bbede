#include "panels/PanelBase.h"

#include "editor/Fonts.h"
#include "editor/Theme.h"

#include <cmath>

namespace talvor
{
PanelBase::PanelBase (const juce::String& titleText, const juce::String& subtitleText, const juce::String& label)
    : title (titleText), subtitle (subtitleText), instanceLabel (label)
{
}

PanelBase::~PanelBase() = default;

juce::Rectangle<int> PanelBase::presetBoxBounds() const
{
    if (! onPresetMenu)
        return {};

    const int width = juce::jlimit (58, 104, getWidth() / 3);
    return { getWidth() - width - 22, 10, width, 16 };
}

void PanelBase::mouseMove (const juce::MouseEvent& event)
{
    const bool over = presetBoxBounds().contains (event.getPosition());

    if (over != presetHover)
    {
        presetHover = over;
        repaint();
    }
}

void PanelBase::mouseExit (const juce::MouseEvent&)
{
    if (presetHover)
    {
        presetHover = false;
        repaint();
    }
}

void PanelBase::mouseDown (const juce::MouseEvent& event)
{
    const auto position = event.getPosition();
    const bool rightButton = event.mods.isRightButtonDown();

    if (position.y >= titleStripHeight)
    {
        // The body: only the context menu; widgets on the face handle their own presses.
        if (rightButton && onBodyMenu)
            onBodyMenu (this);

        return;
    }

    if (presetBoxBounds().contains (position) || rightButton)
    {
        if (onPresetMenu)
            onPresetMenu (this);

        return;
    }

    if (onModuleDrag)
    {
        dragging = true;
        onModuleDrag (this, 0, event.getScreenPosition());
    }
}

void PanelBase::mouseDrag (const juce::MouseEvent& event)
{
    if (dragging && onModuleDrag)
        onModuleDrag (this, 1, event.getScreenPosition());
}

void PanelBase::mouseUp (const juce::MouseEvent& event)
{
    if (dragging && onModuleDrag)
    {
        dragging = false;
        onModuleDrag (this, 2, event.getScreenPosition());
    }
}

void PanelBase::paint (juce::Graphics& g)
{
    paintPanel (g);
}

void PanelBase::paintPanel (juce::Graphics&) {}

//==============================================================================
BlankPanel::BlankPanel() : PanelBase ({}, {}, {}) {}

void BlankPanel::mouseUp (const juce::MouseEvent& event)
{
    PanelBase::mouseUp (event);

    if (onClick && ! event.mods.isRightButtonDown() && ! event.mouseWasDraggedSinceMouseDown())
        onClick();
}

void BlankPanel::paintPanel (juce::Graphics& g)
{
    const float width = (float) getWidth();
    const float height = (float) getHeight();

    g.setColour (theme().accent.withAlpha (0.85f));

    for (const float centreY : { height * 0.3f, height * 0.62f })
    {
        // Corners every 60 degrees, the first straight above the centre.
        juce::Path hexagon;
        const float centreX = width * 0.5f;

        for (int corner = 0; corner < 6; ++corner)
        {
            const float angle = juce::MathConstants<float>::pi / 3.0f * (float) corner;
            const juce::Point<float> point { centreX + 44.0f * std::sin (angle), centreY - 44.0f * std::cos (angle) };

            if (corner == 0)
                hexagon.startNewSubPath (point);
            else
                hexagon.lineTo (point);
        }

        hexagon.closeSubPath();
        g.strokePath (hexagon, juce::PathStrokeType (2.2f));
    }

    if (onClick)
    {
        g.setColour (theme().textPrimary);
        g.setFont (makeFont (14.0f, juce::Font::bold));
        g.drawText ("+ ADD MODULE", juce::Rectangle<int> (12, getHeight() / 2 - 12, getWidth() - 24, 24),
                    juce::Justification::centred);
    }
}
} // namespace talvor
