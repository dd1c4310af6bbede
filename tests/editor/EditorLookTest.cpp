// The whole editor over the checked-in dense rack, after a few ticks of a playing rack: at
// zoom 0.5, 0.576 and 1.0, in each flow mode, plain, with a cable selected and with a cable in the
// hand, and the animated finish. Each picture goes to the snapshots folder as "look-...",
// and is compared with an earlier one when asked (LookComparison.h).

#include "EditorTestRig.h"
#include "LookComparison.h"

#include "editor/CableEditing.h"
#include "editor/Theme.h"
#include "editor/widgets/Jack.h"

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
} // namespace
