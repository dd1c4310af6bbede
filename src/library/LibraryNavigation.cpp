// The toolbar's previous and next library buttons: they step through the collection of
// the current patch, wrapping at both ends.

#include "editor/OwnedDialogs.h"
#include "editor/TalvorEditor.h"
#include "library/LibraryIndex.h"
#include "library/LibraryToolbar.h"

void TalvorEditor::stepLibraryPatch (int direction)
{
    const auto index = buildLibraryIndex (defaultPatchLibraryRoot());
    const auto current = findCurrentLibraryEntry (index, processor);

    const int position = stepInCollection (index, current.reference(), current.collection, direction);
    if (position < 0)
        return;

    if (! openLibraryEntry (*this, index[static_cast<size_t> (position)]))
        talvor::showOwnedWarning ("Patch could not be loaded",
                                  "The saved patch is unreadable. Your current patch is still open.", this);
}
