/*
 * Builds and shows the look menu: one item per panel finish, with the current one ticked, then a
 * submenu of cable colour sets. Choosing an item applies the choice inside one
 * processor.performEdit call, stores its index in the parameter state tree, and then redraws the
 * cables and the content.
 */
#include "editor/LookMenu.h"

#include "editor/look/Theme.h"
#include "editor/TalvorEditor.h"
#include "engine/StateTreeNames.h"

using namespace talvor;

namespace
{
// Runs after each edit, so that the cables and the panel face are drawn again in the newly
// selected colours.
void refreshAfterLookChange (TalvorEditor& editor)
{
    rebuildCables (editor);
    editor.content.repaint();
}
} // namespace

juce::PopupMenu buildLookMenu (TalvorEditor& editor)
{
    // The menu is asynchronous, so the editor may be deleted before an item is chosen; each
    // callback then finds null and returns.
    juce::Component::SafePointer<TalvorEditor> safeEditor (&editor);
    juce::PopupMenu menu;

    menu.addSectionHeader ("PANEL FINISH");
    for (int i = 0; i < numPanelFinishes; ++i)
    {
        menu.addItem (panelFinishes[(size_t) i].name, true, theme().currentFinish == i, [safeEditor, i]
        {
            auto* e = safeEditor.getComponent();
            if (e == nullptr)
                return;

            // Selection, colour application and the stored index happen together inside one edit,
            // so the patch recalls the index that was chosen.
            e->processor.performEdit ([e, i]
            {
                selectPanelFinish (i);
                e->lookAndFeel.applyThemeColours (e);
                // Stored as an int index into panelFinishes under themeKey.
                e->processor.getParameterState().state.setProperty (stateTree::themeKey, i, nullptr);
            });
            refreshAfterLookChange (*e);
        });
    }

    menu.addSeparator();

    juce::PopupMenu cableSets;
    for (int i = 0; i < numCableColourSets; ++i)
    {
        cableSets.addItem (cableColourSets[(size_t) i].name, true, theme().currentCableSet == i, [safeEditor, i]
        {
            auto* e = safeEditor.getComponent();
            if (e == nullptr)
                return;

            e->processor.performEdit ([e, i]
            {
                selectCableColourSet (i);
                // Stored as an int index into cableColourSets under cablewayKey.
                e->processor.getParameterState().state.setProperty (stateTree::cablewayKey, i, nullptr);
            });
            refreshAfterLookChange (*e);
        });
    }
    menu.addSubMenu ("Cable colours", cableSets);
    return menu;
}

void showLookMenu (TalvorEditor& editor)
{
    // Opens under the theme button and returns at once; choices arrive later through the item
    // callbacks.
    buildLookMenu (editor).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&editor.themeButton));
}
