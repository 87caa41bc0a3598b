#pragma once

#include "config/config_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Every test gets its own XDG_CONFIG_HOME in a fresh temporary folder, so no
// test ever touches the user's real settings, and a store of its own there.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string configHome() const { return home_; }
    std::string databasePath() const { return home_ + "/Ostrevan/user.db"; }
    // The store at databasePath(), opened on first use.
    ConfigStore& store();
    // Closes the store; the next use opens the file afresh.
    void closeStore() { store_.reset(); }

private:
    std::string home_;
    std::unique_ptr<ConfigStore> store_;
};

struct ProgramResult {
    int exitStatus = -1;
    std::string output;
    std::string errors;
};

// Runs a program with these arguments and waits for it.
ProgramResult runProgram(const std::vector<std::string>& arguments);

// Runs Debian's python3 on a script; the arguments become sys.argv[1:].
// Fails the test when the script fails.
std::string runPython(const std::string& script, const std::vector<std::string>& arguments);

// Python functions for scripts that read and write the store's file the way
// another program would, from its documented layout: key(path, create)
// returns a key's id, put(path, name, data) stores a value, values(path)
// lists (name, typeof, data) in stored order. sys.argv[1] is the file; the
// script must call con.commit() when it writes.
extern const char* const pythonStoreHelpers;
