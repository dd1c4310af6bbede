// Stand-ins for the library browser and the previous / next buttons: they do nothing
// yet. Replaced (this file) when the library index and the patch browser land.

#include "editor/TalvorEditor.h"

void TalvorEditor::showPatchLibrary() {}
void TalvorEditor::stepLibraryPatch (int) {}
