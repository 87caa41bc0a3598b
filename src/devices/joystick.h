#pragma once

#include <cstdint>
#include <string>

// Where a joystick stands: both axes from -10000 to 10000 (negative is left
// and up), 0 within the dead zone of the middle 75 %, and its first two
// buttons.
struct JoystickPosition {
    int32_t x = 0;
    int32_t y = 0;
    bool buttons[2] = { false, false };
};

// The first joystick through the Linux joystick interface (struct js_event
// from a /dev/input/js* device, read without blocking). A device that goes
// away while in use is opened again once; any other path (a FIFO in tests)
// reads the same events.
class Joystick {
public:
    static constexpr const char* defaultPath = "/dev/input/js0";
    static constexpr int32_t range = 10000;
    static constexpr int32_t deadZone = 7500;
    static constexpr const char* notDetectedMessage
        = "Joystick not detected.  Joystick control disabled.\nSee Controls Properties, Device tab.";

    explicit Joystick(std::string path = defaultPath);
    ~Joystick();
    Joystick(const Joystick&) = delete;
    Joystick& operator=(const Joystick&) = delete;

    // False when the device cannot be opened.
    bool open();
    bool isOpen() const { return fd_ >= 0; }
    // Reads every event waiting; false when the device is lost and could
    // not be opened again.
    bool poll();
    const JoystickPosition& position() const { return position_; }

    // A raw axis value (-32767..32767) on the ±10000 scale, with the dead
    // zone taken out: the rest of the travel is spread over the whole range.
    static int32_t scaled(int32_t raw);

private:
    void close();

    std::string path_;
    int fd_ = -1;
    bool reopened_ = false;
    JoystickPosition position_;
};
