#include "ai/KeyStore.h"

#include <atomic>

#if MARROWIND_HAVE_LIBSECRET
 #include <libsecret/secret.h>
#endif

namespace talvor
{

//==============================================================================
bool MemoryKeyStore::storeKey (const juce::String& target, const juce::String& key)
{
    const std::lock_guard<std::mutex> guard (lock);
    keys[target] = key;
    return true;
}

juce::String MemoryKeyStore::readKey (const juce::String& target)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto it = keys.find (target);
    return it != keys.end() ? it->second : juce::String();
}

KeyRemoval MemoryKeyStore::removeKey (const juce::String& target)
{
    const std::lock_guard<std::mutex> guard (lock);
    keys.erase (target);
    return KeyRemoval::removed;
}

int MemoryKeyStore::size() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return static_cast<int> (keys.size());
}

//==============================================================================
namespace
{
#if MARROWIND_HAVE_LIBSECRET
/** Entries carry one attribute, the target name, which is also their label. */
const SecretSchema& keySchema()
{
    static const SecretSchema schema = {
        "com.qova.Marrowind.AIKey",
        SECRET_SCHEMA_NONE,
        {
            { "target", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, static_cast<SecretSchemaAttributeType> (0) },
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr
    };
    return schema;
}

/** True when the error says that no Secret Service could be reached at all (no session
    bus, or nothing owns the service's name): then no key can be stored there either. */
bool nobodyAnswered (const GError* error)
{
    if (error == nullptr)
        return false;

    // No bus to reach (G_IO_ERROR), or none could be started: no "dbus-launch" to run for
    // a session without one (G_SPAWN_ERROR).
    if (error->domain == G_IO_ERROR || error->domain == G_SPAWN_ERROR)
        return true;

    if (error->domain == G_DBUS_ERROR)
        switch (error->code)
        {
            case G_DBUS_ERROR_SERVICE_UNKNOWN:
            case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
            case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
            case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
            case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
            case G_DBUS_ERROR_SPAWN_FAILED:
            case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
            case G_DBUS_ERROR_NO_SERVER:
                return true;
            default:
                break;
        }

    return false;
}

struct ErrorHolder
{
    GError* error = nullptr;
    ~ErrorHolder()
    {
        if (error != nullptr)
            g_error_free (error);
    }
};
#endif

/** The Secret Service, with a memory store for keys it could not take. Calls are made
    one at a time. */
class SystemKeyStore : public KeyStore
{
public:
    bool storeKey (const juce::String& target, const juce::String& key) override
    {
        const std::lock_guard<std::mutex> guard (lock);
       #if MARROWIND_HAVE_LIBSECRET
        ErrorHolder holder;
        const bool stored = secret_password_store_sync (&keySchema(), SECRET_COLLECTION_DEFAULT, target.toRawUTF8(),
                                                        key.toRawUTF8(), nullptr, &holder.error,
                                                        "target", target.toRawUTF8(), nullptr)
                         && holder.error == nullptr;
        if (stored)
        {
            unsaved.removeKey (target);
            return true;
        }
       #endif
        // Usable until the program ends, and reported as not saved.
        unsaved.storeKey (target, key);
        return false;
    }

    juce::String readKey (const juce::String& target) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        auto kept = unsaved.readKey (target);
        if (kept.isNotEmpty())
            return kept;

       #if MARROWIND_HAVE_LIBSECRET
        ErrorHolder holder;
        if (gchar* secret = secret_password_lookup_sync (&keySchema(), nullptr, &holder.error, "target", target.toRawUTF8(), nullptr))
        {
            const auto key = juce::String::fromUTF8 (secret);
            secret_password_free (secret);
            return key;
        }
       #endif
        return {};
    }

    KeyRemoval removeKey (const juce::String& target) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        unsaved.removeKey (target);

       #if MARROWIND_HAVE_LIBSECRET
        ErrorHolder holder;
        secret_password_clear_sync (&keySchema(), nullptr, &holder.error, "target", target.toRawUTF8(), nullptr);
        // Nothing to clear is a success. Where no service answers, only the key kept for
        // this run is gone; one saved in an earlier session may still be in the store.
        if (holder.error == nullptr)
            return KeyRemoval::removed;
        return nobodyAnswered (holder.error) ? KeyRemoval::unreachable : KeyRemoval::failed;
       #else
        return KeyRemoval::removed; // no store to keep keys in: the run's copy was all there was
       #endif
    }

private:
    std::mutex lock;
    MemoryKeyStore unsaved;
};

std::atomic<KeyStore*> replacementStore { nullptr };
} // namespace

std::unique_ptr<KeyStore> createSystemKeyStore()
{
    return std::make_unique<SystemKeyStore>();
}

KeyStore& activeKeyStore()
{
    if (auto* replacement = replacementStore.load())
        return *replacement;

    static const auto systemStore = createSystemKeyStore();
    return *systemStore;
}

ScopedKeyStore::ScopedKeyStore (KeyStore& replacement) : previous (replacementStore.exchange (&replacement))
{
}

ScopedKeyStore::~ScopedKeyStore()
{
    replacementStore.store (previous);
}

} // namespace talvor
