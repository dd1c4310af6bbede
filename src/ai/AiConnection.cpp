/*
 * Checks the settings of an AI connection and manages its API key in the active key store. The
 * store target is derived from a SHA-256 of the connection kind and endpoint, behind a fixed
 * prefix, and save, forget and read all use that same target. The host is cut from the endpoint
 * with bracketed IPv6 handled by hand, and only HTTPS, or plain HTTP to a local host, passes. A
 * fixed table of presets supplies endpoints that are looked up by item ID.
 */
#include "ai/AiConnection.h"

#include "ai/KeyStore.h"

#include <juce_cryptography/juce_cryptography.h>

namespace talvor
{

namespace
{
// Upper bounds, in characters, that validate enforces on the endpoint, the model ID and the key.
constexpr int maxEndpointLength = 2048;
constexpr int maxModelLength = 200;
constexpr int maxKeyLength = 8192;

/** Where the host begins: after "scheme://" and any further slashes, as the URL class
    counts it; 0 when the text has no scheme. */
int startOfHost (const juce::String& url)
{
    int i = 0;
    while (juce::CharacterFunctions::isLetterOrDigit (url[i]) || url[i] == '+' || url[i] == '-' || url[i] == '.')
        ++i;

    // With no "://", the host starts at 0. For "localhost:11434", the scan stops at ':' but
    // ":11434" is not "://", so start is 0.
    int start = url.substring (i).startsWith ("://") ? i + 3 : 0;
    while (url[start] == '/')
        ++start;
    return start;
}
} // namespace

//==============================================================================
juce::String endpointHost (const juce::String& endpoint)
{
    // The URL class ends the host at the first ':', which leaves "[" of "[::1]:8080".
    const int start = startOfHost (endpoint);
    if (endpoint[start] == '[')
    {
        const int close = endpoint.indexOfChar (start, ']');
        if (close > start)
        {
            const auto after = endpoint[close + 1];
            if (after == 0 || after == ':' || after == '/')
                return endpoint.substring (start, close + 1);
        }
    }

    // Every other case, including a '[' with no matching ']', falls back to the URL class.
    return juce::URL (endpoint).getDomain();
}

bool isLocalHost (const juce::String& lowerCaseHost)
{
    // Expects text already in lower case. Both the bracketed and the bare form of ::1 count as
    // local.
    return lowerCaseHost == "localhost" || lowerCaseHost == "127.0.0.1" || lowerCaseHost == "[::1]" || lowerCaseHost == "::1";
}

juce::String AiConnection::validate() const
{
    // Rejects any kind outside the enum range from codex to otherApp.
    if (kind < AiConnectionKind::codex || kind > AiConnectionKind::otherApp)
        return "Choose a connection type.";

    // These two kinds carry no endpoint, model or key to check.
    if (kind == AiConnectionKind::codex || kind == AiConnectionKind::otherApp)
        return {};

    const auto host = endpointHost (endpoint).toLowerCase();
    const bool secure = endpoint.startsWith ("https://");
    const bool localPlain = isLocalHost (host) && endpoint.startsWith ("http://");
    if (host.isEmpty() || ! (secure || localPlain))
        return "Use an HTTPS endpoint, or HTTP on localhost for a local model.";

    // Rejects whitespace, '@' (embedded credentials), '?', '#' and backslashes.
    if (endpoint.containsAnyOf ("\r\n\t @?#\\") || endpoint.length() > maxEndpointLength)
        return "Enter the full endpoint without credentials, query parameters or fragments.";

    if (model.trim().isEmpty() || model.length() > maxModelLength || model.containsAnyOf ("\r\n"))
        return "Enter the model ID supplied by your provider or local server.";

    // An empty key passes here. Saving checks for one separately.
    if (apiKey.containsAnyOf ("\r\n") || apiKey.length() > maxKeyLength)
        return "The API key contains invalid characters.";

    return {};
}

juce::String AiConnection::credentialTargetName() const
{
    // The kind is written as its decimal number, so each kind and endpoint pair gets its own
    // 64-hex-digit target. Changing either one points at a different stored key.
    const auto text = juce::String (kind) + ":" + endpoint;
    return juce::SHA256 (text.toRawUTF8(), text.getNumBytesAsUTF8()).toHexString().toLowerCase();
}

bool AiConnection::storeApiKey() const
{
    return activeKeyStore().storeKey (credentialStoreTarget (*this), apiKey);
}

juce::String connectionKindName (int kind)
{
    switch (kind)
    {
        case AiConnectionKind::codex: return "Codex";
        case AiConnectionKind::claudeApi: return "Claude API";
        case AiConnectionKind::otherApp: return "Other AI app";
        default: return "AI API";
    }
}

juce::String credentialStoreTarget (const AiConnection& connection)
{
    return "Marrowind/AI/" + connection.credentialTargetName();
}

//==============================================================================
juce::String saveApiKeySecurely (const AiConnection& connection)
{
    // Only the two API kinds keep a key, and only when the whole connection validates.
    const bool apiKind = connection.kind == AiConnectionKind::chatApi || connection.kind == AiConnectionKind::claudeApi;
    if (! apiKind || connection.validate().isNotEmpty() || connection.apiKey.isEmpty())
        return "Enter a valid API connection and key first.";

    return connection.storeApiKey() ? "Key saved in secure system storage." : "Could not save the key in secure storage.";
}

juce::String forgetSavedApiKey (const AiConnection& connection)
{
    // Both failed and any value not listed fall through to the final message.
    switch (activeKeyStore().removeKey (credentialStoreTarget (connection)))
    {
        case KeyRemoval::removed: return "Saved key removed.";
        case KeyRemoval::unreachable:
            return "Key forgotten for this session. Secure storage could not be reached.";
        case KeyRemoval::failed: break;
    }
    return "Could not remove the saved key.";
}

juce::String readSavedApiKey (const AiConnection& connection)
{
    return activeKeyStore().readKey (credentialStoreTarget (connection));
}

//==============================================================================
const std::array<ApiPreset, 6>& apiPresets()
{
    // Item IDs run from 1 to 6, so an ID of 0 finds no preset.
    static const std::array<ApiPreset, 6> presets { {
        { 1, "OpenAI", AiConnectionKind::chatApi, "https://api.openai.com/v1/chat/completions", true },
        { 2, "Claude / Anthropic", AiConnectionKind::claudeApi, "https://api.anthropic.com/v1/messages", false },
        { 3, "Gemini", AiConnectionKind::chatApi, "https://generativelanguage.googleapis.com/v1beta/openai/chat/completions", true },
        { 4, "Grok", AiConnectionKind::chatApi, "https://api.x.ai/v1/chat/completions", true },
        { 5, "Ollama (local)", AiConnectionKind::chatApi, "http://localhost:11434/v1/chat/completions", true },
        { 6, "LM Studio (local)", AiConnectionKind::chatApi, "http://localhost:1234/v1/chat/completions", true },
    } };
    return presets;
}

// A linear search over the six presets. Returns nullptr when no item ID matches.
const ApiPreset* findApiPreset (int itemId)
{
    for (const auto& preset : apiPresets())
        if (preset.itemId == itemId)
            return &preset;
    return nullptr;
}

} // namespace talvor
