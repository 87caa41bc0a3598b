/*
 * Keeps the message table and a per-thread note that lets a Refusal's own sentence survive being
 * passed up as a bare code. noteRefusal records the code and text, raise turns a matching code
 * back into the Refusal, and message looks codes up in the table.
 */
#include "base/errors.h"

namespace Oerr {

namespace {

// The texts are the program's own, Russian and English as users know them.
constexpr const char* messages[lastCode + 1] = {
    "Success",
    "Could not create file.  May be opened in another program, marked Read Only, or has an invalid file name.",
    "Невозможно открыть файл. Файл не существует или формат не поддерживается.",
    "Невозможно прочитать аудио данные.",
    "Could not write to file.  No storage available or device not ready.",
    "Could not seek to position.",
    "Невозможно закрыть файл.",
    "Not enough memory.",
    "Файл испорчен или формат не поддерживается.",
    "Destination file is marked as read-only or is opened in another program.  Please choose a different name to save the file.",
    "Файл содержит два или более несовместимых потока.",
    "Файл не содержит аудио данных.",
    "Отсутствует кодек для кодирования или декодирования аудио формата.",
    "A math error (division by zero, or similar) occurred.",
    "An attempt was made to access memory beyond its valid range.",
    "This file type is not supported.",
    "This file format is not supported.",
    "Processing cancelled by the user or aborted due to an error.",
    "Interface is not supported.",
    "Interface does not exist or must not be used at this time.",
    "Задан неверный параметр.",
    "This file is copy protected.  Copy protected files cannot be opened.",
    "Undefined error.",
};

} // namespace

namespace {

thread_local int notedCode = Success;
thread_local std::string notedText;

} // namespace

void noteRefusal(const Exception& error) noexcept
{
    try {
        // Any other Exception clears the note, so a later raise of the same code does not pick up
        // a stale sentence.
        if (auto* refusal = dynamic_cast<const Refusal*>(&error)) {
            notedText = refusal->what();
            notedCode = refusal->code();
        } else {
            notedCode = Success;
        }
    } catch (...) {
        // Copying the text may throw; the function is noexcept, so the note is cleared instead.
        notedCode = Success;
    }
}

void raise(int code)
{
    // The note is used once: it is cleared before throwing, so a second raise of the same code
    // throws a plain Exception.
    if (code == notedCode && code != Success) {
        notedCode = Success;
        throw Refusal(code, std::move(notedText));
    }
    throw Exception(code);
}

const char* message(int code) noexcept
{
    // Codes outside the table show Undefined's message rather than reading outside the array.
    if (code < 0 || code > lastCode)
        code = Undefined;
    return messages[code];
}

} // namespace Oerr
