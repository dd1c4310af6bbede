/*
 * Draws a patch socket with its port name and turns mouse presses into cable actions on the cable
 * host. A left press starts a cable drag, drags move it, and the release ends it at the screen
 * position. A right press removes the jack's cable instead, and rightPress remembers that until
 * release. The socket and its optional hint tag are drawn as one kept piece, while the label is
 * drawn on every paint.
 */
#include "editor/widgets/Jack.h"

#include "editor/look/Fonts.h"
#include "editor/look/Theme.h"
#include "editor/render/Render.h"
#include "editor/widgets/CableHost.h"
#include "editor/widgets/JackTags.h"

#include <cmath>

namespace talvor
{

// The size is fixed at jackWidth x jackHeight; a null host leaves the jack drawn but deaf to the
// mouse.
Jack::Jack (CableHost* host, int module, int port, int output, int signalKind, const juce::String& text)
    : cableHost (host), moduleIndex (module), portIndex (port), isOutput (output), kind (signalKind), label (text)
{
    setSize (jackWidth, jackHeight);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void Jack::mouseDown (const juce::MouseEvent& e)
{
    // Recorded even without a host, so mouseUp always sees how this press began.
    rightPress = e.mods.isRightButtonDown();
    if (cableHost == nullptr)
        return;

    if (rightPress)
        cableHost->removeJackCable (*this);
    else
        cableHost->startCableDrag (*this);
}

void Jack::mouseDrag (const juce::MouseEvent& e)
{
    if (cableHost != nullptr)
        cableHost->moveCableDrag (e.getScreenPosition());
}

void Jack::mouseUp (const juce::MouseEvent& e)
{
    // A right press never started a drag (mouseDown removed the cable instead), so only a left
    // press that is not released with the right button down ends one.
    if (cableHost != nullptr && ! rightPress && ! e.mods.isRightButtonDown())
        cableHost->endCableDrag (e.getScreenPosition());
    // Cleared for the next press.
    rightPress = false;
}

void Jack::paint (juce::Graphics& g)
{
    const auto centre = socketCentre();
    // The tag shows only when a host exists and reports patch hints on.
    const bool tagged = cableHost != nullptr && cableHost->patchHintsEnabled();
    const auto& t = theme();

    // The socket and its tag look alike on every jack of a kind and direction: kept as one piece.
    const auto socket = PieceLook (0x6a61636b) // "jack"
                            .with (kind).with (isOutput).with (tagged)
                            .with (kind == 1 ? juce::Colour() : kind == 2 ? t.gateColour : t.cvColour);

    // The look also carries the kind's colour (a default colour for audio, whose socket uses fixed
    // colours), so a different gate or CV colour gives a different look.
    drawKeptPiece (g, *this, socket, [&] (juce::Graphics& socketGraphics)
    {
        if (kind == 1)
            paintAudioSocket (socketGraphics, centre);
        else
            paintControlSocket (socketGraphics, centre);

        if (tagged)
            drawJackTag (socketGraphics, centre, isOutput != 0, 1.0f);
    });

    g.setColour (t.textSecondary);
    g.setFont (makeFont (9.0f));
    const auto area = getLocalBounds();
    // The name strip is the bottom 13 px, or the whole height if shorter: at height 40 the top 27
    // px are trimmed.
    drawKeptText (g, label, area.withTrimmedTop (area.getHeight() - juce::jmin (area.getHeight(), 13)),
                  juce::Justification::centred, true);
}

void Jack::paintAudioSocket (juce::Graphics& g, juce::Point<float> centre) const
{
    // A hexagonal nut, whatever the direction; the first corner at 30 degrees clockwise from up.
    juce::Path nut;
    for (int corner = 0; corner < 6; ++corner)
    {
        // Corners at 30, 90 ... 330 degrees; with x from sin and y from minus cos the angle runs
        // clockwise from up, so corner 0 sits at (centre.x + 5.5, centre.y - 9.53) on radius 11.
        const float angle = juce::MathConstants<float>::pi / 6.0f + (float) corner * juce::MathConstants<float>::pi / 3.0f;
        const juce::Point<float> p (centre.x + 11.0f * std::sin (angle), centre.y - 11.0f * std::cos (angle));
        if (corner == 0)
            nut.startNewSubPath (p);
        else
            nut.lineTo (p);
    }
    nut.closeSubPath();

    // centre.y is always socketCentreY (13), so y 3 and 23 are the socket's top and bottom,
    // shading it top-left light to bottom-right dark.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF9FA1A8), centre.x - 10.0f, 3.0f,
                                             juce::Colour (0xFF54565C), centre.x + 10.0f, 23.0f, false));
    g.fillPath (nut);
    g.setColour (juce::Colour (0xFF3C3C42));
    g.strokePath (nut, juce::PathStrokeType (1.0f));

    const auto hole = juce::Rectangle<float> (14.4f, 14.4f).withCentre (centre);
    g.setColour (juce::Colour (0xFF0B0B0D));
    g.fillEllipse (hole);
    // Only outputs get the light rim around the hole.
    if (isOutput != 0)
    {
        g.setColour (juce::Colour (0xFFB9BBC2));
        g.drawEllipse (hole, 1.2f);
    }

    g.setColour (juce::Colours::black);
    g.fillEllipse (juce::Rectangle<float> (6.4f, 6.4f).withCentre (centre));
}

void Jack::paintControlSocket (juce::Graphics& g, juce::Point<float> centre) const
{
    const auto& t = theme();
    // Only kinds 0 and 2 reach here, since paint sends audio (1) to paintAudioSocket.
    const auto colour = kind == 2 ? t.gateColour : t.cvColour;
    // A 20 px ring from y 3 is centred on y 13, the socket centre.
    const juce::Rectangle<float> ring (centre.x - 10.0f, 3.0f, 20.0f, 20.0f);

    if (isOutput != 0)
    {
        // A radial gradient centred up and left of the socket, radius reaching the lower right,
        // gives outputs a lit dome; inputs are dark with a thick coloured rim.
        g.setGradientFill (juce::ColourGradient (colour.brighter (0.35f), centre.x - 5.0f, 7.0f,
                                                 colour.darker (0.3f), centre.x + 5.0f, 21.0f, true));
        g.fillEllipse (ring);
        g.setColour (colour.darker (0.55f));
        g.drawEllipse (ring, 1.4f);
    }
    else
    {
        g.setColour (juce::Colour (0xFF2A2A2E));
        g.fillEllipse (ring);
        g.setColour (colour);
        g.drawEllipse (ring, 2.6f);
    }

    g.setColour (juce::Colours::black);
    g.fillEllipse (juce::Rectangle<float> (8.4f, 8.4f).withCentre (centre));
}

} // namespace talvor
