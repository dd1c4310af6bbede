#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace talvor
{
/** The base of every module panel.

    It turns presses on the panel's title strip (the top 38 px) into the three callbacks
    the editor installs: dragging the whole module, the module's preset menu (from the
    preset-name box at the right of the title strip) and the module's context menu (a
    right press on the body). Each panel draws its own face in paintPanel.

    This is the least base the editor needs; the case drawing (finish texture, screws,
    title line, preset box, maker plate, ANIM badge) comes with the module panels. */
class PanelBase : public juce::Component
{
public:
    PanelBase (const juce::String& title, const juce::String& subtitle, const juce::String& instanceLabel);
    ~PanelBase() override;

    /** Height of the title strip; presses there act on the whole module. */
    static constexpr int titleStripHeight = 38;

    /** The preset-name box in panel coordinates; empty when there is no preset menu. */
    juce::Rectangle<int> presetBoxBounds() const;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    /** The panel's own face, drawn over the case. */
    virtual void paintPanel (juce::Graphics& g);

    juce::Image caseImage;
    int caseStamp = -1;

    /** Module drag from the title strip: phase 0 press, 1 drag, 2 release; screen position. */
    std::function<void (PanelBase*, int, juce::Point<int>)> onModuleDrag;
    /** The module's preset menu; without it the panel has no preset-name box. */
    std::function<void (PanelBase*)> onPresetMenu;
    /** The module's context menu (a right press below the title strip). */
    std::function<void (PanelBase*)> onBodyMenu;

    juce::String presetName { "Custom" };
    bool dragging = false;
    bool presetHover = false;
    juce::String title, subtitle, instanceLabel;
    bool showMakerPlate = true;
    bool animated = false;

    /** The rack slot the panel was last placed at; -1 until the rack places it. */
    int rackSlot = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelBase)
};

/** The panel of an empty rack slot: two hexagons and, once the editor gives it a click
    action, "+ ADD MODULE". */
class BlankPanel : public PanelBase
{
public:
    BlankPanel();

    /** Called on a left (or middle) release that did not end a drag. */
    std::function<void()> onClick;

    void mouseUp (const juce::MouseEvent& event) override;
    void paintPanel (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlankPanel)
};
} // namespace talvor
