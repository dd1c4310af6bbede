// Stand-ins for what the editor timer calls of code still to come: the overlay's tick
// (signal views) and the display states of the Vector Field and Memory Core panels. Each
// goes when its own code lands.

#include "editor/EditorTimer.h"
#include "editor/TalvorEditor.h"

void overlayTick (talvor::CableOverlay& overlay, float)
{
    if (overlay.flowMode == 0)
        overlay.cycling = false;
}

namespace talvor
{
std::array<SourceDisplay, 4>* vectorFieldDisplay (PanelBase&)
{
    return nullptr;
}

LoopDisplay* memoryCoreDisplay (PanelBase&)
{
    return nullptr;
}
} // namespace talvor
