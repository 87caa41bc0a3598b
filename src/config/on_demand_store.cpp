#include "config/on_demand_store.h"

#include "config/sqlite_store.h"

#include <sys/stat.h>

OnDemandStore::OnDemandStore(std::string path, Opener open)
    : path_(std::move(path))
    , open_(std::move(open))
{
}

ConfigStore& OnDemandStore::opened()
{
    std::lock_guard hold(openLock_);
    if (!store_)
        store_ = open_();
    return *store_;
}

ConfigStore* OnDemandStore::forReading()
{
    {
        std::lock_guard hold(openLock_);
        if (store_)
            return store_.get();
    }
    struct stat status { };
    if (::lstat(path_.c_str(), &status) != 0)
        return nullptr;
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

std::unique_ptr<ConfigStore> userStoreOnDemand()
{
    // The path is settled now: a later change of the environment does not
    // move a running program's settings. Without a home folder the store
    // reads as empty and fails at its first write, as opening it would.
    std::string path;
    try {
        path = userDatabasePath();
    } catch (const ConfigStoreError&) {
    }
    return std::make_unique<OnDemandStore>(path, [path]() -> std::unique_ptr<ConfigStore> {
        if (path.empty())
            return openUserStore();
        return std::make_unique<SqliteStore>(path, SqliteStore::Mode::Create);
    });
}
