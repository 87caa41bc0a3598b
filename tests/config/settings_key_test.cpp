/*
 * Tests the settings-key layer over a SQLite store by checking both directions. C++ writes and a
 * Python script reads the database, or Python writes and SettingsKey reads, so the stored layout
 * is pinned down from outside the C++ code. Every test uses the ConfigTest fixture: store() opens
 * the database, and databasePath() and runPython drive the scripts. Each script starts with
 * pythonStoreHelpers and gets the database path as argv[1] and a full key path as argv[2]. The
 * tests cover typed reads with fallbacks, case-insensitive names, value order, and reads that
 * never create keys. They also cover file modes, WAL journaling, deletion, the machine and user
 * roots, path joining, nested transactions and replacing a value list.
 */
#include "config/settings_key.h"
#include "config/settings_stream.h"
#include "config/sqlite_store.h"
#include "config_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace {

using RegistryTest = ConfigTest;

// Full key path that SettingsKey paths are relative to. The scripts get it joined with the subkey
// as argv[2], and PathsJoin checks that path() returns it followed by the relative part.
const std::string product = "Software\\Ostrevan\\Ostrevan";

// One foreign row: a value name, the Python expression that put() stores under that name, and the
// check made through a SettingsKey opened on "Options".
struct ForeignValue {
    const char* name;
    const char* pythonData; // a Python expression
    // Rows that compare against fallback capture it by reference. The others spell their fallback
    // inline.
    std::function<void(SettingsKey&)> check;
};

// Python stores each value with the SQLite type the expression yields (text, integer or blob), so
// the reader meets data shaped as another program would write it, not as SettingsKey writes it.
TEST_F(RegistryTest, ReadsValuesAnotherProgramWrote)
{
    // Runs before the script because the script expects the file and its tables to exist.
    store(); // creates the file and its tables
    const ConfigRect fallback { 9, 9, 9, 9 };
    // readBool takes "YES" in any case or a nonzero number and returns the fallback for "maybe".
    // The lookup "yes MIXED" finds "Yes mixed", so names match regardless of case. A type mismatch
    // yields the fallback: integer text read as a number, a number read as text, or a 4-byte float
    // blob read as a real. 4294967295 comes back as -1 because readInteger yields a 32-bit signed
    // value.
    const ForeignValue rows[] = {
        { "Yes upper", "'YES'", [](SettingsKey& r) { EXPECT_TRUE(r.readBool("Yes upper", false)); } },
        { "Yes mixed", "'Yes'", [](SettingsKey& r) { EXPECT_TRUE(r.readBool("yes MIXED", false)); } },
        { "Seven", "'7'", [](SettingsKey& r) { EXPECT_TRUE(r.readBool("Seven", false)); } },
        { "Zero", "'0'", [](SettingsKey& r) { EXPECT_FALSE(r.readBool("Zero", true)); } },
        { "Bool as number", "5", [](SettingsKey& r) { EXPECT_TRUE(r.readBool("Bool as number", false)); } },
        { "Not a bool", "'maybe'", [](SettingsKey& r) { EXPECT_TRUE(r.readBool("Not a bool", true)); } },
        { "Hex", "'0000FFFF'", [](SettingsKey& r) { EXPECT_EQ(r.readHex("Hex", 7), 65535u); } },
        { "Hex empty", "''", [](SettingsKey& r) { EXPECT_EQ(r.readHex("Hex empty", 7), 7u); } },
        { "Rect", "'(1, 2)-(3, 4)'",
            [](SettingsKey& r) {
                // The four numbers fill left, top, right and bottom in that order. "Rect short"
                // and "Rect broken" lack a fourth valid number, so they return the fallback
                // unchanged.
                EXPECT_EQ(r.readRect("Rect", { 9, 9, 9, 9 }), (ConfigRect { 1, 2, 3, 4 }));
            } },
        { "Rect short", "'(1, 2)'", [&](SettingsKey& r) { EXPECT_EQ(r.readRect("Rect short", fallback), fallback); } },
        { "Rect broken", "'(1, 2)-(3, x)'",
            [&](SettingsKey& r) { EXPECT_EQ(r.readRect("Rect broken", fallback), fallback); } },
        { "Point", "'(5, -6)'",
            [](SettingsKey& r) {
                // A negative coordinate parses. The next row, "(5", lacks its second number and
                // gives back the fallback {1, 1}.
                EXPECT_EQ(r.readPoint("Point", { 1, 1 }), (ConfigPoint { 5, -6 }));
            } },
        { "Point short", "'(5'",
            [](SettingsKey& r) {
                EXPECT_EQ(r.readPoint("Point short", { 1, 1 }), (ConfigPoint { 1, 1 }));
            } },
        { "Dword", "4294967295", [](SettingsKey& r) { EXPECT_EQ(r.readInteger("Dword", 0), -1); } },
        { "Negative", "-42", [](SettingsKey& r) { EXPECT_EQ(r.readInteger("Negative", 0), -42); } },
        { "Real", "struct.pack('<d', 0.5)", [](SettingsKey& r) { EXPECT_EQ(r.readReal("Real", 1.0), 0.5); } },
        { "Real short", "struct.pack('<f', 0.5)",
            [](SettingsKey& r) { EXPECT_EQ(r.readReal("Real short", 1.25), 1.25); } },
        { "Text", "'Сужение/Расширение'",
            [](SettingsKey& r) { EXPECT_EQ(r.readText("Text", ""), "Сужение/Расширение"); } },
        { "Text as number", "'12'", [](SettingsKey& r) { EXPECT_EQ(r.readInteger("Text as number", 3), 3); } },
        { "Number as text", "12", [](SettingsKey& r) { EXPECT_EQ(r.readText("Number as text", "x"), "x"); } },
        { "Block", "b'\\x01\\x00\\xff'",
            [](SettingsKey& r) {
                // Blobs come back byte for byte, including 0 and 255, and an empty blob reads as
                // an empty ConfigBytes.
                EXPECT_EQ(r.readBinary("Block"), (ConfigBytes { 1, 0, 255 }));
            } },
        { "Empty block", "b''", [](SettingsKey& r) { EXPECT_EQ(r.readBinary("Empty block"), ConfigBytes()); } },
    };
    // One script holds all the put() calls followed by a single commit. Each name is pasted
    // between single quotes, which holds only because no row name contains a quote.
    std::string script = pythonStoreHelpers;
    for (const ForeignValue& row : rows)
        script += "put(sys.argv[2], '" + std::string(row.name) + "', " + row.pythonData + ")\n";
    script += "con.commit()\n";
    // argv[1] is the database file and argv[2] the full path of the Options key.
    runPython(script, { databasePath(), product + "\\Options" });

    SettingsKey key(store(), "Options");
    for (const ForeignValue& row : rows) {
        SCOPED_TRACE(row.name);
        // Checked before the typed read, so a row that failed to store is told apart from one that
        // reads wrongly.
        EXPECT_TRUE(key.valueExists(row.name));
        row.check(key);
    }
    // Names never written give the fallback of each reader.
    EXPECT_EQ(key.readInteger("Absent", 17), 17);
    EXPECT_TRUE(key.readBool("Absent", true));
}

// The reverse direction: SettingsKey writes, then Python compares each row's name, SQLite storage
// type and content.
TEST_F(RegistryTest, WritesValuesAnotherProgramReads)
{
    {
        // The key lives in an inner scope, so it is gone before the script reads the file.
        SettingsKey key(store(), "Options");
        key.writeInteger("Integer", -5);
        key.writeInteger("Large", INT32_MAX);
        key.writeReal("Real", 0.1);
        key.writeText("Text", "Эхо \"1\"");
        key.writeBool("True", true);
        key.writeBool("False", false);
        key.writeHex("Hex", 255);
        key.writeRect("Rect", { 1, -2, 3, 4 });
        key.writePoint("Point", { 7, 8 });
        key.writeBinary("Empty", nullptr, 0);
    }
    // The expected list fixes the storage format. Integers are integer. Reals are 8-byte
    // little-endian double blobs. Booleans are the text "1" or "0". Hex is eight upper-case
    // digits. Rects and points use the parenthesised pattern. An empty binary is an empty blob.
    // Order is write order. On a mismatch the script prints what it found and exits 1, so its
    // output is not "ok\n".
    std::string script = std::string(pythonStoreHelpers) + R"py(
expected = [
    ('Integer', 'integer', -5),
    ('Large', 'integer', 2**31 - 1),
    ('Real', 'blob', struct.pack('<d', 0.1)),
    ('Text', 'text', 'Эхо "1"'),
    ('True', 'text', '1'),
    ('False', 'text', '0'),
    ('Hex', 'text', '%08X' % 255),
    ('Rect', 'text', '(%d, %d)-(%d, %d)' % (1, -2, 3, 4)),
    ('Point', 'text', '(%d, %d)' % (7, 8)),
    ('Empty', 'blob', b''),
]
found = values(sys.argv[2])
if found != expected:
    print(found)
    sys.exit(1)
print('ok')
)py";
    EXPECT_EQ(runPython(script, { databasePath(), product + "\\Options" }), "ok\n");
}

// A name paired with its spelling in another case.
struct NameRow {
    const char* name;
    const char* otherSpelling; // the same name in other case
};

// The names hold quotes, SQL text, single and double dots, a slash, Cyrillic, an asterisk and
// printf directives. Each one serves both as a value name and as a single key name, and each is
// read back under its other spelling.
TEST_F(RegistryTest, NamesRoundTripWithWhatTheyHold)
{
    const NameRow rows[] = {
        { "a/b", "A/B" },
        { "..", ".." },
        { ".", "." },
        { "it's \"quoted\"", "IT'S \"QUOTED\"" },
        { "x'); DROP TABLE config_values; --", "X'); drop table CONFIG_VALUES; --" },
        { "Сужение/Расширение", "сужение/РАСШИРЕНИЕ" },
        { "MiXeD CaSe", "mixed case" },
        { "Ostrevan*", "OSTREVAN*" },
        { "%s%n", "%S%N" },
    };
    SettingsKey names(store(), "Names");
    for (const NameRow& row : rows) {
        // Each name is stored as a value holding itself and as a subkey of "Names" holding Marker.
        // Only a backslash splits paths, so "a/b", "." and ".." are each one key.
        names.writeText(row.name, row.name);
        SettingsKey key(store(), std::string("Names\\") + row.name);
        key.writeInteger("Marker", 1);
    }
    for (const NameRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The other spellings, Cyrillic included, find the entry written under the first spelling,
        // and the text returned is the first spelling.
        EXPECT_EQ(names.readText(row.otherSpelling, "missing"), row.name);
        EXPECT_TRUE(names.keyExists(row.otherSpelling));
        EXPECT_EQ(SettingsKey(store(), std::string("Names\\") + row.otherSpelling).readInteger("marker", 0), 1);
    }
    std::vector<std::string> expected;
    for (const NameRow& row : rows)
        expected.push_back(row.name);
    // Both listings give the names as first written and in write order.
    EXPECT_EQ(names.valueNames(), expected);
    EXPECT_EQ(names.keyNames(), expected);

    // The file holds the names as given, each as one key below "Names".
    std::string script = std::string(pythonStoreHelpers) + R"py(
k = key(sys.argv[2], False)
for (name,) in con.execute("SELECT name FROM config_keys WHERE parent = ? ORDER BY id", (k,)):
    print(name)
)py";
    std::string listing;
    for (const NameRow& row : rows)
        listing += std::string(row.name) + "\n";
    // The script lists the children of the Names key by row id. Matching the listing shows that
    // each name became exactly one key, stored as given.
    EXPECT_EQ(runPython(script, { databasePath(), product + "\\Names" }), listing);
}

// Walks the path one component at a time with ConfigStore::findKey from userRoot, each component
// in a different case than it was written.
TEST_F(RegistryTest, ProductKeyIsFoundWhateverTheCase)
{
    SettingsKey(store(), "Presets\\Эхо").writeInteger("Value", 3);
    ConfigStore& opened = store();
    std::optional<ConfigStore::Key> key = ConfigStore::userRoot;
    for (const char* name : { "software", "OSTREVAN", "ostrevan", "presets", "ЭХО" }) {
        key = opened.findKey(*key, name);
        ASSERT_TRUE(key.has_value()) << name;
    }
    EXPECT_EQ(opened.readValue(*key, "VALUE"), ConfigValue(int32_t { 3 }));
    // Only one key sits under the user root, and it keeps the spelling SettingsKey used.
    EXPECT_EQ(opened.keyNames(ConfigStore::userRoot), std::vector<std::string> { "Software" });
}

// Write order is kept, not sorted order: sorted as text, "10:c" would come before "2:b".
TEST_F(RegistryTest, ValuesKeepTheOrderTheyWereFirstWrittenIn)
{
    SettingsKey key(store(), "Chains\\Order");
    for (const char* name : { "2:b", "1:a", "10:c", "3:d" })
        key.writeText(name, name);
    key.writeText("2:B", "again"); // overwrites "2:b" in place
    // Deleting and then rewriting a value moves it to the end, whereas the overwrite above keeps
    // its place. This gives 2:b, 1:a, 3:d, 10:c.
    key.deleteValue("10:c");
    key.writeText("10:c", "last");
    EXPECT_EQ(key.valueNames(), (std::vector<std::string> { "2:b", "1:a", "3:d", "10:c" }));
    EXPECT_EQ(key.readText("2:b", ""), "again");
}

// Counts rows in config_keys before and after a series of reads, listings and deletions on keys
// that do not exist. The count must not change.
TEST_F(RegistryTest, ReadingNeverCreatesAKey)
{
    SettingsKey(store(), "Options").writeInteger("Existing", 1);
    auto countKeys = [&] {
        return runPython(
            std::string(pythonStoreHelpers) + "print(con.execute('SELECT count(*) FROM config_keys').fetchone()[0])",
            { databasePath() });
    };
    std::string before = countKeys();
    {
        SettingsKey key(store(), "Missing\\Deeper");
        EXPECT_EQ(key.readInteger("Value", 4), 4);
        EXPECT_EQ(key.readText("Value", "d"), "d");
        EXPECT_FALSE(key.valueExists("Value"));
        EXPECT_FALSE(key.keyExists("Below"));
        EXPECT_TRUE(key.keyNames().empty());
        EXPECT_TRUE(key.valueNames().empty());
        // deleteValue reports false when nothing was removed.
        EXPECT_FALSE(key.deleteValue("Value"));
        // Deleting a key that does not exist returns without throwing.
        key.deleteKey();
        // A stream reader on a missing key throws instead of creating the key.
        EXPECT_THROW(SettingsReader(store(), "Presets\\Effect\\Nobody", "Default"), Obase::ConfigException);
        // With Creation::Refused, open reports failure and a write throws ConfigStoreError rather
        // than adding the key.
        SettingsKey noCreate(store(), "Missing", SettingsKey::Root::User, SettingsKey::Creation::Refused);
        EXPECT_FALSE(noCreate.open("Missing"));
        EXPECT_THROW(noCreate.writeInteger("Value", 1), ConfigStoreError);
    }
    EXPECT_EQ(countKeys(), before);
}

// Checks what appears on disk after writing, writing a binary, and reading. The config home holds
// one folder with mode 0700. Every file in that folder starts with "user.db" and has mode 0600.
// The journal mode is WAL, whose side files also start with the database name.
TEST_F(RegistryTest, OnlyThePrivateDatabaseFilesAppear)
{
    SettingsKey(store(), "Options").writeText("Value", "x");
    SettingsKey(store(), "Presets\\Effect\\Ostrevan*\\Эхо").writeBinary("Default", "\x01\x02", 2);
    SettingsKey(store(), "Options").readText("Value", "");

    std::vector<std::string> top;
    for (const auto& entry : std::filesystem::directory_iterator(configHome()))
        top.push_back(entry.path().filename());
    EXPECT_EQ(top, std::vector<std::string> { "Ostrevan" });
    struct stat status;
    ASSERT_EQ(stat((configHome() + "/Ostrevan").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(configHome() + "/Ostrevan")) {
        std::string name = entry.path().filename();
        // rfind with position 0 is a starts-with test.
        EXPECT_EQ(name.rfind("user.db", 0), 0u) << name;
        ASSERT_EQ(stat(entry.path().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u) << name;
        ++files;
    }
    EXPECT_GE(files, 1);
    std::string script = std::string(pythonStoreHelpers) + "print(con.execute('PRAGMA journal_mode').fetchone()[0])";
    EXPECT_EQ(runPython(script, { databasePath() }), "wal\n");
}

// The file is closed, then opened up to 0644 by hand. Reopening and writing must bring it back to
// 0600.
TEST_F(RegistryTest, ADatabaseMadeReadableByOthersIsMadePrivateAgain)
{
    store();
    closeStore();
    ASSERT_EQ(chmod(databasePath().c_str(), 0644), 0);
    SettingsKey(store(), "Options").writeInteger("Value", 1);
    struct stat status;
    ASSERT_EQ(stat(databasePath().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// clearKey empties a key of values and subkeys but keeps the key itself. deleteKey removes the
// key.
TEST_F(RegistryTest, DeleteAndClearKeys)
{
    SettingsKey(store(), "Tree\\A\\B").writeInteger("Deep", 1);
    SettingsKey(store(), "Tree\\A").writeInteger("Middle", 2);
    SettingsKey(store(), "Tree\\C").writeInteger("Other", 3);

    SettingsKey cleared(store(), "Tree\\A");
    cleared.clearKey();
    EXPECT_TRUE(SettingsKey(store(), "Tree").keyExists("a"));
    EXPECT_TRUE(cleared.valueNames().empty());
    EXPECT_TRUE(cleared.keyNames().empty());
    // B went with the clear, so the fallback 0 is returned.
    EXPECT_EQ(SettingsKey(store(), "Tree\\A\\B").readInteger("Deep", 0), 0);

    SettingsKey(store(), "Tree\\C").deleteKey();
    EXPECT_EQ(SettingsKey(store(), "Tree").keyNames(), std::vector<std::string> { "A" });
    // Nothing is left behind in the file for the deleted keys.
    std::string script = std::string(pythonStoreHelpers) + R"py(
print(con.execute('SELECT count(*) FROM config_values').fetchone()[0],
      con.execute('SELECT count(*) FROM config_keys WHERE parent NOT IN (SELECT id FROM config_keys) AND parent > 0').fetchone()[0])
)py";
    // After the clear and the delete no value is left anywhere, and no key with a positive parent
    // id points to a parent row that is gone.
    EXPECT_EQ(runPython(script, { databasePath() }), "0 0\n");
}

// The Machine and User roots each hold their own "Options"; writing one leaves the other's value
// intact.
TEST_F(RegistryTest, MachineSettingsAreKeptApart)
{
    using Root = SettingsKey::Root;
    using Creation = SettingsKey::Creation;
    SettingsKey(store(), "Options", Root::Machine, Creation::Allowed).writeInteger("Value", 1);
    SettingsKey(store(), "Options").writeInteger("Value", 2);
    EXPECT_EQ(SettingsKey(store(), "Options", Root::Machine, Creation::Refused).readInteger("Value", 0), 1);
    EXPECT_EQ(SettingsKey(store(), "Options", Root::User, Creation::Refused).readInteger("Value", 0), 2);
}

TEST_F(RegistryTest, PathsJoin)
{
    SettingsKey key(store(), "Presets\\Effect\\Ostrevan*\\Эхо");
    EXPECT_EQ(key.path(), product + "\\Presets\\Effect\\Ostrevan*\\Эхо");
    key.writeInteger("Value", 5);
    // A doubled backslash and a trailing backslash add no empty components, so this path reaches
    // the same key.
    EXPECT_EQ(SettingsKey(store(), "Presets\\\\Effect\\Ostrevan*\\Эхо\\").readInteger("Value", 0), 5);
    // With no relative path the key is the product key itself.
    EXPECT_EQ(SettingsKey(store()).path(), product);
    EXPECT_TRUE(SettingsKey(store()).keyExists("Presets\\Effect"));
}

// Nested ConfigTransaction objects that end without a commit undo their writes. The inner write is
// gone once inner ends. The outer write is visible until outer ends and then is gone too. "Kept"
// was written before both and stays.
TEST_F(RegistryTest, UnfinishedTransactionsLeaveNoTrace)
{
    ConfigStore& opened = store();
    SettingsKey key(store(), "Options");
    key.writeInteger("Kept", 1);
    {
        ConfigTransaction outer(opened);
        key.writeInteger("Outer", 2);
        {
            ConfigTransaction inner(opened);
            key.writeInteger("Inner", 3);
        }
        EXPECT_FALSE(key.valueExists("Inner"));
        EXPECT_TRUE(key.valueExists("Outer"));
    }
    EXPECT_FALSE(key.valueExists("Outer"));
    EXPECT_EQ(key.valueNames(), std::vector<std::string> { "Kept" });
}

// replaceValues drops names not in the new list ("Old module") and leaves the rest in the order of
// that list.
TEST_F(RegistryTest, ReplacedValueListsKeepTheirNewOrderOnly)
{
    SettingsKey precedence(store(), "FilePluginPrecedence");
    precedence.writeBool("Ostrevan*", true);
    precedence.writeBool("Old module", false);
    precedence.writeBool("Other", true);
    precedence.replaceValues(
        { { "Other", ConfigValue(boolText(false)) }, { "Ostrevan*", ConfigValue(boolText(true)) } });
    EXPECT_EQ(precedence.valueNames(), (std::vector<std::string> { "Other", "Ostrevan*" }));
    EXPECT_FALSE(precedence.readBool("Other", true));
    EXPECT_TRUE(precedence.readBool("Ostrevan*", false));
}

} // namespace
