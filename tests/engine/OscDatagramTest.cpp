// OSC datagrams as they arrive from the network: checked by a pass over their bytes
// before anything is built from them, counted against the rate limit one by one, and
// read by a thread the connections stop before they free its socket.

#include "engine/Connections.h"
#include "engine/OscDatagram.h"
#include "support/LoopbackTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using talvor::ConnectionState;
using talvor::Connections;
namespace oscDatagram = talvor::oscDatagram;

namespace
{
/** OSC bytes written by hand: big-endian words, strings padded with NULs to four bytes. */
struct Bytes
{
    // Bytes in the order they were appended, passed unchanged as the datagram.
    std::vector<uint8_t> data;

    Bytes& word (uint32_t v)
    {
        // Big-endian, most significant byte first: 0x01020304 becomes 01 02 03 04.
        for (int shift = 24; shift >= 0; shift -= 8)
            data.push_back (static_cast<uint8_t> (v >> shift));
        return *this;
    }

    Bytes& floatWord (float f)
    {
        uint32_t bits = 0;
        // `memcpy` copies the float's IEEE bit pattern so it can be written as an ordinary word.
        std::memcpy (&bits, &f, 4);
        return word (bits);
    }

    Bytes& text (const std::string& s)
    {
        for (const char c : s)
            data.push_back (static_cast<uint8_t> (c));
        // The do-while always appends at least one NUL. "/a" becomes 4 bytes, and "/mwd", already
        // 4 bytes long, becomes 8.
        do
            data.push_back (0);
        while (data.size() % 4 != 0);
        return *this;
    }

    // Appends with no terminator or padding, which is how the broken shapes are built.
    Bytes& raw (const std::string& s)
    {
        for (const char c : s)
            data.push_back (static_cast<uint8_t> (c));
        return *this;
    }

    Bytes& element (const Bytes& inner)
    {
        // A bundle element is its byte count as a word, followed by its bytes.
        word (static_cast<uint32_t> (inner.data.size()));
        data.insert (data.end(), inner.data.begin(), inner.data.end());
        return *this;
    }

    size_t size() const { return data.size(); }
};

Bytes floatMessage (const std::string& address, float value) { return Bytes().text (address).text (",f").floatWord (value); }

Bytes bundleOf (const std::vector<Bytes>& elements)
{
    Bytes b;
    // "#bundle" pads to 8 bytes, followed by a two-word time tag of 0 and 1, which in OSC means
    // "immediately".
    b.text ("#bundle").word (0).word (1);
    for (const auto& e : elements)
        b.element (e);
    return b;
}

/** Bundles nested levels deep, the innermost holding the given elements. */
Bytes nested (int levels, const std::vector<Bytes>& innermost)
{
    auto inner = bundleOf (innermost);
    // One level is a single bundle, and each further level wraps the previous one, so `nested (5,
    // …)` is five bundles deep.
    for (int level = 1; level < levels; ++level)
        inner = bundleOf ({ inner });
    return inner;
}

bool wellFormed (const Bytes& b) { return oscDatagram::isWellFormed (b.data.data(), b.size()); }

struct Rig
{
    ConnectionState state;
    Connections connections { state };

    // `now` is the clock the rate limit counts by; the tests step it by 1000 per second.
    void datagram (const Bytes& b, uint32_t now) { connections.handleOscDatagram (b.data.data(), b.size(), now); }
};

using marrowind::test::freePort;
using marrowind::test::waitFor;
} // namespace

//==============================================================================
TEST (OscDatagramShape, TakesWhatOscSendersWriteAndRefusesBrokenSizesAndTypes)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        bool expected;
    };

    // The blob holds 5 bytes, padded with 3 NULs to 8.
    auto blobMessage = Bytes().text ("/mwd/cv/1").text (",b").word (5).raw ("abcde").raw (std::string (3, '\0'));
    // Arguments in order: int 7, float 1.5, the string "hello" padded to 8 bytes, an empty blob
    // (size 0), and the colour 0xff00ff00.
    auto everyType = Bytes().text ("/x").text (",ifsbr").word (7).floatWord (1.5f).text ("hello").word (0).word (0xff00ff00u);

    // The refusals include a 2-byte datagram, "/abc" filling 4 bytes with no NUL, a blob size of
    // 0xffffffff, and element sizes of 64 and of 0.
    const Case cases[] = {
        { "a float message", floatMessage ("/mwd/cv/1", 2.0f), true },
        { "a message without a type tag string", Bytes().text ("/mwd/cv/1"), true },
        { "every supported type", everyType, true },
        { "a blob", blobMessage, true },
        { "a bundle of two messages", bundleOf ({ floatMessage ("/a", 1.0f), floatMessage ("/b", 2.0f) }), true },
        { "an empty bundle", bundleOf ({}), true },
        { "a bundle nested four deep", nested (5, { floatMessage ("/a", 1.0f) }), true },
        { "too short", Bytes().raw ("/a"), false },
        { "not a multiple of four bytes", Bytes().text ("/mwd/cv/1").text (",f").floatWord (1.0f).raw ("x"), false },
        { "an address without its NUL", Bytes().raw ("/abc"), false },
        { "an address with a blank", floatMessage ("/mwd cv", 1.0f), false },
        { "an argument missing", Bytes().text ("/mwd/cv/1").text (",ff").floatWord (1.0f), false },
        { "an unsupported type", Bytes().text ("/mwd/cv/1").text (",d").word (0).word (0), false },
        { "a blob longer than the datagram", Bytes().text ("/x").text (",b").word (0xffffffffu), false },
        { "a type tag string without its comma", Bytes().text ("/x").text ("f").floatWord (1.0f), false },
        { "neither message nor bundle", Bytes().text ("hello"), false },
        { "a bundle header cut short", Bytes().text ("#bundle").word (0), false },
        { "an element longer than its bundle", Bytes().text ("#bundle").word (0).word (0).word (64).text ("/a"), false },
        { "an element of size zero", Bytes().text ("#bundle").word (0).word (0).word (0), false },
        { "an element that is neither", bundleOf ({ Bytes().text ("?") }), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (wellFormed (c.bytes), c.expected) << c.what;
}

TEST (OscDatagramShape, DeepAndLongBundlesAreReadOnlyAsFarAsTheRackWalks)
{
    // Thousands of levels in one datagram: the levels past the fourth are skipped by their
    // size, even where what they hold is broken.
    const auto broken = Bytes().text ("/x").text (",d").word (0).word (0);
    // 3200 levels pass although the innermost message is broken, because it lies past the levels
    // that are read. At 4 levels the broken message is read and refused.
    EXPECT_TRUE (wellFormed (nested (3200, { broken })));
    EXPECT_FALSE (wellFormed (nested (4, { broken })));

    // Past 256 elements nothing more is read.
    std::vector<Bytes> many (256, floatMessage ("/mwd/gate/1", 1.0f));
    many.push_back (broken);
    EXPECT_TRUE (wellFormed (bundleOf (many)));
    many.erase (many.begin());
    EXPECT_FALSE (wellFormed (bundleOf (many)));
}

TEST (OscDatagramDecode, BuildsTheMessagesAndBundlesTheBytesDescribe)
{
    std::unique_ptr<juce::OSCMessage> message;
    std::unique_ptr<juce::OSCBundle> bundle;

    // -7 is cast to its two's-complement word. The blob is "ab" padded with 2 NULs.
    const auto every = Bytes().text ("/x").text (",ifsbr").word (static_cast<uint32_t> (-7)).floatWord (1.5f).text ("hello").word (2).raw ("ab").raw (std::string (2, '\0')).word (0x11223344u);
    // A message fills `message` and leaves `bundle` null; a bundle does the opposite.
    ASSERT_TRUE (oscDatagram::decode (every.data.data(), every.size(), message, bundle));
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (bundle, nullptr);
    EXPECT_EQ (message->getAddressPattern().toString(), "/x");
    ASSERT_EQ (message->size(), 5);
    EXPECT_EQ ((*message)[0].getInt32(), -7);
    EXPECT_EQ ((*message)[1].getFloat32(), 1.5f);
    EXPECT_EQ ((*message)[2].getString(), "hello");
    EXPECT_EQ ((*message)[3].getBlob().getSize(), 2u);
    EXPECT_EQ ((*message)[4].getColour().toInt32(), 0x11223344u);

    const auto tree = bundleOf ({ floatMessage ("/a", 1.0f), nested (6, { floatMessage ("/deep", 1.0f) }), floatMessage ("/b", 2.0f) });
    ASSERT_TRUE (oscDatagram::decode (tree.data.data(), tree.size(), message, bundle));
    EXPECT_EQ (message, nullptr);
    ASSERT_NE (bundle, nullptr);
    ASSERT_EQ (bundle->size(), 3);
    EXPECT_EQ ((*bundle)[0].getMessage().getAddressPattern().toString(), "/a");
    EXPECT_EQ ((*bundle)[2].getMessage()[0].getFloat32(), 2.0f);

    // Levels one to four are kept; the fifth, which the rack never walks, stays empty.
    const auto* level = &(*bundle)[1].getBundle();
    for (int depth = 1; depth < 5; ++depth)
    {
        ASSERT_EQ (level->size(), 1) << depth;
        ASSERT_TRUE ((*level)[0].isBundle()) << depth;
        level = &(*level)[0].getBundle();
    }
    EXPECT_EQ (level->size(), 0);

    const auto bad = Bytes().text ("/x").text (",f");
    // A type tag with no matching float fails and clears both outputs, even though the previous
    // call had filled `bundle`.
    EXPECT_FALSE (oscDatagram::decode (bad.data.data(), bad.size(), message, bundle));
    EXPECT_EQ (message, nullptr);
    EXPECT_EQ (bundle, nullptr);
}

//==============================================================================
TEST (OscDatagrams, EveryDatagramCountsAgainstTheRateLimit)
{
    Rig rig;
    // A bundle holding only an empty bundle: one datagram with no messages in it.
    const auto empty = bundleOf ({ bundleOf ({}) });
    const auto cv = floatMessage ("/mwd/cv/1", 3.0f);

    // Bundles that carry nothing still use up the second's allowance.
    for (int i = 0; i < Connections::oscMessagesPerSecond; ++i)
        rig.datagram (empty, 1000);
    // Refused at 1500, because the whole allowance was used at 1000 in the same second.
    rig.datagram (cv, 1500);
    EXPECT_EQ (rig.state.oscInputs[0].load(), 0.0f);

    // So do broken ones; a new second takes messages again.
    rig.datagram (cv, 2000);
    EXPECT_EQ (rig.state.oscInputs[0].load(), 3.0f);
    for (int i = 0; i < Connections::oscMessagesPerSecond; ++i)
        rig.datagram (Bytes().raw ("junk"), 3000);
    // Refused at 3999, because the junk at 3000 used up the allowance for that second.
    rig.datagram (floatMessage ("/mwd/cv/1", 4.0f), 3999);
    EXPECT_EQ (rig.state.oscInputs[0].load(), 3.0f);

    // A datagram of messages pays per message, as before.
    rig.datagram (bundleOf (std::vector<Bytes> (10, floatMessage ("/mwd/gate/2", 1.0f))), 5000);
    for (int i = 0; i < Connections::oscMessagesPerSecond - 11; ++i)
        rig.datagram (empty, 5000);
    rig.datagram (floatMessage ("/mwd/gate/2", 1.0f), 5000);
    rig.datagram (floatMessage ("/mwd/gate/2", 1.0f), 5000);
    EXPECT_EQ (rig.state.oscGateCounts[1].load(), 11);
}

TEST (OscDatagrams, BundlesApplyTheFirst256ElementsAndSkipTheFifthLevel)
{
    Rig rig;
    // Of 300 gates in one bundle, only the first 256 are applied.
    rig.datagram (bundleOf (std::vector<Bytes> (300, floatMessage ("/mwd/gate/1", 1.0f))), 1000);
    EXPECT_EQ (rig.state.oscGateCounts[0].load(), 256);

    // The gate four levels down is applied, and the one five levels down is not.
    rig.datagram (bundleOf ({ nested (4, { floatMessage ("/mwd/gate/2", 1.0f) }), nested (5, { floatMessage ("/mwd/gate/3", 1.0f) }),
                              floatMessage ("/mwd/cv/4", -2.0f) }),
                  1000);
    EXPECT_EQ (rig.state.oscGateCounts[1].load(), 1);
    EXPECT_EQ (rig.state.oscGateCounts[2].load(), 0);
    EXPECT_EQ (rig.state.oscInputs[3].load(), -2.0f);

    // Thousands of levels beside a message: the message is applied, the levels never read.
    rig.datagram (bundleOf ({ floatMessage ("/mwd/cv/2", 1.25f), nested (3200, { floatMessage ("/mwd/cv/3", 9.0f) }) }), 1000);
    EXPECT_EQ (rig.state.oscInputs[1].load(), 1.25f);
    EXPECT_EQ (rig.state.oscInputs[2].load(), 0.0f);
}

TEST (OscDatagrams, ClosingWhileDeepDatagramsPourInFreesTheSocketAfterItsReader)
{
    ConnectionState state;
    Connections connections (state);
    const int receivePort = freePort();

    // Built before anything waits for it: under a sanitizer on a loaded machine, building
    // three thousand levels takes longer than the wait below allows.
    const auto deep = bundleOf ({ floatMessage ("/mwd/cv/1", 1.0f), nested (3000, { floatMessage ("/mwd/cv/2", 1.0f) }) });

    std::atomic<bool> stop { false };
    // Sends the deep datagram without pause until `stop` is set, so datagrams keep arriving
    // through every open and close.
    std::thread sender ([&] {
        juce::DatagramSocket socket (false);
        while (! stop.load())
            socket.write ("127.0.0.1", receivePort, deep.data.data(), static_cast<int> (deep.size()));
    });
    // A failed assertion returns early: the sender is stopped and joined on every way out.
    const juce::ScopeGuard stopSender { [&] { stop.store (true); sender.join(); } };

    for (int round = 0; round < 5; ++round)
    {
        // `openConnections` returns an empty string on success. Each round opens a fresh sending
        // port.
        ASSERT_EQ (connections.openConnections ("", "", true, receivePort, "127.0.0.1", freePort()), "");
        // Waits until a deep datagram has been read and its first message applied.
        ASSERT_TRUE (waitFor ([&] { return state.oscInputs[0].load() == 1.0f; }));
        // Closes while datagrams are still pouring in. Receiving must then stop and the input read
        // back as 0. Five rounds repeat this under load.
        connections.closeAll();
        EXPECT_FALSE (connections.isOscReceiving());
        EXPECT_EQ (state.oscInputs[0].load(), 0.0f);
    }
}
