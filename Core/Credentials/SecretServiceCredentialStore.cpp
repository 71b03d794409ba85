/*
 * Credentials are read, stored and removed through blocking libsecret calls, with each item found
 * by its service and account attributes. Every operation connects first, then builds the schema
 * and attributes, then makes its request; storing also requires an unlocked default collection.
 * Reads go through lookup and plain writes through writeVerified, so the failure handling sits in
 * those two. The only state that changes between calls is the flag that limits the unavailability
 * log to one line.
 */
#include "Core/Credentials/SecretServiceCredentialStore.hpp"

#include "Core/Base/CHandle.hpp"
#include "Core/Log/OrluneLog.hpp"

#include <libsecret/secret.h>

#include <memory>

namespace orlune {
namespace {

// A list of items, each with a reference of its own.
void freeItemList(GList* list) {
    // Frees the list nodes and drops the reference held on each item.
    g_list_free_full(list, g_object_unref);
}

using ErrorPtr = CHandle<GError, g_error_free>;
using ServicePtr = CHandle<SecretService, g_object_unref>;
using CollectionPtr = CHandle<SecretCollection, g_object_unref>;
using AttributesPtr = CHandle<GHashTable, g_hash_table_unref>;
using ItemListPtr = CHandle<GList, freeItemList>;
using SecretValuePtr = CHandle<SecretValue, secret_value_unref>;

// A GError out-parameter that frees itself.
class ErrorSlot {
public:
    // GLib expects the slot to be null when a call starts, so a slot serves one call.
    GError** out() { return &raw_; }
    // The temporary handle takes over the pointer and frees it at the end of the statement.
    ~ErrorSlot() { ErrorPtr{raw_}; }
    ErrorSlot() = default;
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;
    explicit operator bool() const { return raw_ != nullptr; }
    std::string message() const { return raw_ ? std::string(raw_->message) : std::string(); }

private:
    GError* raw_ = nullptr;
};

SecretSchema makeSchema() {
    // Zero-initialising matters: the first attribute with a null name ends the list, so the unused
    // slots must stay null.
    SecretSchema schema{};
    schema.name = "dev.eriverizav.ori.Credential";
    // With no flags set, the schema name takes part in matching as well as the attributes.
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;
}

AttributesPtr makeAttributes(const std::string& service, const std::string& account) {
    // The table frees its keys and values with g_free, so even the literal names must be inserted
    // as heap copies.
    AttributesPtr table{g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free)};
    g_hash_table_insert(table.get(), g_strdup("service"), g_strdup(service.c_str()));
    g_hash_table_insert(table.get(), g_strdup("account"), g_strdup(account.c_str()));
    return table;
}

ServicePtr connect(std::string& reason) {
    ErrorSlot error;
    ServicePtr service{secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, error.out())};
    if (!service) {
        // The reason is written only on failure; on success the caller's text stays as it was.
        reason = error ? error.message() : "no Secret Service";
    }
    return service;
}

// The default collection when it exists and is unlocked; writing anywhere else would make the
// service ask the user for a password.
CollectionPtr unlockedDefaultCollection(SecretService* service, std::string& reason) {
    ErrorSlot error;
    CollectionPtr collection{secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error.out())};
    // A null result without an error means that no collection has the default alias, hence the
    // separate text.
    if (!collection) {
        reason = error ? error.message() : "the Secret Service has no default collection";
        return nullptr;
    }
    if (secret_collection_get_locked(collection.get())) {
        reason = "the default collection of the Secret Service is locked";
        return nullptr;
    }
    return collection;
}

} // namespace

SecretServiceCredentialStore::SecretServiceCredentialStore(std::string service)
    : service_(std::move(service)) {}

// An empty optional means the service can be used. The check is a snapshot: the collection may be
// locked again afterwards, so writes repeat it.
std::optional<std::string> SecretServiceCredentialStore::unavailableReason() {
    std::string reason;
    const auto service = connect(reason);
    if (!service) {
        return reason;
    }
    if (!unlockedDefaultCollection(service.get(), reason)) {
        return reason;
    }
    return std::nullopt;
}

void SecretServiceCredentialStore::noteUnavailable(std::string_view reason) const {
    // exchange returns the old value, so among several threads only the first logs. The flag is
    // never cleared, so later failures of this store add no line here, whatever their reason.
    if (!reportedUnavailable_.exchange(true)) {
        OrluneLog::permissions().error("Secret Service unavailable, credentials are not kept: " +
                                       std::string(reason));
    }
}

std::optional<std::string> SecretServiceCredentialStore::read(const std::string& account) const {
    // The status is dropped, so a caller that must tell an absent secret from an unreachable one
    // needs lookup.
    return lookup(account).value;
}

SecureCredentialStore::Lookup
SecretServiceCredentialStore::lookup(const std::string& account) const {
    const auto unavailable = [](std::string reason) {
        return Lookup{Lookup::Status::unavailable, std::nullopt, std::move(reason)};
    };
    std::string reason;
    const auto service = connect(reason);
    if (!service) {
        noteUnavailable(reason);
        return unavailable(reason);
    }
    const SecretSchema schema = makeSchema();
    const auto attributes = makeAttributes(service_, account);
    ErrorSlot error;
    // No SECRET_SEARCH_UNLOCK: a locked item stays locked, never a prompt.
    const auto flags =
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS);
    const ItemListPtr items{secret_service_search_sync(service.get(), &schema, attributes.get(),
                                                       flags, nullptr, error.out())};
    // The error decides, not the list: an empty GList is a null pointer, so null alone just means
    // nothing matched.
    if (error) {
        noteUnavailable(error.message());
        return unavailable(error.message());
    }
    bool sawLocked = false;
    for (GList* node = items.get(); node != nullptr; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        if (secret_item_get_locked(item)) {
            // A locked item is remembered but does not stop the search, since a later match may be
            // readable.
            sawLocked = true;
            continue;
        }
        // The getter returns a new reference, which the handle releases on each pass.
        const SecretValuePtr value{secret_item_get_secret(item)};
        if (!value) {
            continue;
        }
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        // The explicit length is used because a secret is a counted buffer. With a length given,
        // g_utf8_validate also rejects embedded null bytes.
        if (bytes == nullptr || !g_utf8_validate(bytes, static_cast<gssize>(length), nullptr)) {
            continue;
        }
        // The first readable match wins; any others are ignored.
        return Lookup{Lookup::Status::found, std::string(bytes, length)};
    }
    // Reached only when no match was usable. One locked item is enough to answer unavailable,
    // because the secret may be in it; reporting it absent would mislead the caller.
    if (sawLocked) {
        const std::string locked = "the credential's collection is locked";
        noteUnavailable(locked);
        return unavailable(locked);
    }
    return Lookup{Lookup::Status::absent, std::nullopt};
}

void SecretServiceCredentialStore::write(const std::optional<std::string>& value,
                                         const std::string& account) {
    (void)writeVerified(value, account);
}

bool SecretServiceCredentialStore::writeVerified(const std::optional<std::string>& value,
                                                 const std::string& account) {
    const bool storing = value && !value->empty();
    // Logs on each refused write, unlike noteUnavailable, and names the failed action but neither
    // the account nor the secret.
    const auto refuse = [storing] {
        OrluneLog::permissions().error(
            storing ? "Secret Service refused the credential write"
                    : "Could not remove a credential from the Secret Service");
        return false;
    };
    std::string reason;
    const auto service = connect(reason);
    if (!service) {
        noteUnavailable(reason);
        return refuse();
    }
    const SecretSchema schema = makeSchema();
    const auto attributes = makeAttributes(service_, account);
    ErrorSlot error;
    // Removal matches by attributes and does not use the default collection, so it comes before
    // that check.
    if (!storing) {
        // False without an error means nothing matched: already removed.
        secret_service_clear_sync(service.get(), &schema, attributes.get(), nullptr, error.out());
        if (error) {
            noteUnavailable(error.message());
            return refuse();
        }
        return true;
    }
    // Checked before storing, because a store into a locked collection could raise an unlock
    // prompt.
    if (!unlockedDefaultCollection(service.get(), reason)) {
        noteUnavailable(reason);
        return refuse();
    }
    const SecretValuePtr secret{
        secret_value_new(value->data(), static_cast<gssize>(value->size()), "text/plain")};
    // Desktop keyring tools can show the label, so it carries the account name and never the
    // secret.
    const std::string label = "Orlune credential (" + account + ")";
    // An item with the same attributes in this collection is updated rather than duplicated.
    const gboolean stored = secret_service_store_sync(service.get(), &schema, attributes.get(),
                                                      SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                      secret.get(), nullptr, error.out());
    if (!stored || error) {
        noteUnavailable(error.message());
        return refuse();
    }
    return true;
}

} // namespace orlune
