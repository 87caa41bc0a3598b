/*
 * Defers opening the settings store until an operation needs it, then forwards every call to the
 * opened store. Reads, listings and deletions go through forReading, which answers null while
 * nothing is open and no file is at the path, so they return empty results and touch nothing.
 * Writes and transactions go through opened, which always opens. Opening happens once under
 * openLock_, and store_ never changes after that. When the opener fails and an unusable handler
 * was given, an empty in-memory store takes its place, and the handler is called only after the
 * lock is released.
 */
#include "config/on_demand_store.h"

#include "config/sqlite_store.h"

#include <optional>
#include <sys/stat.h>

OnDemandStore::OnDemandStore(std::string path, Opener open, Unusable unusable)
    : path_(std::move(path))
    , open_(std::move(open))
    , unusable_(std::move(unusable))
{
}

ConfigStore& OnDemandStore::opened()
{
    std::optional<ConfigStoreError> refused;
    {
        std::lock_guard hold(openLock_);
        if (!store_) {
            try {
                store_ = open_();
            } catch (const ConfigStoreError& error) {
                // Without a handler, a failed open leaves store_ null and rethrows, so the next
                // call that needs the store tries to open it again.
                if (!unusable_)
                    throw;
                // path_ serves only as the label in this store's error messages; nothing is read
                // from the file.
                store_ = std::make_unique<SqliteStore>(path_, SqliteStore::Mode::Memory);
                // The error is copied so that it can still be reported after the lock is released.
                refused = error;
            }
        }
    }
    // Told outside the lock: the owner may show a window. The store, once
    // set, never changes.
    if (refused)
        unusable_(*refused);
    return *store_;
}

ConfigStore* OnDemandStore::forReading()
{
    {
        std::lock_guard hold(openLock_);
        // Once a store is open, even the in-memory replacement, reads go to it without looking at
        // the file again.
        if (store_)
            return store_.get();
    }
    // lstat does not follow a link, so a link at the path counts as an existing file and leads to
    // opening. An empty path fails here and reads as no store.
    struct stat status { };
    if (::lstat(path_.c_str(), &status) != 0)
        return nullptr;
    // opened takes the lock and checks store_ once more, so a store opened by another thread in
    // the meantime is not opened twice.
    return &opened();
}

std::optional<ConfigStore::Key> OnDemandStore::findKey(Key parent, std::string_view name)
{
    ConfigStore* store = forReading();
    return store ? store->findKey(parent, name) : std::nullopt;
}

ConfigStore::Key OnDemandStore::createKey(Key parent, std::string_view name)
{
    return opened().createKey(parent, name);
}

void OnDemandStore::deleteKey(Key key)
{
    if (ConfigStore* store = forReading())
        store->deleteKey(key);
}

std::vector<std::string> OnDemandStore::keyNames(Key key)
{
    ConfigStore* store = forReading();
    return store ? store->keyNames(key) : std::vector<std::string>();
}

std::optional<ConfigValue> OnDemandStore::readValue(Key key, std::string_view name)
{
    ConfigStore* store = forReading();
    return store ? store->readValue(key, name) : std::nullopt;
}

void OnDemandStore::writeValue(Key key, std::string_view name, const ConfigValue& value)
{
    opened().writeValue(key, name, value);
}

bool OnDemandStore::deleteValue(Key key, std::string_view name)
{
    ConfigStore* store = forReading();
    // Without a store nothing is deleted, and the answer is false.
    return store && store->deleteValue(key, name);
}

std::vector<std::string> OnDemandStore::valueNames(Key key)
{
    ConfigStore* store = forReading();
    return store ? store->valueNames(key) : std::vector<std::string>();
}

void OnDemandStore::beginTransaction()
{
    opened().beginTransaction();
}

void OnDemandStore::commitTransaction()
{
    opened().commitTransaction();
}

void OnDemandStore::rollbackTransaction()
{
    opened().rollbackTransaction();
}

std::unique_ptr<ConfigStore> userStoreOnDemand(OnDemandStore::Unusable unusable)
{
    // The path is settled now: a later change of the environment does not
    // move a running program's settings. Without a home folder the store
    // reads as empty and fails at its first write, as opening it would.
    std::string path;
    try {
        path = userDatabasePath();
    } catch (const ConfigStoreError&) {
    }
    return std::make_unique<OnDemandStore>(
        path,
        [path]() -> std::unique_ptr<ConfigStore> {
            // An empty path means userDatabasePath failed, so openUserStore is asked instead;
            // opened handles whatever it throws like any other failure to open.
            if (path.empty())
                return openUserStore();
            // Mode::Create makes the file and its folders when they are missing.
            return std::make_unique<SqliteStore>(path, SqliteStore::Mode::Create);
        },
        std::move(unusable));
}

std::string unusableStoreText(const ConfigStoreError& error)
{
    return "The settings store cannot be used (" + error.detail()
        + "). The program runs on its default settings and keeps no changes until it is started again.";
}
