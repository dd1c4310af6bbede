#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

namespace talvor
{
class PanelImageCache;

/** What a kept piece's pixels depend on besides the component's size and where it lands:
    the colours, amounts and flags its drawing reads, as words. Two pieces with the same
    look, size and landing draw the same pixels. */
class PieceLook
{
public:
    explicit PieceLook (juce::uint32 kind) { words.push_back (kind); }

    PieceLook& with (juce::uint32 word)
    {
        words.push_back (word);
        return *this;
    }
    PieceLook& with (juce::Colour colour) { return with (colour.getARGB()); }
    PieceLook& with (float amount);
    PieceLook& with (bool flag) { return with ((juce::uint32) (flag ? 1 : 0)); }
    PieceLook& with (int number) { return with ((juce::uint32) number); }
    /** A text, by its length and characters. */
    PieceLook& with (const juce::String& text);


    const std::vector<juce::uint32>& getWords() const noexcept { return words; }

private:
    std::vector<juce::uint32> words;
};

/** Draws a component's piece (a knob's body, a jack's socket: drawing that depends only on
    the look and the component's size) through a kept image when the component is being
    drawn into a panel's kept image (PanelImageCache), else straight.

    A rack's panels are drawn again whole whenever the finish changes, and a knob drawn
    from shapes costs some twenty edge tables; a kept piece costs one copy. A piece is kept
    at the pixel scale and the fraction of a device pixel it lands at, in the component's
    own clip, so it lands on the same pixels its drawing covers: the pieces of the same
    knob on two panels of a type are one, knobs at other fractions are pieces of their own.
    Laid over what is under it, a kept piece rounds its blends apart from the drawing under
    it (at most a few steps in 255 where its shapes are translucent); its opaque parts are
    the same pixels. Pieces of recent finishes stay within a memory budget, so a finish met
    again costs copies only. `draw` gets the component's coordinates. Panels may be drawn on
    several threads at once, except while the finish's colours drift. */
void drawKeptPiece (juce::Graphics& g, const juce::Component& component, const PieceLook& look,
                    const std::function<void (juce::Graphics&)>& draw);

/** Lays an image straight into the kept image of the panel the component is being drawn
    into, where g.drawImageTransformed (image, placement) at full opacity would put it,
    leaving out `hole` (component coordinates) as a clip that excludes it would: the same
    pixels, for a fraction of the cost, when the placement comes to whole pixels there and
    the component's clip is its own. Returns false, laying nothing, when it cannot; the
    caller then draws the image through g. */
bool layKeptImage (juce::Graphics& g, const juce::Component& component, const juce::Image& image,
                   const juce::AffineTransform& placement, juce::Rectangle<int> hole = {});

/** Where a component lands while a panel is drawn into its kept image, when nothing on the
    way down cuts its clip but the areas being drawn: the image's keeper, the transform from
    the component's coordinates to the image's pixels, and its bounds in those pixels (its
    clip there, as the renderer cuts it). */
struct KeptImageLanding
{
    PanelImageCache* cache = nullptr;
    juce::AffineTransform transform;
    juce::Rectangle<int> pixels;
};
std::optional<KeptImageLanding> keptImageLanding (const juce::Component& component);

/** What `draw` draws within `area` of a larger image through `transform`, in a clear ARGB
    image of the area's size (a blank one for an area not within the larger one's bounds).
    It is drawn at the very coordinates it has in the larger image, whose other pixels have
    no memory: the renderer lays a shape's outline on the pixel grid from the coordinates
    as it computes them, and drawn at another offset a curve may bend at other points and
    its edge pixels take other values. */
juce::Image drawnWithin (juce::Rectangle<int> area, const juce::AffineTransform& transform,
                         const std::function<void (juce::Graphics&)>& draw);

/** Whether drawKeptPiece keeps what the component draws now (it is being drawn into a
    panel's kept image and pieces are kept). */
bool canKeepPieces (const juce::Component& component);

/** Whether pieces are kept; on by default. Off, every piece is drawn straight (for
    comparing the two). */
void setPiecesKept (bool kept);

/** Forgets every kept piece. */
void forgetKeptPieces();

/** How many pieces are kept now. */
size_t keptPieceCount();
} // namespace talvor
