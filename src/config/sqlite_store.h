#pragma once

#include "config/config_store.h"

#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

// The settings store in one SQLite database file (normally
// $XDG_CONFIG_HOME/Ostrevan/user.db), written so that a crash or a killed
// process never leaves it damaged: WAL journal, synchronous=FULL, every
// change of the store in one transaction. The file is made readable by its
// owner only. Names reach SQL only as bound parameters. One store object
// serves one thread (the interface thread); other processes may use the same
// file at the same time.
//
// Layout (user_version 1), for tools that read or write the file:
//   config_keys(id INTEGER PRIMARY KEY, parent INTEGER, name TEXT, folded TEXT)
//     parent is 0 for a key at the top of the user's settings, -1 at the top
//     of the machine-wide ones, otherwise the id of the parent key.
//   config_values(id INTEGER PRIMARY KEY, key INTEGER, name TEXT, folded TEXT, data)
//     data is an INTEGER (a 32-bit value), a TEXT (UTF-8) or a BLOB.
//   folded is foldName(name) (config/case_folding.h): names are unique and
//   looked up by it. Subkeys and values are listed in the order of their id.
class SqliteStore : public ConfigStore {
public:
    enum class Mode {
        // Creates the file and its folder when missing.
        Create,
        // Opens an existing file read-only and never writes to it.
        ReadOnly,
        // Keeps the store in memory only, for a program whose file cannot
        // be used; the path is only named in errors.
        Memory,
    };

    SqliteStore(const std::string& path, Mode mode);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    std::optional<Key> findKey(Key parent, std::string_view name) override;
    Key createKey(Key parent, std::string_view name) override;
    void deleteKey(Key key) override;
    std::vector<std::string> keyNames(Key key) override;

    std::optional<ConfigValue> readValue(Key key, std::string_view name) override;
    void writeValue(Key key, std::string_view name, const ConfigValue& value) override;
    bool deleteValue(Key key, std::string_view name) override;
    std::vector<std::string> valueNames(Key key) override;

    void beginTransaction() override;
    void commitTransaction() override;
    void rollbackTransaction() override;

    const std::string& path() const { return path_; }

private:
    class Statement;

    sqlite3_stmt* prepare(const char* sql);
    void execute(const char* sql, int failureCode);
    [[noreturn]] void fail(int code, const char* what);
    void createSchema();
    std::vector<std::string> names(const char* sql, Key key);

    std::string path_;
    sqlite3* database_ = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> statements_;
    int transactionDepth_ = 0;
};
