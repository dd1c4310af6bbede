// The whole editor over the checked-in dense rack, after a few ticks of a playing rack: at
// zoom 0.5, 0.576 and 1.0, in each flow mode, plain, with a cable selected and with a cable in the
// hand, and the animated finish. Each picture goes to the snapshots folder as "look-...",
// and is compared with an earlier one when asked (LookComparison.h). The same editor painted
// through a context that is not the software renderer must give the same pixels within
// rounding; with nothing kept at all, within rounding but for the odd edge pixel.

#include "EditorTestRig.h"
#include "LookComparison.h"

#include "editor/CableEditing.h"
#include "editor/render/Render.h"
#include "editor/look/Theme.h"
#include "editor/widgets/Jack.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <vector>

namespace
{
enum class Scene
{
    plain,
    selected,
    drag
};

struct LookCase
{
    const char* name;
    double zoom;
    int flowMode;
    Scene scene;
    int finish;
};

constexpr int plainFinish = 4, auroraFinish = 5;

const LookCase lookCases[] = {
    { "z050-off", 0.5, 0, Scene::plain, plainFinish },
    { "z050-simple", 0.5, 1, Scene::plain, plainFinish },
    { "z050-detailed", 0.5, 2, Scene::plain, plainFinish },
    { "z050-off-selected", 0.5, 0, Scene::selected, plainFinish },
    { "z050-simple-selected", 0.5, 1, Scene::selected, plainFinish },
    { "z050-detailed-selected", 0.5, 2, Scene::selected, plainFinish },
    { "z050-simple-drag", 0.5, 1, Scene::drag, plainFinish },
    { "z050-detailed-drag", 0.5, 2, Scene::drag, plainFinish },
    { "z050-aurora", 0.5, 1, Scene::plain, auroraFinish },
    { "z058-simple", 0.576, 1, Scene::plain, plainFinish }, // a 1920 x 1080 screen's fit: panels at fractions of a pixel
    { "z100-off", 1.0, 0, Scene::plain, plainFinish },
    { "z100-simple", 1.0, 1, Scene::plain, plainFinish },
    { "z100-detailed", 1.0, 2, Scene::plain, plainFinish },
    { "z100-off-selected", 1.0, 0, Scene::selected, plainFinish },
    { "z100-simple-selected", 1.0, 1, Scene::selected, plainFinish },
    { "z100-detailed-selected", 1.0, 2, Scene::selected, plainFinish },
    { "z100-off-drag", 1.0, 0, Scene::drag, plainFinish },
    { "z100-simple-drag", 1.0, 1, Scene::drag, plainFinish },
    { "z100-aurora", 1.0, 1, Scene::plain, auroraFinish },
};

class EditorLook : public marrowind::test::EditorRig,
                   public ::testing::WithParamInterface<LookCase>
{
protected:
    /** The dense rack, its audio run for a while, and its editor at the case's zoom, flow
        mode and finish, its tick run by hand between blocks of audio. */
    void openDenseRack (const LookCase& look)
    {
        const auto xml = juce::XmlDocument::parse (
            juce::File (MARROWIND_SOURCE_DIR).getChildFile ("bench").getChildFile ("dense-rack.k310k"));
        ASSERT_NE (xml, nullptr);
        ASSERT_TRUE (processor->loadPatchState (*xml));

        state().setProperty ("opened", true, nullptr);
        state().setProperty ("zoom", look.zoom, nullptr);
        state().setProperty ("flowMode", look.flowMode, nullptr);
        state().setProperty ("flow", look.flowMode != 0, nullptr);
        state().setProperty ("theme", look.finish, nullptr);
        talvor::auroraPhase() = 0.0f;

        processor->setPlayConfigDetails (0, 2, 48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
        playBlocks (8);

        openEditor();
        editor->stopTimer();
        editor->setVisible (true);
        rebuildCables (*editor);
        tick (12);
    }

    void playBlocks (int count)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int i = 0; i < count; ++i)
            processor->processBlock (buffer, midi);
    }

    void tick (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            playBlocks (2);
            editor->timerCallback();
        }
    }

    void setScene (Scene scene)
    {
        auto& overlay = editor->cableOverlay;

        if (scene == Scene::selected)
        {
            ASSERT_FALSE (overlay.views.empty());
            overlay.selectCable (overlay.views[overlay.views.size() / 2].cable());
        }
        else if (scene == Scene::drag)
        {
            // A new cable from the first oscillator output, held over the middle of the rack.
            const auto jack = std::find_if (editor->jacks.begin(), editor->jacks.end(), [this] (const talvor::Jack* j)
            {
                return j->isOutput != 0 && editor->processor.getModuleKey (j->moduleIndex).startsWith ("osc");
            });
            ASSERT_NE (jack, editor->jacks.end());
            editor->startCableDrag (**jack);
            const auto held = overlay.getLocalBounds().getCentre().toFloat() * juce::Point<float> (0.6f, 0.55f);
            editor->moveCableDrag (overlay.localPointToGlobal (held).roundToInt());
        }

        tick (3);
    }
};

TEST_P (EditorLook, LooksAsBefore)
{
    const auto& look = GetParam();
    openDenseRack (look);
    setScene (look.scene);

    marrowind::test::expectLooksAsBefore (marrowind::test::renderComponent (*editor), juce::String ("look-") + look.name);
}

INSTANTIATE_TEST_SUITE_P (Cases, EditorLook, ::testing::ValuesIn (lookCases),
                          [] (const ::testing::TestParamInfo<LookCase>& info)
                          { return juce::String (info.param.name).replaceCharacter ('-', '_').toStdString(); });
/** A context that is not the software renderer: it hands every call to one, so the pixels
    it gives are the renderer's, but code that looks for the renderer behind a context (to
    copy kept images at whole pixels, to read its clip, to fill kept glyph shapes) finds
    none and draws the way any other context is drawn to. */
class ForwardingContext final : public juce::LowLevelGraphicsContext
{
public:
    explicit ForwardingContext (const juce::Image& image) : renderer (image) {}

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int> o) override { renderer.setOrigin (o); }
    void addTransform (const juce::AffineTransform& t) override { renderer.addTransform (t); }
    float getPhysicalPixelScaleFactor() override { return renderer.getPhysicalPixelScaleFactor(); }
    bool clipToRectangle (const juce::Rectangle<int>& r) override { return renderer.clipToRectangle (r); }
    bool clipToRectangleList (const juce::RectangleList<int>& r) override { return renderer.clipToRectangleList (r); }
    void excludeClipRectangle (const juce::Rectangle<int>& r) override { renderer.excludeClipRectangle (r); }
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override { renderer.clipToPath (p, t); }
    void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override { renderer.clipToImageAlpha (i, t); }
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return renderer.clipRegionIntersects (r); }
    juce::Rectangle<int> getClipBounds() const override { return renderer.getClipBounds(); }
    bool isClipEmpty() const override { return renderer.isClipEmpty(); }
    void saveState() override { renderer.saveState(); }
    void restoreState() override { renderer.restoreState(); }
    void beginTransparencyLayer (float opacity) override { renderer.beginTransparencyLayer (opacity); }
    void endTransparencyLayer() override { renderer.endTransparencyLayer(); }
    void setFill (const juce::FillType& f) override { renderer.setFill (f); }
    void setOpacity (float o) override { renderer.setOpacity (o); }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override { renderer.setInterpolationQuality (q); }
    void fillRect (const juce::Rectangle<int>& r, bool replace) override { renderer.fillRect (r, replace); }
    void fillRect (const juce::Rectangle<float>& r) override { renderer.fillRect (r); }
    void fillRectList (const juce::RectangleList<float>& r) override { renderer.fillRectList (r); }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override { renderer.fillPath (p, t); }
    void drawImage (const juce::Image& i, const juce::AffineTransform& t) override { renderer.drawImage (i, t); }
    void drawLine (const juce::Line<float>& l) override { renderer.drawLine (l); }
    void setFont (const juce::Font& f) override { renderer.setFont (f); }
    const juce::Font& getFont() override { return renderer.getFont(); }
    void drawGlyph (int glyph, const juce::AffineTransform& t) override { renderer.drawGlyph (glyph, t); }

private:
    juce::LowLevelGraphicsSoftwareRenderer renderer;
};

/** The editor painted whole, as a snapshot paints it, through a context that is not the
    software renderer. */
juce::Image paintedThroughAnotherContext (juce::Component& component)
{
    juce::Image image (component.isOpaque() ? juce::Image::RGB : juce::Image::ARGB, component.getWidth(),
                       component.getHeight(), true);
    ForwardingContext context (image);
    juce::Graphics g (context);
    component.paintEntireComponent (g, true);
    return image;
}

/** Takes every kept image off the component and everything inside it. A component whose
    image keeps what its parent paints under it was made opaque for that: it is not, without. */
void dropKeptImages (juce::Component& component)
{
    if (auto* kept = dynamic_cast<talvor::PanelImageCache*> (component.getCachedComponentImage()))
        if (kept->keepsParentBackground())
            component.setOpaque (false);

    component.setCachedComponentImage (nullptr);
    for (auto* child : component.getChildren())
        dropKeptImages (*child);
}

/** The other path's picture goes to the snapshots; it must match the usual one within
    rounding (a picture of the pixels that differ goes beside it). */
void expectSamePixels (const juce::Image& usual, const juce::Image& other, const juce::String& name)
{
    marrowind::test::saveSnapshot (other, name);
    const auto difference = marrowind::test::compareImages (usual, other, marrowind::test::lookRoundingTolerance);
    EXPECT_EQ (difference.pixels, 0) << name << ": largest difference " << difference.largest;
    if (difference.pixels > 0)
        marrowind::test::saveSnapshot (difference.picture, name + "-diff");
}

/** Panels at whole pixels (zoom 1): at a fraction of a pixel a panel drawn straight is
    smoothed apart from its kept image, which is laid at whole pixels. */
const LookCase nothingKeptCases[] = {
    { "z100-simple-selected", 1.0, 1, Scene::selected, plainFinish },
    { "z100-detailed", 1.0, 2, Scene::plain, plainFinish },
    { "z100-off-drag", 1.0, 0, Scene::drag, plainFinish },
    { "z100-aurora", 1.0, 1, Scene::plain, auroraFinish },
};

/** Those and a panel at a fraction of a pixel (zoom 0.5). */
std::vector<LookCase> otherPathCases()
{
    std::vector<LookCase> cases { { "z050-simple-selected", 0.5, 1, Scene::selected, plainFinish } };
    cases.insert (cases.end(), std::begin (nothingKeptCases), std::end (nothingKeptCases));
    return cases;
}

using EditorLookByOtherPaths = EditorLook;

TEST_P (EditorLookByOtherPaths, AnotherContextPaintsTheRackAsTheRendererDoes)
{
    // The kept images and pieces are laid into the renderer's own pixels where it is the
    // renderer; through any other context they are drawn as images, shapes and glyphs.
    const auto& look = GetParam();
    openDenseRack (look);
    setScene (look.scene);

    const auto usual = marrowind::test::renderComponent (*editor);
    expectSamePixels (usual, paintedThroughAnotherContext (*editor), juce::String ("other-context-") + look.name);
}

INSTANTIATE_TEST_SUITE_P (Cases, EditorLookByOtherPaths, ::testing::ValuesIn (otherPathCases()),
                          [] (const ::testing::TestParamInfo<LookCase>& info)
                          { return juce::String (info.param.name).replaceCharacter ('-', '_').toStdString(); });

/** The kept paths draw each panel from its own origin; drawn straight, it is drawn from
    where it sits in the window. The renderer rounds a curve's edge apart at another origin,
    even a whole pixel away (a rounded corner or a screw's rim by up to 30 of 255 at a pixel),
    so beyond rounding only such edge pixels may differ: one here and there, a few where two
    curves meet (within two by two pixels), and by no more than that. A shape drawn
    otherwise, missing or moved differs along a line or over an area. */
void expectSameUpToEdgeRounding (const juce::Image& usual, const juce::Image& other, const juce::String& name)
{
    constexpr int edgeRounding = 32;
    marrowind::test::saveSnapshot (other, name);
    ASSERT_EQ (usual.getBounds(), other.getBounds()) << name;

    std::set<std::pair<int, int>> differing;
    const auto largest = marrowind::test::forEachPixelDiffering (usual, other, marrowind::test::lookRoundingTolerance,
                                                                 [&] (int x, int y, int) { differing.insert ({ x, y }); });
    // Differing pixels in touching groups: each must fit in two by two pixels.
    int clustered = 0;

    while (! differing.empty())
    {
        std::vector<std::pair<int, int>> group { *differing.begin() };
        differing.erase (differing.begin());
        juce::Rectangle<int> box (group[0].first, group[0].second, 1, 1);

        for (size_t i = 0; i < group.size(); ++i)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (differing.erase ({ group[i].first + dx, group[i].second + dy }) > 0)
                    {
                        group.push_back ({ group[i].first + dx, group[i].second + dy });
                        box = box.getUnion ({ group.back().first, group.back().second, 1, 1 });
                    }

        if (box.getWidth() > 2 || box.getHeight() > 2)
            clustered += (int) group.size();
    }

    EXPECT_LE (largest, edgeRounding) << name;
    EXPECT_EQ (clustered, 0) << name << ": pixels differing beyond rounding in groups larger than two by two";
    if (clustered > 0 || largest > edgeRounding)
        marrowind::test::saveSnapshot (marrowind::test::compareImages (usual, other, marrowind::test::lookRoundingTolerance).picture,
                                       name + "-diff");
}

using EditorLookWithNothingKept = EditorLook;

TEST_P (EditorLookWithNothingKept, PaintsTheEditorAsTheKeptPathsDo)
{
    // No kept image on any component, no kept pieces, every panel drawn on this thread and
    // through a context that is not the renderer (so the overlay keeps no image of its own
    // either): every panel, widget and cable is drawn straight into the window's pixels.
    struct Restored
    {
        ~Restored()
        {
            talvor::setPiecesKept (true);
            talvor::setPanelThreads (talvor::PanelThreads::whenWorthIt);
        }
    } restored;

    const auto& look = GetParam();
    openDenseRack (look);
    setScene (look.scene);
    const auto usual = marrowind::test::renderComponent (*editor);

    talvor::setPiecesKept (false);
    talvor::forgetKeptPieces();
    talvor::setPanelThreads (talvor::PanelThreads::never);
    dropKeptImages (*editor);
    expectSameUpToEdgeRounding (usual, paintedThroughAnotherContext (*editor), juce::String ("nothing-kept-") + look.name);
}

INSTANTIATE_TEST_SUITE_P (Cases, EditorLookWithNothingKept, ::testing::ValuesIn (nothingKeptCases),
                          [] (const ::testing::TestParamInfo<LookCase>& info)
                          { return juce::String (info.param.name).replaceCharacter ('-', '_').toStdString(); });
} // namespace
