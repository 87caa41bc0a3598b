/*
 * Stores the settings tree in an SQLite database. config_keys holds each key with its parent's id,
 * and config_values holds each value with its key's id; both keep the name as given plus a folded
 * form that lookups and uniqueness use. Opening prepares the file with private permissions, checks
 * or creates the schema, and caches prepared statements by their SQL. Each Statement borrows a
 * cached statement for one use and resets it when destroyed. Every SQLite failure becomes a
 * ConfigStoreError through fail. Transactions nest by a depth counter: the outermost is a real
 * write transaction, and the inner ones are savepoints.
 */
#include "config/sqlite_store.h"

#include "config/case_folding.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Kept equal to the user_version that the schema sets; the constructor rejects any database that
// reports another version.
constexpr int schemaVersion = 1;

// Waits this long for another process (a second editor, the command line)
// that holds the write lock, instead of failing at once.
constexpr int busyTimeoutMilliseconds = 10000;

// Uniqueness goes by the folded name, so names with the same folded form are one key or value, and
// the first spelling stays in name. Integers are held to the range of a signed or an unsigned
// 32-bit value, so both -1 and 4294967295 fit. NULL and reals are refused.
constexpr const char* schema = R"(
CREATE TABLE IF NOT EXISTS config_keys(
    id INTEGER PRIMARY KEY,
    parent INTEGER NOT NULL,
    name TEXT NOT NULL,
    folded TEXT NOT NULL,
    UNIQUE(parent, folded));
CREATE TABLE IF NOT EXISTS config_values(
    id INTEGER PRIMARY KEY,
    key INTEGER NOT NULL,
    name TEXT NOT NULL,
    folded TEXT NOT NULL,
    data NOT NULL CHECK(typeof(data) IN ('text', 'blob')
        OR (typeof(data) = 'integer' AND data BETWEEN -2147483648 AND 4294967295)),
    UNIQUE(key, folded));
PRAGMA user_version = 1;
)";

// Creates the folder and its missing parents, readable by the owner only.
void makeFolders(const std::string& folder)
{
    // Starting the search at 1 skips a leading slash. Example: "/home/u/cfg" tries "/home",
    // "/home/u" and "/home/u/cfg". Folders that already exist are accepted, and the mode 0700
    // applies only to folders made here.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            throw ConfigStoreError(Oerr::CannotCreate, "cannot create " + part + ": " + std::strerror(errno));
        if (slash == std::string::npos)
            return;
    }
}

// The path with its folder's links resolved. Users keep their settings
// folder on another disk through a link, so folders on the way may be links;
// only the database file itself must not be one (it is opened not following
// links), so that nobody can point the store at a file of their choice.
std::string withFolderResolved(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return path;
    std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    // When the folder cannot be resolved, the path goes on unchanged and the later open reports
    // the error.
    char* resolved = realpath(folder.c_str(), nullptr);
    if (!resolved)
        return path;
    std::string real = resolved;
    std::free(resolved);
    // Example: "/link/s.db", where /link points to /data/s, gives "/data/s/s.db". A folder that
    // resolves to "/" gives "/s.db", not "//s.db".
    return (real == "/" ? "" : real) + path.substr(slash);
}

// SQLite gives its journal files the mode of the database file, so creating
// the file first with 0600 keeps all of them private. Answers whether the
// file is new.
bool createPrivateFile(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        makeFolders(path.substr(0, slash));
    bool made = true;
    // O_EXCL tells whether this call made the file; when the file already exists it is reopened
    // without O_EXCL. O_NOFOLLOW makes a link fail with ELOOP.
    int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0 && errno == EEXIST) {
        made = false;
        descriptor = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    }
    if (descriptor < 0) {
        std::string reason = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
        throw ConfigStoreError(Oerr::CannotCreate, "cannot open " + path + ": " + reason);
    }
    // A file that already existed is also set to 0600.
    fchmod(descriptor, 0600);
    close(descriptor);
    return made;
}

// Removes a database file this open created when it is still empty, so a
// store that failed to open leaves nothing that looks like settings.
void removeIfEmpty(const std::string& path)
{
    struct stat status { };
    // Only an empty regular file is removed, together with the journal files SQLite may have left
    // beside it.
    if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0) {
        unlink(path.c_str());
        unlink((path + "-wal").c_str());
        unlink((path + "-shm").c_str());
    }
}

} // namespace

// A cached statement in use: bound on construction, reset when done.
class SqliteStore::Statement {
public:
    Statement(SqliteStore& store, const char* sql)
        : store_(store)
        , statement_(store.prepare(sql))
    {
    }
    ~Statement()
    {
        // Resetting makes the cached statement ready for the next Statement on the same SQL, and
        // clearing drops the bound text and blobs.
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }

    Statement& bind(int index, int64_t value)
    {
        check(sqlite3_bind_int64(statement_, index, value));
        return *this;
    }
    Statement& bind(int index, std::string_view text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the string_view need not outlive the
        // call.
        check(sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
        return *this;
    }
    Statement& bindBlob(int index, const ConfigBytes& bytes)
    {
        // An empty block must stay a blob: binding a null pointer would store NULL.
        if (bytes.empty())
            check(sqlite3_bind_zeroblob(statement_, index, 0));
        else
            check(sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
        return *this;
    }

    // True while there is a row.
    bool step(int failureCode)
    {
        int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW)
            return true;
        if (result == SQLITE_DONE)
            return false;
        // fail always throws, so control never reaches the end of this method.
        store_.fail(failureCode, "step");
    }

    sqlite3_stmt* handle() { return statement_; }

    std::string text(int column)
    {
        auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        // Using the byte count keeps text with embedded NULs whole.
        return bytes == nullptr ? std::string() : std::string(bytes, sqlite3_column_bytes(statement_, column));
    }

private:
    void check(int result)
    {
        if (result != SQLITE_OK)
            store_.fail(Oerr::InvalidParameter, "bind");
    }

    SqliteStore& store_;
    sqlite3_stmt* statement_;
};

SqliteStore::SqliteStore(const std::string& path, Mode mode)
    : path_(path)
{
    // SQLite's own refusal of links looks at every folder on the way; ours
    // looks at the file alone (withFolderResolved).
    int flags = SQLITE_OPEN_NOFOLLOW;
    // Other modes resolve the folders but not the file itself; in memory there is no file.
    std::string opened = mode == Mode::Memory ? std::string(":memory:") : withFolderResolved(path);
    bool made = false;
    if (mode == Mode::Create) {
        made = createPrivateFile(opened);
        flags |= SQLITE_OPEN_READWRITE;
    } else if (mode == Mode::Memory) {
        // Memory mode replaces the flags entirely.
        flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY;
    } else {
        // ReadOnly creates neither the file nor the schema, so a missing file fails to open.
        flags |= SQLITE_OPEN_READONLY;
    }
    auto forgetMade = [&] {
        if (made)
            removeIfEmpty(opened);
    };
    if (sqlite3_open_v2(opened.c_str(), &database_, flags, nullptr) != SQLITE_OK) {
        // On failure sqlite3_open_v2 may still hand back a handle, which carries the message and
        // must be closed.
        std::string detail = database_ ? sqlite3_errmsg(database_) : "out of memory";
        sqlite3_close_v2(database_);
        database_ = nullptr;
        // A file that this constructor created is removed again if it is still empty.
        forgetMade();
        throw ConfigStoreError(Oerr::CannotOpen, path + ": " + detail);
    }
    try {
        sqlite3_extended_result_codes(database_, 1);
        sqlite3_busy_timeout(database_, busyTimeoutMilliseconds);
        if (mode == Mode::Create) {
            Statement journal(*this, "PRAGMA journal_mode = WAL");
            if (!journal.step(Oerr::CannotOpen) || journal.text(0) != "wal")
                throw ConfigStoreError(Oerr::CannotOpen, path + ": the WAL journal cannot be used");
        }
        execute("PRAGMA synchronous = FULL", Oerr::CannotOpen);
        // A read-only open never creates the schema, so a file without one fails the version check
        // below.
        if (mode != Mode::ReadOnly)
            createSchema();
        Statement version(*this, "PRAGMA user_version");
        if (!version.step(Oerr::CannotOpen) || sqlite3_column_int(version.handle(), 0) != schemaVersion)
            throw ConfigStoreError(Oerr::CannotOpen, path + ": not a settings store of this version");
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the cached statements are
        // finalized and the database is closed here.
        for (auto& [sql, statement] : statements_)
            sqlite3_finalize(statement);
        sqlite3_close_v2(database_);
        forgetMade();
        throw;
    }
}

SqliteStore::~SqliteStore()
{
    for (auto& [sql, statement] : statements_)
        sqlite3_finalize(statement);
    // Closing rolls back a transaction still open.
    sqlite3_close_v2(database_);
}

void SqliteStore::createSchema()
{
    // BEGIN IMMEDIATE takes the write lock before user_version is read, so two processes opening a
    // new file do not both run the schema.
    execute("BEGIN IMMEDIATE", Oerr::CannotOpen);
    try {
        int version;
        {
            Statement query(*this, "PRAGMA user_version");
            query.step(Oerr::CannotOpen);
            version = sqlite3_column_int(query.handle(), 0);
        }
        // A user_version of 0 means the schema has never been created, and the schema text ends by
        // setting it to 1. Any other version passes through here and is judged by the constructor.
        if (version == 0) {
            char* message = nullptr;
            // sqlite3_exec runs all the statements of the schema text in one call, which a single
            // prepared statement cannot do.
            if (sqlite3_exec(database_, schema, nullptr, nullptr, &message) != SQLITE_OK) {
                std::string detail = message ? message : "";
                sqlite3_free(message);
                throw ConfigStoreError(Oerr::CannotOpen, path_ + ": " + detail);
            }
        }
        execute("COMMIT", Oerr::CannotOpen);
    } catch (...) {
        sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

sqlite3_stmt* SqliteStore::prepare(const char* sql)
{
    // Each SQL text is prepared once and kept until the store is destroyed;
    // SQLITE_PREPARE_PERSISTENT marks the statement for long use.
    auto found = statements_.find(sql);
    if (found != statements_.end())
        return found->second;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(database_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
        fail(Oerr::CannotRead, "prepare");
    statements_.emplace(sql, statement);
    return statement;
}

void SqliteStore::execute(const char* sql, int failureCode)
{
    Statement statement(*this, sql);
    // Steps until done and discards any rows.
    while (statement.step(failureCode)) { }
}

void SqliteStore::fail(int code, const char* what)
{
    throw ConfigStoreError(code, path_ + ": " + what + ": " + sqlite3_errmsg(database_));
}

std::optional<ConfigStore::Key> SqliteStore::findKey(Key parent, std::string_view name)
{
    Statement query(*this, "SELECT id FROM config_keys WHERE parent = ?1 AND folded = ?2");
    query.bind(1, parent).bind(2, foldName(name));
    if (!query.step(Oerr::CannotRead))
        return std::nullopt;
    return sqlite3_column_int64(query.handle(), 0);
}

ConfigStore::Key SqliteStore::createKey(Key parent, std::string_view name)
{
    if (name.empty())
        throw ConfigStoreError(Oerr::InvalidParameter, "a key needs a name");
    // An existing key with the same folded name is returned, keeping its stored spelling.
    if (auto existing = findKey(parent, name))
        return *existing;
    Statement insert(*this, "INSERT INTO config_keys(parent, name, folded) VALUES(?1, ?2, ?3)");
    insert.bind(1, parent).bind(2, name).bind(3, foldName(name));
    insert.step(Oerr::CannotWrite);
    // The new key's id is the row id of the insert.
    return sqlite3_last_insert_rowid(database_);
}

void SqliteStore::deleteKey(Key key)
{
    ConfigTransaction transaction(*this);
    {
        // The recursive query collects the key and every key below it. Values are deleted first,
        // then the keys, inside one transaction, which becomes a savepoint when one is already
        // open.
        Statement values(*this,
            "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
            "SELECT k.id FROM config_keys k JOIN tree t ON k.parent = t.id) "
            "DELETE FROM config_values WHERE key IN tree");
        values.bind(1, key).step(Oerr::CannotWrite);
    }
    {
        Statement keys(*this,
            "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
            "SELECT k.id FROM config_keys k JOIN tree t ON k.parent = t.id) "
            "DELETE FROM config_keys WHERE id IN tree");
        keys.bind(1, key).step(Oerr::CannotWrite);
    }
    transaction.commit();
}

std::vector<std::string> SqliteStore::names(const char* sql, Key key)
{
    Statement query(*this, sql);
    query.bind(1, key);
    std::vector<std::string> result;
    while (query.step(Oerr::CannotRead))
        result.push_back(query.text(0));
    return result;
}

std::vector<std::string> SqliteStore::keyNames(Key key)
{
    // Ordering by id gives the order in which the names were first created.
    return names("SELECT name FROM config_keys WHERE parent = ?1 ORDER BY id", key);
}

std::vector<std::string> SqliteStore::valueNames(Key key)
{
    return names("SELECT name FROM config_values WHERE key = ?1 ORDER BY id", key);
}

std::optional<ConfigValue> SqliteStore::readValue(Key key, std::string_view name)
{
    Statement query(*this, "SELECT data FROM config_values WHERE key = ?1 AND folded = ?2");
    query.bind(1, key).bind(2, foldName(name));
    if (!query.step(Oerr::CannotRead))
        return std::nullopt;
    sqlite3_stmt* row = query.handle();
    switch (sqlite3_column_type(row, 0)) {
    case SQLITE_INTEGER:
        // Another program may have stored a DWORD above 2^31 unsigned.
        return ConfigValue(static_cast<int32_t>(static_cast<uint32_t>(sqlite3_column_int64(row, 0))));
    case SQLITE_TEXT:
        return ConfigValue(query.text(0));
    case SQLITE_BLOB: {
        auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(row, 0));
        int size = sqlite3_column_bytes(row, 0);
        // A zero-length blob can come back as a null pointer, and it reads as empty bytes.
        return ConfigValue(bytes == nullptr ? ConfigBytes() : ConfigBytes(bytes, bytes + size));
    }
    default:
        // Not a kind this store knows; read as absent.
        return std::nullopt;
    }
}

void SqliteStore::writeValue(Key key, std::string_view name, const ConfigValue& value)
{
    // An overwritten value keeps its row and so its place in the listing.
    Statement upsert(*this,
        "INSERT INTO config_values(key, name, folded, data) VALUES(?1, ?2, ?3, ?4) "
        "ON CONFLICT(key, folded) DO UPDATE SET data = excluded.data");
    // On conflict only data changes, so the first spelling of the name stays: writing "count" over
    // "Count" leaves "Count" listed.
    upsert.bind(1, key).bind(2, name).bind(3, foldName(name));
    if (auto* integer = std::get_if<int32_t>(&value))
        upsert.bind(4, int64_t { *integer });
    else if (auto* text = std::get_if<std::string>(&value))
        upsert.bind(4, std::string_view(*text));
    else
        upsert.bindBlob(4, std::get<ConfigBytes>(value));
    upsert.step(Oerr::CannotWrite);
}

bool SqliteStore::deleteValue(Key key, std::string_view name)
{
    Statement remove(*this, "DELETE FROM config_values WHERE key = ?1 AND folded = ?2");
    remove.bind(1, key).bind(2, foldName(name)).step(Oerr::CannotWrite);
    // sqlite3_changes counts the rows changed by the last statement, so false means there was no
    // value of that name.
    return sqlite3_changes(database_) > 0;
}

void SqliteStore::beginTransaction()
{
    // Every inner level uses the savepoint name "nested". SQLite releases or rolls back to the
    // most recent savepoint of that name, so the levels pair up in order.
    execute(transactionDepth_ == 0 ? "BEGIN IMMEDIATE" : "SAVEPOINT nested", Oerr::CannotWrite);
    ++transactionDepth_;
}

void SqliteStore::commitTransaction()
{
    if (transactionDepth_ == 0)
        throw ConfigStoreError(Oerr::InvalidParameter, "commit without a transaction");
    // The depth is lowered before the statement runs, so a failed COMMIT still leaves the counter
    // at 0.
    --transactionDepth_;
    if (transactionDepth_ > 0) {
        execute("RELEASE nested", Oerr::CannotWrite);
        return;
    }
    try {
        execute("COMMIT", Oerr::CannotWrite);
    } catch (...) {
        // A failed COMMIT is rolled back, so no transaction stays open on the connection.
        sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SqliteStore::rollbackTransaction()
{
    if (transactionDepth_ == 0)
        throw ConfigStoreError(Oerr::InvalidParameter, "rollback without a transaction");
    --transactionDepth_;
    if (transactionDepth_ > 0) {
        // ROLLBACK TO undoes the savepoint's changes but keeps the savepoint on the stack; RELEASE
        // then removes it.
        execute("ROLLBACK TO nested", Oerr::CannotWrite);
        execute("RELEASE nested", Oerr::CannotWrite);
        return;
    }
    execute("ROLLBACK", Oerr::CannotWrite);
}
