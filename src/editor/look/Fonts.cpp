/*
 * Warms the glyph cache by measuring each character not seen before once in the plain and bold
 * fonts, at height 12. A static set remembers seen characters, so each one is measured once per
 * process.
 */
#include "editor/look/Fonts.h"

#include <unordered_set>

namespace talvor
{
void loadGlyphsOf (const juce::String& text)
{
    static std::unordered_set<juce::juce_wchar> loaded;

    const auto load = [] (juce::juce_wchar c)
    {
        // The second member of insert's result is false for a character already in the set, so a
        // repeat costs only one hash lookup.
        if (! loaded.insert (c).second)
            return;

        const auto one = juce::String::charToString (c);
        for (const int style : { (int) juce::Font::plain, (int) juce::Font::bold })
            makeFont (12.0f, style).getStringWidthFloat (one);
    };

    if (loaded.empty())
    {
        for (juce::juce_wchar c = 0x20; c < 0x7f; ++c)
            load (c);
        for (juce::juce_wchar c = 0xa0; c < 0x100; ++c)
            load (c);
    }

    for (auto t = text.getCharPointer(); ! t.isEmpty();)
        load (t.getAndAdvance());
}
} // namespace talvor
