#pragma once

#include "ostrevan/config_stream.h"

#include <memory>

class ConfigStore;
#include <string>
#include <string_view>

// The settings streams the host hands to effects, visuals and file formats.
// A settings block is exactly the bytes the object wrote, in order, stored as
// one binary value.

class SettingsWriter : public Obase::ConfigWrite {
public:
    SettingsWriter() = default;
    SettingsWriter(const SettingsWriter&) = delete;
    SettingsWriter& operator=(const SettingsWriter&) = delete;
    virtual ~SettingsWriter() = default;

    bool writeString(const char* text) override;
    bool writeData(const void* bytes, int count) override;

    // Stores the block as the binary value valueName of the key
    // productKey\keyPath, creating the key.
    void save(ConfigStore& store, std::string_view keyPath, std::string_view valueName) const;

    const unsigned char* data() const { return buffer_.get(); }
    int size() const { return used_; }
    int allocated() const { return capacity_; }

private:
    std::unique_ptr<unsigned char[]> buffer_;
    int used_ = 0;
    int capacity_ = 0;
};

class SettingsReader : public Obase::ConfigRead {
public:
    // Loads the binary value valueName of productKey\keyPath; raises
    // Obase::ConfigException when it is absent or not binary. Creates nothing.
    SettingsReader(ConfigStore& store, std::string_view keyPath, std::string_view valueName);
    // A block already in memory.
    SettingsReader(const void* bytes, int count);
    SettingsReader(const SettingsReader&) = delete;
    SettingsReader& operator=(const SettingsReader&) = delete;
    virtual ~SettingsReader() = default;

    bool readString(char* buffer, int size) override;
    bool readData(void* bytes, int count) override;

    int left() const { return remaining_; }

private:
    void load(const void* bytes, int count);

    const unsigned char* cursor_ = nullptr;
    // The whole block and one spare byte, so the end is always a NUL.
    std::unique_ptr<unsigned char[]> buffer_;
    int remaining_ = 0;
};
