#pragma once

#include <exception>
#include <string>

namespace Oerr {

// Codes of the shared error table. Interface boundaries return them (0 is
// success); reads return a frame count or the negated code.
enum Code : int {
    Success = 0,
    CannotCreate = 1,
    CannotOpen = 2,
    CannotRead = 3,
    CannotWrite = 4,
    CannotSeek = 5,
    CannotClose = 6,
    OutOfMemory = 7,
    Corrupt = 8,
    DestinationLocked = 9,
    IncompatibleStreams = 10,
    NoAudio = 11,
    NoCodec = 12,
    MathError = 13,
    OutOfRange = 14,
    TypeNotSupported = 15,
    FormatNotSupported = 16,
    Cancelled = 17,
    InterfaceNotSupported = 18,
    InterfaceNotAvailable = 19,
    InvalidParameter = 20,
    CopyProtected = 21,
    Undefined = 22,
};

constexpr int lastCode = Undefined;

// The message shown for a code; codes outside the table show "Undefined error.".
const char* message(int code) noexcept;

class Exception : public std::exception {
public:
    explicit Exception(int code) noexcept : code_(code) {}
    int code() const noexcept { return code_; }
    const char* what() const noexcept override { return message(code_); }

private:
    int code_;
};

// A failure whose code's message would send the user the wrong way: it
// carries a sentence of its own that says what is the matter (the file is a
// folder, is empty, cannot be read, the decoder's own complaint). Callers
// that show what() show that sentence; callers that show the code show the
// code's message as before.
class Refusal : public Exception {
public:
    Refusal(int code, std::string text)
        : Exception(code)
        , text_(std::move(text))
    {
    }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

// Transforms report failures as negated codes, which would lose a
// refusal's sentence on the way up. The transform that turns a refusal into
// its code notes it here (for this thread); whoever raises the code again
// gets the refusal back when the codes agree.
void noteRefusal(const Exception& error) noexcept;
[[noreturn]] void raise(int code);

} // namespace Oerr
