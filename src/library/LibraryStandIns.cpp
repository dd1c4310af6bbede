#include "library/LibraryStandIns.h"

#include "editor/TalvorEditor.h"

void quickSavePatch (TalvorEditor&) {}

void TalvorEditor::showPatchLibrary() {}
void TalvorEditor::stepLibraryPatch (int) {}
void TalvorEditor::toggleFavoriteCurrentPatch() {}
