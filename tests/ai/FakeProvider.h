#pragma once

// A small HTTP/1.1 server on 127.0.0.1 that stands in for an AI provider: it records each
// request and answers with what the test's handler returns.

#include <juce_core/juce_core.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace marrowind::test
{

class FakeProvider
{
public:
    struct Request
    {
        juce::String method;
        juce::String path;
        juce::StringPairArray headers; // names in lower case
        juce::String body;

        bool hasHeader (const juce::String& lowerCaseName) const { return headers.containsKey (lowerCaseName); }
        juce::String header (const juce::String& lowerCaseName) const { return headers[lowerCaseName]; }
    };

    struct Response
    {
        int status = 200;
        juce::String body;
        juce::StringArray extraHeaders; // "Name: value"
        juce::int64 fillerBytes = 0;    // that many blanks are sent after the body
        bool stall = false;             // read the request, then never answer
        size_t pauseAfterBytes = 0;     // with pauseMs: send this much of the body, wait, send the rest
        int pauseMs = 0;
    };

    using Handler = std::function<Response (const Request&)>;

    explicit FakeProvider (Handler handlerToUse) : handler (std::move (handlerToUse))
    {
        // A client that hangs up mid-answer must not end the test program.
        std::signal (SIGPIPE, SIG_IGN);
        if (listener.createListener (0, "127.0.0.1"))
            acceptor = std::thread ([this] { acceptLoop(); });
    }

    ~FakeProvider()
    {
        stopping = true;
        if (acceptor.joinable())
            acceptor.join();
        listener.close();

        std::vector<std::thread> toJoin;
        {
            const std::lock_guard<std::mutex> guard (lock);
            toJoin.swap (connections);
        }
        for (auto& t : toJoin)
            t.join();
    }

    bool isListening() const { return listener.isConnected(); }
    int port() const { return listener.getBoundPort(); }
    juce::String url (const juce::String& path) const { return "http://127.0.0.1:" + juce::String (port()) + path; }

    std::vector<Request> requests() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return received;
    }

    /** A port on which nothing listens (taken and released at once). */
    static int unusedPort()
    {
        juce::StreamingSocket probe;
        probe.createListener (0, "127.0.0.1");
        const int port = probe.getBoundPort();
        probe.close();
        return port;
    }

private:
    void acceptLoop()
    {
        while (! stopping)
        {
            if (listener.waitUntilReady (true, 20) != 1)
                continue;

            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            if (client == nullptr)
                continue;

            const std::lock_guard<std::mutex> guard (lock);
            connections.emplace_back ([this, c = std::shared_ptr<juce::StreamingSocket> (client.release())] { serve (*c); });
        }
    }

    /** Reads up to `count` bytes, waiting at most a few seconds in all. */
    static bool readExactly (juce::StreamingSocket& socket, char* data, int count, const std::atomic<bool>& stop)
    {
        int got = 0;
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (got < count && ! stop && juce::Time::getMillisecondCounter() < deadline)
        {
            if (socket.waitUntilReady (true, 20) != 1)
                continue;
            const int n = socket.read (data + got, count - got, false);
            if (n <= 0)
                return false;
            got += n;
        }
        return got == count;
    }

    /** Writes everything, waiting while the client's window is full; false once the
        server stops, the client is gone or it has not read for half a minute. (A client
        under a sanitizer on a busy machine can stall for several seconds and still be
        reading.) */
    bool writeAll (juce::StreamingSocket& socket, const void* data, size_t size) const
    {
        size_t sent = 0;
        int idleWaits = 0;
        while (sent < size && ! stopping)
        {
            const int n = socket.write (static_cast<const char*> (data) + sent, static_cast<int> (juce::jmin<size_t> (size - sent, 65536)));
            if (n > 0)
            {
                sent += static_cast<size_t> (n);
                idleWaits = 0;
                continue;
            }
            if (socket.waitUntilReady (false, 20) < 0 || ++idleWaits > 1500)
                return false;
        }
        return sent == size;
    }

    void serve (juce::StreamingSocket& socket)
    {
        // The head, up to the blank line.
        std::string head;
        char c = 0;
        while (head.size() < 65536 && head.find ("\r\n\r\n") == std::string::npos)
        {
            if (! readExactly (socket, &c, 1, stopping))
                return;
            head.push_back (c);
        }

        Request request;
        auto lines = juce::StringArray::fromLines (juce::String (head));
        const auto requestLine = juce::StringArray::fromTokens (lines[0], " ", "");
        request.method = requestLine[0];
        request.path = requestLine[1];
        for (int i = 1; i < lines.size(); ++i)
            if (lines[i].containsChar (':'))
                request.headers.set (lines[i].upToFirstOccurrenceOf (":", false, false).trim().toLowerCase(),
                                     lines[i].fromFirstOccurrenceOf (":", false, false).trim());

        if (request.header ("expect").equalsIgnoreCase ("100-continue"))
            writeAll (socket, "HTTP/1.1 100 Continue\r\n\r\n", 25);

        const int length = request.header ("content-length").getIntValue();
        if (length > 0)
        {
            juce::HeapBlock<char> body (static_cast<size_t> (length) + 1, true);
            if (! readExactly (socket, body.get(), length, stopping))
                return;
            request.body = juce::String::fromUTF8 (body.get(), length);
        }

        {
            const std::lock_guard<std::mutex> guard (lock);
            received.push_back (request);
        }

        const auto response = handler (request);
        if (response.stall)
        {
            // Hold the connection open, sending nothing, until the client leaves.
            while (! stopping)
            {
                if (socket.waitUntilReady (true, 20) == 1)
                {
                    char scratch[64];
                    if (socket.read (scratch, sizeof (scratch), false) <= 0)
                        break;
                }
            }
            return;
        }

        const auto body = response.body.toStdString();
        juce::String header;
        header << "HTTP/1.1 " << response.status << " Fake\r\n"
               << "Content-Type: application/json\r\n"
               << "Content-Length: " << juce::String (static_cast<juce::int64> (body.size()) + response.fillerBytes) << "\r\n"
               << "Connection: close\r\n";
        for (const auto& extra : response.extraHeaders)
            header << extra << "\r\n";
        header << "\r\n";

        if (! writeAll (socket, header.toRawUTF8(), header.getNumBytesAsUTF8()))
            return;

        const size_t firstPart = response.pauseMs > 0 ? juce::jmin (response.pauseAfterBytes, body.size()) : body.size();
        if (! writeAll (socket, body.data(), firstPart))
            return;
        if (firstPart < body.size())
        {
            juce::Thread::sleep (response.pauseMs);
            if (! writeAll (socket, body.data() + firstPart, body.size() - firstPart))
                return;
        }

        const std::vector<char> filler (65536, ' ');
        for (juce::int64 left = response.fillerBytes; left > 0 && ! stopping;)
        {
            const auto n = static_cast<size_t> (juce::jmin<juce::int64> (left, static_cast<juce::int64> (filler.size())));
            if (! writeAll (socket, filler.data(), n))
                return; // the client stopped reading
            left -= static_cast<juce::int64> (n);
        }
    }

    Handler handler;
    juce::StreamingSocket listener;
    std::atomic<bool> stopping { false };
    std::thread acceptor;
    mutable std::mutex lock;
    std::vector<std::thread> connections;
    std::vector<Request> received;
};

} // namespace marrowind::test
