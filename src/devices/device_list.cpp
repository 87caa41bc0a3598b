#include "devices/device_list.h"

std::string backendId(const std::string& id)
{
    return id == defaultOutputId || id == defaultCaptureId ? std::string() : id;
}

void DeviceList::fill(AudioBackend& backend, bool capture)
{
    std::vector<BackendDevice> found = capture ? backend.captureDevices() : backend.outputDevices();
    for (const BackendDevice& device : found) {
        auto info = std::make_unique<SystemDeviceInfo>();
        if (device.id.empty()) {
            info->id = capture ? defaultCaptureId : defaultOutputId;
        } else {
            info->id = device.id;
            info->description = device.description;
        }
        info->name = std::to_string(devices_.size() + 1) + ". " + device.description;
        info->module = device.module;
        devices_.push_back(std::move(info));
    }
    if (devices_.size() < 2)
        return;
    // The default entry tells which real device it reaches now.
    std::string real = backend.defaultDevice(capture);
    const char* defaultId = capture ? defaultCaptureId : defaultOutputId;
    SystemDeviceInfo* defaultEntry = nullptr;
    SystemDeviceInfo* realEntry = nullptr;
    for (const auto& entry : devices_) {
        auto* os = static_cast<SystemDeviceInfo*>(entry.get());
        if (os->id == defaultId)
            defaultEntry = os;
        else if (!real.empty() && os->id == real)
            realEntry = os;
    }
    if (defaultEntry && realEntry && defaultEntry != realEntry)
        defaultEntry->description = realEntry->description;
}

OutputCaps queryOutputCaps(AudioBackend& backend, const SystemDeviceInfo& info)
{
    return backend.outputCaps(backendId(info.id));
}

CaptureCaps queryCaptureCaps(AudioBackend& backend, const SystemDeviceInfo& info)
{
    return backend.captureCaps(backendId(info.id));
}
