#pragma once

#include <juce_core/juce_core.h>

namespace talvor
{
/** The short text of a knob scale label: "20k", "1.5k", "120", "2.5", ".5", ".05", "0".
    Values too small to show at three decimals read "0". */
juce::String formatScaleValue (double value);
} // namespace talvor
