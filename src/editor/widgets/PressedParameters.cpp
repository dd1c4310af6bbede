/*
 * Hands out one pressed set shared by every caller, created on first call.
 */
#include "editor/widgets/PressedParameters.h"

PressedParameterSet& pressedParameters()
{
    static PressedParameterSet pressed;
    return pressed;
}
