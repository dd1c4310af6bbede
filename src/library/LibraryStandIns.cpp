// Stand-in for the patch browser: LIBRARY does nothing yet. Replaced (this file) when
// the patch browser lands.

#include "editor/TalvorEditor.h"

void TalvorEditor::showPatchLibrary() {}
