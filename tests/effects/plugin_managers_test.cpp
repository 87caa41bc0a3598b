// Loading plug-in modules from a folder, the file-type precedence and what
// the host does when a module throws, with small modules built for the
// tests and the SDK's examples.
#include "audiofile/host_open.h"
#include "config/config_fixture.h"
#include "document/sound_document.h"
#include "engine/plugin_managers.h"
#include "pipeline/train.h"
#include "support/ramp_document.h"
#include "support/temporary_folder.h"
#include "support/test_engine.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A plug-in root of the test's own with File, Effect and Visual folders.
class PluginRoot {
public:
    // The three kind folders are made up front, since add and addText write straight into them.
    PluginRoot()
    {
        fs::create_directories(folder.path() + "/File");
        fs::create_directories(folder.path() + "/Effect");
        fs::create_directories(folder.path() + "/Visual");
    }
    // Copies a module built for the tests (or an example's, from examples)
    // into kind's folder as name.pig.
    void add(const std::string& kind, const std::string& module, const std::string& name,
        const std::string& from = PLUGIN_FIXTURE_DIR) const
    {
        // std::filesystem::copy_file with default options fails when the target already exists, so
        // each name can be added once per root.
        fs::copy_file(from + "/" + module + ".pig", path(kind, name));
    }
    void addText(const std::string& kind, const std::string& name) const
    {
        // Content that is no library, so loading it must fail and log one skip line.
        std::ofstream(path(kind, name)) << "not a library\n";
    }
    std::string path(const std::string& kind, const std::string& name) const
    {
        return folder.path() + "/" + kind + "/" + name + ".pig";
    }
    const std::string& root() const { return folder.path(); }

    // Every path the helpers return lies under this folder.
    TemporaryFolder folder;
};

// Disabled modules get " (off)" appended, so one string list checks both order and enabled state,
// e.g. { "Foo (off)", "Bar" }.
std::vector<std::string> namesInOrder(const std::vector<AudioModule>& modules)
{
    std::vector<std::string> names;
    for (const AudioModule& module : modules)
        names.push_back(module.name + (module.enabled ? "" : " (off)"));
    return names;
}

struct Logged {
    std::vector<std::string> lines;
    // The callback captures this, so the Logged must outlive every manager or call it is handed
    // to.
    PluginLog log()
    {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

// Writes a one-byte file with the .claim extension; the tests use it to see which module, if any,
// opens it.
std::string claimFile(const TemporaryFolder& folder)
{
    std::string path = folder.path() + "/sound.claim";
    std::ofstream(path) << "x";
    return path;
}

// Turns either outcome of an open into one string, the opening module's name or "error " with the
// host error's code, so table cases compare both alike.
std::string claimedBy(const std::vector<AudioModule>& modules, const std::string& path)
{
    OpenRequest request;
    request.path = path;
    request.quiet = true;
    try {
        Referencer<Oap::AudioFile> file = openAudioFile(modules, request);
        return file->moduleName;
    } catch (const Oerr::Exception& error) {
        return "error " + std::to_string(error.code());
    }
}

// Every kind's record ends with create and configure and nothing after
// them, so the host finds both the same way for each kind.
template <typename Record> std::pair<size_t, size_t> tailOf()
{
    // Distances from the record's end to its create and configure members; on a 64-bit build the
    // test expects {16, 8}, create two pointers from the end and configure last.
    return { sizeof(Record) - offsetof(Record, create), sizeof(Record) - offsetof(Record, configure) };
}

TEST(InterfaceRecords, EndWithCreateThenConfigure)
{
    const std::pair<size_t, size_t> tail { 2 * sizeof(void*), sizeof(void*) };
    EXPECT_EQ(tailOf<Oap::Interface>(), tail);
    EXPECT_EQ(tailOf<Ofx::Interface>(), tail);
    EXPECT_EQ(tailOf<Ovp::Interface>(), tail);
    // The configure type is the same in all three records, so one configure function can sit in
    // every table, as the thrower fixture's does.
    EXPECT_TRUE((std::is_same_v<decltype(Oap::Interface::configure), decltype(Ovp::Interface::configure)>));
    EXPECT_TRUE((std::is_same_v<decltype(Oap::Interface::configure), decltype(Ofx::Interface::configure)>));
}

TEST(PluginLoader, TakesGoodModulesByNameAndSkipsEachBrokenOneWithOneLine)
{
    PluginRoot root;
    root.add("File", "Foo", "Foo");
    root.add("File", "Bar", "Bar");
    root.add("File", "Minor", "Minor");
    struct Broken {
        const char* module; // fixture, or null for a text file
        const char* name;
        const char* why; // in the log line
    } broken[] = {
        { "NoEntry", "NoEntry", "no entry point GetAudioInterface" },
        { "Future", "Future", "version 2 is not 1.x" },
        { "Old", "Old", "version 0.9 is not 1.x" },
        { nullptr, "Text", "skipped:" },
        { "ThrowEntry", "ThrowEntry", "thrower: no interface today" },
        { "Foo", "Ostrevan*", "the name Ostrevan* is taken" },
    };
    // Each broken entry lands in File under its own name, which the log lines are matched by
    // below.
    for (const Broken& entry : broken)
        entry.module ? root.add("File", entry.module, entry.name) : root.addText("File", entry.name);
    // Neither a folder nor a file called just ".pig" is a module.
    fs::create_directories(root.root() + "/File/Folder.pig");
    // This writes File/.pig, a name with nothing before the extension.
    root.addText("File", "");

    Logged logged;
    AudioManager manager(root.root(), logged.log());
    // The built-in Ostrevan* comes first, then Bar, Foo and Minor; the copy of Foo named Ostrevan*
    // is refused rather than replacing the built-in.
    EXPECT_EQ(namesInOrder(manager.modules()), (std::vector<std::string> { "Ostrevan*", "Bar", "Foo", "Minor" }));
    // Exactly one line per broken module: the folder and the bare .pig add none.
    ASSERT_EQ(logged.lines.size(), std::size(broken));
    for (const Broken& entry : broken) {
        std::string file = root.path("File", entry.name);
        auto line = std::find_if(logged.lines.begin(), logged.lines.end(),
            [&](const std::string& text) { return text.find(file + " skipped") != std::string::npos; });
        ASSERT_NE(line, logged.lines.end()) << entry.name;
        EXPECT_NE(line->find(entry.why), std::string::npos) << *line;
    }
    EXPECT_EQ(manager.modulePath(manager.findModule("Bar")), root.path("File", "Bar"));
    // Module names are looked up case-sensitively, and -1 means none matched.
    EXPECT_EQ(manager.findModule("bar"), -1);
}

TEST(PluginLoader, AModulesIconIsThePngBesideItsLibrary)
{
    TemporaryFolder folder;
    const std::string base = folder.path() + "/";
    // Only Shown has a picture file; Folder.png is a directory.
    std::ofstream(base + "Shown.png") << "picture";
    std::filesystem::create_directory(base + "Folder.png");
    struct Row {
        std::string library, icon;
    } rows[] = {
        { base + "Shown.pig", base + "Shown.png" },
        { base + "Bare.pig", "" },
        { base + "Folder.pig", "" }, // a folder is no picture
        { base + "Shown.so", "" },
        { ".pig", "" },
        { "", "" }, // the built-in module
    };
    // The icon is the library path with .png in place of .pig, given only when that names an
    // existing file and not a folder; other extensions, a bare .pig and the built-in's empty path
    // give "".
    for (const Row& row : rows)
        EXPECT_EQ(moduleIconPath(row.library), row.icon) << row.library;
}

TEST(PluginLoader, LoadsNothingFromARelativeOrMissingRoot)
{
    PluginRoot root;
    root.add("File", "Foo", "Foo");
    Logged logged;
    // A path relative to the current folder that names the same root which loads Foo when given
    // absolutely.
    std::string relative = fs::relative(root.root(), fs::current_path()).string();
    for (const std::string& given : { relative, std::string(), root.root() + "/none" }) {
        AudioManager manager(given, logged.log());
        EXPECT_EQ(namesInOrder(manager.modules()), std::vector<std::string> { "Ostrevan*" }) << given;
    }
    // None of the three roots logs anything; they are passed over silently rather than reported as
    // broken modules.
    EXPECT_TRUE(logged.lines.empty());
}

// A stand-in for the host's own visual module.
const Ovp::Interface builtinVisuals { 1.0f, 0, nullptr, [](const char*) -> Ovp::Visual* { return nullptr; }, nullptr };

// Names only, in the manager's order, for comparing against expected lists.
std::vector<std::string> visualModuleNames(const VisualManager& manager)
{
    std::vector<std::string> names;
    for (const VisualModule& module : manager.modules())
        names.push_back(module.name);
    return names;
}

TEST(VisualLoader, TakesGoodModulesAfterTheBuiltInOneAndSkipsEachBrokenOneWithOneLine)
{
    PluginRoot root;
    root.add("Visual", "Example", "Example", EXAMPLE_PLUGIN_DIR "/Visual");
    root.add("Visual", "Thrower", "Thrower");
    struct Broken {
        const char* module; // fixture, or null for a text file
        const char* name;
        const char* why;
    } broken[] = {
        { "NoEntry", "NoEntry", "no entry point GetVisualInterface" },
        // A file-type module has no visual entry point.
        { "Foo", "Foo", "no entry point GetVisualInterface" },
        { nullptr, "Text", "skipped:" },
        { "ThrowEntry", "ThrowEntry", "thrower: no visuals today" },
        { "Example", "Ostrevan*", "the name Ostrevan* is taken" },
    };
    // Only Example comes from the examples folder; every other fixture is from the test build.
    for (const Broken& entry : broken)
        entry.module ? root.add("Visual", entry.module, entry.name,
            entry.module == std::string("Example") ? EXAMPLE_PLUGIN_DIR "/Visual" : PLUGIN_FIXTURE_DIR)
                     : root.addText("Visual", entry.name);

    Logged logged;
    VisualManager manager(root.root(), &builtinVisuals, logged.log());
    // Thrower loads, since its entry point returns its table; its throws come only from create,
    // configure and its visuals' calls.
    EXPECT_EQ(visualModuleNames(manager), (std::vector<std::string> { "Ostrevan*", "Example", "Thrower" }));
    // The built-in module keeps the very table passed in, at index 0, and has no path.
    EXPECT_EQ(manager.modules()[0].table, &builtinVisuals);
    EXPECT_EQ(manager.modulePath(0), "");
    EXPECT_EQ(manager.modulePath(1), root.path("Visual", "Example"));
    ASSERT_EQ(logged.lines.size(), std::size(broken));
    for (const Broken& entry : broken) {
        std::string file = root.path("Visual", entry.name);
        auto line = std::find_if(logged.lines.begin(), logged.lines.end(),
            [&](const std::string& text) { return text.find(file + " skipped") != std::string::npos; });
        ASSERT_NE(line, logged.lines.end()) << entry.name;
        EXPECT_NE(line->find(entry.why), std::string::npos) << *line;
    }
}

TEST(VisualLoader, CreatesByModuleAndNameAndReportsWhatCreateThrows)
{
    PluginRoot root;
    root.add("Visual", "Example", "Example", EXAMPLE_PLUGIN_DIR "/Visual");
    root.add("Visual", "Thrower", "Thrower");
    VisualManager manager(root.root(), &builtinVisuals);
    struct Case {
        const char* module;
        const char* visual;
        const char* made; // its name, or null
        const char* reported;
    } cases[] = {
        { "Example", "Peak Meter", "Peak Meter", nullptr },
        { "example", "Peak Meter", nullptr, nullptr },
        { "Example", "Peak meter", nullptr, nullptr },
        { "Gone", "Peak Meter", nullptr, nullptr },
        { "Thrower", "Create", nullptr, "Thrower: thrower: no visual today" },
        { "Thrower", "Render", "Render", nullptr },
    };
    for (const Case& test : cases) {
        // A fresh log per case, so each case checks exactly the lines its own create produced.
        Logged logged;
        VisualPointer visual = manager.create(test.module, test.visual, logged.log());
        // A wrong-case module or visual name, or an unknown module, gives null with nothing
        // logged; only a throw from create is logged, prefixed with the module name.
        if (!test.made) {
            EXPECT_EQ(visual, nullptr) << test.module << "/" << test.visual;
        } else {
            ASSERT_NE(visual, nullptr) << test.module << "/" << test.visual;
            // The Render visual is made, since it throws only from render, which is not called
            // here.
            EXPECT_STREQ(visual->Name(), test.made);
            // Points at the manager's own copy of the name.
            EXPECT_EQ(visual->moduleName, manager.modules()[manager.findModule(test.module)].name.c_str());
        }
        EXPECT_EQ(
            logged.lines, test.reported ? std::vector<std::string> { test.reported } : std::vector<std::string> {});
    }
    const VisualModule& example = manager.modules()[manager.findModule("Example")];
    ASSERT_NE(VisualManager::findEntry(example, "Peak Meter"), nullptr);
    // findEntry returns the table entry itself, so its flags come straight from the example's
    // table.
    EXPECT_EQ(VisualManager::findEntry(example, "Peak Meter")->flags, 0x380);
    EXPECT_EQ(VisualManager::findEntry(example, "Bars"), nullptr);

    Logged logged;
    // configure returns true when the module's configure threw, and logs its text; for Example the
    // result is false with no line logged.
    EXPECT_TRUE(manager.configure(manager.findModule("Thrower"), nullptr, logged.log()));
    EXPECT_FALSE(manager.configure(manager.findModule("Example"), nullptr, logged.log()));
    EXPECT_EQ(logged.lines, std::vector<std::string> { "Thrower: thrower: no settings today" });
}

TEST(VisualLoader, LoadsOnlyWhenTheKindIsOnAndTheHostHasVisuals)
{
    PluginRoot root;
    root.add("Visual", "Example", "Example", EXAMPLE_PLUGIN_DIR "/Visual");
    struct Case {
        bool visualsOn;
        const Ovp::Interface* builtin;
        std::vector<std::string> modules;
    } cases[] = {
        { true, &builtinVisuals, { "Ostrevan*", "Example" } },
        { false, &builtinVisuals, { "Ostrevan*" } },
        // The command line has no visuals of its own and loads none.
        { true, nullptr, {} },
    };
    for (const Case& test : cases) {
        PluginKinds kinds;
        kinds.visuals = test.visualsOn;
        // With a null built-in table no visual module is kept at all, even with visuals on; with
        // visuals off only the built-in remains.
        PluginManagers plugins(root.root(), kinds, logToStderr, test.builtin);
        EXPECT_EQ(visualModuleNames(plugins.visuals), test.modules);
    }
}

TEST(FilePrecedence, StoredOrderFirstThenTheRestEnabledInLoadOrder)
{
    PluginRoot root;
    root.add("File", "Foo", "Foo");
    root.add("File", "Bar", "Bar");
    // One manager for all cases: each setStoredPrecedence replaces the whole order rather than
    // adding to the previous case's.
    AudioManager manager(root.root());
    struct Case {
        AudioManager::StoredPrecedence stored;
        std::vector<std::string> order;
        const char* claimedBy;
    } cases[] = {
        { {}, { "Ostrevan*", "Bar", "Foo" }, "Bar" },
        { { { "Bar", true }, { "Ostrevan*", true } }, { "Bar", "Ostrevan*", "Foo" }, "Bar" },
        { { { "Foo", true }, { "Bar", true } }, { "Foo", "Bar", "Ostrevan*" }, "Foo" },
        { { { "Foo", false }, { "Gone", true }, { "Bar", true }, { "Foo", true } }, { "Foo (off)", "Bar", "Ostrevan*" },
            "Bar" },
        { { { "Bar", false }, { "Foo", false } }, { "Bar (off)", "Foo (off)", "Ostrevan*" }, "error 15" },
    };
    TemporaryFolder files;
    std::string path = claimFile(files);
    // With nothing stored, load order holds and Bar, ahead of Foo, claims the file. In case four
    // Gone is not loaded and is dropped, the second Foo is ignored after the first, and Ostrevan*,
    // never stored, is appended enabled; with Foo off, Bar claims it. In case five both plug-ins
    // are off and the built-in does not open the file, so the open fails with the given code.
    for (const Case& test : cases) {
        manager.setStoredPrecedence(test.stored);
        EXPECT_EQ(namesInOrder(manager.modules()), test.order);
        EXPECT_EQ(claimedBy(manager.modules(), path), test.claimedBy);
    }
}

class StoredFilePrecedence : public ConfigTest { };

TEST_F(StoredFilePrecedence, IsWrittenInOrderAndReadBack)
{
    PluginRoot root;
    root.add("File", "Foo", "Foo");
    root.add("File", "Bar", "Bar");
    {
        AudioManager manager(root.root());
        manager.setStoredPrecedence({ { "Bar", true }, { "Ostrevan*", false } });
        saveFilePrecedence(store(), manager);
        // Saving again replaces the list rather than adding to it.
        saveFilePrecedence(store(), manager);
    }
    // Reads the saved values back with Python from the store's database, so the check is on what
    // was written, not on the manager.
    std::string listed = runPython(std::string(pythonStoreHelpers) + R"py(
for name, kind, data in values('Software\\Ostrevan\\Ostrevan\\FilePluginPrecedence'):
    print(name, data)
)py",
        { databasePath() });
    // The stored order comes first, then Foo, which was not in the stored list, enabled; one line
    // each, so the second save did not add to the first.
    EXPECT_EQ(listed, "Bar 1\nOstrevan* 0\nFoo 1\n");

    AudioManager again(root.root());
    loadFilePrecedence(store(), again);
    // Loading applies the saved list to a fresh manager whose own order put Ostrevan* first.
    EXPECT_EQ(namesInOrder(again.modules()), (std::vector<std::string> { "Bar", "Ostrevan* (off)", "Foo" }));
}

TEST(FilePrecedence, ListsHandedOutBeforeAChangeStayValid)
{
    PluginRoot root;
    root.add("File", "Foo", "Foo");
    AudioManager manager(root.root());
    // A reference to the list as it stands, kept across the change below.
    const std::vector<AudioModule>& before = manager.modules();
    TemporaryFolder files;
    OpenRequest request;
    request.path = claimFile(files);
    Referencer<Oap::AudioFile> file = openAudioFile(before, request);
    manager.setStoredPrecedence({ { "Foo", true } });
    // The change gives the manager a new list and leaves the one referenced earlier in place with
    // its old order.
    EXPECT_NE(&before, &manager.modules());
    EXPECT_EQ(namesInOrder(before), (std::vector<std::string> { "Ostrevan*", "Foo" }));
    // The open file still names Foo, so a module name handed out before a change stays readable.
    EXPECT_STREQ(file->moduleName, "Foo");
}

TEST(ExampleFileType, OpensOnlyWhileItsModuleIsEnabled)
{
    PluginRoot root;
    root.add("File", "Example", "Example", EXAMPLE_PLUGIN_DIR "/File");
    AudioManager manager(root.root());
    TemporaryFolder files;
    std::string path = files.path() + "/sound.epcm";
    {
        // Four stereo frames: 0, full scale down, half up, a quarter down.
        const unsigned char bytes[] = { 0, 0, 0, 0, 0, 0x80, 0, 0x80, 0, 0x40, 0, 0x40, 0, 0xE0, 0, 0xE0 };
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    TestDocuments context;
    // The document context holds the modules given here; after the precedence change below it is
    // handed the new list again.
    context.setAudioModules(manager.modules());
    {
        SoundDocument document(context, path, TempFileKind, nullptr, {});
        EXPECT_STREQ(document.format->TypeName(), "Example PCM");
        EXPECT_STREQ(document.format->moduleName, "Example");
        EXPECT_EQ(document.length(), 4);
        EXPECT_EQ(document.channels(), 2);
    }
    // Only Example is stored, and off; no other module here opens .epcm, as the failure below
    // shows.
    manager.setStoredPrecedence({ { "Example", false } });
    context.setAudioModules(manager.modules());
    SoundDocument::OpenOptions quiet;
    quiet.quiet = true;
    try {
        SoundDocument document(context, path, TempFileKind, nullptr, quiet);
        ADD_FAILURE() << "opened as " << document.format->TypeName();
    } catch (const Oerr::Exception& error) {
        // A disabled module's type counts as unsupported rather than as a module fault.
        EXPECT_EQ(error.code(), Oerr::TypeNotSupported);
    }
}

TEST(ThrowingPlugin, EveryThrowIsCaughtAndShownWithItsText)
{
    PluginRoot root;
    root.add("File", "Thrower", "Thrower");
    root.add("Effect", "Thrower", "Thrower");
    root.add("Effect", "ThrowEntry", "ThrowEntry");
    Logged logged;
    PluginManagers plugins(root.root(), {}, logged.log());
    // Only the effect ThrowEntry is skipped; its entry throws an int, reported as an unknown
    // error, while both Thrower copies load.
    ASSERT_EQ(logged.lines.size(), 1u);
    EXPECT_NE(
        logged.lines[0].find("ThrowEntry.pig skipped: the plug-in failed with an unknown error"), std::string::npos)
        << logged.lines[0];

    // Opening: the module's text, as the host's error.
    TemporaryFolder files;
    OpenRequest request;
    request.path = claimFile(files);
    request.quiet = true;
    try {
        // The module's exception comes back as a PluginFault whose text is the module name, ": "
        // and the module's own message.
        openAudioFile(plugins.audio.modules(), request);
        ADD_FAILURE() << "opened";
    } catch (const PluginFault& fault) {
        EXPECT_STREQ(fault.what(), "Thrower: thrower: no file today");
    }

    // Running an effect: the failure's reason is the text.
    TestDocuments context(root.root());
    std::unique_ptr<SoundDocument> document = rampDocument(context, 100, 8000);
    document->selectionStart = 0;
    document->selectionEnd = document->length();
    // runEffect's result holds the failure's reason, the same module-prefixed text.
    EXPECT_EQ(runEffect(*document, "Boom <Thrower>"), std::optional<std::string>("Thrower: thrower: no effect today"));

    // Configuring either kind.
    logged.lines.clear();
    EXPECT_TRUE(plugins.audio.configure(plugins.audio.findModule("Thrower"), nullptr, logged.log()));
    EXPECT_TRUE(plugins.effects.configure(plugins.effects.findModule("Thrower"), nullptr, logged.log()));
    // Both kinds report through the log and return true, giving two identical lines, one per kind.
    EXPECT_EQ(logged.lines, std::vector<std::string>(2, "Thrower: thrower: no settings today"));
    // The built-in effect module has no settings of its own.
    EXPECT_FALSE(plugins.effects.configure(0, nullptr, logged.log()));
}

TEST(SaveFormatCache, HoldsThePlugInFormatsAndGoesBeforeTheLibraries)
{
    PluginRoot root;
    root.add("File", "Example", "Example", EXAMPLE_PLUGIN_DIR "/File");
    // Held in a unique_ptr so the test can destroy it at a chosen point at the end.
    auto plugins = std::make_unique<PluginManagers>(root.root());
    SaveFormatList& list = plugins->saveFormats();
    auto example = std::find_if(
        list.types().begin(), list.types().end(), [](const TypeTable& type) { return type.typeName == "Example PCM"; });
    ASSERT_NE(example, list.types().end());
    EXPECT_EQ(example->label, "Example PCM (*.epcm)   <Example>");
    EXPECT_EQ(example->texts,
        (std::vector<std::string> { "16-bit PCM, 44100 Hz, mono", "16-bit PCM, 44100 Hz, stereo", "Custom" }));
    // "Custom" makes a fresh object of the module, kept by the list.
    ASSERT_NE(list.choose(static_cast<int>(example - list.types().begin()), 2), nullptr);
    // A new precedence drops the list; the next one is built afresh.
    plugins->setFilePrecedence({ { 1, true } });
    // After the precedence change, saveFormats builds a new list, and Example PCM, whose module
    // now stands first, leads it.
    std::vector<TypeTable>& types = plugins->saveFormats().types();
    ASSERT_GT(types.size(), 1u);
    EXPECT_EQ(types[0].typeName, "Example PCM");
    // Labels name the module only for plug-ins, wherever the built-in
    // module stands.
    EXPECT_EQ(types[0].label, "Example PCM (*.epcm)   <Example>");
    // The built-in Wave entry carries no module tag, even though its module is now second.
    EXPECT_EQ(types[1].label, "Wave (*.wav)");
    // The list's format lists and chosen format are the module's objects:
    // released here before its library closes (under ASan, a release after
    // it would be a fault).
    plugins.reset();
}

} // namespace
