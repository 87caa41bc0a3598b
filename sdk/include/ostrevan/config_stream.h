#pragma once

#include <exception>

// Settings streams: the only way a plug-in object sees the settings store.
// An object writes its settings as a sequence of strings and raw records and
// reads them back in the same order; the store adds no framing of its own.
// Records are little-endian and packed; strings travel with their NUL byte.
// The order of the operations is part of the plug-in binary interface.

namespace Obase {

class ConfigWrite {
public:
    // A null text is written as an empty one. False when the stream cannot grow.
    virtual bool writeString(const char* text) = 0;
    // False for a null pointer or a negative count; nothing is written then.
    virtual bool writeData(const void* bytes, int count) = 0;

protected:
    ~ConfigWrite() = default;
};

class ConfigRead {
public:
    // Copies the next string, cut to size - 1 bytes and always terminated,
    // and moves past its NUL even when it was cut. False when nothing remains.
    virtual bool readString(char* buffer, int size) = 0;
    // False, consuming nothing, when fewer than count bytes remain.
    virtual bool readData(void* bytes, int count) = 0;

protected:
    ~ConfigRead() = default;
};

// Raised when a settings block is missing or cannot be read; objects may raise
// it from their read-settings operation on a short record.
class ConfigException : public std::exception {
public:
    const char* what() const noexcept override { return "The settings could not be read."; }
};

} // namespace Obase
