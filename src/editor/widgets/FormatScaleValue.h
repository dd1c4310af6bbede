#pragma once

#include <juce_core/juce_core.h>

namespace talvor
{
/** The short text of a knob scale label: "20k", "1.5k", "120", "2.5", ".5", ".05", "0".
    Values too small to show at three decimals read "0". */
juce::String formatScaleValue (double value);

/** The value a knob shows in its pop-up while it turns: the scale labels' style with
    three significant digits ("2.4", ".128", "440", "1.23k", "0"). The panel's unit, where
    it shows one, is the slider's text suffix. */
juce::String formatKnobValue (double value);
} // namespace talvor
