#pragma once

#include "ai/AiConnection.h"
#include "ai/AiReply.h"

#include <atomic>
#include <functional>
#include <thread>

namespace talvor
{
namespace ai
{
/** The AI client's records shared with the request job. */
struct CodexPatchClient
{
    /** What a request's progress callback receives, at most once per whole second. */
    struct Progress
    {
        int elapsedSeconds = 0;   // whole seconds since the request started
        int secondsSinceData = 0; // whole seconds since the received byte count last changed
        bool receiving = false;   // at least one byte of the answer has arrived
    };
};

using ProgressCallback = std::function<void (CodexPatchClient::Progress)>;
using CancelTest = std::function<bool()>;

/** What the watchdog of one request watches. The request owns everything the pointers
    lead to and joins the watchdog before any of it goes; the watchdog frees the record. */
struct RequestWatch
{
    std::atomic<bool>* stop = nullptr;
    double startMs = 0.0; // high-resolution millisecond counter
    std::atomic<int>* byteCount = nullptr;
    const ProgressCallback* progress = nullptr;
    const CancelTest* cancelTest = nullptr;
    const bool* checkOnly = nullptr;
    std::atomic<bool>* timedOut = nullptr;
    juce::WebInputStream* stream = nullptr;

    int timeoutSeconds = 180; // the request's time-out: 15 for a check, 180 for a request
    int tickMs = 40;
};
} // namespace ai

/** Limits of one provider request; tests shorten them. */
struct ProviderRequestLimits
{
    int requestTimeoutSeconds = 180;
    int checkTimeoutSeconds = 15;
    int connectionTimeoutMs = 180000;
    int maxReplyBytes = AiReplyLimits::maxReplyLength;
    int watchdogTickMs = 40;
};

/** The response schema: a JSON Schema object of 937 characters on seven lines. */
const juce::String& responseSchemaText();

/** The prompt followed by the schema and the instruction to answer with one JSON object. */
juce::String appendResponseSchema (const juce::String& prompt);

/** The request body for the connection's kind: model, one user message, no streaming, and
    "max_tokens" (kind 2) or the structured-output schema (kind 1 with structured on). */
juce::var buildChatRequest (const AiConnection& connection, const juce::String& prompt);

/** Sends one request (or, with checkOnly, lists the provider's models) and turns every
    outcome into a reply or one sentence. Runs on the calling thread with a watchdog thread
    beside it that reports progress, notices a cancel and ends a stalled exchange; the
    watchdog is joined before the call returns, on every path. */
AiReply sendProviderRequest (AiConnection connection, const juce::String& prompt, ai::CancelTest cancelTest,
                             ai::ProgressCallback progress, bool checkOnly, const ProviderRequestLimits& limits = {});

/** Thread body of a request's watchdog; frees the record when it ends. */
void watchRequestProgress (ai::RequestWatch* record);

/** Sets the stop flag and joins the watchdog thread (when it runs). */
void stopWatchdog (std::atomic<bool>& stop, std::thread& thread);

} // namespace talvor
