/*
 * Tests how effect chains are saved to and loaded from the config store. saveChain stores each
 * link as a value named "<position>:<location>" whose data is whatever the link's writer produced.
 * storedChain reads those values back with a Python script over the SQLite database, so the stored
 * layout is checked apart from the loader. loadChain passes each stored location and its settings
 * to a ChainBuilder in stored order. FakeBuilder records those calls and can be told to fail on
 * one effect, which shows that a failed save or load leaves earlier state as it was.
 */
#include "config/chains.h"
#include "config/settings_key.h"
#include "config/settings_stream.h"
#include "config_fixture.h"

#include <gtest/gtest.h>

namespace {

using ChainsTest = ConfigTest;

// The key path the Python scripts walk; a chain lives at product + "\\Chains\\" + its name.
const std::string product = "Software\\Ostrevan\\Ostrevan";

struct LocationRow {
    const char* location;
    EffectLocation expected;
};

TEST(EffectLocations, SplitAtTheLastAngleBracket)
{
    // Every row splits at the last '<', drops the spaces before it and a closing '>' if there is
    // one; with no '<', the whole text is the name and the module is empty.
    const LocationRow rows[] = {
        { "Эхо <Ostrevan*>", { "Эхо", "Ostrevan*" } },
        { "Сужение/Расширение <Ostrevan*>", { "Сужение/Расширение", "Ostrevan*" } },
        { "A <b> <Module>", { "A <b>", "Module" } },
        { "Tight<Module>", { "Tight", "Module" } },
        { "Open <Module", { "Open", "Module" } },
        { "No module", { "No module", "" } },
        { " <Module>", { "", "Module" } },
    };
    for (const LocationRow& row : rows)
        EXPECT_EQ(splitEffectLocation(row.location), row.expected) << row.location;
    // The reverse join puts one space before the bracketed module.
    EXPECT_EQ(effectLocation("Эхо", "Ostrevan*"), "Эхо <Ostrevan*>");
}

// A link whose settings are one byte, its number in the chain.
ChainLink link(const std::string& name, unsigned char number, bool fails = false)
{
    // The writer stores a single byte, the link's number, so the stored data shows which link it
    // came from; with fails set it returns false and writes nothing.
    return { effectLocation(name, "Ostrevan*"),
        [number, fails](Obase::ConfigWrite& stream) { return !fails && stream.writeData(&number, 1); } };
}

std::string storedChain(const std::string& databasePath, const std::string& name)
{
    // Prints each value's name, SQLite type and data as hex, in insertion order (ORDER BY id).
    std::string script = std::string(pythonStoreHelpers) + R"py(
for name, kind, data in values(sys.argv[2]):
    print(name, kind, data.hex())
)py";
    return runPython(script, { databasePath, product + "\\Chains\\" + name });
}

TEST_F(ChainsTest, ASavedChainReplacesTheOldOneWhole)
{
    ASSERT_TRUE(saveChain(store(), "Voice", { link("A", 1), link("B", 2), link("C", 3), link("D", 4), link("E", 5) }));
    ASSERT_TRUE(saveChain(store(), "Voice", { link("X", 7), link("Y", 8), link("Z", 9) }));
    // Five links replaced by three: values 4 and 5 must be gone, and numbering restarts at 1.
    EXPECT_EQ(storedChain(databasePath(), "Voice"),
        "1:X <Ostrevan*> blob 07\n"
        "2:Y <Ostrevan*> blob 08\n"
        "3:Z <Ostrevan*> blob 09\n");
    EXPECT_EQ(chainNames(store()), std::vector<std::string> { "Voice" });
}

TEST_F(ChainsTest, AFailingEffectLeavesTheOldChainIntact)
{
    ASSERT_TRUE(saveChain(store(), "Voice", { link("A", 1), link("B", 2), link("C", 3) }));
    std::string before = storedChain(databasePath(), "Voice");
    EXPECT_FALSE(saveChain(store(), "Voice", { link("X", 7), link("Y", 8, true), link("Z", 9) }));
    // A writer that throws ConfigException must make saveChain return false, not let the exception
    // out.
    EXPECT_FALSE(saveChain(store(), "Voice", { link("X", 7), { "Broken <Ostrevan*>", [](Obase::ConfigWrite&) -> bool {
                                                         throw Obase::ConfigException();
                                                     } } }));
    EXPECT_EQ(storedChain(databasePath(), "Voice"), before);
    // A new chain whose save fails must leave no key behind.
    EXPECT_FALSE(saveChain(store(), "New", { link("X", 7), link("Y", 8, true) }));
    EXPECT_FALSE(SettingsKey(store(), "Chains").keyExists("New"));
}

TEST_F(ChainsTest, NamesThatWouldNestAreRefused)
{
    // Backslash separates key names in a path, so this name would nest, and an empty name is
    // refused as well; a slash is kept as an ordinary character.
    EXPECT_FALSE(saveChain(store(), "a\\b", { link("A", 1) }));
    EXPECT_FALSE(saveChain(store(), "", { link("A", 1) }));
    EXPECT_TRUE(saveChain(store(), "a/b", { link("A", 1) }));
    EXPECT_EQ(chainNames(store()), std::vector<std::string> { "a/b" });
}

// The effect framework's side of loading, recording what it was asked.
class FakeBuilder : public ChainBuilder {
public:
    std::optional<std::string> appendEffect(const EffectLocation& location) override
    {
        // Refuses the effect named in cannotCreate and returns its message; otherwise it appends
        // the effect with setting -1 until readSettings fills it in.
        if (location.displayName == cannotCreate)
            return std::string("Невозможно создать эффект.");
        chain.push_back(location.displayName);
        settings.push_back(-1);
        return std::nullopt;
    }
    bool readSettings(Obase::ConfigRead& stream) override
    {
        unsigned char number;
        // Reads the one byte the link writer stored; for the effect named in cannotRead it fails
        // after the read.
        if (!stream.readData(&number, 1) || chain.back() == cannotRead)
            return false;
        settings.back() = number;
        return true;
    }
    void removeLastEffect() override
    {
        chain.pop_back();
        settings.pop_back();
    }

    // Starts with one entry that loading must keep, so tests can see that a failed load removes
    // only what it appended.
    std::vector<std::string> chain { "Already there" };
    std::vector<int> settings { 0 };
    std::string cannotCreate, cannotRead;
};

TEST_F(ChainsTest, LoadingAppendsInStoredOrder)
{
    ASSERT_TRUE(saveChain(store(), "Voice", { link("Эхо", 1), link("Сужение/Расширение", 2), link("Эхо", 3) }));
    FakeBuilder builder;
    // The chain is looked up as "voice", and the store still finds "Voice".
    EXPECT_EQ(loadChain(store(), "voice", builder), std::nullopt);
    EXPECT_EQ(builder.chain, (std::vector<std::string> { "Already there", "Эхо", "Сужение/Расширение", "Эхо" }));
    EXPECT_EQ(builder.settings, (std::vector<int> { 0, 1, 2, 3 }));
}

struct LoadFailureRow {
    const char* name;
    const char* cannotCreate;
    const char* cannotRead;
    const char* expected;
};

TEST_F(ChainsTest, AFailedLoadRemovesWhatItAppended)
{
    ASSERT_TRUE(saveChain(store(), "Voice", { link("A", 1), link("B", 2), link("C", 3) }));
    // A creation failure adds the builder's message after the effect name; a settings failure
    // gives only the effect name.
    const LoadFailureRow rows[] = {
        { "creation", "B", "", "The preset could not be loaded: Voice (B: Невозможно создать эффект.)" },
        { "settings", "", "C", "The preset could not be loaded: Voice (C)" },
    };
    for (const LoadFailureRow& row : rows) {
        SCOPED_TRACE(row.name);
        FakeBuilder builder;
        builder.cannotCreate = row.cannotCreate;
        builder.cannotRead = row.cannotRead;
        EXPECT_EQ(loadChain(store(), "Voice", builder), std::optional<std::string>(row.expected));
        EXPECT_EQ(builder.chain, std::vector<std::string> { "Already there" });
    }
}

TEST_F(ChainsTest, LoadsAChainAnotherProgramWrote)
{
    // Opens the store first, so its database and tables exist before the script writes into them.
    store();
    // Writes values in the same "<n>:<location>" form with settings bytes 10, 20 and 30, then
    // commits so the store can see them.
    std::string script = std::string(pythonStoreHelpers) + R"py(
for i, name in enumerate(['Эхо', 'Нормализация', 'Эхо'], 1):
    put(sys.argv[2], '%d:%s <Ostrevan*>' % (i, name), bytes([i * 10]))
con.commit()
)py";
    runPython(script, { databasePath(), product + "\\Chains\\Foreign" });
    FakeBuilder builder;
    EXPECT_EQ(loadChain(store(), "Foreign", builder), std::nullopt);
    EXPECT_EQ(builder.chain, (std::vector<std::string> { "Already there", "Эхо", "Нормализация", "Эхо" }));
    EXPECT_EQ(builder.settings, (std::vector<int> { 0, 10, 20, 30 }));
}

} // namespace
