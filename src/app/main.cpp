#include "app/command_icons.h"
#include "app/command_line.h"
#include "app/device_transport.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/options.h"
#include "app/qt_translation.h"
#include "app/single_instance.h"
#include "base/rename_records.h"
#include "config/on_demand_store.h"
#include "config/settings_key.h"
#include "engine/engine_context.h"
#include "storage/workspace.h"
#include "visuals/builtin_visual.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>

#include <clocale>
#include <cstdio>

namespace {

// Says once that the settings cannot be kept, without stopping the start:
// the box waits for the event loop and does not block it, so a start with
// -close still ends by itself.
void tellUnusableStore(const ConfigStoreError& error)
{
    std::string text = unusableStoreText(error);
    std::fprintf(stderr, "ostrevan: %s\n", text.c_str());
    QTimer::singleShot(0, qApp, [text] {
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Ostrevan"), QString::fromStdString(text));
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // An open box does not keep the program running once its windows closed.
        box->setAttribute(Qt::WA_QuitOnClose, false);
        box->show();
    });
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    CommandLine line = parseCommandLine(arguments);
    if (line.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }

    QApplication application(argc, argv);
    // Numbers in settings and files never follow the desktop's locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Ostrevan"));
    QApplication::setDesktopFileName(QStringLiteral("ostrevan"));
    QApplication::setWindowIcon(programIcon());
    useIconThemeFallback();
    QTranslator qtTexts;
    installQtTranslation(qtTexts);

    if (line.switches & SwitchSame) {
        QStringList files;
        for (const std::string& argument : line.arguments) {
            QFileInfo info(QString::fromStdString(argument));
            if (info.isFile())
                files << info.absoluteFilePath();
        }
        if (!files.isEmpty() && handOverFiles(files))
            return 0;
    }

    std::unique_ptr<ConfigStore> settings = userStoreOnDemand(tellUnusableStore);
    if (line.switches & SwitchConfig) {
        SettingsKey stored(*settings, optionsKey);
        Options options = readOptions(stored);
        StartupOptionsDialog form(options.startupOptions);
        if (form.exec() == QDialog::Accepted)
            stored.writeInteger("StartupOptions", form.bits());
    }

    // The settings store and the plug-in modules, closed last: after the
    // window, its sound windows and every list or object made through them.
    EngineContext::Plugins plugins { pluginRoot(), {}, logToStderr, &builtinVisualInterface() };
    try {
        SettingsKey stored(*settings, optionsKey);
        plugins.kinds = pluginKindsOf(readOptions(stored).startupOptions);
    } catch (const ConfigStoreError&) {
        // Every kind loads, as with nothing stored.
    }
    EngineContext engine(std::move(settings), plugins);

    // Sound windows play through the output device from here on.
    DeviceTransport devices([](const std::string& message) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Ostrevan"), QString::fromStdString(message));
        box.setTextFormat(Qt::PlainText);
        box.exec();
    });
    // Temporary stores and the journals of unsaved sounds live here, so the
    // next start can offer back what a crash would otherwise lose.
    std::unique_ptr<Workspace> workspace = Workspace::create(workspacesRoot());
    if (!workspace)
        std::fprintf(stderr, "ostrevan: no workspace under %s; unsaved sounds cannot be recovered after a crash\n",
            workspacesRoot().c_str());
    EditorContext context(engine);
    if (workspace) {
        context.workspaceFolder = workspace->folder();
        engine.storage().setWorkspaceFolder(workspace->folder());
    }
    context.setTransport(&devices);
    MainWindow window(context, line);
    window.setEffectPreview(&devices);
    window.setDevices(&devices);
    devices.recorded = [&window](SoundDocument& document) { window.recordingArrived(document); };
    // Floating-point exceptions are masked here from the start; "FixFPU"
    // only makes the progress updates clear the pending flags.
    InstanceServer server;
    window.acceptHandOver(server);
    server.listen();
    window.show();
    return application.exec();
}
