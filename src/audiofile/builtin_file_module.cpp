/*
 * Keeps the engine's file-type choices behind one mutex. Each setter changes one field under the
 * lock, and choices() returns a copy, so a batch worker probes with a consistent snapshot while
 * the interface thread switches fields. configure reads the state under the lock, asks its
 * question unlocked, and applies the answer through the locking setter.
 */
#include "audiofile/builtin_file_module.h"

FileTypeChoices BuiltinFileModule::choices() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return choices_;
}

void BuiltinFileModule::setSystemDecodersAllowed(bool allowed)
{
    std::lock_guard<std::mutex> hold(lock_);
    choices_.systemDecodersAllowed = allowed;
}

void BuiltinFileModule::setCompressedFormatsOffered(bool offered)
{
    std::lock_guard<std::mutex> hold(lock_);
    choices_.compressedFormatsOffered = offered;
}

void BuiltinFileModule::setCompressionService(CompressionService* service)
{
    std::lock_guard<std::mutex> hold(lock_);
    choices_.compression = service;
}

void BuiltinFileModule::setConfigureAsker(Oap::Asker* asker)
{
    std::lock_guard<std::mutex> hold(lock_);
    configureAsker_ = asker;
}

void BuiltinFileModule::configure()
{
    // The question is asked without the lock: a box runs the event loop.
    bool allowed;
    Oap::Asker* asker;
    {
        std::lock_guard<std::mutex> hold(lock_);
        allowed = choices_.systemDecodersAllowed;
        asker = configureAsker_;
    }
    // The question shown depends on whether the decoders are on when asked.
    const char* question = allowed ? "Отключить системные декодеры в этом сеансе?" : "Восстановить системные декодеры?";
    // Yes is offered as the default; with no asker the answer is No and nothing changes.
    int answer = asker ? asker->Ask(question, Oap::AnswerYes | Oap::AnswerNo, Oap::AnswerYes) : Oap::AnswerNo;
    // Sets the opposite of the value read before the question was asked.
    if (answer == Oap::AnswerYes)
        setSystemDecodersAllowed(!allowed);
}
