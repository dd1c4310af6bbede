#pragma once

/*  Stand-ins for the patch library's toolbar actions (browser, previous / next, quick
    save, favourite). They do nothing yet. Replaced (this header, LibraryStandIns.cpp and
    the includes of it) when the patch library lands.
*/

class TalvorEditor;

/** Saves the patch under a new name in "My Patches". Stand-in: nothing. */
void quickSavePatch (TalvorEditor& editor);
