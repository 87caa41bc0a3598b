#include "audiofile/host_open.h"

#include "audiofile/audio_register.h"
#include "audiofile/builtin_file_module.h"
#include "audiofile/plugin_loader.h"
#include "audiofile/readable_rate.h"
#include "base/errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool fileExists(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

// Refuses, with what is the matter, a path no file type could read: a
// folder, something that is not a file, a file the user may not read, an
// empty file. Said before any type probes it, so that none of them is
// taken for an unsupported type or offered the manual format choice.
void refuseUnreadable(const std::string& path)
{
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0)
        return; // a missing file keeps its own code
    if (S_ISDIR(status.st_mode))
        throw Oerr::Refusal(Oerr::CannotOpen, "This is a folder, not a sound file.");
    if (!S_ISREG(status.st_mode))
        throw Oerr::Refusal(Oerr::CannotOpen, "This is not a regular file (a FIFO, a socket or a device).");
    int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == EACCES || errno == EPERM)
            throw Oerr::Refusal(Oerr::CannotOpen, "The file cannot be read: permission denied.");
        return;
    }
    ::close(descriptor);
    if (status.st_size == 0)
        throw Oerr::Refusal(Oerr::NoAudio, "The file is empty.");
}

std::string extensionWithoutDot(const std::string& path)
{
    std::string extension = probeExtension(path);
    return extension.empty() ? extension : extension.substr(1);
}

// Hands the first question of an open to the user and answers any later one
// (a forced retry of the same file, a follow-up) with its default: one
// open asks at most once.
class AskOnce : public Oap::Asker {
public:
    explicit AskOnce(Oap::Asker* asker)
        : asker_(asker)
    {
    }
    int Ask(const char* message, int buttons, int defaultAnswer) override
    {
        if (!asker_ || asked_)
            return defaultAnswer;
        asked_ = true;
        return asker_->Ask(message, buttons, defaultAnswer);
    }
    void Release() override { }

private:
    Oap::Asker* asker_;
    bool asked_ = false;
};

} // namespace

const std::vector<AudioModule>& builtinModules()
{
    static const std::vector<AudioModule> modules = { { builtinModuleName, &builtinInterface(), true } };
    return modules;
}

Oap::AudioFile* createAudioFile(const AudioModule& module, const char* nameOrPath)
{
    if (module.table == &builtinInterface())
        return createBuiltinAudioFile(nameOrPath, module.builtin ? module.builtin->choices() : FileTypeChoices {});
    return module.table && module.table->create ? module.table->create(nameOrPath) : nullptr;
}

const AudioModule& builtinModuleOf(const std::vector<AudioModule>& modules)
{
    for (const AudioModule& module : modules)
        if (module.table == &builtinInterface())
            return module;
    return builtinModules().front();
}

const AudioModule* findModule(const std::vector<AudioModule>& modules, const char* name)
{
    if (!name)
        return nullptr;
    for (const AudioModule& module : modules)
        if (module.name == name)
            return &module;
    return nullptr;
}

Oap::AudioFile* createForFormat(const std::vector<AudioModule>& modules, Oap::Format& format)
{
    const AudioModule* module = findModule(modules, format.moduleName);
    if (!module || !module->table || !module->table->create)
        return nullptr;
    Oap::AudioFile* file = guardPlugin(module->name, [&] { return createAudioFile(*module, format.TypeName()); });
    if (file)
        file->moduleName = module->name.c_str();
    return file;
}

Referencer<Oap::AudioFile> openAudioFile(const std::vector<AudioModule>& modules, const OpenRequest& request)
{
    refuseUnreadable(request.path);
    Referencer<Oap::AudioFile> file;
    Oap::Asker* given = request.quiet ? nullptr : request.asker;
    AskOnce once(given);
    Oap::Asker* asker = given ? &once : nullptr;
    try {
        for (const AudioModule& module : modules) {
            if (!module.enabled || !module.table || !module.table->create)
                continue;
            Oap::AudioFile* created
                = guardPlugin(module.name, [&] { return createAudioFile(module, request.path.c_str()); });
            if (created) {
                created->moduleName = module.name.c_str();
                file = Referencer<Oap::AudioFile>(created);
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        throw Oerr::Exception(Oerr::OutOfMemory);
    }

    int code;
    Oerr::noteRefusal(Oerr::Exception(Oerr::Success)); // nothing an earlier open said
    if (file) {
        file->Attach(request.cues, request.info, asker);
        code = file->Open(request.path.c_str(), nullptr);
    } else {
        code = fileExists(request.path) ? Oerr::TypeNotSupported : Oerr::CannotOpen;
    }

    if (code == Oerr::TypeNotSupported || code == Oerr::Corrupt) {
        Referencer<Oap::Format> format;
        int rate = 0;
        if (request.forced.association)
            format = Referencer<Oap::Format>(request.forced.association(extensionWithoutDot(request.path)));
        if (!format && !request.quiet && request.forced.choose) {
            format = Referencer<Oap::Format>(request.forced.choose(rate));
            if (!format)
                code = Oerr::Cancelled;
        }
        if (format) {
            if ((format->Flags() & Oap::AnyRate) && rate > 0)
                format->SetRate(rate);
            Referencer<Oap::AudioFile> forced(createForFormat(modules, *format));
            file.reset();
            if (forced) {
                forced->Attach(request.cues, request.info, asker);
                code = forced->Open(request.path.c_str(), format.get());
                file = forced;
            } else {
                code = Oerr::TypeNotSupported;
            }
        }
    }
    if (code != 0)
        Oerr::raise(code); // with the type's own words, when it gave some
    // Plug-in types and headerless formats answer for their own rates; none
    // may hand the editor a rate it would size its buffers from unchecked.
    Referencer<Oap::Format> opened(file->CurrentFormat());
    if (opened && (opened->Rate() < 0 || opened->Rate() > highestReadableRate)) {
        file->Close();
        throw Oerr::Exception(Oerr::FormatNotSupported);
    }
    // Later questions (none while reading) go to the caller's asker itself.
    file->Attach(request.cues, request.info, given);
    return file;
}
