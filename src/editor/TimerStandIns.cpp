// Stand-in for what the editor timer calls of code still to come: the overlay's tick
// (signal views). It goes when its own code lands.

#include "editor/EditorTimer.h"
#include "editor/TalvorEditor.h"

void overlayTick (talvor::CableOverlay& overlay, float)
{
    if (overlay.flowMode == 0)
        overlay.cycling = false;
}
