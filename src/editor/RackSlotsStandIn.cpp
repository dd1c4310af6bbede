// Stand-in for the rack slots, module shelf and panel factory: racked modules get no
// panel yet; the free slots of the case show blank panels and the rack takes the size of
// the case. Replaced, with its block in EditorStandIns.h, when the rack slots land.

#include "editor/TalvorEditor.h"

#include "editor/EditorFrame.h"
#include "engine/Cabinet.h"

// Lays out the rack from the processor's case without building module entries or panels: the free
// slots take the editor's blank panels in slot order, the content and cable overlay take the
// case's size, and the drawers and their buttons follow the editor's open flags. Jack lookup finds
// nothing and the look menu does nothing.
void buildModuleEntries (TalvorEditor&) {}

void layoutRackSlots (TalvorEditor& editor)
{
    auto& processor = editor.processor;
    // Clamping keeps every slot index below maxSize, the length of the occupied array.
    const int size = juce::jlimit (CabinetLimits::minSize, CabinetLimits::maxSize, processor.getCabinetSize());
    const int leftMargin = editor.shelfOpen ? 198 : 38;

    // Hiding all blanks first leaves those not placed again in this pass hidden.
    for (auto& blank : editor.blankPanels)
        blank->setVisible (false);

    std::array<bool, CabinetLimits::maxSize> occupied {};

    for (const auto& [key, first] : processor.getCabinetLayout())
    {
        const int width = moduleWidth (key);

        // A module that starts before slot 0 or runs past the case marks no slot, so its slots
        // count as free.
        if (first < 0 || first + width > size)
            continue;

        for (int slot = first; slot < first + width; ++slot)
            occupied[(size_t) slot] = true;
    }

    size_t nextBlank = 0;

    // When the blank panels run out, the remaining free slots show nothing.
    for (int slot = 0; slot < size && nextBlank < editor.blankPanels.size(); ++slot)
    {
        if (occupied[(size_t) slot])
            continue;

        auto& blank = *editor.blankPanels[nextBlank++];
        // Six slots per row; slot 7 lands in column 1 of row 1, at leftMargin + 300 and
        // firstRowTop + rowPitch.
        blank.setBounds (leftMargin + (slot % 6) * 300, talvor::frame::firstRowTop + (slot / 6) * talvor::frame::rowPitch,
                         300, talvor::frame::panelHeight);
        blank.setName ("Empty rack slot " + juce::String (slot + 1));
        blank.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        blank.rackSlot = slot;
        blank.setVisible (true);
    }

    const int contentWidth = juce::jmax (talvor::frame::headerReferenceWidth,
                                         leftMargin + juce::jmin (size, 6) * 300 + (editor.systemDrawerOpen ? 330 : 38));
    // Rounds up, so a case of 7 slots takes 2 rows.
    const int rows = (size + 5) / 6;
    const int rackHeight = rows * talvor::frame::rowPitch + talvor::frame::firstRowTop;

    editor.content.rackRows = rows;
    editor.baseWidth = contentWidth;
    editor.baseHeight = rackHeight;

    editor.moduleDrawer.setVisible (editor.shelfOpen);
    editor.computerDrawer.setVisible (editor.systemDrawerOpen);
    editor.modulesButton.setButtonText (editor.shelfOpen ? "MODULES" : juce::String::fromUTF8 ("\xe2\x96\xb8"));
    editor.computerButton.setButtonText (editor.systemDrawerOpen ? "COMPUTER" : juce::String::fromUTF8 ("\xe2\x97\x82"));

    editor.content.setBounds (0, 0, contentWidth, rackHeight + 14);
    editor.cableOverlay.setBounds (0, 0, contentWidth, rackHeight + 14);
    // Brought forward in this order, the toolbar ends on top with the cable overlay just beneath
    // it.
    editor.rackChrome.toFront (false);
    editor.cableOverlay.toFront (false);
    editor.toolbarChrome.toFront (false);

    editor.applyZoom();
    rebuildCables (editor);
}

talvor::Jack* findJackAt (TalvorEditor&, juce::Point<int>, bool)
{
    // Every point finds no jack.
    return nullptr;
}

void showLookMenu (TalvorEditor&) {}
