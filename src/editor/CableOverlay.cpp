#include "editor/CableOverlay.h"

namespace talvor
{
CableOverlay::CableOverlay()
{
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (true);
}

CableOverlay::~CableOverlay() = default;

// Until cables are drawn and picked here, no point belongs to the overlay.
bool CableOverlay::hitTest (int, int)
{
    return false;
}

void CableOverlay::paint (juce::Graphics&) {}

void CableOverlay::timerCallback()
{
    stopTimer();
}
} // namespace talvor
