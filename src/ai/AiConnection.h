#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace talvor
{

/** Connection kinds, as stored in "Connection.xml" (the connection-type box lists 1 to 3
    with item id = kind + 1). */
namespace AiConnectionKind
{
constexpr int codex = 0;       // never chosen; a stored one opens as otherApp
constexpr int chatApi = 1;     // OpenAI-compatible chat-completions endpoint
constexpr int claudeApi = 2;   // Anthropic Messages API
constexpr int otherApp = 3;    // request to the clipboard, reply pasted back
} // namespace AiConnectionKind

/** One AI connection: which kind of service, where, which model, and the key typed into
    the panel. The key is never written to a file; an empty key means the stored one. */
struct AiConnection
{
    int kind = AiConnectionKind::otherApp;
    juce::String endpoint;
    juce::String model;
    juce::String apiKey;
    bool structured = true;

    /** "" when the connection can be used, else the one sentence that says what to fix. */
    juce::String validate() const;

    /** 64 lower-case hex digits: SHA-256 of the kind in decimal, ":" and the endpoint, so
        every kind and endpoint pair keeps its own key. */
    juce::String credentialTargetName() const;

    /** Stores apiKey in the system key store under this connection's target; true on
        success. When the store cannot take it, the key is kept for this run only. */
    bool storeApiKey() const;
};

/** "Codex", "AI API", "Claude API" or "Other AI app"; every unknown kind is "AI API". */
juce::String connectionKindName (int kind);

/** The key-store entry name of a connection: "Marrowind/AI/" and its target name. */
juce::String credentialStoreTarget (const AiConnection& connection);

/** The host of an endpoint as the URL class reads it (up to the first ':' or '/'), except
    that a bracketed IPv6 host such as "[::1]" is read whole. */
juce::String endpointHost (const juce::String& endpoint);

/** True for the hosts a local model server answers on. */
bool isLocalHost (const juce::String& lowerCaseHost);

//==============================================================================
// Keys in the system store; each returns the panel's status sentence.

/** "Save key securely": refuses an unusable connection or an empty key, else stores it. */
juce::String saveApiKeySecurely (const AiConnection& connection);

/** "Forget saved key": removes the connection's stored key (a missing one counts as
    removed) and says what happened: "Saved key removed."; when no secure store answered,
    that the key is forgotten for this session and secure storage could not be reached
    (a copy saved there earlier may remain); else "Could not remove the saved key.". */
juce::String forgetSavedApiKey (const AiConnection& connection);

/** The stored key of the connection's target, or an empty string. */
juce::String readSavedApiKey (const AiConnection& connection);

//==============================================================================
// "Connection.xml" in the prompt-history folder.

juce::File connectionSettingsFile (const juce::File& promptFolder);

/** The stored connection without a key. A missing or unreadable file, and a stored kind 0,
    give the copy-and-paste kind. */
AiConnection readConnectionSettings (const juce::File& promptFolder);

/** Writes kind, endpoint, model and structured (never the key); false when the write failed. */
bool writeConnectionSettings (const juce::File& promptFolder, const AiConnection& connection);

//==============================================================================
/** One entry of the "API presets..." menu. */
struct ApiPreset
{
    int itemId;
    const char* label;
    int kind;
    const char* endpoint;
    bool structured;
};

/** The six presets in menu order (item ids 1 to 6). */
const std::array<ApiPreset, 6>& apiPresets();

/** The preset of a menu item id, or null. */
const ApiPreset* findApiPreset (int itemId);

} // namespace talvor
