/*
 * Tests AiConnection validation, host parsing, credential target names, kind names and the
 * built-in API presets, then key storage through an installed key store and the Connection.xml
 * settings file. Key tests put a MemoryKeyStore, an unreachable store or a refusing store in place
 * through ScopedKeyStore, so the free save, read and forget functions use it for that scope.
 * System-store tests change the process environment and restore it before returning. File tests
 * work in a uniquely named temporary folder that is removed afterwards.
 */
#include "ai/AiConnection.h"
#include "ai/KeyStore.h"
#include "UnreachableKeyStore.h"
#include "support/HostileFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace talvor;

namespace
{
// The exact sentences validate() returns. A passing connection gives an empty string, and a
// failing one gives one of these or the connection type sentence.
const char* const schemeSentence = "Use an HTTPS endpoint, or HTTP on localhost for a local model.";
const char* const endpointSentence = "Enter the full endpoint without credentials, query parameters or fragments.";
const char* const modelSentence = "Enter the model ID supplied by your provider or local server.";
const char* const keySentence = "The API key contains invalid characters.";

/** An empty folder for PATH: no program is found there. */
struct TemporaryFolderForPath
{
    // A fresh Uuid names each folder, so separate tests or runs never share one.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("marrowind-path-" + juce::Uuid().toString());
    TemporaryFolderForPath() { folder.createDirectory(); }
    ~TemporaryFolderForPath() { folder.deleteRecursively(); }
    std::string path() const { return folder.getFullPathName().toStdString(); }
};

// Defaults to the model "gpt-test" and an empty key, so each case fails only on the field it sets.
AiConnection api (int kind, const juce::String& endpoint, const juce::String& model = "gpt-test", const juce::String& key = {})
{
    AiConnection c;
    c.kind = kind;
    c.endpoint = endpoint;
    c.model = model;
    c.apiKey = key;
    return c;
}
} // namespace

TEST (AiConnection, ValidateGivesTheFirstFailingSentence)
{
    struct Case
    {
        AiConnection connection;
        juce::String expected;
    };

    const juce::String longPath = "https://example.com/" + juce::String::repeatedString ("a", 2048 - 20);
    ASSERT_EQ (longPath.length(), 2048);

    // Kinds -1 and 4 are refused outright. Kinds 0 and 3 pass with any endpoint, an empty model
    // and even a newline key, so the field checks apply only to kinds 1 and 2. A case that breaks
    // several rules expects only the first failing sentence.
    const Case cases[] = {
        { api (-1, ""), "Choose a connection type." },
        { api (4, "https://example.com/v1/chat/completions"), "Choose a connection type." },
        { api (0, "anything at all", "", "\n"), "" },
        { api (3, "", ""), "" },

        // The scheme: HTTPS anywhere, plain HTTP only on this machine, both case-sensitive.
        { api (1, "HTTP://127.0.0.1/v1/chat/completions"), schemeSentence },
        { api (1, "HTTPS://example.com/v1/chat/completions"), schemeSentence },
        { api (1, "http://example.com/v1/chat/completions"), schemeSentence },
        { api (1, "http://localhost.example.com/v1/chat/completions"), schemeSentence },
        { api (1, "ftp://127.0.0.1/v1/chat/completions"), schemeSentence },
        { api (1, ""), schemeSentence },
        { api (1, "https://"), schemeSentence },
        { api (1, "http://127.0.0.1:8080/v1/chat/completions"), "" },
        { api (1, "http://localhost:11434/v1/chat/completions"), "" },
        { api (1, "http://LocalHost/v1/chat/completions"), "" },
        { api (2, "https://example.com/v1/messages"), "" },

        // A bracketed IPv6 loopback is read whole, port or not.
        { api (1, "http://[::1]:8080/v1/chat/completions"), "" },
        { api (1, "http://[::1]/v1/chat/completions"), "" },
        { api (1, "http://[::2]:8080/v1/chat/completions"), schemeSentence },
        { api (1, "http://[::1].example.com/v1/chat/completions"), schemeSentence },

        // Credentials, queries, fragments, blanks and over-long endpoints.
        { api (1, "https://user@example.com/v1/chat/completions"), endpointSentence },
        { api (1, "http://localhost:80@example.com/v1/chat/completions"), endpointSentence },
        { api (1, "https://example.com/v1/chat/completions?x=1"), endpointSentence },
        { api (1, "https://example.com/v1/chat/completions#top"), endpointSentence },
        { api (1, "https://example.com/v1/chat completions"), endpointSentence },
        { api (1, "https://example.com/v1\\chat"), endpointSentence },
        { api (1, "https://example.com/v1/\tchat"), endpointSentence },
        { api (1, longPath), "" },
        { api (1, longPath + "a"), endpointSentence },

        // Model ids.
        { api (1, "https://example.com/v1/chat/completions", juce::String::repeatedString ("m", 200)), "" },
        { api (1, "https://example.com/v1/chat/completions", juce::String::repeatedString ("m", 201)), modelSentence },
        { api (1, "https://example.com/v1/chat/completions", "   "), modelSentence },
        { api (1, "https://example.com/v1/chat/completions", ""), modelSentence },
        { api (1, "https://example.com/v1/chat/completions", "gpt\nx"), modelSentence },

        // Keys.
        { api (1, "https://example.com/v1/chat/completions", "m", juce::String::repeatedString ("k", 8192)), "" },
        { api (1, "https://example.com/v1/chat/completions", "m", juce::String::repeatedString ("k", 8193)), keySentence },
        { api (2, "https://example.com/v1/messages", "m", "sk-1\r\nX-Evil: 1"), keySentence },
    };

    // The message shows only the first 80 endpoint characters and the model's length, since some
    // cases hold 2048-character endpoints or 201-character models.
    for (const auto& c : cases)
        EXPECT_EQ (c.connection.validate(), c.expected) << "kind " << c.connection.kind << " " << c.connection.endpoint.substring (0, 80)
                                                        << " model " << c.connection.model.length();
}

TEST (AiConnection, EndpointHostReadsBracketedHostsWhole)
{
    // The host keeps IPv6 brackets and letter case, drops any port and needs no path.
    EXPECT_EQ (endpointHost ("http://[::1]:8080/v1/x"), "[::1]");
    EXPECT_EQ (endpointHost ("http://127.0.0.1:8080/v1/x"), "127.0.0.1");
    EXPECT_EQ (endpointHost ("https://Example.com/v1/x"), "Example.com");
    EXPECT_EQ (endpointHost ("https://example.com"), "example.com");
}

TEST (AiConnection, CredentialTargetNameIsTheDigestOfKindAndEndpoint)
{
    // The same endpoint under kinds 1 and 2 must give different names, so the kind is part of what
    // is hashed.
    const auto chat = api (1, "http://127.0.0.1:8080/v1/chat/completions");
    const auto claude = api (2, "http://127.0.0.1:8080/v1/chat/completions");
    EXPECT_EQ (chat.credentialTargetName(), "8875afe92cea45a4066d49450254da2589c8e390dc6fb9583a3658fb1609d812");
    EXPECT_EQ (claude.credentialTargetName(), "1fdf86a4715b110ab47dca4a335b4729227affcddd13f1045fa5f9fcecc22c30");
    // The store target is the fixed "Marrowind/AI/" prefix followed by the same digest.
    EXPECT_EQ (credentialStoreTarget (chat), "Marrowind/AI/8875afe92cea45a4066d49450254da2589c8e390dc6fb9583a3658fb1609d812");

    // The model and the key play no part; one more character of endpoint does.
    auto other = chat;
    other.model = "another";
    other.apiKey = "secret";
    EXPECT_EQ (other.credentialTargetName(), chat.credentialTargetName());
    // Appending a single "/" changes the digest, so endpoints are hashed exactly as typed, with no
    // normalising.
    other.endpoint << "/";
    EXPECT_NE (other.credentialTargetName(), chat.credentialTargetName());
}

TEST (AiConnection, KindNames)
{
    // Kinds 0 to 3 have their own names. Any other value, negative or large, falls back to "AI
    // API".
    EXPECT_EQ (connectionKindName (0), "Codex");
    EXPECT_EQ (connectionKindName (1), "AI API");
    EXPECT_EQ (connectionKindName (2), "Claude API");
    EXPECT_EQ (connectionKindName (3), "Other AI app");
    EXPECT_EQ (connectionKindName (-1), "AI API");
    EXPECT_EQ (connectionKindName (17), "AI API");
}

TEST (AiConnection, PresetsGiveUsableEndpoints)
{
    const auto& presets = apiPresets();
    const char* const labels[] = { "OpenAI", "Claude / Anthropic", "Gemini", "Grok", "Ollama (local)", "LM Studio (local)" };
    const char* const paths[] = { "/v1/chat/completions", "/v1/messages", "/v1beta/openai/chat/completions",
                                  "/v1/chat/completions", "/v1/chat/completions", "/v1/chat/completions" };

    // Preset item ids run from 1 in list order. Index 1 is the only one of kind 2 and the only one
    // without structured output; every other preset is kind 1 with structured output.
    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& preset = presets[i];
        EXPECT_EQ (preset.itemId, static_cast<int> (i) + 1);
        EXPECT_STREQ (preset.label, labels[i]);
        EXPECT_EQ (preset.kind, i == 1 ? 2 : 1);
        EXPECT_EQ (preset.structured, i != 1);
        EXPECT_TRUE (juce::String (preset.endpoint).endsWith (paths[i])) << preset.endpoint;
        EXPECT_EQ (findApiPreset (preset.itemId), &preset);

        // The last two presets are local and use plain HTTP on localhost, which validate()
        // accepts. Every other preset uses HTTPS.
        const bool local = i >= 4;
        EXPECT_TRUE (juce::String (preset.endpoint).startsWith (local ? "http://localhost:" : "https://")) << preset.endpoint;
        EXPECT_EQ (api (preset.kind, preset.endpoint, "model").validate(), "") << preset.endpoint;
    }

    EXPECT_TRUE (juce::String (presets[4].endpoint).contains (":11434/"));
    EXPECT_TRUE (juce::String (presets[5].endpoint).contains (":1234/"));
    // Ids outside 1 to 6 find no preset.
    EXPECT_EQ (findApiPreset (0), nullptr);
    EXPECT_EQ (findApiPreset (7), nullptr);
}

//==============================================================================
TEST (AiKeyStorage, KeysAreKeptPerConnectionTarget)
{
    MemoryKeyStore store;
    // Until scope is destroyed, the save, read and forget functions use store instead of the
    // system store.
    const ScopedKeyStore scope (store);

    auto chat = api (1, "http://127.0.0.1:8080/v1/chat/completions", "m", "chat-key");
    // Same endpoint and a different kind, so the two keys land under two targets and store.size()
    // is 2.
    auto claude = api (2, "http://127.0.0.1:8080/v1/chat/completions", "m", "claude-key");

    EXPECT_EQ (saveApiKeySecurely (chat), "Key saved in secure system storage.");
    EXPECT_EQ (saveApiKeySecurely (claude), "Key saved in secure system storage.");
    EXPECT_EQ (store.size(), 2);
    EXPECT_EQ (store.readKey (credentialStoreTarget (chat)), "chat-key");

    // With the typed key cleared, readSavedApiKey has to get each key from the store by its
    // target.
    chat.apiKey = {};
    claude.apiKey = {};
    EXPECT_EQ (readSavedApiKey (chat), "chat-key");
    EXPECT_EQ (readSavedApiKey (claude), "claude-key");

    EXPECT_EQ (forgetSavedApiKey (chat), "Saved key removed.");
    EXPECT_EQ (readSavedApiKey (chat), "");
    EXPECT_EQ (readSavedApiKey (claude), "claude-key");

    // Forgetting a key that was never saved succeeds too.
    EXPECT_EQ (forgetSavedApiKey (api (1, "https://example.com/v1/chat/completions")), "Saved key removed.");
}

TEST (AiKeyStorage, SavingNeedsAValidConnectionAndAKey)
{
    MemoryKeyStore store;
    const ScopedKeyStore scope (store);
    const char* const refusal = "Enter a valid API connection and key first.";

    // In order: an empty key, plain HTTP on a remote host, an empty model, and kind 3, which has
    // no API key to save. Each is refused before the store is touched, so it stays empty.
    EXPECT_EQ (saveApiKeySecurely (api (1, "https://example.com/v1/chat/completions", "m", "")), refusal);
    EXPECT_EQ (saveApiKeySecurely (api (1, "http://example.com/v1/chat/completions", "m", "k")), refusal);
    EXPECT_EQ (saveApiKeySecurely (api (1, "https://example.com/v1/chat/completions", "", "k")), refusal);
    EXPECT_EQ (saveApiKeySecurely (api (3, "", "", "k")), refusal);
    EXPECT_EQ (store.size(), 0);
}

TEST (AiKeyStorage, ForgettingWithoutASecureStoreSaysWhatHappened)
{
    marrowind::test::UnreachableKeyStore store;
    const ScopedKeyStore scope (store);

    const auto connection = api (1, "https://example.com/v1/chat/completions", "m", "typed");
    // The failed save still keeps the typed key for this session. The read below returns it even
    // though the store could not keep it.
    EXPECT_EQ (saveApiKeySecurely (connection), "Could not save the key in secure storage.");
    ASSERT_EQ (readSavedApiKey (connection), "typed") << "kept for this session";

    EXPECT_EQ (forgetSavedApiKey (connection),
               "Key forgotten for this session. Secure storage could not be reached.");
    // The connection still carries "typed", yet the read is empty, so the forget dropped the
    // session copy.
    EXPECT_EQ (readSavedApiKey (connection), "") << "the session copy is gone";
}

TEST (AiKeyStorage, NoSessionBusOfAnyKindReachesTheStore)
{
    // Each way a desktop session can lack its bus: none at its address, none named and no
    // display to start one for, none named and no "dbus-launch" to start it with.
    struct Environment
    {
        const char* what;
        const char* busAddress; // null: unset
        const char* display;    // null: unset
        bool emptyPath;
    };
    const Environment environments[] = {
        { "a bus address where nothing listens", "unix:path=/nonexistent/marrowind-test-bus", nullptr, false },
        { "no bus and no display", nullptr, nullptr, false },
        { "no bus and nothing to start one", nullptr, ":12345", true },
    };

    // Captures a variable's value as an owned string, or nullopt when it is unset, so it can be
    // put back later.
    const auto keep = [] (const char* name) { const char* v = std::getenv (name); return v != nullptr ? std::optional<std::string> (v) : std::nullopt; };
    // Sets the variable when a value is given and unsets it otherwise, which restores both set and
    // unset states exactly.
    const auto restore = [] (const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
    };
    // The original values are taken before the loop and restored after it, so later tests see the
    // real environment.
    const auto bus = keep ("DBUS_SESSION_BUS_ADDRESS"), display = keep ("DISPLAY"), path = keep ("PATH");
    TemporaryFolderForPath emptyFolder;

    for (const auto& e : environments)
    {
        // Each case sets all three variables afresh, so one case leaves nothing behind for the
        // next.
        restore ("DBUS_SESSION_BUS_ADDRESS", e.busAddress != nullptr ? std::optional<std::string> (e.busAddress) : std::nullopt);
        restore ("DISPLAY", e.display != nullptr ? std::optional<std::string> (e.display) : std::nullopt);
        // PATH points at the empty folder only in the third case. The others keep the original
        // PATH so a bus could otherwise be found.
        restore ("PATH", e.emptyPath ? std::optional<std::string> (emptyFolder.path()) : path);

        const auto store = createSystemKeyStore();
        // A Uuid-based target never collides with a key stored by another run.
        const juce::String target = "Marrowind/AI/test-" + juce::Uuid().toDashedString();
        EXPECT_FALSE (store->storeKey (target, "kept-in-memory")) << e.what;
        EXPECT_EQ (store->removeKey (target), KeyRemoval::unreachable) << e.what;
        // The read follows the removal, so the session copy is already gone and the read must be
        // empty.
        EXPECT_EQ (store->readKey (target), "") << e.what;
    }

    restore ("DBUS_SESSION_BUS_ADDRESS", bus);
    restore ("DISPLAY", display);
    restore ("PATH", path);
}

TEST (AiKeyStorage, WithoutASecretServiceTheKeyLastsForThisRunOnly)
{
    // A session bus that does not exist: no Secret Service can answer.
    const char* const previous = std::getenv ("DBUS_SESSION_BUS_ADDRESS");
    // The value is copied before setenv runs, since the pointer getenv returned need not stay
    // valid once the variable changes.
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/marrowind-test-bus", 1);

    const auto store = createSystemKeyStore();
    const juce::String target = "Marrowind/AI/test-" + juce::Uuid().toDashedString();

    EXPECT_FALSE (store->storeKey (target, "kept-in-memory"));
    // A failed store still keeps the key in memory for this run.
    EXPECT_EQ (store->readKey (target), "kept-in-memory");
    EXPECT_EQ (store->removeKey (target), KeyRemoval::unreachable);
    EXPECT_EQ (store->readKey (target), "");
    // A second removal still reports unreachable, not removed, because the service itself cannot
    // be reached.
    EXPECT_EQ (store->removeKey (target), KeyRemoval::unreachable);

    if (previous != nullptr)
        ::setenv ("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    else
        ::unsetenv ("DBUS_SESSION_BUS_ADDRESS");
}

TEST (AiKeyStorage, TheSecretServiceKeepsKeysForLaterRuns)
{
    // Needs a session bus with an unlocked Secret Service, e.g. under dbus-run-session with
    // gnome-keyring-daemon; run with MARROWIND_LIVE_SECRET_SERVICE=1.
    if (std::getenv ("MARROWIND_LIVE_SECRET_SERVICE") == nullptr)
        GTEST_SKIP() << "no live Secret Service requested";

    // The target is unique per run, so a live keyring keeps no clash from an earlier run.
    const juce::String target = "Marrowind/AI/live-test-" + juce::Uuid().toString();
    {
        const auto store = createSystemKeyStore();
        ASSERT_TRUE (store->storeKey (target, "kept-by-the-service"));
    }
    {
        // A store made afresh, as in a later run, finds it.
        const auto store = createSystemKeyStore();
        EXPECT_EQ (store->readKey (target), "kept-by-the-service");
        EXPECT_TRUE (store->storeKey (target, "replaced"));
        EXPECT_EQ (store->readKey (target), "replaced");
        EXPECT_EQ (store->removeKey (target), KeyRemoval::removed);
        EXPECT_EQ (store->readKey (target), "");
        // Removing a key that is already gone still reports removed.
        EXPECT_EQ (store->removeKey (target), KeyRemoval::removed);
    }
}

TEST (AiKeyStorage, AFailedSaveIsReportedAndTheKeyStaysUsable)
{
    // Keeps the key in memory while reporting that storing failed, and refuses every removal.
    struct RefusingStore : KeyStore
    {
        MemoryKeyStore memory;
        bool storeKey (const juce::String& t, const juce::String& k) override { memory.storeKey (t, k); return false; }
        juce::String readKey (const juce::String& t) override { return memory.readKey (t); }
        KeyRemoval removeKey (const juce::String&) override { return KeyRemoval::failed; }
    } store;
    const ScopedKeyStore scope (store);

    const auto connection = api (1, "https://example.com/v1/chat/completions", "m", "typed");
    EXPECT_EQ (saveApiKeySecurely (connection), "Could not save the key in secure storage.");
    EXPECT_EQ (readSavedApiKey (connection), "typed");
    // A failed removal gets its own sentence, unlike the unreachable case.
    EXPECT_EQ (forgetSavedApiKey (connection), "Could not remove the saved key.");
}

//==============================================================================
namespace
{
struct TemporaryFolder
{
    // The folder is not created on construction. Each test or writeConnectionSettings creates it
    // as needed.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("marrowind-ai-" + juce::Uuid().toString());
    ~TemporaryFolder() { folder.deleteRecursively(); }
};
} // namespace

TEST (AiConnectionFile, SettingsRoundTripWithoutTheKey)
{
    TemporaryFolder temp;
    // Neither nested folder exists yet; writeConnectionSettings has to create both.
    const auto promptFolder = temp.folder.getChildFile ("Patch Archive").getChildFile ("AI Prompts");

    auto connection = api (2, "https://example.com/v1/messages", "claude-test", "sk-never-written");
    connection.structured = false;
    ASSERT_TRUE (writeConnectionSettings (promptFolder, connection)); // the folders are created

    const auto file = connectionSettingsFile (promptFolder);
    EXPECT_EQ (file.getFileName(), "Connection.xml");
    const auto text = file.loadFileAsString();
    // The key given to the connection must not appear anywhere in the file text.
    EXPECT_FALSE (text.contains ("sk-never-written"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "AIConnection");
    EXPECT_EQ (xml->getStringAttribute ("kind"), "2");
    EXPECT_EQ (xml->getStringAttribute ("endpoint"), "https://example.com/v1/messages");
    EXPECT_EQ (xml->getStringAttribute ("model"), "claude-test");
    EXPECT_EQ (xml->getStringAttribute ("structured"), "0");
    // Exactly four attributes (kind, endpoint, model and structured), so no key attribute of any
    // name is written.
    EXPECT_EQ (xml->getNumAttributes(), 4);

    const auto read = readConnectionSettings (promptFolder);
    EXPECT_EQ (read.kind, 2);
    EXPECT_EQ (read.endpoint, connection.endpoint);
    EXPECT_EQ (read.model, connection.model);
    EXPECT_EQ (read.apiKey, "");
    EXPECT_FALSE (read.structured);
}

TEST (AiConnectionFile, MissingOrCodexSettingsOpenAsCopyAndPaste)
{
    TemporaryFolder temp;
    // A missing file reads as kind 3 with an empty endpoint and structured output on.
    const auto missing = readConnectionSettings (temp.folder);
    EXPECT_EQ (missing.kind, 3);
    EXPECT_EQ (missing.endpoint, "");
    EXPECT_TRUE (missing.structured);

    struct Case
    {
        const char* xml;
        int kind;
        bool structured;
    };

    // Kind 0 and a missing kind both open as kind 3. Kind 1 keeps structured="0". An integer far
    // too large reads back as 99. Text that is not XML, or XML with a DOCTYPE entity, falls back
    // to the defaults.
    const Case cases[] = {
        { R"(<AIConnection kind="0" endpoint="x" model="y"/>)", 3, true },
        { R"(<AIConnection endpoint="x"/>)", 3, true },
        { R"(<AIConnection kind="1" structured="0"/>)", 1, false },
        { R"(<AIConnection kind="99999999999999999999999" structured="1"/>)", 99, true },
        { "kind=2, not XML at all", 3, true },
        { R"(<!DOCTYPE x [<!ENTITY a "b">]><AIConnection kind="2"/>)", 3, true },
    };

    // Needed because TemporaryFolder does not create its folder, and replaceWithText writes into
    // it.
    temp.folder.createDirectory();
    for (const auto& c : cases)
    {
        ASSERT_TRUE (connectionSettingsFile (temp.folder).replaceWithText (c.xml));
        const auto read = readConnectionSettings (temp.folder);
        EXPECT_EQ (read.kind, c.kind) << c.xml;
        EXPECT_EQ (read.structured, c.structured) << c.xml;
        EXPECT_EQ (read.apiKey, "");
    }
}

TEST (AiConnectionFile, AFailedWriteIsReported)
{
    TemporaryFolder temp;
    // The parent's child of that name is the temporary folder itself, so this puts a plain file
    // where the folder would be, and writing into a subfolder of it must fail.
    ASSERT_TRUE (temp.folder.getParentDirectory().getChildFile (temp.folder.getFileName()).replaceWithText ("a file, not a folder"));
    EXPECT_FALSE (writeConnectionSettings (temp.folder.getChildFile ("AI Prompts"), api (1, "https://e.com/v1/chat/completions")));
}

TEST (AiConnectionFile, HostileSettingsFilesOpenTheDefaultsInTime)
{
    TemporaryFolder temp;
    const auto file = connectionSettingsFile (temp.folder);

    // Each hostile case is written at 256 KiB. Each read runs under a watchdog named for the case,
    // and the file is removed before the next case.
    for (const auto& c : marrowind::test::hostileCases())
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (marrowind::test::makeHostile (c.kind, file, 256 * 1024));
        const marrowind::test::Watchdog watchdog (juce::String ("reading a Connection.xml that is a ") + c.what);
        const auto read = readConnectionSettings (temp.folder);
        EXPECT_EQ (read.kind, 3);
        EXPECT_EQ (read.endpoint, "");
        marrowind::test::removeHostile (file);
    }
}

TEST (AiConnectionFile, ASettingsFileSwappedForAFifoWhileReadIsReadOrLeftAlone)
{
    TemporaryFolder temp;
    const auto file = connectionSettingsFile (temp.folder);
    // While reads run, the swapper replaces the settings file with a FIFO and back. Each read must
    // either parse the given XML (kind 2) or fall back to the default kind 3, and must never
    // block.
    const marrowind::test::FifoSwapper swapper (file, R"(<AIConnection kind="2" endpoint="https://example.com/v1/messages"/>)");

    const marrowind::test::Watchdog watchdog ("reading a Connection.xml swapped for a FIFO");
    // 500 reads give the swap many chances to land during a read.
    for (int i = 0; i < 500; ++i)
    {
        const auto read = readConnectionSettings (temp.folder);
        EXPECT_TRUE (read.kind == 2 || read.kind == 3) << read.kind;
    }
}
