#pragma once

#include "editor/CableHost.h"
#include "editor/widgets/Jack.h"
#include "editor/widgets/LabeledKnob.h"
#include "editor/widgets/Led.h"
#include "editor/widgets/MiniKnob.h"
#include "engine/TalvorProcessor.h"
#include "modules/Module.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace marrowind::test
{
/** A cable host that ignores every gesture: for panels built without an editor. */
struct NoCables : talvor::CableHost
{
    void startCableDrag (talvor::Jack&) override {}
    void moveCableDrag (juce::Point<int>) override {}
    void endCableDrag (juce::Point<int>) override {}
    void removeJackCable (talvor::Jack&) override {}
};

/** The jacks among a panel's direct children, in child order. */
inline std::vector<talvor::Jack*> jacksOf (juce::Component& panel)
{
    std::vector<talvor::Jack*> jacks;
    for (auto* child : panel.getChildren())
        if (auto* jack = dynamic_cast<talvor::Jack*> (child))
            jacks.push_back (jack);
    return jacks;
}

/** The `skip`-th jack (from 0) of that label and direction, or null. */
inline talvor::Jack* findJack (juce::Component& panel, const juce::String& label, bool output, int skip = 0)
{
    for (auto* jack : jacksOf (panel))
        if (jack->label == label && (jack->isOutput != 0) == output && skip-- == 0)
            return jack;
    return nullptr;
}

/** How many of the lights are more than half lit. */
inline int litCount (const std::vector<talvor::Led*>& lights)
{
    int lit = 0;
    for (auto* led : lights)
        lit += led->brightness > 0.5f ? 1 : 0;
    return lit;
}

/** A processor on a fresh home folder, and module panels built on its parameter state
    the way the editor's panel factory builds them. */
class PanelRig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestHome();
        processor = std::make_unique<TalvorProcessor>();
    }

    template <typename Panel>
    std::unique_ptr<Panel> makePanel (const juce::String& key, const juce::String& letter, int width = 300)
    {
        auto panel = std::make_unique<Panel> (processor->getParameterState(), host, processor->findModuleIndex (key), key, letter);
        panel->setSize (width, 432);
        return panel;
    }

    float value (const juce::String& id) { return processor->getParameterState().getRawParameterValue (id)->load(); }

    /** Every jack stands for the module port it names: same module, index and kind. */
    void expectJacksMatchModule (juce::Component& panel, const juce::String& key)
    {
        const int index = processor->findModuleIndex (key);
        const auto* module = processor->getGraph().getModule (index);
        ASSERT_NE (module, nullptr) << key;

        for (auto* jack : jacksOf (panel))
        {
            EXPECT_EQ (jack->moduleIndex, index);
            const auto& ports = jack->isOutput != 0 ? module->outputs : module->inputs;
            ASSERT_LT ((size_t) jack->portIndex, ports.size()) << jack->label;
            EXPECT_EQ ((int) ports[(size_t) jack->portIndex].kind, jack->kind) << jack->label;
        }
    }

    /** Every knob of the panel (at any depth) found its parameter: no id is misspelt. */
    static void expectEveryKnobBound (juce::Component& component)
    {
        for (auto* child : component.getChildren())
        {
            if (auto* knob = dynamic_cast<talvor::LabeledKnob*> (child))
                EXPECT_NE (knob->parameter, nullptr) << knob->parameterId;
            else if (auto* mini = dynamic_cast<talvor::MiniKnob*> (child))
                EXPECT_NE (mini->parameter, nullptr) << mini->parameterId;
            else
                expectEveryKnobBound (*child);
        }
    }

    NoCables host;
    std::unique_ptr<TalvorProcessor> processor;
};
} // namespace marrowind::test
