#pragma once

#include "devices/audio_backend.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

// One entry of a device list: name is "N. " + the description, which lists
// show and settings store.
class DeviceInfo {
public:
    virtual ~DeviceInfo() = default;
    std::string name;
    std::string module;
    std::string description;
};

// The ids that stand for the system's default output and capture device;
// the entry holding one reaches whatever device is the default now.
inline constexpr const char* defaultOutputId = "default-output";
inline constexpr const char* defaultCaptureId = "default-capture";

// An entry for a device of the sound system: its id is the backend's name
// for the device (an ALSA device name), or one of the default ids.
class SystemDeviceInfo : public DeviceInfo {
public:
    std::string id;
};

// The name the backend opens for an entry's id: empty for the default.
std::string backendId(const std::string& id);

class DeviceList {
public:
    virtual ~DeviceList() = default;
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    std::span<const std::unique_ptr<DeviceInfo>> devices() const { return devices_; }

protected:
    DeviceList() = default;
    void fill(AudioBackend& backend, bool capture);

    std::vector<std::unique_ptr<DeviceInfo>> devices_;
};

class DeviceListPlayback : public DeviceList {
public:
    explicit DeviceListPlayback(AudioBackend& backend) { fill(backend, false); }
};

class DeviceListRecord : public DeviceList {
public:
    explicit DeviceListRecord(AudioBackend& backend) { fill(backend, true); }
};

// The entry a stored device name chooses: the one of that name; else, when
// both names are longer than their "N. " ordinal, the one whose name after
// it is the same (a device that moved from second to third place); else
// the first. -1 for an empty list.
int storedDeviceIndex(std::span<const std::unique_ptr<DeviceInfo>> devices, const std::string& stored);

OutputCaps queryOutputCaps(AudioBackend& backend, const SystemDeviceInfo& info);
CaptureCaps queryCaptureCaps(AudioBackend& backend, const SystemDeviceInfo& info);
