#pragma once

// Builds reply objects for the AI tests: a valid reply whose properties a test replaces by
// JSON snippets, written out as text the way a model would send it.

#include "ai/AiReply.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace marrowind::test
{

class ReplyBuilder
{
public:
    /** A valid "EDIT CURRENT" reply that changes nothing. */
    ReplyBuilder()
    {
        set ("name", R"("Glass Choir")");
        set ("summary", R"("A soft choir.")");
        set ("basePreset", "-1");
        set ("caseSize", "0");
        set ("modules", "[]");
        set ("parameters", "[]");
        set ("removeCables", "[]");
        set ("addCables", "[]");
        set ("theme", "-1");
        set ("cableTheme", "-1");
        set ("midiRequired", "false");
    }

    /** "NEW PATCH / NEW RACK": an empty rack, then the output at the first free place. */
    static ReplyBuilder newRack()
    {
        ReplyBuilder b;
        b.set ("basePreset", "-2");
        b.set ("modules", R"([["out", -2]])");
        return b;
    }

    /** Replaces (or adds) a property by a JSON snippet; a null snippet removes it. */
    ReplyBuilder& set (const juce::String& property, const char* json)
    {
        for (auto it = properties.begin(); it != properties.end(); ++it)
            if (it->first == property)
            {
                if (json == nullptr)
                    properties.erase (it);
                else
                    it->second = json;
                return *this;
            }

        if (json != nullptr)
            properties.emplace_back (property, json);
        return *this;
    }

    ReplyBuilder& set (const juce::String& property, const juce::String& json) { return set (property, json.toRawUTF8()); }

    juce::String text() const
    {
        juce::StringArray parts;
        for (const auto& [property, json] : properties)
            parts.add ("\"" + property + "\": " + json);
        return "{" + parts.joinIntoString (", ") + "}";
    }

    /** The reply as the copy-and-paste connection reads it. */
    talvor::AiReply extract() const { return talvor::extractPatchText (text(), false, 3); }

private:
    std::vector<std::pair<juce::String, juce::String>> properties;
};

} // namespace marrowind::test
