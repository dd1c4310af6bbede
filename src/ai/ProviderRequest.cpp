/*
 * Sends one request to a chat or messages API over a JUCE WebInputStream and turns the outcome
 * into either a patch reply or one sentence for the user. A watchdog thread runs beside the
 * blocking connect and read loop. It reports progress once per second and cancels the stream when
 * the user cancels or the time limit passes. The read loop caps the reply size. When no HTTP
 * status comes back, a separate libcurl connect-only probe finds where the connection stopped. The
 * request body carries the JSON schema in the prompt and, for structured chat connections, as a
 * response format too.
 */
#include "ai/ProviderRequest.h"

#include <chrono>
#include <memory>

#include <curl/curl.h>

namespace talvor
{

namespace
{
const char* const cancelledAfterSending = "Cancelled. Your current patch is unchanged.";
const char* const timedOutMessage = "The AI server timed out. Try again or choose a faster model.";

constexpr int readChunkBytes = 8192;

AiReply failure (const juce::String& message)
{
    AiReply reply;
    reply.message = message;
    return reply;
}

/** How long the look at a server that did not answer may take to connect. */
constexpr long unreachableProbeTimeoutMs = 10000;

// A libcurl transfer-info callback; returning 1 aborts the probe, so a user's cancel ends it
// early.
int probeCancelled (void* cancelTest, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto& test = *static_cast<const ai::CancelTest*> (cancelTest);
    return test && test() ? 1 : 0;
}

/** Why no connection to the address could be made, as one sentence. The stream does not
    tell, so the server is connected to once more, without sending anything (no request,
    no key): the name lookup, the connection and, for HTTPS, the certificate check show
    where it stops. */
juce::String whyUnreachable (const juce::URL& url, const ai::CancelTest& cancelTest)
{
    const auto host = url.getDomain();
    // host alone is used for a failed name lookup. The other messages use server, which adds the
    // port only when the URL names one.
    const auto server = host + (url.getPort() > 0 ? ":" + juce::String (url.getPort()) : juce::String());

    CURLcode result = CURLE_FAILED_INIT;
    if (auto* curl = curl_easy_init())
    {
        curl_easy_setopt (curl, CURLOPT_URL, url.toString (false).toRawUTF8());
        // Connects (including the TLS handshake for https) and then stops, so no request or key is
        // sent.
        curl_easy_setopt (curl, CURLOPT_CONNECT_ONLY, 1L);
        curl_easy_setopt (curl, CURLOPT_CONNECTTIMEOUT_MS, unreachableProbeTimeoutMs);
        curl_easy_setopt (curl, CURLOPT_NOSIGNAL, 1L);
        // Progress callbacks must be switched on, or the cancel check above is never called.
        curl_easy_setopt (curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt (curl, CURLOPT_XFERINFOFUNCTION, probeCancelled);
        curl_easy_setopt (curl, CURLOPT_XFERINFODATA, &cancelTest);
        result = curl_easy_perform (curl);
        curl_easy_cleanup (curl);
    }

    // CURLE_OK means the probe did connect, so the first attempt was closed by the server without
    // an answer.
    switch (result)
    {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "The AI server " + host + " could not be found. Check the endpoint and your network connection.";

        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return "The AI server " + server + " was reached, but its security certificate was refused, so nothing "
                   "was sent. Check the endpoint's address.";

        case CURLE_SSL_CONNECT_ERROR:
            return "The AI server " + server + " was reached, but no secure connection could be made with it. "
                   "Check that the endpoint uses the right scheme and port.";

        case CURLE_OK:
            return "The AI server " + server + " closed the connection without an answer. Check the endpoint and try "
                   "again.";

        default:
            return "The AI server " + server + " could not be reached. Check the endpoint, that the server is "
                   "running and your network connection.";
    }
}

/** Stops and joins the watchdog when the request leaves its scope by any path,
    exceptions included. Declared after the stream and the flags the watchdog uses, so it
    runs before they go. */
struct WatchdogGuard
{
    std::atomic<bool>& stop;
    std::thread& thread;

    ~WatchdogGuard() { stopWatchdog (stop, thread); }
};
} // namespace

//==============================================================================
const juce::String& responseSchemaText()
{
    // Built once; the pieces are joined with newlines into one JSON schema.
    static const juce::String text = juce::StringArray {
        R"({"type":"object","additionalProperties":false,"required":["name","summary","basePreset","caseSize","modules","parameters","removeCables","addCables","theme","cableTheme","midiRequired"],"properties":{)",
        R"(      "name":{"type":"string"},"summary":{"type":"string"},"basePreset":{"type":"integer","enum":[-2,-1]},"caseSize":{"type":"integer"},)",
        R"(      "modules":{"type":"array","items":{"$ref":"#/$defs/pair"}},"parameters":{"type":"array","items":{"$ref":"#/$defs/pair"}},)",
        R"(      "removeCables":{"type":"array","items":{"$ref":"#/$defs/cable"}},"addCables":{"type":"array","items":{"$ref":"#/$defs/cable"}},)",
        R"(      "theme":{"type":"integer"},"cableTheme":{"type":"integer"},"midiRequired":{"type":"boolean"}},)",
        R"(      "$defs":{"pair":{"type":"array","minItems":2,"maxItems":2,"items":{"anyOf":[{"type":"string"},{"type":"number"}]}},)",
        R"(      "cable":{"type":"array","minItems":5,"maxItems":5,"items":{"anyOf":[{"type":"string"},{"type":"number"}]}}}})",
    }.joinIntoString ("\n");
    return text;
}

juce::String appendResponseSchema (const juce::String& prompt)
{
    return prompt + "\nREQUIRED JSON RESPONSE SCHEMA:\n" + responseSchemaText()
         + "\nReturn exactly one JSON object matching this schema, with no prose or markdown.";
}

juce::var buildChatRequest (const AiConnection& connection, const juce::String& prompt)
{
    juce::DynamicObject::Ptr message (new juce::DynamicObject());
    message->setProperty ("role", "user");
    message->setProperty ("content", appendResponseSchema (prompt));

    juce::DynamicObject::Ptr body (new juce::DynamicObject());
    body->setProperty ("model", connection.model);
    body->setProperty ("messages", juce::Array<juce::var> { juce::var (message.get()) });
    body->setProperty ("stream", false);

    // max_tokens is only sent for claudeApi.
    if (connection.kind == AiConnectionKind::claudeApi)
        body->setProperty ("max_tokens", 8192);

    // Only a structured chatApi connection sends the schema as a strict json_schema response
    // format; every kind still gets it in the prompt text.
    if (connection.kind == AiConnectionKind::chatApi && connection.structured)
    {
        juce::DynamicObject::Ptr schema (new juce::DynamicObject());
        schema->setProperty ("name", "mwd_patch");
        schema->setProperty ("strict", true);
        schema->setProperty ("schema", juce::JSON::parse (responseSchemaText()));

        juce::DynamicObject::Ptr format (new juce::DynamicObject());
        format->setProperty ("type", "json_schema");
        format->setProperty ("json_schema", juce::var (schema.get()));
        body->setProperty ("response_format", juce::var (format.get()));
    }

    return juce::var (body.get());
}

//==============================================================================
void stopWatchdog (std::atomic<bool>& stop, std::thread& thread)
{
    // stop is set before the join so that the watchdog's loop returns. The joinable check makes a
    // second call, such as the guard's, do nothing.
    stop.store (true);
    if (thread.joinable())
        thread.join();
}

// Takes ownership of the record. Its pointers refer to locals of sendProviderRequest, which
// outlive this thread because the caller joins it before they are destroyed.
void watchRequestProgress (ai::RequestWatch* raw)
{
    const std::unique_ptr<ai::RequestWatch> record (raw);
    const auto cancelled = [&record] {
        return record->cancelTest != nullptr && *record->cancelTest && (*record->cancelTest)();
    };
    const bool reports = record->progress != nullptr && *record->progress;

    int lastReported = -1;
    int lastBytes = 0;
    int secondOfLastChange = 0;

    for (;;)
    {
        if (record->stop->load())
            return;

        const int s = static_cast<int> ((juce::Time::getMillisecondCounterHiRes() - record->startMs) / 1000.0);
        const int bytes = record->byteCount->load();
        // secondsSinceData counts from the last second the byte count changed; for example, a
        // change at 7 s read at 12 s reports 5.
        if (bytes != lastBytes)
            secondOfLastChange = s;

        // Reports at most once per whole second.
        if (reports && s != lastReported)
        {
            (*record->progress) ({ s, s - secondOfLastChange, bytes > 0 });
            lastReported = s;
        }

        // The limit is inclusive: with a limit of 60, the loop breaks as soon as 60 whole seconds
        // have passed.
        if (cancelled() || s >= record->timeoutSeconds)
            break;

        lastBytes = bytes;
        std::this_thread::sleep_for (std::chrono::milliseconds (record->tickMs));
    }

    // A user's cancel is not a time-out. Cancelling the stream closes the connection, which
    // ends a read that waits for data.
    record->timedOut->store (! cancelled());
    record->stream->cancel();
}

//==============================================================================
AiReply sendProviderRequest (AiConnection connection, const juce::String& prompt, ai::CancelTest cancelTest,
                             ai::ProgressCallback progress, bool checkOnly, const ProviderRequestLimits& limits)
{
    const auto isCancelled = [&cancelTest] { return cancelTest && cancelTest(); };

    // Validated twice: once as given, and again below after a saved key may have filled the empty
    // key field.
    if (auto problem = connection.validate(); problem.isNotEmpty())
        return failure (problem);

    if (connection.kind != AiConnectionKind::chatApi && connection.kind != AiConnectionKind::claudeApi)
        return failure ("Choose an API connection.");

    if (isCancelled())
        return failure ("Cancelled.");

    // The stored key is read for each request and never kept.
    if (connection.apiKey.isEmpty())
        connection.apiKey = readSavedApiKey (connection);

    if (auto problem = connection.validate(); problem.isNotEmpty())
        return failure (problem);

    juce::String address = connection.endpoint;
    if (checkOnly)
    {
        // A check swaps the path ending for "models"; for example, ".../chat/completions" becomes
        // ".../models", fetched with GET and no body.
        const juce::String ending = connection.kind == AiConnectionKind::claudeApi ? "messages" : "chat/completions";
        if (! address.endsWith (ending))
            return failure ("This custom endpoint cannot list models. Use Generate to test it.");
        address = address.dropLastCharacters (ending.length()) + "models";
    }

    juce::URL url (address);
    if (! checkOnly)
    {
        const auto body = juce::JSON::toString (buildChatRequest (connection, prompt), true, 15);
        url = url.withPOSTData (juce::MemoryBlock (body.toRawUTF8(), body.getNumBytesAsUTF8()));
    }

    juce::String headers = "Content-Type: application/json\r\n";
    if (connection.apiKey.isNotEmpty())
        headers << (connection.kind == AiConnectionKind::claudeApi ? "x-api-key: " : "Authorization: Bearer ")
                << connection.apiKey << "\r\n";
    if (connection.kind == AiConnectionKind::claudeApi)
        headers << "anthropic-version: 2023-06-01\r\n";

    // Redirects are never followed, so a key never reaches a second host.
    juce::WebInputStream stream (url, ! checkOnly);
    stream.withCustomRequestCommand (checkOnly ? "GET" : "POST")
        .withConnectionTimeout (limits.connectionTimeoutMs)
        .withNumRedirectsToFollow (0)
        .withExtraHeaders (headers);

    std::atomic<bool> stop { false };
    std::atomic<bool> timedOut { false };
    std::atomic<int> byteCount { 0 };
    std::thread watchdog;
    // Declared after the stream and the atomics, so the watchdog is joined before any of them is
    // destroyed.
    const WatchdogGuard guard { stop, watchdog };

    auto record = std::make_unique<ai::RequestWatch>();
    record->stop = &stop;
    record->startMs = juce::Time::getMillisecondCounterHiRes();
    record->byteCount = &byteCount;
    record->progress = &progress;
    record->cancelTest = &cancelTest;
    record->checkOnly = &checkOnly;
    record->timedOut = &timedOut;
    record->stream = &stream;
    record->timeoutSeconds = checkOnly ? limits.checkTimeoutSeconds : limits.requestTimeoutSeconds;
    record->tickMs = juce::jmax (1, limits.watchdogTickMs);
    // The record moves into the thread and is handed on as a raw pointer, which the watchdog
    // adopts.
    watchdog = std::thread ([watch = std::move (record)]() mutable { watchRequestProgress (watch.release()); });

    const bool connected = stream.connect (nullptr);
    // No connection and negative codes both give status 0, which leads to the probe below.
    const int status = connected ? juce::jmax (0, stream.getStatusCode()) : 0;

    juce::MemoryOutputStream received (256);
    bool overLimit = false;
    if (connected)
    {
        juce::HeapBlock<char> chunk (readChunkBytes);
        // Stops on exhaustion, a cancel, a time-out, a read of nothing, or a reply over the size
        // limit.
        while (! stream.isExhausted())
        {
            if (isCancelled() || timedOut.load())
                break;

            const int got = stream.read (chunk.get(), readChunkBytes);
            if (got < 1)
                break;

            received.write (chunk.get(), static_cast<size_t> (got));
            byteCount.fetch_add (got);

            // Checked after each write, so up to one chunk beyond the limit may be held before the
            // stream is cancelled.
            if (received.getDataSize() > static_cast<size_t> (limits.maxReplyBytes))
            {
                stream.cancel();
                overLimit = true;
                break;
            }
        }
    }

    // From here on only this thread touches the stream.
    stopWatchdog (stop, watchdog);
    // The stream's error after an over-limit cancel is not counted, so that case gets its own
    // message.
    const bool streamError = stream.isError() && ! overLimit;

    // A cancel and a time-out come before any status, because both cut the reply short.
    if (isCancelled())
        return failure (cancelledAfterSending);
    if (timedOut.load())
        return failure (timedOutMessage);
    if (status == 401 || status == 403)
        return failure ("The API rejected authentication. Check the key and account permissions in Connection settings.");
    if (status == 429)
        return failure ("The API reported a rate or usage limit. Check your provider account.");
    if (status >= 300 && status <= 399)
        return failure ("This endpoint redirects. Enter the final API endpoint; credentials are never forwarded.");
    if (status == 404)
        return failure ("The API endpoint or model was not found. Check both in Connection settings.");
    // No status at all: no answer came, whatever the stream says of its connection.
    if (status == 0)
        return failure (whyUnreachable (url, cancelTest));
    if (status < 200 || status > 299 || streamError)
        return failure ("The API request failed (HTTP " + juce::String (status) + "). Check the endpoint, model and structured-output support.");
    if (overLimit)
        return failure ("The AI response is too large.");

    // A successful check returns an empty reply; its empty message marks success.
    if (checkOnly)
        return {};

    // Only a complete 2xx reply within the size limit reaches the patch parser.
    return extractPatchText (replyTextFromBytes (received.getData(), received.getDataSize()), true, connection.kind);
}

} // namespace talvor
