#pragma once

#include "panels/PanelBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class TalvorEditor;

namespace talvor
{
class BlankPanel;
class Jack;

//==============================================================================
/** One module type that the drawer offers; the preset computer is not among them (its
    panel lives in the computer drawer). */
struct ModuleCatalogueRow
{
    const char* typePrefix;
    const char* title;
    const char* subtitle;
    int instances;
    int width; // rack slots
};

constexpr int numCatalogueRows = 23;
extern const std::array<ModuleCatalogueRow, numCatalogueRows> moduleCatalogue;

/** One module instance known to the editor. Its panel is built the first time the module
    is racked and kept, hidden, while the module is out of the rack. */
struct ModuleEntry
{
    juce::String key;        // "osc3", "seq", "seq2", "envA", "midi"
    juce::String typePrefix;
    juce::String title;
    juce::String subtitle;
    int instance = 0;        // the instance letter is 'A' + instance
    int width = 1;           // rack slots, 1 or 2
    int moduleIndex = 0;     // in the patch graph
    std::unique_ptr<PanelBase> panel;
};

/** The module key of instance `instance` (0-based) of a type: "midi" and "out" as they
    stand, "osc1".."osc24", "seq"/"kbd" then "seq2".., every other type prefix + letter. */
juce::String moduleKeyFor (const juce::String& typePrefix, int instance);

//==============================================================================
/** A tile of the module drawer: a whole type ("type:" + prefix) or one unracked
    instance (its module key). Dragging it onto the rack places the module. */
class ShelfTile : public juce::Component
{
public:
    ShelfTile (const juce::String& dragId, const juce::String& title, const juce::String& subtitleLine);

    static constexpr int tileWidth = 150;
    static constexpr int tileHeight = 104;
    static constexpr int tilePitch = 98;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** Gives the tile another type or module to offer, repainting it when that differs. */
    void setTexts (const juce::String& newDragId, const juce::String& newTitle, const juce::String& newSubtitleLine);

    // Read only: set through the constructor or setTexts.
    juce::String dragId;
    juce::String title;
    juce::String subtitleLine;

    /** (tile, phase 0 down / 1 drag / 2 up, screen position). */
    std::function<void (ShelfTile&, int, juce::Point<int>)> onDrag;

private:
    void report (int phase, const juce::MouseEvent& e);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShelfTile)
};

//==============================================================================
/** Rack geometry, in content pixels at zoom 1. */
namespace rack
{
constexpr int slotsPerRow = 6;
constexpr int slotPitch = 300;
constexpr int rowPitch = 444;
constexpr int panelHeight = 432;
constexpr int firstRowTop = 40;

constexpr int leftMargin (bool moduleDrawerOpen) { return moduleDrawerOpen ? 198 : 38; }

/** The bounds of a panel `width` slots wide whose first slot is `slot`. */
juce::Rectangle<int> slotBounds (int slot, int width, bool moduleDrawerOpen);
} // namespace rack
} // namespace talvor

//==============================================================================
// The rack: entries, slots, the module drawer, the panel factory, menus and drags.

/** Builds one entry per instance of every catalogue type, in catalogue order. */
void buildModuleEntries (TalvorEditor& editor);

/** Rebuilds the rack from the processor's case: panels at their slots, blank panels on
    the free slots, the drawer's tiles, the rack size, the jack list and the cables. */
void layoutRackSlots (TalvorEditor& editor);

/** Whether the cable views the last rack layout built, in this turn of the message loop,
    still show the processor's cables: a layout followed by the edit's cable notification
    need not build them twice. */
bool cableViewsFollowLayout (TalvorEditor& editor);

/** The entry's panel, built and wired on first need. */
juce::Component* createPanelForModule (TalvorEditor& editor, talvor::ModuleEntry& entry);

/** Gives every knob slider under `component` the press callback that clears the cables
    around a held knob. */
void markKnobOnOverlay (TalvorEditor& editor, juce::Component& component);

/** The menu of an empty slot: each type with a free instance, greyed where it does not fit. */
juce::PopupMenu buildAddModuleMenu (TalvorEditor& editor, int slot);
void showAddModuleMenu (TalvorEditor& editor, int slot, talvor::BlankPanel& blankPanel);

/** One step of a module drag from a drawer tile or a panel's title strip. */
void handleModuleDrag (TalvorEditor& editor, juce::String dragId, juce::String title, int phase,
                       juce::Point<int> screenPosition);

/** A racked panel's context menu: "Remove from case". */
juce::PopupMenu buildRemoveModuleMenu (TalvorEditor& editor, const juce::String& moduleKey, const juce::String& title);
void showRemoveModuleMenu (TalvorEditor& editor, const juce::String& moduleKey, const juce::String& title,
                           talvor::PanelBase& panel);

/** The shown jack of the wanted direction under a screen point, or null. */
talvor::Jack* findJackAt (TalvorEditor& editor, juce::Point<int> screenPosition, bool wantOutput);

/** Appends every jack among the component's descendants, depth first in child order. */
void collectJacks (juce::Component& component, std::vector<talvor::Jack*>& jacks);

/** Rebuilds the editor's jack list from its content. */
void rebuildJackList (TalvorEditor& editor);
