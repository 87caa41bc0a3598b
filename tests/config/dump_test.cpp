/*
 * Runs the command-line program's config dump against stores written by a Python script, by this
 * process's open store, or by no one, and compares its output exactly. The output gives one
 * bracketed header per key, then quoted names with typed values, and a blank line after each key.
 * The tests also fix how a requested key is matched, and that a missing store or key gives status
 * 1 with a message naming the key and creates nothing.
 */
#include "config/settings_key.h"
#include "config_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using DumpTest = ConfigTest;

const std::string product = "Software\\Ostrevan\\Ostrevan";

TEST_F(DumpTest, ListsWhatAnotherProgramStored)
{
    store();
    // Name holds a quote, a backslash and a newline, so the expected line shows each one escaped.
    // The last key's name contains "/" and is still a single key.
    std::string script = std::string(pythonStoreHelpers) + R"py(
p = sys.argv[2]
put(p, 'InstallFolder', '/opt/ostrevan')
put(p + '\\Options', 'Count', 65535)
put(p + '\\Options', 'Name', 'say "hi"\\now\n')
put(p + '\\Presets\\Effect\\Ostrevan*\\Сужение/Расширение', 'Default', struct.pack('<id', 1, 0.5))
put(p + '\\Presets\\Effect\\Ostrevan*\\Сужение/Расширение', 'Empty', b'')
con.commit()
)py";
    runPython(script, { databasePath(), product });
    ProgramResult result = runProgram({ OSTREVAN_CLI, "config", "dump" });
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    // Every key on the way down gets its own header, even when it is empty. An integer prints as a
    // dword of eight hex digits (65535 is 0000ffff), and binary prints as comma-separated bytes:
    // here the four bytes of int 1, then the eight of double 0.5.
    EXPECT_EQ(result.output,
        "[Software\\Ostrevan\\Ostrevan]\n"
        "\"InstallFolder\"=\"/opt/ostrevan\"\n"
        "\n"
        "[Software\\Ostrevan\\Ostrevan\\Options]\n"
        "\"Count\"=dword:0000ffff\n"
        "\"Name\"=\"say \\\"hi\\\"\\\\now\\n\"\n"
        "\n"
        "[Software\\Ostrevan\\Ostrevan\\Presets]\n"
        "\n"
        "[Software\\Ostrevan\\Ostrevan\\Presets\\Effect]\n"
        "\n"
        "[Software\\Ostrevan\\Ostrevan\\Presets\\Effect\\Ostrevan*]\n"
        "\n"
        "[Software\\Ostrevan\\Ostrevan\\Presets\\Effect\\Ostrevan*\\Сужение/Расширение]\n"
        "\"Default\"=hex:01,00,00,00,00,00,00,00,00,00,e0,3f\n"
        "\"Empty\"=hex:\n"
        "\n");

    // A key given without the product prefix is looked up below it, letter case is ignored, and
    // the header always shows the stored spelling.
    result = runProgram({ OSTREVAN_CLI, "config", "dump", "options" });
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(result.output.substr(0, result.output.find('\n')), "[Software\\Ostrevan\\Ostrevan\\Options]");
    result = runProgram({ OSTREVAN_CLI, "config", "dump", "SOFTWARE\\ostrevan\\ostrevan\\options" });
    EXPECT_EQ(result.output.substr(0, result.output.find('\n')), "[Software\\Ostrevan\\Ostrevan\\Options]");
}

TEST_F(DumpTest, ReadsWhileTheEditorHoldsTheStoreOpen)
{
    // The store stays open in this process while the separate program reads the same file.
    SettingsKey(store(), "Options").writeInteger("Count", 3);
    ProgramResult result = runProgram({ OSTREVAN_CLI, "config", "dump", "Options" });
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(result.output, "[Software\\Ostrevan\\Ostrevan\\Options]\n\"Count\"=dword:00000003\n\n");
}

TEST_F(DumpTest, ReadsAClosedStore)
{
    SettingsKey(store(), "Options").writeInteger("Count", 3);
    closeStore();
    ProgramResult result = runProgram({ OSTREVAN_CLI, "config", "dump", "Options" });
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(result.output, "[Software\\Ostrevan\\Ostrevan\\Options]\n\"Count\"=dword:00000003\n\n");
}

TEST_F(DumpTest, MissingKeysAndStoresAreErrorsThatCreateNothing)
{
    // No store has been opened yet, so the dump must fail without creating the file or any folder
    // under configHome().
    ProgramResult result = runProgram({ OSTREVAN_CLI, "config", "dump" });
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(std::filesystem::is_empty(configHome()));

    SettingsKey(store(), "Options").writeInteger("Count", 3);
    result = runProgram({ OSTREVAN_CLI, "config", "dump", "Nothing\\Here" });
    EXPECT_EQ(result.exitStatus, 1);
    // Asking the program for a missing key must not create even its first part.
    EXPECT_FALSE(SettingsKey(store()).keyExists("Nothing"));
    // This call gives status 2, which sets it apart from the status 1 of a missing key or store.
    EXPECT_EQ(runProgram({ OSTREVAN_CLI, "config", "list" }).exitStatus, 2);
}

// The message names the key asked for, the product key when none was.
TEST_F(DumpTest, AMissingKeyIsNamed)
{
    store();
    // A value under another key makes the store non-empty, so the first case fails only because
    // the product key itself is missing.
    runPython(std::string(pythonStoreHelpers) + "put('Software\\\\Other', 'Count', 1)\ncon.commit()\n",
        { databasePath() });
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        { { OSTREVAN_CLI, "config", "dump" }, "ostrevan-cli: no such key: Software\\Ostrevan\\Ostrevan\n" },
        { { OSTREVAN_CLI, "config", "dump", "Nothing\\Here" }, "ostrevan-cli: no such key: Nothing\\Here\n" },
    };
    for (const Case& c : cases) {
        ProgramResult result = runProgram(c.arguments);
        EXPECT_EQ(result.exitStatus, 1) << c.message;
        EXPECT_EQ(result.errors, c.message);
        EXPECT_EQ(result.output, "");
    }
}

} // namespace
