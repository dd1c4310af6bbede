#include "panels/PanelBase.h"

#include "editor/look/Fonts.h"
#include "editor/look/TalvorLookAndFeel.h"
#include "editor/look/Theme.h"
#include "editor/render/Render.h"
#include "editor/widgets/JackTags.h"
#include "editor/widgets/Led.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace talvor
{
namespace
{
constexpr float caseCorner = 3.0f;
constexpr float screwInset = 11.0f;
constexpr int titleLeft = 22;
constexpr int presetTop = 10;
constexpr int presetHeight = 16;

juce::Font titleFont() { return makeFont (9.5f, juce::Font::bold).withExtraKerningFactor (0.09f); }
juce::Font presetFont() { return makeFont (7.2f).withExtraKerningFactor (0.05f); }
juce::Font makerFont() { return makeFont (6.5f).withExtraKerningFactor (0.12f); }

/** A closed hexagon of `radius` whose corners sit at angles firstAngle + k * 60 degrees,
    measured with x = cos and y = sin. */
juce::Path hexagonPath (float centreX, float centreY, float radius, float firstAngle)
{
    juce::Path path;

    for (int corner = 0; corner < 6; ++corner)
    {
        const float angle = firstAngle + juce::MathConstants<float>::pi / 3.0f * (float) corner;
        const juce::Point<float> point { centreX + radius * std::cos (angle), centreY + radius * std::sin (angle) };

        if (corner == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }

    path.closeSubPath();
    return path;
}

const std::vector<Led*>& noLights()
{
    static const std::vector<Led*> none;
    return none;
}

/** What the pixels of a kept case drawing depend on. A texture depends on its style and
    size (and the accent for the styles drawn in it), not on the rest of the finish; drawn
    at a scale it is kept as a layer, as the vignette is, and a whole case drawn at a scale
    adds the gradient's and the outline's colours. Panels that agree on all of it draw the
    same pixels (the texture of style 3 has a fixed seed), so one drawing serves all of
    them, and finishes met before (a roll picks a new one each time) are drawn from what
    is kept. */
struct CaseKey
{
    enum class Part
    {
        texture,         // the texture at panel size
        textureAtScale,  // the texture as the case draws it at a scale, alone on a clear layer
        vignetteAtScale, // the vignette at a scale, alone on a clear layer
        wholeCase,       // gradient, texture, vignette, outline, highlight and screws at a scale
        caseInside       // the opaque inside of the whole case, without alpha
    };

    Part part = Part::texture;
    int width = 0;
    int height = 0;
    float scale = 0.0f;
    int style = 0;
    juce::uint32 accent = 0; // only for the styles drawn in the accent colour
    juce::uint32 top = 0, bottom = 0, edge = 0;

    bool operator== (const CaseKey& other) const noexcept
    {
        return part == other.part && width == other.width && height == other.height && scale == other.scale
            && style == other.style && accent == other.accent && top == other.top && bottom == other.bottom
            && edge == other.edge;
    }
};

struct CaseKeyHash
{
    size_t operator() (const CaseKey& key) const noexcept
    {
        size_t h = (size_t) key.part;
        for (const size_t value : { (size_t) key.width, (size_t) key.height, (size_t) juce::roundToInt (key.scale * 65536.0f),
                                    (size_t) key.style, (size_t) key.accent, (size_t) key.top, (size_t) key.bottom,
                                    (size_t) key.edge })
            h ^= value + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        return h;
    }
};

/** The kept case drawings, in a memory budget; emptied when the last panel goes. Panels
    may be drawn on several threads at once: everything here is used under `lock`. */
struct SharedCases
{
    /** Bytes kept: the cases of a rack's sizes in a dozen finishes at zoom 1. */
    static constexpr size_t keptBytes = (size_t) 32 * 1024 * 1024;

    LruCache<CaseKey, juce::Image, CaseKeyHash> drawings { keptBytes };

    /** The texture of each size handed to panels since the finish last changed: a finish
        change hands out a fresh copy (the case follows every finish selection). */
    std::vector<std::pair<CaseKey, juce::Image>> handedOut;
    int handedOutStamp = -1;

    int livePanels = 0;

    std::recursive_mutex lock;

    juce::Image find (const CaseKey& key)
    {
        const auto* image = drawings.find (key);
        return image != nullptr ? *image : juce::Image();
    }

    const juce::Image& keep (const CaseKey& key, const juce::Image& image)
    {
        return drawings.insert (key, image, (size_t) image.getWidth() * (size_t) image.getHeight() * 4u);
    }
};

SharedCases& sharedCases()
{
    static SharedCases cases;
    return cases;
}

/** Styles 3 and 4 draw in the accent colour; the others in fixed colours. */
bool textureUsesAccent (int style) noexcept
{
    return style == 3 || style == 4;
}

CaseKey textureKey (int width, int height)
{
    const auto& t = theme();
    CaseKey key;
    key.width = width;
    key.height = height;
    key.style = t.caseStyle;
    key.accent = textureUsesAccent (t.caseStyle) ? t.accent.getARGB() : 0u;
    return key;
}

CaseKey atScale (CaseKey key, CaseKey::Part part, float scale)
{
    key.part = part;
    key.scale = scale;
    return key;
}

/** A drawing made by `draw` at the scale, alone on a clear layer the size of the panel's
    pixels at that scale. Laid over a drawing at the same scale at whole pixels, a layer of
    one fill puts down the very values the fill itself would. */
template <typename Draw>
juce::Image layerAtScale (int width, int height, float scale, Draw&& draw)
{
    juce::Image layer (juce::Image::ARGB, (int) std::ceil ((float) width * scale), (int) std::ceil ((float) height * scale),
                       true);
    juce::Graphics g (layer);
    g.addTransform (juce::AffineTransform::scale (scale));
    draw (g);
    return layer;
}

void drawLayer (juce::Graphics& g, const juce::Image& layer, float scale)
{
    juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (layer, juce::AffineTransform::scale (1.0f / scale));
}
} // namespace

PanelBase::PanelBase (const juce::String& titleText, const juce::String& subtitleText, const juce::String& label)
    : title (titleText), subtitle (subtitleText), instanceLabel (label)
{
    ++sharedCases().livePanels;

    // A panel lies under the cables and the rack's frame: a click on it or on any of its
    // controls must not lift it above them (the framework brings every component that a
    // click reaches to the front of its siblings).
    setBroughtToFrontOnMouseClick (false);

    // The rack keeps the panel of every module it held; a look change waits until it shows.
    getProperties().set (TalvorLookAndFeel::lookWaitsWhileHiddenProperty, true);
}

PanelBase::~PanelBase()
{
    auto& cases = sharedCases();
    if (--cases.livePanels == 0)
    {
        cases.drawings.clear();
        cases.handedOut.clear();
    }
}

//==============================================================================
juce::Colour PanelBase::panelTop() { return theme().panelTop; }
juce::Colour PanelBase::panelBottom() { return theme().panelBottom; }
juce::Colour PanelBase::panelMid() { return theme().panelMid; }
juce::Colour PanelBase::panelEdge() { return theme().panelEdge; }
juce::Colour PanelBase::ink() { return theme().textPrimary; }
juce::Colour PanelBase::legendInk() { return theme().textSecondary; }
juce::Colour PanelBase::lineColour() { return theme().panelInk; }
juce::Colour PanelBase::accentColour() { return theme().accent; }
juce::Colour PanelBase::warmAccent() { return theme().capWarm; }

//==============================================================================
namespace
{
/** The panel whose own face is being painted on this thread (its paintPanel, in its
    coordinates), if any. */
thread_local const PanelBase* panelPainting = nullptr;
} // namespace

void PanelBase::drawPanelSection (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& caption)
{
    // The frame and its plate lie along the area's edges: a clip inside it or beside it
    // (a knob's cap drawn again) meets neither.
    const juce::Rectangle<int> plate (area.getX() + 10, area.getY() - 5, 5 * caption.length() + 12, 10);
    const auto outer = area.expanded (2);
    constexpr int band = 5;
    const std::vector<juce::Rectangle<float>> edges { outer.withHeight (band).toFloat(),
                                                      outer.withTop (outer.getBottom() - band).toFloat(),
                                                      outer.withWidth (band).toFloat(),
                                                      outer.withLeft (outer.getRight() - band).toFloat() };

    if (std::none_of (edges.begin(), edges.end(), [&g] (const auto& edge) { return g.clipRegionIntersects (edge.toNearestInt()); })
        && ! (caption.isNotEmpty() && g.clipRegionIntersects (plate)))
        return;

    const auto frame = [area] (juce::Graphics& into)
    {
        into.setColour (lineColour());
        into.drawRoundedRectangle (area.toFloat(), 4.0f, 1.2f);
    };

    // Drawn into its kept image in many small areas at once, a panel strokes the frame in
    // each area that meets an edge: stroked into the clip of all of them, it would be made
    // into a table as tall as their bounds and cut by every one.
    if (panelPainting == nullptr || ! drawInEachArea (*panelPainting, edges, frame))
        frame (g);

    if (caption.isEmpty())
        return;

    // The plate grows with the caption and covers the frame's top edge under it.
    g.setColour (panelMid());
    g.fillRect (plate);

    g.setColour (ink());
    g.setFont (makeFont (8.0f, juce::Font::bold));
    drawKeptText (g, caption, plate, juce::Justification::centred, false);
}

void PanelBase::drawScrew (juce::Graphics& g, float centreX, float centreY)
{
    const juce::Rectangle<float> head (centreX - 4.0f, centreY - 4.0f, 8.0f, 8.0f);
    g.setColour (juce::Colour (0xffc3c2bd));
    g.fillEllipse (head);
    g.setColour (juce::Colour (0xff6f6f6a));
    g.drawEllipse (head, 1.0f);
    g.setColour (juce::Colour (0xff55555a));
    g.drawLine (centreX - 2.6f, centreY - 1.2f, centreX + 2.6f, centreY + 1.2f, 1.2f);
}

const juce::Image& PanelBase::paintPanelCase()
{
    const int imageWidth = juce::jmax (1, getWidth());
    const int imageHeight = juce::jmax (1, getHeight());
    const auto& current = theme();

    if (! caseImage.isValid() || caseStamp != current.themeChangeCount || caseImage.getWidth() != imageWidth
        || caseImage.getHeight() != imageHeight)
    {
        auto& cases = sharedCases();
        const auto key = textureKey (imageWidth, imageHeight);
        const auto handedOut = [&]
        {
            if (cases.handedOutStamp != current.themeChangeCount)
            {
                cases.handedOut.clear();
                cases.handedOutStamp = current.themeChangeCount;
            }

            const auto handed = std::find_if (cases.handedOut.begin(), cases.handedOut.end(),
                                              [&key] (const auto& entry) { return entry.first == key; });
            return handed != cases.handedOut.end() ? handed->second : juce::Image();
        };

        juce::Image texture;
        {
            const std::lock_guard<std::recursive_mutex> locked (cases.lock);
            caseImage = handedOut();
            if (! caseImage.isValid())
                texture = cases.find (key);
        }

        if (! caseImage.isValid())
        {
            // Drawn outside the lock: panels of other sizes may be drawn meanwhile.
            const bool drawn = ! texture.isValid();
            if (drawn)
            {
                texture = juce::Image (juce::Image::ARGB, imageWidth, imageHeight, true);
                juce::Graphics g (texture);
                renderCaseTexture (g, current.caseStyle, (float) getWidth(), (float) getHeight());
            }

            const std::lock_guard<std::recursive_mutex> locked (cases.lock);
            caseImage = handedOut();

            if (! caseImage.isValid())
            {
                if (drawn)
                    cases.keep (key, texture);

                caseImage = texture.createCopy();
                cases.handedOut.emplace_back (key, caseImage);
            }
        }

        caseStamp = current.themeChangeCount;
    }

    return caseImage;
}

void PanelBase::renderCaseTexture (juce::Graphics& g, int style, float width, float height) const
{
    const auto white = juce::Colours::white;
    const auto black = juce::Colours::black;

    switch (style)
    {
        case 1: // hexagon plating
            for (int row = -1;; ++row)
            {
                const float y = 22.5f * (float) row;
                if (y >= height + 15.0f)
                    break;

                const float step = 25.98f;
                for (float x = (row % 2 == 0) ? -25.98f : -12.99f; x < width + step; x += step)
                {
                    const auto cell = hexagonPath (x, y, 15.0f, juce::MathConstants<float>::pi / 6.0f);
                    g.setColour (black.withAlpha (0.13f));
                    g.strokePath (cell, juce::PathStrokeType (1.6f));
                    g.setColour (white.withAlpha (0.07f));
                    g.strokePath (cell, juce::PathStrokeType (0.7f));
                }
            }
            break;

        case 2: // colour bands and one sheen line
            for (float f = 0.0f; f < 1.0f; f += 0.02f)
            {
                g.setColour (juce::Colour::fromHSV (std::fmod (0.55f * f + 0.52f, 1.0f), 0.55f, 1.0f, 0.1f));
                g.fillRect (juce::Rectangle<float> (f * width, 0.0f, 0.03f * width + 1.0f, height));
            }

            g.setColour (white.withAlpha (0.16f));
            g.drawLine (0.14f * width, 0.0f, 0.34f * width, height, 2.4f);
            break;

        case 3: // glyphs, the same on every render thanks to the fixed seed
        {
            juce::Random random (0xbeef11);
            g.setColour (accentColour().withAlpha (0.14f));

            for (float y = 26.0f; y < height - 18.0f; y += 34.0f)
            {
                for (float x = 16.0f; x < width - 14.0f; x += 22.0f)
                {
                    if (random.nextFloat() > 0.55f)
                        continue;

                    switch (random.nextInt (4))
                    {
                        case 0: g.drawLine (x, y, x + 9.0f, y, 1.4f); break;
                        case 1: g.drawLine (x + 4.0f, y - 6.0f, x + 4.0f, y + 6.0f, 1.4f); break;
                        case 2: g.drawEllipse (x, y - 5.0f, 10.0f, 10.0f, 1.2f); break;
                        default:
                            g.drawLine (x, y + 5.0f, x + 5.0f, y - 5.0f, 1.3f);
                            g.drawLine (x + 5.0f, y - 5.0f, x + 10.0f, y + 5.0f, 1.3f);
                            break;
                    }
                }
            }
            break;
        }

        case 4: // rails
        {
            const auto accent = accentColour();

            for (float y = 58.0f; y < height - 20.0f; y += 96.0f)
            {
                g.setColour (accent.withAlpha (0.1f));
                g.fillRect (juce::Rectangle<float> (4.0f, y - 1.5f, width - 8.0f, 4.0f));
                g.setColour (accent.withAlpha (0.55f));
                g.fillRect (juce::Rectangle<float> (4.0f, y, width - 8.0f, 1.0f));
            }

            for (float x = 40.0f; x < width - 20.0f; x += 120.0f)
            {
                g.setColour (accent.withAlpha (0.07f));
                g.fillRect (juce::Rectangle<float> (x - 1.5f, 4.0f, 4.0f, height - 8.0f));
                g.setColour (accent.withAlpha (0.3f));
                g.fillRect (juce::Rectangle<float> (x, 4.0f, 1.0f, height - 8.0f));
            }
            break;
        }

        default: // brushed metal
            g.setColour (white.withAlpha (0.07f));
            for (int x = 6; x < (int) width; x += 2)
                g.fillRect (juce::Rectangle<float> ((float) x, 2.0f, 1.0f, height - 4.0f));

            g.setColour (black.withAlpha (0.05f));
            for (int x = 7; x < (int) width; x += 4)
                g.fillRect (juce::Rectangle<float> ((float) x, 2.0f, 1.0f, height - 4.0f));
            break;
    }
}

//==============================================================================
juce::Rectangle<int> PanelBase::presetBoxBounds() const
{
    if (! onPresetMenu)
        return {};

    const int width = juce::jlimit (58, 104, getWidth() / 3);
    return { getWidth() - width - 22, presetTop, width, presetHeight };
}

int PanelBase::titleLimit() const
{
    const int limit = onPresetMenu ? presetBoxBounds().getX() - 30 : getWidth() - 44;
    return juce::jmax (24, limit);
}

juce::String PanelBase::headerText() const
{
    const auto label = instanceLabel.isEmpty() ? juce::String() : "  " + instanceLabel;
    const auto full = title + "    " + subtitle + label;

    if ((int) std::ceil (titleFont().getStringWidthFloat (full)) > titleLimit())
        return title + label;

    return full;
}

void PanelBase::measureHeaderLine()
{
    // Measured again only when what it is made of changed.
    const auto headerKey = title + "\n" + subtitle + "\n" + instanceLabel + "\n" + juce::String (titleLimit());
    if (headerKey != headerLineKey)
    {
        headerLineKey = headerKey;
        headerLine = headerText();
    }
}

void PanelBase::paintHeader (juce::Graphics& g)
{
    const int width = getWidth();

    // The title line is measured to fit: not when it is not drawn.
    if (! g.clipRegionIntersects ({ 0, 0, width, titleStripHeight }))
    {
        paintMakerPlate (g);
        return;
    }

    measureHeaderLine();

    g.setColour (ink());
    g.setFont (titleFont());
    drawKeptText (g, headerLine, juce::Rectangle<int> (titleLeft, 12, titleLimit(), 12), juce::Justification::centredLeft,
                  true);

    if (onPresetMenu)
    {
        const auto box = presetBoxBounds();
        const auto boxF = box.toFloat();

        g.setColour (lineColour().withAlpha (presetHover ? 0.2f : 0.1f));
        g.fillRoundedRectangle (boxF, 2.5f);
        g.setColour (lineColour().withAlpha (presetHover ? 0.85f : 0.55f));
        g.drawRoundedRectangle (boxF.getX() + 0.5f, boxF.getY() + 0.5f, boxF.getWidth() - 1.0f, boxF.getHeight() - 1.0f,
                                2.5f, 0.8f);

        g.setColour (presetName == "Custom" ? legendInk() : ink());
        g.setFont (presetFont());
        drawKeptText (g, presetName.toUpperCase(),
                      juce::Rectangle<int> (box.getX() + 6, presetTop, box.getWidth() - 19, presetHeight),
                      juce::Justification::centredLeft, true);

        const float arrowX = (float) (box.getRight() - 7);
        juce::Path arrow;
        arrow.addTriangle (arrowX - 3.0f, 16.5f, arrowX + 3.0f, 16.5f, arrowX, 20.2f);
        g.setColour (legendInk());
        g.fillPath (arrow);
    }

    paintMakerPlate (g);
}

void PanelBase::paintMakerPlate (juce::Graphics& g)
{
    if (showMakerPlate)
    {
        g.setColour (legendInk());
        g.setFont (makerFont());
        drawKeptText (g, "ORVENHALL", juce::Rectangle<int> (0, getHeight() - 13, getWidth(), 8), juce::Justification::centred,
                      false);
    }
}

//==============================================================================
const std::vector<Led*>& PanelBase::getStepLights (int lane) const noexcept
{
    if (lane < 0 || lane >= (int) stepLights.size())
        return noLights();

    return stepLights[(size_t) lane];
}

void PanelBase::addLight (Led& led)
{
    lights.push_back (&led);
}

void PanelBase::addStepLight (int lane, Led& led)
{
    if (lane >= 0 && lane < (int) stepLights.size())
        stepLights[(size_t) lane].push_back (&led);
}

bool setLedLevel (Led& led, float value)
{
    // Meter values come from the audio thread; a non-finite one reads as dark.
    const float level = std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;

    // A move of 0.02 does not count, also where float rounding makes it a hair more
    // (0.5 and 0.48 lie 0.0200000107 apart).
    if (std::abs (level - led.brightness) <= 0.02f + 1.0e-6f)
        return false;

    led.brightness = level;
    led.repaintLight();
    return true;
}

//==============================================================================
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

    // In the header: any press on the preset button, and a right press anywhere else,
    // open the preset menu; it never starts a drag.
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

//==============================================================================
void PanelBase::paintCase (juce::Graphics& g, const juce::Image* textureLayer, const juce::Image* vignetteLayer,
                           float layerScale)
{
    const auto bounds = getLocalBounds().toFloat();
    const float width = bounds.getWidth();
    const float height = bounds.getHeight();

    g.setGradientFill (juce::ColourGradient (panelTop(), 0.0f, 0.0f, panelBottom(), 0.0f, height, false));
    g.fillRoundedRectangle (bounds, caseCorner);

    if (textureLayer != nullptr)
        drawLayer (g, *textureLayer, layerScale);
    else
        g.drawImageAt (paintPanelCase(), 0, 0);

    if (vignetteLayer != nullptr)
        drawLayer (g, *vignetteLayer, layerScale);
    else
        paintVignette (g);

    g.setColour (panelEdge());
    g.drawRoundedRectangle (0.5f, 0.5f, width - 1.0f, height - 1.0f, caseCorner, 1.0f);

    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.drawLine (3.0f, 1.5f, width - 3.0f, 1.5f, 1.0f);

    drawScrew (g, screwInset, screwInset);
    drawScrew (g, width - screwInset, screwInset);
    drawScrew (g, screwInset, height - screwInset);
    drawScrew (g, width - screwInset, height - screwInset);
}

void PanelBase::paintVignette (juce::Graphics& g) const
{
    const auto bounds = getLocalBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, bounds.getCentreX(), bounds.getCentreY(),
                                             juce::Colours::black.withAlpha (0.2f), 0.0f, bounds.getHeight(), true));
    g.fillRoundedRectangle (bounds, caseCorner);
}

namespace
{
/** How far inside its bounds, in panel pixels, a case is opaque at any scale: past its
    rounded corners and the half pixel its edge is smoothed over, with room to spare. */
int opaqueInset (float scale)
{
    return 4 + (int) std::ceil (2.0f / scale);
}

/** The device pixels of the case's opaque inside at a scale, and a copy of them without
    alpha (a copy lays opaque pixels for a fraction of what blending them costs); no
    image when they are not all opaque. */
juce::Image insideOf (juce::Image whole, juce::Rectangle<int> inside)
{
    inside = inside.getIntersection (whole.getBounds());
    if (inside.isEmpty())
        return {};

    juce::Image copy (juce::Image::RGB, inside.getWidth(), inside.getHeight(), false);
    const juce::Image::BitmapData from (whole, inside.getX(), inside.getY(), inside.getWidth(), inside.getHeight(),
                                        juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (copy, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < inside.getHeight(); ++y)
    {
        const auto* source = reinterpret_cast<const juce::PixelARGB*> (from.getLinePointer (y));
        auto* target = reinterpret_cast<juce::PixelRGB*> (to.getLinePointer (y));

        for (int x = 0; x < inside.getWidth(); ++x)
        {
            if (source[x].getAlpha() != 255)
                return {};
            target[x].set (source[x]);
        }
    }

    return copy;
}
} // namespace

juce::Rectangle<int> PanelBase::caseInsideArea (float scale) const
{
    // The largest whole pixels within the panel's inside, as the renderer takes them.
    const auto inside = getLocalBounds().reduced (opaqueInset (scale)).toFloat() * scale;
    return { (int) std::ceil (inside.getX()), (int) std::ceil (inside.getY()),
             (int) std::floor (inside.getRight()) - (int) std::ceil (inside.getX()),
             (int) std::floor (inside.getBottom()) - (int) std::ceil (inside.getY()) };
}

PanelBase::CaseAtScale PanelBase::caseAtScale (float scale)
{
    auto& cases = sharedCases();
    const auto& t = theme();
    const auto texture = textureKey (juce::jmax (1, getWidth()), juce::jmax (1, getHeight()));
    // The panel's own texture follows the finish as it does when the case is drawn straight.
    const auto& textureImage = paintPanelCase();

    auto whole = atScale (texture, CaseKey::Part::wholeCase, scale);
    whole.top = t.panelTop.getARGB();
    whole.bottom = t.panelBottom.getARGB();
    whole.edge = t.panelEdge.getARGB();

    auto insideKey = whole;
    insideKey.part = CaseKey::Part::caseInside;

    // Texture and vignette are the same in many finishes: drawn at the scale once, as layers.
    const auto textureLayerKey = atScale (texture, CaseKey::Part::textureAtScale, scale);
    auto vignetteKey = atScale ({}, CaseKey::Part::vignetteAtScale, scale);
    vignetteKey.width = texture.width;
    vignetteKey.height = texture.height;
    juce::Image textureLayer, vignetteLayer;

    {
        const std::lock_guard<std::recursive_mutex> locked (cases.lock);

        if (const auto* drawn = cases.drawings.find (whole))
            return { *drawn, cases.find (insideKey) };

        textureLayer = cases.find (textureLayerKey);
        vignetteLayer = cases.find (vignetteKey);
    }

    // Drawn outside the lock: panels of other sizes may be drawn meanwhile.
    const auto keep = [&cases] (const CaseKey& key, const juce::Image& image)
    {
        const std::lock_guard<std::recursive_mutex> locked (cases.lock);
        cases.keep (key, image);
    };

    if (! textureLayer.isValid())
    {
        textureLayer = layerAtScale (getWidth(), getHeight(), scale, [&] (juce::Graphics& g) { g.drawImageAt (textureImage, 0, 0); });
        keep (textureLayerKey, textureLayer);
    }

    if (! vignetteLayer.isValid())
    {
        vignetteLayer = layerAtScale (getWidth(), getHeight(), scale, [this] (juce::Graphics& g) { paintVignette (g); });
        keep (vignetteKey, vignetteLayer);
    }

    const auto drawn = layerAtScale (getWidth(), getHeight(), scale, [&] (juce::Graphics& g)
                                     { paintCase (g, &textureLayer, &vignetteLayer, scale); });
    keep (whole, drawn);
    const auto inside = insideOf (drawn, caseInsideArea (scale));
    if (inside.isValid())
        keep (insideKey, inside);
    return { drawn, inside };
}

juce::Rectangle<int> PanelBase::pixelsCoveredOpaquely (float scale)
{
    if (getCachedComponentImage() == nullptr || ! (scale > 0.0f) || getLocalBounds().isEmpty()
        || ! caseAtScale (scale).inside.isValid())
        return {};

    // A pixel in from what the copy covers, whatever the scale's rounding on the way.
    return caseInsideArea (scale).reduced (1);
}

void PanelBase::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float width = bounds.getWidth();
    const float height = bounds.getHeight();
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // A panel kept as an image (the rack's are) is rendered into it from its origin at the
    // scale it is shown at, so a case drawn once at that scale lands on it pixel for pixel,
    // as a copy instead of two gradients, a resampled texture and four screws.
    if (getCachedComponentImage() != nullptr && scale > 0.0f && ! bounds.isEmpty())
    {
        const auto drawn = caseAtScale (scale);
        const auto wholePlacement = juce::AffineTransform::scale (1.0f / scale);

        // The opaque inside copied, the rim around it blended; laid straight into the kept
        // image where the panel's clip is its own.
        if (drawn.inside.isValid())
        {
            const auto inside = caseInsideArea (scale);
            const auto insidePlacement = juce::AffineTransform::translation ((float) inside.getX(), (float) inside.getY())
                                             .scaled (1.0f / scale);
            // One pixel inside what the copy covers, whatever the rounding on the way.
            const auto covered = getLocalBounds().reduced (opaqueInset (scale) + 1);

            if (! (layKeptImage (g, *this, drawn.inside, insidePlacement)
                   && layKeptImage (g, *this, drawn.whole, wholePlacement, covered)))
            {
                juce::Graphics::ScopedSaveState saved (g);
                g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
                g.drawImageTransformed (drawn.inside, insidePlacement);
                g.excludeClipRegion (covered);
                g.drawImageTransformed (drawn.whole, wholePlacement);
            }
        }
        else if (! layKeptImage (g, *this, drawn.whole, wholePlacement))
        {
            juce::Graphics::ScopedSaveState saved (g);
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            g.drawImageTransformed (drawn.whole, wholePlacement);
        }
    }
    else
    {
        paintCase (g);
    }

    if (title.isNotEmpty())
        paintHeader (g);

    {
        const juce::ScopedValueSetter<const PanelBase*> painting (panelPainting, this);
        paintPanel (g);
    }

    if (animated)
    {
        const juce::Rectangle<float> badge (width - 66.0f, 30.0f, 54.0f, 14.0f);
        g.setColour (accentColour().withAlpha (0.95f));
        g.drawRoundedRectangle (3.0f, 3.0f, width - 6.0f, height - 6.0f, 5.0f, 2.0f);
        g.fillRoundedRectangle (badge, 3.0f);

        g.setColour (juce::Colours::black.withAlpha (0.78f));
        g.setFont (makeFont (8.0f, juce::Font::bold));
        drawKeptText (g, "ANIM", badge, juce::Justification::centred, false);
    }
}

void PanelBase::paintPanel (juce::Graphics&) {}

void PanelBase::makeSharedDrawings (float scale)
{
    caseAtScale (scale);
}

void PanelBase::prepareToDrawElsewhere (float)
{
    loadGlyphsOf (title + subtitle + instanceLabel + presetName.toUpperCase());

    // Measuring and laying out find a typeface in the framework's cache of them, whose use
    // counts are written under a lock that readers share: the title line and the jacks'
    // tag words, here rather than on a helper thread.
    measureHeaderLine();
    jackTagSteps (true);
    jackTagSteps (false);

    // What the framework's widgets lay out unkept: their texts.
    std::function<void (const juce::Component&)> loadTextsOf = [&] (const juce::Component& component)
    {
        if (const auto* label = dynamic_cast<const juce::Label*> (&component))
            loadGlyphsOf (label->getText());
        else if (const auto* button = dynamic_cast<const juce::Button*> (&component))
            loadGlyphsOf (button->getButtonText());
        else if (const auto* box = dynamic_cast<const juce::ComboBox*> (&component))
            loadGlyphsOf (box->getText() + box->getTextWhenNothingSelected());

        for (const auto* child : component.getChildren())
            loadTextsOf (*child);
    };
    loadTextsOf (*this);
}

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

    // Corners at (cx + r sin a, cy - r cos a): the first one straight above the centre.
    g.setColour (accentColour().withAlpha (0.85f));
    for (const float centreY : { height * 0.3f, height * 0.62f })
        g.strokePath (hexagonPath (width * 0.5f, centreY, 44.0f, -juce::MathConstants<float>::halfPi),
                      juce::PathStrokeType (2.2f));

    if (onClick)
    {
        g.setColour (ink());
        g.setFont (makeFont (14.0f, juce::Font::bold));
        drawKeptText (g, "+ ADD MODULE", juce::Rectangle<int> (12, getHeight() / 2 - 12, getWidth() - 24, 24),
                      juce::Justification::centred, false);
    }
}
} // namespace talvor

void showActiveStep (talvor::PanelBase& panel, int lane, int activeStep)
{
    const auto& steps = panel.getStepLights (lane);

    for (size_t step = 0; step < steps.size(); ++step)
        talvor::setLedLevel (*steps[step], (int) step == activeStep ? 1.0f : 0.0f);
}
