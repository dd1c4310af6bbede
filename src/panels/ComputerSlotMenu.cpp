/*
 * Builds, shows and applies the preset computer's slot menu. The builder returns the popup
 * together with the library files it lists, so an item id maps back to a file. The async callback
 * applies the choice only while the editor still exists, turning the id into the slot's source
 * text inside one performEdit and then refreshing the undo tooltips.
 */
#include "panels/FlightComputerPanel.h"

#include "editor/TalvorEditor.h"
#include "engine/PatchState.h"
#include "library/LibraryFiles.h"

ComputerSlotMenu buildComputerSlotMenu (int slot, const std::vector<FactoryPreset>& catalogue, const juce::File& libraryRoot)
{
    ComputerSlotMenu result;
    auto& menu = result.menu;

    // Slots are counted from 0 but shown from 1, so slot 0 is headed "SLOT 1".
    menu.addSectionHeader ("SLOT " + juce::String (slot + 1));
    menu.addItem (computerSlotMenuIds::rollFresh, "Roll fresh on next visit");
    menu.addSeparator();

    // The catalogue in its own order; a new group starts wherever the category changes,
    // so a category met again later gets a second group of its name.
    juce::PopupMenu factory;
    {
        juce::PopupMenu group;
        juce::String groupName;
        for (size_t index = 0; index < catalogue.size(); ++index)
        {
            const auto& entry = catalogue[index];
            // Categories A, A, B, A give groups A (two items), B and A; the index > 0 test keeps
            // the still-empty first group from being added.
            if (index > 0 && entry.category != groupName)
            {
                factory.addSubMenu (groupName, group);
                group = {};
            }
            groupName = entry.category;
            group.addItem (computerSlotMenuIds::firstFactory + (int) index, entry.name);
        }
        // The last group is added after the loop; with an empty catalogue the factory submenu
        // stays empty.
        if (! catalogue.empty())
            factory.addSubMenu (groupName, group);
    }
    menu.addSubMenu ("Factory preset", factory);

    juce::PopupMenu library;
    for (const auto& folder : listLibraryFolders (libraryRoot))
    {
        juce::PopupMenu files;
        for (const auto& file : listPatchFiles (folder, libraryRoot))
        {
            // The id is taken before the append, so id firstLibrary + k names files[k] across all
            // folders: the third file overall gets 10002.
            files.addItem (computerSlotMenuIds::firstLibrary + result.files.size(), file.getFileNameWithoutExtension());
            result.files.add (file);
        }
        library.addSubMenu (folder, files);
    }
    menu.addSubMenu ("Library patch", library);

    return result;
}

void applyComputerSlotChoice (int result, TalvorEditor& editor, int slot, const juce::Array<juce::File>& files)
{
    juce::String source;
    if (result == computerSlotMenuIds::rollFresh)
    {
        source = {};
    }
    else if (result >= computerSlotMenuIds::firstLibrary)
    {
        const int k = result - computerSlotMenuIds::firstLibrary;
        // An id past the end of the list makes no edit.
        if (! juce::isPositiveAndBelow (k, files.size()))
            return;
        source = "l:" + files.getReference (k).getFullPathName();
    }
    else if (result >= computerSlotMenuIds::firstFactory)
    {
        // Result 105 gives "f:5".
        source = "f:" + juce::String (result - computerSlotMenuIds::firstFactory);
    }
    else
    {
        return; // dismissed, or an id the menu never has
    }

    auto& processor = editor.processor;
    processor.performEdit ([&processor, slot, source] { setComputerSlotSource (processor, slot, source); });
    editor.updateUndoTooltips();
}

void showComputerSlotMenu (TalvorEditor& editor, int slot)
{
    auto slotMenu = buildComputerSlotMenu (slot, factoryPresets(), defaultPatchLibraryRoot());

    // The menu may outlive the editor (window closed, state reset while it is open).
    juce::Component::SafePointer<TalvorEditor> safeEditor (&editor);
    // The list is copied into the callback because slotMenu is gone when the asynchronous result
    // arrives.
    const auto files = slotMenu.files;

    slotMenu.menu.showMenuAsync (juce::PopupMenu::Options().withParentComponent (&editor),
                                 [safeEditor, slot, files] (int result)
                                 {
                                     if (auto* live = safeEditor.getComponent())
                                         applyComputerSlotChoice (result, *live, slot, files);
                                 });
}
