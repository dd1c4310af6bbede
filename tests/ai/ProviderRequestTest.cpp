/*
 * Exercises the provider request path: buildChatRequest and the fixed response schema, then
 * sendProviderRequest against FakeProvider, a local HTTP server that records every request. Each
 * test supplies that server's handler. Kind 1 connections post to a chat-completions path and kind
 * 2 to a messages path; the tests read back the method, path, headers and body the server saw, and
 * the sentence the reply carries. Further cases cover key lookup in a per-test memory key store,
 * model listing, status codes, redirects and unreachable hosts. Others cover an untrusted
 * certificate from an openssl child process, size limits, time-outs, cancellation and an exception
 * thrown mid-request.
 */
#include "ai/KeyStore.h"
#include "ai/ProviderRequest.h"
#include "FakeProvider.h"
#include "ReplyBuilder.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <thread>

using namespace marrowind::test;
using namespace talvor;

namespace
{
const char* const requestFailedStart = "The API request failed (HTTP ";

// Builds a connection to the fake server whose path matches the kind; the key defaults to empty,
// so the stored-key lookup is used.
AiConnection connectionTo (const FakeProvider& server, int kind, const juce::String& key = {}, bool structured = true)
{
    AiConnection c;
    c.kind = kind;
    c.endpoint = server.url (kind == 2 ? "/v1/messages" : "/v1/chat/completions");
    c.model = "test-model";
    c.apiKey = key;
    c.structured = structured;
    return c;
}

/** A provider answer of the kind carrying the text. */
juce::String envelope (int kind, const juce::String& text)
{
    // JSON::toString turns the text into a quoted, escaped JSON string, so fences and newlines
    // survive being spliced into the envelope. Kind 2 carries it as a text block in a content
    // array, other kinds as choices[0].message.content.
    const auto quoted = juce::JSON::toString (text);
    if (kind == 2)
        return R"({"id":"msg","type":"message","content":[{"type":"text","text":)" + quoted + "}]}";
    return R"({"id":"c","choices":[{"index":0,"message":{"role":"assistant","content":)" + quoted + "}}]}";
}

// A bare response with the given status; the default body is an empty JSON object, which holds no
// patch text.
FakeProvider::Response answer (int status, const juce::String& body = "{}")
{
    FakeProvider::Response r;
    r.status = status;
    r.body = body;
    return r;
}

/** An HTTPS server on 127.0.0.1 whose certificate nobody trusts: `openssl s_server` with a
    certificate made for the test. */
struct SelfSignedTlsServer
{
    // Any failed step returns early with listening still false, which makes the TLS test skip
    // instead of fail.
    SelfSignedTlsServer()
    {
        folder.createDirectory();
        const auto key = folder.getChildFile ("key.pem").getFullPathName();
        const auto certificate = folder.getChildFile ("cert.pem").getFullPathName();

        juce::ChildProcess make;
        // Makes a throwaway RSA key and a self-signed certificate in the temporary folder; the
        // 30-second wait bounds a stuck openssl.
        if (! make.start (juce::StringArray { "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                                              "-out", certificate, "-subj", "/CN=untrusted.test", "-days", "1" })
            || ! make.waitForProcessToFinish (30000) || make.getExitCode() != 0)
            return;

        // The port comes from a listener that was closed at once, leaving it free for s_server to
        // bind.
        port = FakeProvider::unusedPort();
        if (! process.start (juce::StringArray { "openssl", "s_server", "-quiet", "-www", "-accept",
                                                 "127.0.0.1:" + juce::String (port), "-cert", certificate, "-key", key }))
            return;

        // Ready once it takes a connection.
        for (int attempt = 0; attempt < 100 && ! listening; ++attempt)
        {
            // Polls up to 100 times, each a connect of up to 100 ms followed by a 50 ms sleep on
            // failure, so startup waits at most about 15 seconds.
            juce::StreamingSocket probe;
            listening = probe.connect ("127.0.0.1", port, 100);
            if (! listening)
                juce::Thread::sleep (50);
        }
    }

    ~SelfSignedTlsServer()
    {
        // Kills the server only if it still runs, then removes the key, the certificate and the
        // folder.
        if (process.isRunning())
            process.kill();
        folder.deleteRecursively();
    }

    bool isRunning() const { return listening; }

    // createTempFile supplies an unused path; the constructor turns it into a directory.
    juce::File folder = juce::File::createTempFile ("tls-server");
    juce::ChildProcess process;
    int port = 0;
    bool listening = false;
};

/** An empty key store, so no test reads a key saved on the machine. */
struct RequestTest : ::testing::Test
{
    // Declared before scope, so it is built first and destroyed last, outliving the ScopedKeyStore
    // that directs key lookups to it during the test.
    MemoryKeyStore keys;
    ScopedKeyStore scope { keys };
};

using ProviderRequest = RequestTest;
} // namespace

TEST_F (ProviderRequest, BodiesFollowTheConnectionKind)
{
    AiConnection chat;
    chat.kind = 1;
    chat.model = "gpt-x";
    const auto structured = buildChatRequest (chat, "Make a bell.");
    // The first 60 characters of the pretty-printed body pin model and messages as the first two
    // keys, with the prompt sent as a user message.
    EXPECT_EQ (juce::JSON::toString (structured, true).substring (0, 60), R"({"model": "gpt-x", "messages": [{"role": "user", "content": )");
    // The prompt goes out with the schema appended, even though response_format also carries the
    // schema.
    EXPECT_EQ (structured["messages"][0]["content"].toString(), appendResponseSchema ("Make a bell."));
    EXPECT_FALSE (static_cast<bool> (structured["stream"]));
    EXPECT_FALSE (structured.hasProperty ("max_tokens"));
    const auto format = structured["response_format"];
    EXPECT_EQ (format["type"].toString(), "json_schema");
    EXPECT_EQ (format["json_schema"]["name"].toString(), "mwd_patch");
    EXPECT_TRUE (static_cast<bool> (format["json_schema"]["strict"]));
    // Both sides are parsed and reprinted, so the comparison ignores the schema text's own
    // whitespace.
    EXPECT_EQ (juce::JSON::toString (format["json_schema"]["schema"], true), juce::JSON::toString (juce::JSON::parse (responseSchemaText()), true));

    chat.structured = false;
    const auto plain = buildChatRequest (chat, "x");
    EXPECT_FALSE (plain.hasProperty ("response_format"));
    EXPECT_FALSE (plain.hasProperty ("max_tokens"));

    AiConnection claude = chat;
    claude.kind = 2;
    claude.structured = true;
    const auto messages = buildChatRequest (claude, "x");
    // Kind 2 asks for 8192 tokens and sends no response_format here, even with structured set.
    EXPECT_EQ (static_cast<int> (messages["max_tokens"]), 8192);
    EXPECT_FALSE (messages.hasProperty ("response_format"));

    // DynamicObject keeps insertion order, so the kind 2 body's keys come out as model, messages,
    // stream, max_tokens.
    auto* properties = messages.getDynamicObject();
    ASSERT_NE (properties, nullptr);
    juce::StringArray order;
    for (const auto& p : properties->getProperties())
        order.add (p.name.toString());
    EXPECT_EQ (order.joinIntoString (","), "model,messages,stream,max_tokens");
}

TEST_F (ProviderRequest, TheSchemaIsOneFixedText)
{
    const auto& schema = responseSchemaText();
    // The schema text is fixed: 937 characters over 7 lines, every line after the first indented
    // by six spaces before a quote, no trailing newline, and 11 required fields.
    EXPECT_EQ (schema.length(), 937);
    const auto lines = juce::StringArray::fromLines (schema);
    ASSERT_EQ (lines.size(), 7);
    for (int i = 1; i < 7; ++i)
        EXPECT_TRUE (lines[i].startsWith ("      \"")) << i;
    EXPECT_FALSE (schema.endsWithChar ('\n'));
    EXPECT_TRUE (juce::JSON::parse (schema).isObject());
    EXPECT_EQ (juce::JSON::parse (schema)["required"].size(), 11);

    // appendResponseSchema joins the prompt, a heading line, the schema and a closing instruction
    // line, separated by newlines.
    EXPECT_EQ (appendResponseSchema ("P"), "P\nREQUIRED JSON RESPONSE SCHEMA:\n" + schema
                                              + "\nReturn exactly one JSON object matching this schema, with no prose or markdown.");
}

TEST_F (ProviderRequest, BothEnvelopesCarryHeadersAndBodies)
{
    const auto patch = ReplyBuilder().text();
    // The handler picks the envelope from the request path and wraps the patch in a markdown json
    // fence, so a passing reply shows the fence is stripped before parsing.
    FakeProvider server ([&] (const FakeProvider::Request& r) {
        return answer (200, envelope (r.path.endsWith ("messages") ? 2 : 1, "```json\n" + patch + "\n```"));
    });
    ASSERT_TRUE (server.isListening());

    struct Case
    {
        int kind;
        juce::String key;
        bool structured;
    };

    // Kind 1 without a key, kind 1 with a key and unstructured, kind 2 without a key, kind 2 with
    // a key.
    const Case cases[] = { { 1, {}, true }, { 1, "sk-chat", false }, { 2, {}, true }, { 2, "sk-claude", true } };
    for (const auto& c : cases)
    {
        const auto reply = sendProviderRequest (connectionTo (server, c.kind, c.key, c.structured), "A warm pad.", {}, {}, false);
        EXPECT_EQ (reply.message, "") << c.kind;
        EXPECT_EQ (reply.patch["name"].toString(), "Glass Choir");

        const auto request = server.requests().back();
        EXPECT_EQ (request.method, "POST");
        EXPECT_EQ (request.path, c.kind == 2 ? "/v1/messages" : "/v1/chat/completions");
        EXPECT_EQ (request.header ("content-type"), "application/json");
        // Keys go in an Authorization Bearer header for kind 1 and an x-api-key header for kind 2;
        // with no key typed and none stored, neither header is sent.
        EXPECT_EQ (request.hasHeader ("authorization"), c.kind == 1 && c.key.isNotEmpty());
        EXPECT_EQ (request.hasHeader ("x-api-key"), c.kind == 2 && c.key.isNotEmpty());
        if (c.kind == 1 && c.key.isNotEmpty())
            EXPECT_EQ (request.header ("authorization"), "Bearer " + c.key);
        if (c.kind == 2 && c.key.isNotEmpty())
            EXPECT_EQ (request.header ("x-api-key"), c.key);
        // The version header is expected only for kind 2; header() gives an empty string when the
        // header is absent.
        EXPECT_EQ (request.header ("anthropic-version"), c.kind == 2 ? "2023-06-01" : "");

        const auto body = juce::JSON::parse (request.body);
        EXPECT_EQ (body["model"].toString(), "test-model");
        EXPECT_EQ (body["messages"][0]["role"].toString(), "user");
        EXPECT_EQ (body["messages"][0]["content"].toString(), appendResponseSchema ("A warm pad."));
        EXPECT_EQ (body.hasProperty ("max_tokens"), c.kind == 2);
        if (c.kind == 2)
            EXPECT_EQ (static_cast<int> (body["max_tokens"]), 8192);
        // response_format appears only for structured kind 1 requests.
        EXPECT_EQ (body.hasProperty ("response_format"), c.kind == 1 && c.structured);
        // The body is serialized without pretty printing, so it has no line breaks.
        EXPECT_FALSE (request.body.containsChar ('\n')) << "the body is one line";
    }
}

TEST_F (ProviderRequest, AStoredKeyIsUsedWhenTheFieldIsEmpty)
{
    FakeProvider server ([] (const FakeProvider::Request&) { return answer (200, envelope (1, ReplyBuilder().text())); });
    auto connection = connectionTo (server, 1);
    // The stored key is filed under the connection's credentialStoreTarget, and storing into the
    // memory store must succeed.
    ASSERT_TRUE (keys.storeKey (credentialStoreTarget (connection), "stored-key"));

    EXPECT_EQ (sendProviderRequest (connection, "x", {}, {}, false).message, "");
    EXPECT_EQ (server.requests().back().header ("authorization"), "Bearer stored-key");

    // A typed key takes precedence over the stored one.
    connection.apiKey = "typed-key";
    EXPECT_EQ (sendProviderRequest (connection, "x", {}, {}, false).message, "");
    EXPECT_EQ (server.requests().back().header ("authorization"), "Bearer typed-key");

    // The same endpoint under the other kind has its own entry, and none is stored.
    auto claude = connectionTo (server, 2);
    // Only the kind differs from the stored entry, so the lookup finds nothing and no x-api-key
    // header is sent.
    claude.endpoint = connection.endpoint;
    sendProviderRequest (claude, "x", {}, {}, false);
    EXPECT_FALSE (server.requests().back().hasHeader ("x-api-key"));
}

TEST_F (ProviderRequest, ACheckListsModels)
{
    FakeProvider server ([] (const FakeProvider::Request&) { return answer (200, R"({"data":[]})"); });

    for (int kind : { 1, 2 })
    {
        // With the check flag the prompt is ignored: both kinds send a GET to /v1/models with an
        // empty body, and a 200 reply yields an empty message and a void patch.
        const auto reply = sendProviderRequest (connectionTo (server, kind, "k"), "ignored", {}, {}, true);
        EXPECT_EQ (reply.message, "");
        EXPECT_TRUE (reply.patch.isVoid());
        const auto request = server.requests().back();
        EXPECT_EQ (request.method, "GET");
        EXPECT_EQ (request.path, "/v1/models");
        EXPECT_EQ (request.body, "");
    }

    auto custom = connectionTo (server, 1);
    custom.endpoint = server.url ("/v1/completions");
    const auto requestsBefore = server.requests().size();
    // For the /v1/completions path the check is refused before anything is sent, as the unchanged
    // request count shows.
    EXPECT_EQ (sendProviderRequest (custom, {}, {}, {}, true).message, "This custom endpoint cannot list models. Use Generate to test it.");
    EXPECT_EQ (server.requests().size(), requestsBefore);
}

TEST_F (ProviderRequest, StatusCodesBecomeSentences)
{
    std::mutex lock;
    int status = 200;
    // The handler runs on the server's connection threads, so the status it reads is guarded by
    // the same mutex the loop writes under.
    FakeProvider server ([&] (const FakeProvider::Request&) {
        const std::lock_guard<std::mutex> guard (lock);
        return answer (status, R"({"error":"x"})");
    });

    struct Case
    {
        int status;
        juce::String expected;
    };

    // 401 and 403 share a sentence, and 301 reads as a redirect. Statuses without their own
    // sentence, such as 500 and 418, get the generic text with the code, and a 200 whose body has
    // no patch text is reported as such.
    const Case cases[] = {
        { 401, "The API rejected authentication. Check the key and account permissions in Connection settings." },
        { 403, "The API rejected authentication. Check the key and account permissions in Connection settings." },
        { 429, "The API reported a rate or usage limit. Check your provider account." },
        { 404, "The API endpoint or model was not found. Check both in Connection settings." },
        { 301, "This endpoint redirects. Enter the final API endpoint; credentials are never forwarded." },
        { 500, "The API request failed (HTTP 500). Check the endpoint, model and structured-output support." },
        { 418, "The API request failed (HTTP 418). Check the endpoint, model and structured-output support." },
        { 200, "The provider returned no patch text. Check model support or try another model." },
    };

    for (const auto& c : cases)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            status = c.status;
        }
        EXPECT_EQ (sendProviderRequest (connectionTo (server, 1, "k"), "x", {}, {}, false).message, c.expected) << c.status;
    }
}

TEST_F (ProviderRequest, ARedirectIsReportedAndNeverFollowed)
{
    FakeProvider target ([] (const FakeProvider::Request&) { return answer (200, envelope (1, ReplyBuilder().text())); });
    FakeProvider redirecting ([&] (const FakeProvider::Request&) {
        auto r = answer (302);
        // The Location points at a working server, so a followed redirect would have produced a
        // patch and a request at the target.
        r.extraHeaders.add ("Location: " + target.url ("/v1/chat/completions"));
        return r;
    });

    const auto reply = sendProviderRequest (connectionTo (redirecting, 1, "secret"), "x", {}, {}, false);
    EXPECT_EQ (reply.message, "This endpoint redirects. Enter the final API endpoint; credentials are never forwarded.");
    // Exactly one request and none at the target, so the key is never sent to the second server.
    EXPECT_EQ (redirecting.requests().size(), 1u);
    EXPECT_TRUE (target.requests().empty());
}

TEST_F (ProviderRequest, NobodyListeningSaysTheServerCouldNotBeReached)
{
    // unusedPort leaves a port that nothing listens on, so the connection is refused.
    const auto server = "127.0.0.1:" + juce::String (FakeProvider::unusedPort());
    AiConnection c;
    c.kind = 1;
    c.endpoint = "http://" + server + "/v1/chat/completions";
    c.model = "m";

    const auto expected = "The AI server " + server + " could not be reached. Check the endpoint, that the server is "
                          "running and your network connection.";
    // Generation and model checks give the same sentence, naming the host and port from the
    // endpoint.
    for (const bool check : { false, true })
        EXPECT_EQ (sendProviderRequest (c, "x", {}, {}, check).message, expected) << check;
}

TEST_F (ProviderRequest, ARefusedCertificateIsToldApartFromAnUnreachableServer)
{
    SelfSignedTlsServer server;
    // Skips where the openssl command is missing or cannot start the server.
    if (! server.isRunning())
        GTEST_SKIP() << "the openssl command could not start a TLS server";

    AiConnection c;
    c.kind = 1;
    c.endpoint = "https://127.0.0.1:" + juce::String (server.port) + "/v1/chat/completions";
    c.model = "m";
    c.apiKey = "secret";
    // The certificate failure gets its own sentence, distinct from an unreachable server, and it
    // states that nothing was sent.
    EXPECT_EQ (sendProviderRequest (c, "x", {}, {}, false).message,
               "The AI server 127.0.0.1:" + juce::String (server.port) + " was reached, but its security certificate was "
               "refused, so nothing was sent. Check the endpoint's address.");
}

TEST_F (ProviderRequest, AnOversizedAnswerStopsAtTheLimit)
{
    FakeProvider server ([] (const FakeProvider::Request&) {
        auto r = answer (200, envelope (1, ReplyBuilder().text()));
        // Three MiB of blanks follow the body and are counted in Content-Length, so the reply must
        // be rejected as too large, with no patch.
        r.fillerBytes = 3 * 1024 * 1024;
        return r;
    });

    const auto reply = sendProviderRequest (connectionTo (server, 1), "x", {}, {}, false);
    EXPECT_EQ (reply.message, "The AI response is too large.");
    EXPECT_TRUE (reply.patch.isVoid());
}

TEST_F (ProviderRequest, AStalledServerTimesOut)
{
    FakeProvider server ([] (const FakeProvider::Request&) {
        FakeProvider::Response r;
        r.stall = true;
        return r;
    });

    // One-second limits for both generation and checks keep the test short; the elapsed time must
    // stay under five seconds.
    ProviderRequestLimits limits;
    limits.requestTimeoutSeconds = 1;
    limits.checkTimeoutSeconds = 1;

    std::mutex lock;
    std::vector<ai::CodexPatchClient::Progress> reports;
    const auto record = [&] (ai::CodexPatchClient::Progress p) {
        const std::lock_guard<std::mutex> guard (lock);
        reports.push_back (p);
    };

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto reply = sendProviderRequest (connectionTo (server, 1), "x", {}, record, false, limits);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    EXPECT_EQ (reply.message, "The AI server timed out. Try again or choose a faster model.");
    EXPECT_LT (seconds, 5.0);

    // One report per whole second, nothing received.
    const std::lock_guard<std::mutex> guard (lock);
    // Progress comes once per whole elapsed second, at 0 and at 1; the second report has one
    // second since data and nothing received.
    ASSERT_EQ (reports.size(), 2u);
    EXPECT_EQ (reports[0].elapsedSeconds, 0);
    EXPECT_EQ (reports[1].elapsedSeconds, 1);
    EXPECT_EQ (reports[1].secondsSinceData, 1);
    EXPECT_FALSE (reports[1].receiving);

    // Check mode uses checkTimeoutSeconds and times out with the same sentence.
    EXPECT_EQ (sendProviderRequest (connectionTo (server, 1), {}, {}, {}, true, limits).message,
               "The AI server timed out. Try again or choose a faster model.");
}

TEST_F (ProviderRequest, ACancelEndsTheRequestAndIsNoTimeOut)
{
    FakeProvider server ([] (const FakeProvider::Request&) {
        FakeProvider::Response r;
        r.stall = true;
        return r;
    });

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Cancels once 300 ms have passed, while the server stalls after reading the request; the
    // result must be the cancel sentence, not the time-out one, well within three seconds.
    const auto cancelAfterAWhile = [start] { return juce::Time::getMillisecondCounterHiRes() - start > 300.0; };
    const auto reply = sendProviderRequest (connectionTo (server, 1), "x", cancelAfterAWhile, {}, false);
    EXPECT_EQ (reply.message, "Cancelled. Your current patch is unchanged.");
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 3000.0);

    // Cancelled before anything was sent.
    const auto requests = server.requests().size();
    // A cancel that is already true ends before sending, with a shorter sentence, and the server
    // records no new request.
    EXPECT_EQ (sendProviderRequest (connectionTo (server, 1), "x", [] { return true; }, {}, false).message, "Cancelled.");
    EXPECT_EQ (server.requests().size(), requests);
}

TEST_F (ProviderRequest, UnusableConnectionsAreRefusedBeforeSending)
{
    AiConnection manual;
    manual.kind = 3;
    // Kinds 3 and 0 are refused as API connections, for both generation and checks.
    EXPECT_EQ (sendProviderRequest (manual, "x", {}, {}, false).message, "Choose an API connection.");
    manual.kind = 0;
    EXPECT_EQ (sendProviderRequest (manual, "x", {}, {}, true).message, "Choose an API connection.");

    AiConnection plain;
    plain.kind = 1;
    plain.endpoint = "http://example.com/v1/chat/completions";
    plain.model = "m";
    // Plain HTTP is refused for a host that is not local.
    EXPECT_EQ (sendProviderRequest (plain, "x", {}, {}, false).message, "Use an HTTPS endpoint, or HTTP on localhost for a local model.");

    // A stored key with a line break is caught once it has been read.
    plain.endpoint = "http://127.0.0.1:9/v1/chat/completions";
    // No key is typed, so the stored key for the local endpoint is read and then rejected for its
    // line break.
    keys.storeKey (credentialStoreTarget (plain), "bad\nkey");
    EXPECT_EQ (sendProviderRequest (plain, "x", {}, {}, false).message, "The API key contains invalid characters.");
}

TEST_F (ProviderRequest, TheWatchdogIsJoinedWhenTheRequestThrows)
{
    FakeProvider server ([] (const FakeProvider::Request&) { return answer (200, envelope (1, ReplyBuilder().text())); });

    // The cancel test throws on the request's own thread once the exchange has begun; the
    // watchdog's calls (on its thread) keep answering false.
    const auto requestThread = std::this_thread::get_id();
    std::atomic<int> callsHere { 0 };
    // Throws on the second call from the request's own thread, once the exchange has begun; calls
    // from any other thread return false.
    const auto throwingCancel = [&] {
        if (std::this_thread::get_id() == requestThread && ++callsHere == 2)
            throw std::runtime_error ("out of memory");
        return false;
    };

    // The exception must propagate out of sendProviderRequest; a std::thread still joinable when
    // destroyed during unwinding would end the program.
    EXPECT_THROW (sendProviderRequest (connectionTo (server, 1), "x", throwingCancel, {}, false), std::runtime_error);
    // Exactly two calls on the request thread, the second being the one that threw.
    EXPECT_EQ (callsHere.load(), 2);

    // The program is intact: the next request runs normally.
    EXPECT_EQ (sendProviderRequest (connectionTo (server, 1), "x", {}, {}, false).message, "");
}
