#include "devices/device_list.h"

std::string backendId(const std::string& guid)
{
    return guid == defaultOutputGuid || guid == defaultCaptureGuid ? std::string() : guid;
}

DeviceList::~DeviceList()
{
    for (DeviceInfo* info : devices_)
        delete info;
}

void DeviceList::fill(AudioBackend& backend, bool capture)
{
    std::vector<BackendDevice> found = capture ? backend.captureDevices() : backend.outputDevices();
    for (const BackendDevice& device : found) {
        auto* info = new OSDeviceInfo;
        if (device.id.empty()) {
            info->guid = capture ? defaultCaptureGuid : defaultOutputGuid;
        } else {
            info->guid = device.id;
            info->description = device.description;
        }
        info->name = std::to_string(devices_.size() + 1) + ". " + device.description;
        info->module = device.module;
        devices_.push_back(info);
    }
    if (devices_.size() < 2)
        return;
    // The default entry tells which real device it reaches now.
    std::string real = backend.defaultDevice(capture);
    const char* defaultGuid = capture ? defaultCaptureGuid : defaultOutputGuid;
    OSDeviceInfo* defaultEntry = nullptr;
    OSDeviceInfo* realEntry = nullptr;
    for (DeviceInfo* entry : devices_) {
        auto* os = static_cast<OSDeviceInfo*>(entry);
        if (os->guid == defaultGuid)
            defaultEntry = os;
        else if (!real.empty() && os->guid == real)
            realEntry = os;
    }
    if (defaultEntry && realEntry && defaultEntry != realEntry)
        defaultEntry->description = realEntry->description;
}

OutputCaps queryOutputCaps(AudioBackend& backend, const OSDeviceInfo& info)
{
    return backend.outputCaps(backendId(info.guid));
}

CaptureCaps queryCaptureCaps(AudioBackend& backend, const OSDeviceInfo& info)
{
    return backend.captureCaps(backendId(info.guid));
}
