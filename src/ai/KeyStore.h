#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <mutex>

namespace talvor
{

/** Where AI API keys are kept between runs, one entry per target name
    ("Marrowind/AI/" and a connection's target). Keys never go to a file, the state tree,
    the clipboard or a log. Every call may come from the message thread or a job thread. */
/** What removing a key came to. */
enum class KeyRemoval
{
    removed,     // the store holds no key for the target now (also when it held none)
    unreachable, // no secure store answered: the key kept for this run is gone, and a key
                 // saved in the store earlier may still be there
    failed       // the store answered and refused
};

class KeyStore
{
public:
    virtual ~KeyStore() = default;

    /** Stores (or replaces) the key of the target; true when the store holds it now. */
    virtual bool storeKey (const juce::String& target, const juce::String& key) = 0;

    /** The key of the target, or an empty string when there is none. */
    virtual juce::String readKey (const juce::String& target) = 0;

    /** Removes the key of the target; removing a missing entry succeeds. */
    virtual KeyRemoval removeKey (const juce::String& target) = 0;
};

/** A store that keeps keys in this process only. Tests use it in place of the system
    store; the system store uses one for keys it could not save. */
class MemoryKeyStore : public KeyStore
{
public:
    bool storeKey (const juce::String& target, const juce::String& key) override;
    juce::String readKey (const juce::String& target) override;
    KeyRemoval removeKey (const juce::String& target) override;

    int size() const;

private:
    mutable std::mutex lock;
    std::map<juce::String, juce::String> keys;
};

/** The platform's secure store: the Secret Service (through libsecret where the build
    found it). A key the service cannot take is kept in memory for this run only, and the
    store reports the failure. */
std::unique_ptr<KeyStore> createSystemKeyStore();

/** The store every key operation uses: the system store, unless a ScopedKeyStore is in place. */
KeyStore& activeKeyStore();

/** Puts another store in place of the system store for its lifetime (tests). */
class ScopedKeyStore
{
public:
    explicit ScopedKeyStore (KeyStore& replacement);
    ~ScopedKeyStore();

    ScopedKeyStore (const ScopedKeyStore&) = delete;
    ScopedKeyStore& operator= (const ScopedKeyStore&) = delete;

private:
    KeyStore* previous;
};

} // namespace talvor
