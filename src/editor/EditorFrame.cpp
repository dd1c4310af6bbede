#include "editor/TalvorEditor.h"

#include "editor/EditorFrame.h"
#include "editor/look/Fonts.h"
#include "editor/look/Theme.h"
#include "editor/render/Render.h"
#include "panels/PanelBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace talvor;

void TalvorEditor::RackViewport::visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea)
{
    if (onVisibleAreaChanged)
        onVisibleAreaChanged (newVisibleArea);
}

//==============================================================================
namespace
{
/** The rack background drawn at a pixel scale, kept until its colour, size or scale
    changes. Past this many pixels (a large zoom) it is drawn straight instead. */
constexpr int64_t maxKeptBackgroundPixels = (int64_t) 8 * 1024 * 1024;

struct KeptBackground
{
    juce::uint32 colour = 0;
    int width = 0, height = 0, rows = 0;
    float scale = 0.0f;
    juce::Image image;
};

KeptBackground& keptRackBackground()
{
    static KeptBackground kept;
    return kept;
}

void paintRowBars (juce::Graphics& g, int width, int rows)
{
    g.setColour (juce::Colours::black.withAlpha (0.35f));

    for (int row = 0; row < rows - 1; ++row)
        g.fillRect (0, frame::rowBarTop (row), width, frame::rowBarHeight);
}

void paintRackBackground (juce::Graphics& g, int width, int height, int rows)
{
    const auto background = theme().rackBackground;
    g.setGradientFill (juce::ColourGradient::vertical (background.brighter (0.08f), 0.0f, background.darker (0.25f),
                                                       (float) height));
    g.fillAll();
    paintRowBars (g, width, rows);
}

/** The rack background at a pixel scale: the gradient is vertical, so every row of pixels
    has one colour, which the renderer gives a column one pixel wide; the rows are filled
    with it and the bars drawn over them. */
juce::Image rackBackgroundAtScale (int width, int height, int rows, float scale, int imageWidth, int imageHeight,
                                   juce::Image reusable)
{
    juce::Image column (juce::Image::RGB, 1, imageHeight, false);
    {
        juce::Graphics columnGraphics (column);
        columnGraphics.addTransform (juce::AffineTransform::scale (scale));
        const auto background = theme().rackBackground;
        columnGraphics.setGradientFill (juce::ColourGradient::vertical (background.brighter (0.08f), 0.0f,
                                                                        background.darker (0.25f), (float) height));
        columnGraphics.fillAll();
    }

    // Every pixel is written below: an image that no one else holds any more is written over
    // where it is at least as large, its memory already in place (new memory costs more to
    // touch first than to fill).
    const juce::Rectangle<int> area (imageWidth, imageHeight);
    auto image = reusable.isValid() && reusable.getBounds().contains (area) && reusable.getFormat() == juce::Image::RGB
                         && reusable.getReferenceCount() == 1
                     ? (reusable.getBounds() == area ? reusable : reusable.getClippedImage (area))
                     : juce::Image (juce::Image::RGB, imageWidth, imageHeight, false);
    reusable = {};
    {
        const juce::Image::BitmapData from (column, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (image, juce::Image::BitmapData::writeOnly);

        const auto stride = (size_t) to.pixelStride;
        const auto rowBytes = (size_t) imageWidth * stride;

        for (int y = 0; y < imageHeight; ++y)
        {
            // One pixel, then the filled part copied onto the rest, doubling each time.
            auto* row = to.getLinePointer (y);
            std::memcpy (row, from.getLinePointer (y), stride);

            for (size_t filled = stride; filled < rowBytes; filled *= 2)
                std::memcpy (row + filled, row, std::min (filled, rowBytes - filled));
        }
    }

    juce::Graphics imageGraphics (image);
    imageGraphics.addTransform (juce::AffineTransform::scale (scale));
    paintRowBars (imageGraphics, width, rows);
    return image;
}
} // namespace

juce::Image TalvorEditor::Content::keptBackground (float scale)
{
    // The rack is drawn at the zoom, through which a gradient costs a good part of a frame
    // when the whole rack is painted again (a roll, a load): it is drawn once at the pixel
    // scale it is shown at and laid at whole pixels, where its own pixels fall.
    const int imageWidth = (int) std::ceil ((float) getWidth() * scale);
    const int imageHeight = (int) std::ceil ((float) getHeight() * scale);

    if (! (scale > 0.0f) || std::abs (scale - std::sqrt (std::abs (getTransform().getDeterminant()))) > 1.0e-4f || imageWidth <= 0
        || imageHeight <= 0 || (int64_t) imageWidth * imageHeight > maxKeptBackgroundPixels)
        return {};

    auto& kept = keptRackBackground();
    const auto colour = theme().rackBackground.getARGB();

    if (! kept.image.isValid() || kept.colour != colour || kept.width != getWidth() || kept.height != getHeight()
        || kept.rows != rackRows || kept.scale != scale)
    {
        auto image = rackBackgroundAtScale (getWidth(), getHeight(), rackRows, scale, imageWidth, imageHeight,
                                            std::move (kept.image));
        kept = { colour, getWidth(), getHeight(), rackRows, scale, std::move (image) };
    }

    return kept.image;
}

void TalvorEditor::Content::paint (juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto image = keptBackground (scale);

    if (! image.isValid())
    {
        paintRackBackground (g, getWidth(), getHeight(), rackRows);
        return;
    }

    juce::Graphics::ScopedSaveState saved (g);

    // The panels cover the rack but for their rounded corners and the gaps between them:
    // no need to lay the background under their insides (opaque, and laid at most half a
    // device pixel from where they sit).
    const int inset = 4 + (int) std::ceil (2.0f / scale);
    for (auto* child : getChildren())
        if (const auto* panel = dynamic_cast<const PanelBase*> (child);
            panel != nullptr && panel->isVisible() && ! panel->isTransformed() && panel->getAlpha() >= 1.0f)
            g.excludeClipRegion (panel->getBounds().reduced (inset));

    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale));
}

void TalvorEditor::Content::keepComposedOnScreen()
{
    auto* compositor = new RackCompositor (
        *this, [this] (float scale) { return keptBackground (scale); },
        [this] (const juce::Component& child)
        {
            if (const auto* chrome = dynamic_cast<const Chrome*> (&child))
            {
                auto area = chrome->paintedArea();
                area.offsetAll (chrome->getPosition());
                return area;
            }

            return juce::RectangleList<int> (child.getBoundsInParent());
        });

    compositor->coveredArea = [] (const juce::Component& child)
    {
        juce::RectangleList<int> area;
        if (const auto* chrome = dynamic_cast<const Chrome*> (&child))
        {
            area = chrome->coveredArea();
            area.offsetAll (chrome->getPosition());
        }
        return area;
    };
    setCachedComponentImage (compositor);
}

//==============================================================================
bool TalvorEditor::Chrome::hitTest (int x, int y)
{
    if (y < frame::headerHeight || x < leftWidth || x >= getWidth() - rightWidth)
        return true;

    for (auto* child : getChildren())
        if (child->isVisible() && child->getBounds().contains (x, y))
            return true;

    return false;
}

juce::RectangleList<int> TalvorEditor::Chrome::paintedArea() const
{
    // The bands, and whatever lies in the frame: everything but the rack between the bands.
    juce::RectangleList<int> area (getLocalBounds());
    area.subtract (getLocalBounds().withTrimmedTop (frame::headerHeight).withTrimmedLeft (leftWidth).withTrimmedRight (rightWidth));

    for (auto* child : getChildren())
        if (child->isVisible())
            area.add (child->getBoundsInParent());

    return area;
}

juce::RectangleList<int> TalvorEditor::Chrome::coveredArea() const
{
    // The toolbar band and the side bands are filled with an opaque colour; the band's
    // shade over it leaves them opaque.
    juce::RectangleList<int> area;
    if (! theme().rackBackground.isOpaque())
        return area;

    const int bandHeight = getHeight() - frame::headerHeight;
    area.add ({ 0, 0, getWidth(), frame::headerHeight });
    area.add ({ 0, frame::headerHeight, leftWidth, bandHeight });
    area.add ({ getWidth() - rightWidth, frame::headerHeight, rightWidth, bandHeight });
    area.clipTo (getLocalBounds());
    return area;
}

void TalvorEditor::Chrome::paint (juce::Graphics& g)
{
    const int bandHeight = getHeight() - frame::headerHeight;
    const juce::Rectangle<int> leftBand (0, frame::headerHeight, leftWidth, bandHeight);
    const juce::Rectangle<int> rightBand (getWidth() - rightWidth, frame::headerHeight, rightWidth, bandHeight);

    g.setColour (theme().rackBackground);
    g.fillRect (0, 0, getWidth(), frame::headerHeight);
    g.fillRect (leftBand);
    g.fillRect (rightBand);

    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.fillRect (leftBand);
    g.fillRect (rightBand);
}

//==============================================================================
void TalvorEditor::Header::paint (juce::Graphics& g)
{
    const auto ink = theme().toolbarText;

    g.setColour (ink);
    g.setFont (makeFont (16.0f, juce::Font::bold));
    g.drawText ("Marrowind", juce::Rectangle<int> (14, 8, 340, 22), juce::Justification::centredLeft, true);

    if (getWidth() >= frame::usageHintMinWidth)
    {
        g.setColour (ink.withAlpha (0.65f));
        g.setFont (makeFont (10.0f));
        g.drawText ("drag modules from the drawer   -   drag jacks or cable plugs to patch   -   right-click/Delete: unpatch",
                    juce::Rectangle<int> (getWidth() - 664, 12, 650, 16), juce::Justification::centredRight, true);
    }
}

//==============================================================================
void TalvorEditor::DiceButton::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown() && onRightClick)
    {
        onRightClick();
        return;
    }

    juce::TextButton::mouseDown (event);
}
