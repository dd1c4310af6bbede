#include "editor/widgets/FormatScaleValue.h"

#include <cmath>
#include <cstdio>

namespace talvor
{
namespace
{
juce::String fixed (double value, int decimals)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", decimals, value);
    return text;
}

juce::String withoutTrailingPointZero (juce::String text)
{
    return text.endsWith (".0") ? text.dropLastCharacters (2) : text;
}

/** "2.400" -> "2.4", "3.000" -> "3": the zeros after the point say nothing. */
juce::String withoutTrailingZeros (juce::String text)
{
    if (! text.containsChar ('.'))
        return text;

    while (text.endsWithChar ('0'))
        text = text.dropLastCharacters (1);
    return text.endsWithChar ('.') ? text.dropLastCharacters (1) : text;
}

/** Three significant digits, but never more than three decimals. */
juce::String threeDigits (double value)
{
    const double magnitude = std::abs (value);
    const int decimals = magnitude > 0.0 ? juce::jlimit (0, 3, 2 - (int) std::floor (std::log10 (magnitude))) : 0;
    return withoutTrailingZeros (fixed (value, decimals));
}

// "0.5" -> ".5", "-0.5" -> "-.5": scale labels are tiny, the leading zero goes.
juce::String withoutLeadingZero (const juce::String& text)
{
    if (text.startsWith ("-0."))
        return "-" + text.substring (2);
    if (text.startsWith ("0."))
        return text.substring (1);
    return text;
}
} // namespace

juce::String formatScaleValue (double value)
{
    const double magnitude = std::abs (value);

    if (magnitude >= 1000.0)
        return withoutTrailingPointZero (fixed (value / 1000.0, 1)) + "k";

    if (magnitude >= 10.0)
        return juce::String ((juce::int64) std::nearbyint (value)); // ties go to the even neighbour

    if (magnitude >= 0.95)
        return withoutTrailingPointZero (fixed (value, 1));

    if (magnitude >= 0.095)
        return withoutLeadingZero (fixed (value, 1));

    // Below a thousandth nothing would remain but the point: show a plain zero.
    if (fixed (magnitude, 3) == "0.000")
        return "0";

    auto text = withoutLeadingZero (fixed (value, 3));
    while (text.endsWithChar ('0'))
        text = text.dropLastCharacters (1);
    return text;
}

juce::String formatKnobValue (double value)
{
    if (! std::isfinite (value))
        return "0";

    auto text = threeDigits (value);

    // 999.7 rounds up to "1000": thousands read as k, like the scale labels.
    if (std::abs (text.getDoubleValue()) >= 1000.0)
        text = threeDigits (value / 1000.0) + "k";

    if (text == "-0")
        return "0";

    return withoutLeadingZero (text);
}
} // namespace talvor
