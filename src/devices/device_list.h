#pragma once

#include "devices/audio_backend.h"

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

// The identifiers that stand for the system's default output and capture
// device; the entry holding one reaches whatever device is the default now.
inline constexpr const char* defaultOutputGuid = "{DEF00000-9C6D-47ED-AAF1-4DDA8F2B5C03}";
inline constexpr const char* defaultCaptureGuid = "{DEF00001-9C6D-47ED-AAF1-4DDA8F2B5C03}";

class OSDeviceInfo : public DeviceInfo {
public:
    std::string guid;
};

// The backend's id for a list entry's guid.
std::string backendId(const std::string& guid);

class DeviceList {
public:
    virtual ~DeviceList();
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    const std::vector<DeviceInfo*>& devices() const { return devices_; }

protected:
    DeviceList() = default;
    void fill(AudioBackend& backend, bool capture);

    std::vector<DeviceInfo*> devices_; // owned
};

class DeviceListPlayback : public DeviceList {
public:
    explicit DeviceListPlayback(AudioBackend& backend) { fill(backend, false); }
};

class DeviceListRecord : public DeviceList {
public:
    explicit DeviceListRecord(AudioBackend& backend) { fill(backend, true); }
};

OutputCaps queryOutputCaps(AudioBackend& backend, const OSDeviceInfo& info);
CaptureCaps queryCaptureCaps(AudioBackend& backend, const OSDeviceInfo& info);
