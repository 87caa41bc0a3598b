/*
 * Builds the playback or record device list from the backend, numbering entries from 1 and giving
 * the system default its own id, and picks the list entry for a stored name. The backend only
 * knows a default id as an empty name, which backendId supplies, and the caps queries go through
 * that mapping too.
 */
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
        // An empty backend id marks the system default. Its entry keeps an empty description until
        // the default's real device is found below.
        if (device.id.empty()) {
            info->id = capture ? defaultCaptureId : defaultOutputId;
        } else {
            info->id = device.id;
            info->description = device.description;
        }
        // The ordinal counts the entries already listed, so the third device found is named "3. "
        // plus its description.
        info->name = std::to_string(devices_.size() + 1) + ". " + device.description;
        info->module = device.module;
        devices_.push_back(std::move(info));
    }
    // With a single entry there is no other device for the default entry to point at.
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

int storedDeviceIndex(std::span<const std::unique_ptr<DeviceInfo>> devices, const std::string& stored)
{
    if (devices.empty())
        return -1;
    for (size_t n = 0; n < devices.size(); ++n)
        if (devices[n]->name == stored)
            return static_cast<int>(n);
    // Names begin with a three-character ordinal such as "2. ". Comparing from position 3 on lets
    // a stored "3. Card" match a listed "2. Card".
    constexpr size_t ordinal = 3;
    if (stored.size() > ordinal)
        for (size_t n = 0; n < devices.size(); ++n) {
            const std::string& name = devices[n]->name;
            if (name.size() > ordinal && name.compare(ordinal, std::string::npos, stored, ordinal) == 0)
                return static_cast<int>(n);
        }
    return 0;
}
